/*
 * Turns the outcome of an import into text: a progress line while it runs, then a full report, a
 * short message and a delimited file of the rows left out. AddRowReport gathers the results of
 * single rows into the report that the other functions read. ReportLines and ReportMessage share
 * the helpers that word a refusal, a rejected row and an unread cell. Both give no figures for a
 * cancelled or failed import, while a dry run gets its notice and the figures too.
 */
#include "editor/import/import_report.h"

#include <csv.h>

#include <cmath>

#include "readers/text_encoding.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {
namespace {

// Columns A..L of a row, which an import reads.
constexpr std::size_t kRowColumns = 12;

std::string Count(const char* msgid, std::size_t n) { return Tr(msgid) + " " + std::to_string(n); }

// Windows-1251 has no arrow.
constexpr const char* kArrow = " -> ";

// An empty list leaves no heading either, so the report names only what happened.
void AddList(std::vector<std::string>& out, const char* msgid,
             const std::vector<std::string>& items) {
  if (items.empty()) return;
  out.push_back(Count(msgid, items.size()));
  for (const std::string& item : items) out.push_back("  " + item);
}

// Quoted by libcsv, as the readers read it, only where the field needs it.
std::string CsvField(const std::string& field, char separator) {
  if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos)
    return field;
  // The first call has no buffer and only returns the size needed, quotes included; the second
  // fills it. A field a"b takes 6 characters, as its inner quote is doubled and a quote is put at
  // each end.
  std::string out(csv_write2(nullptr, 0, field.data(), field.size(), '"'), '\0');
  csv_write2(out.data(), out.size(), field.data(), field.size(), '"');
  return out;
}

}  // namespace

std::string ProgressText(int done, int total, std::chrono::steady_clock::duration elapsed) {
  std::string text =
      std::to_string(done) + " " + Tr("от") + " " + std::to_string(total) + " " + Tr("реда");
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // A second's pace at least, so that the first rows' set-up does not mislead.
  if (done <= 0 || done >= total || seconds < 1.0) return text;
  // Assumes the remaining rows take as long as those done: 10 of 100 rows in 5 seconds leave 0.5 *
  // 90 = 45 seconds. The check above keeps done from being zero here.
  const long left = std::lround(seconds / done * (total - done));
  // Seconds two digits wide after minutes only: "1 мин 05 с", "7 с".
  const std::string secs =
      (left >= 60 && left % 60 < 10 ? "0" : "") + std::to_string(left % 60) + " " + Tr("с");
  text += ", " + Tr("остават около") + " " +
          (left >= 60 ? std::to_string(left / 60) + " " + Tr("мин") + " " + secs : secs);
  return text;
}

std::string UnstoredFormulaText() {
  return Tr("стойността на формулата не е записана във файла — запишете го като .xlsx или .ods");
}

// Counts from 0, so 0 is A and 11 is L. One letter is all it can give, which limits column to
// 0..25.
std::string ColumnName(int column) { return std::string(1, static_cast<char>('A' + column)); }

// Moves the strings out of row, which should not be read afterwards. Only these six lists are
// merged; the row counts, the rejected rows, the unread cells and the tree changes are left for
// the caller to keep.
void AddRowReport(ImportReport& to, ImportReport&& row) {
  const auto append = [](auto& into, auto& from) {
    into.insert(into.end(), std::make_move_iterator(from.begin()),
                std::make_move_iterator(from.end()));
  };
  append(to.DepartmentsCreated, row.DepartmentsCreated);
  append(to.SubdivisionsCreated, row.SubdivisionsCreated);
  append(to.DepartmentsRenamed, row.DepartmentsRenamed);
  append(to.UsersUpdated, row.UsersUpdated);
  append(to.UsersPlaced, row.UsersPlaced);
  append(to.Inactive, row.Inactive);
}

// Gives "file:12: name - reason", or "12: name - reason" when the row carries no file name.
std::string RejectedLine(const ImportReport::Rejected& row) {
  std::string where = row.File.empty() ? std::string() : row.File + ":";
  return where + std::to_string(row.Line) + ": " + row.Name + " - " + row.Reason;
}

namespace {

// Why nothing of the import is in the database, when nothing is.
std::string RolledBackText(const ImportReport& r) {
  // The order matters when several apply: a cancelled import is reported as such even if it also
  // has a failure or was a dry run, and a failure outranks the dry run.
  if (r.Cancelled) return Tr("Въвеждането е прекъснато: нищо не е записано.");
  if (!r.Failure.empty()) return Tr("Въвеждането не е записано:") + " " + r.Failure;
  if (r.DryRun) return Tr("Само проверка: нищо не е записано.");
  return {};
}

std::string UnreadLine(const ImportReport::UnreadCell& cell) {
  std::string where = cell.File.empty() ? std::string() : cell.File + ":";
  return where + std::to_string(cell.Line) + ", " + Tr("колона") + " " + ColumnName(cell.Column) +
         ": " + UnstoredFormulaText();
}

}  // namespace

std::vector<std::string> ReportLines(const ImportReport& r) {
  std::vector<std::string> out;
  if (r.RolledBack()) out.push_back(RolledBackText(r));
  // Nothing was kept, so lists of created or changed items would mislead. A dry run goes on,
  // because its lists are what the user asked to see.
  if (r.Cancelled || !r.Failure.empty()) return out;
  out.push_back(Count("Редове:", r.Rows) + ", " + Count("въведени:", r.Imported) + ", " +
                Count("невъведени:", r.NotImported.size()));
  AddList(out, "Създадени отдели:", r.DepartmentsCreated);
  AddList(out, "Създадени подразделения:", r.SubdivisionsCreated);
  std::vector<std::string> items;
  for (const auto& d : r.DepartmentsRenamed) items.push_back(d.From + kArrow + d.To);
  AddList(out, "Преименувани отдели:", items);
  items.clear();
  for (const auto& u : r.UsersUpdated) {
    std::string line = u.Name + ":";
    // The first change follows the colon after a space, the later ones after a semicolon: "name:
    // a; b".
    for (std::size_t i = 0; i < u.Changes.size(); ++i) line += (i ? "; " : " ") + u.Changes[i];
    items.push_back(line);
  }
  AddList(out, "Променени потребители:", items);
  items.clear();
  // The former place is added in brackets only when there was one.
  for (const auto& p : r.UsersPlaced)
    items.push_back(p.Name + kArrow + p.To +
                    (p.From.empty() ? "" : " (" + Tr("преди:") + " " + p.From + ")"));
  AddList(out, "Поставени или преместени в дървото:", items);
  AddList(out, "Промени в дървото:", r.TreeChanges);
  AddList(out, "Не са намерени:", r.NotFound);
  AddList(out, "Неактивни потребители (не са в дървото):", r.Inactive);
  items.clear();
  for (const auto& row : r.NotImported) items.push_back(RejectedLine(row));
  AddList(out, "Невъведени редове:", items);
  items.clear();
  for (const auto& cell : r.Unread) items.push_back(UnreadLine(cell));
  AddList(out, "Непрочетени клетки (полето е оставено както е записано):", items);
  return out;
}

std::string ReportMessage(const ImportReport& r) {
  if (r.Cancelled || !r.Failure.empty()) return RolledBackText(r);
  std::string text = r.DryRun ? RolledBackText(r) + "\n" : std::string();
  text += Count("Редове:", r.Rows) + ", " + Count("въведени:", r.Imported) + ", " +
          Count("невъведени:", r.NotImported.size());
  text += "\n" + Count("Създадени отдели:", r.DepartmentsCreated.size()) + ", " +
          Count("подразделения:", r.SubdivisionsCreated.size()) + ", " +
          Count("преименувани отдели:", r.DepartmentsRenamed.size());
  text += "\n" + Count("Променени потребители:", r.UsersUpdated.size()) + ", " +
          Count("поставени в дървото:", r.UsersPlaced.size()) + ", " +
          Count("неактивни:", r.Inactive.size());
  // The changes themselves are in the log.
  if (r.DryRun) text += "\n" + Count("Промени в дървото:", r.TreeChanges.size());
  std::size_t shown = 0;
  for (const auto& row : r.NotImported) {
    // Stops before the row after the last one allowed, so exactly kRejectedShown rows are listed
    // and the count below covers the rest.
    if (shown++ == kRejectedShown) break;
    text += "\n" + RejectedLine(row);
  }
  if (r.NotImported.size() > kRejectedShown)
    text += "\n" + Tr("... и още") + " " + std::to_string(r.NotImported.size() - kRejectedShown);
  if (!r.Unread.empty()) {
    text += "\n" + Count("Непрочетени клетки:", r.Unread.size());
    // One cell serves as the example; ReportLines lists them all.
    text += "\n" + UnreadLine(r.Unread.front());
  }
  return text;
}

std::string RejectedRowsCsv(const ImportReport& report, char separator) {
  return RejectedRowsFile(report, {TextEncoding::Windows1251, true, separator});
}

std::string RejectedRowsFile(const ImportReport& report, const TextFormat& format) {
  const char separator = format.Separator;
  const char* lineEnd = format.CrLf ? "\r\n" : "\n";
  std::string out;
  for (const auto& row : report.NotImported) {
    // Each row is padded to twelve columns, so the reason always lands in the thirteenth. A row of
    // three fields gets nine empty ones before it, and fields past the twelfth are not written.
    for (std::size_t i = 0; i < kRowColumns; ++i) {
      if (i < row.Fields.size()) out += CsvField(row.Fields[i], separator);
      out += separator;
    }
    out += CsvField(row.Reason, separator) + lineEnd;
  }
  // The text is put together in Windows-1251 and converted once at the end, so fields and reasons
  // must both be in that encoding.
  return Win1251ToEncoding(out, format.Encoding);
}

}  // namespace orgtree
