/*
 * Keeps account of what commands wrote straight to the user and department tables, and words it
 * for the user. A command's share is found by position: MarkOf takes the length of each list
 * beforehand, and WrittenSince copies what lies past those lengths. WithdrawWritten takes such a
 * share out of the running record and AppendWritten puts it back. These four walk the lists
 * through EachList, so they agree on which index belongs to which list. The text functions only
 * read the record and return translated strings.
 */
#include "editor/core/written_changes.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

#include "support/i18n.h"

namespace orgtree {

namespace {

// The names a line shows before it counts the rest.
constexpr std::size_t kNamesShown = 5;

std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    if (i > 0) out += ", ";
    out += "\"" + names[i] + "\"";
  }
  // Seven names give the first five in quotes, then the translated "and more" phrase with the
  // count 2.
  if (names.size() > kNamesShown) {
    std::string more = Tr("и още %1");
    const std::string count = std::to_string(names.size() - kNamesShown);
    // A translation that lost its %1 still shows the count, added after a space.
    const std::size_t at = more.find("%1");
    more = at == std::string::npos ? more + " " + count : more.replace(at, 2, count);
    out += " " + more;
  }
  return out;
}

// The line break goes before each line but the first, so the text neither starts nor ends with
// one.
void AddLine(std::string& text, const std::vector<std::string>& names, const char* what) {
  if (names.empty()) return;
  if (!text.empty()) text += "\r\n";
  text += Tr(what) + " " + NameList(names) + ".";
}

using Names = std::vector<std::string> WrittenChanges::*;
using Ids = std::vector<int> WrittenChanges::*;

// The order fixes each list's slot in WrittenMark::Sizes: the names take 0 to 4, the ids 5 and 6,
// Values 7. A new list needs an entry in one of these tables and a larger Sizes, or marks, undo
// and redo would pass it over.
constexpr std::array<Names, 5> kNames = {
    &WrittenChanges::InactiveUsers, &WrittenChanges::InactiveDepartments,
    &WrittenChanges::RenamedDepartments, &WrittenChanges::NewDepartments,
    &WrittenChanges::MovedUsers};
constexpr std::array<Ids, 2> kIds = {&WrittenChanges::InactiveUserIds,
                                     &WrittenChanges::InactiveDepartmentIds};

// Every list of WrittenChanges, names, ids and values alike.
template <class Fn>
void EachList(Fn&& fn) {
  // The member pointers have three different types, so fn must be generic, as the auto parameter
  // of the callers' lambdas makes it.
  std::size_t i = 0;
  for (Names names : kNames) fn(i++, names);
  for (Ids ids : kIds) fn(i++, ids);
  fn(i++, &WrittenChanges::Values);
}

// The names of the values written to column, in their order.
std::vector<std::string> NamesOf(const std::vector<WrittenValue>& values, WrittenColumn column) {
  // Once each: a user made chief and replaced later is one user, not two.
  std::unordered_set<int> named;
  std::vector<std::string> names;
  // The column is tested before the id is noted, because a RES_ID and a DEST_ID may be the same
  // number; within one column an id stands for one row.
  for (const WrittenValue& v : values)
    if (v.Column == column && named.insert(v.Id).second) names.push_back(v.Name);
  return names;
}

// The users whose department was written: by the drag of a user list's
// row (names alone) and by the commands that keep the values.
std::vector<std::string> MovedUserNames(const WrittenChanges& c) {
  std::vector<std::string> names = c.MovedUsers;
  const std::vector<std::string> more = NamesOf(c.Values, WrittenColumn::UserDepartment);
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

template <class T>
void WithdrawEach(std::vector<T>& from, const std::vector<T>& part) {
  for (const T& value : part) {
    // Searching from the back removes the latest of equal entries: {A, B, A} less {A} leaves {A,
    // B}. A value that is not found is passed over.
    const auto it = std::find(from.rbegin(), from.rend(), value);
    // The base of a reverse iterator lies one element further on, so the step by next is what
    // makes erase hit the element found.
    if (it != from.rend()) from.erase(std::next(it).base());
  }
}

// "„a“, „b“", the names as the close question lists them.
void AddSentence(std::string& text, const char* msgid, const std::vector<std::string>& names) {
  if (names.empty()) return;
  text += " " + TrArgs(msgid, {NameList(names)});
}

}  // namespace

WrittenMark MarkOf(const WrittenChanges& changes) {
  WrittenMark mark;
  EachList([&](std::size_t i, auto list) { mark.Sizes[i] = (changes.*list).size(); });
  return mark;
}

WrittenChanges WrittenSince(const WrittenChanges& changes, const WrittenMark& mark) {
  WrittenChanges part;
  EachList([&](std::size_t i, auto list) {
    const auto& all = changes.*list;
    // Entries may have been withdrawn since the mark was taken. With a mark of 5 and 3 entries
    // left, the copy starts at 3 and is empty instead of running past the end.
    const std::size_t from = std::min(mark.Sizes[i], all.size());
    (part.*list).assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  });
  return part;
}

// Names and ids are paired by position, so unequal counts leave no telling which name lacks its
// id. Users and departments are judged apart: three user names with two ids drop the users, while
// departments with matching counts stay.
WrittenChanges DeactivationsOf(const WrittenChanges& part) {
  WrittenChanges out;
  // Only the names whose ids are known can be made active again.
  if (part.InactiveUserIds.size() == part.InactiveUsers.size()) {
    out.InactiveUsers = part.InactiveUsers;
    out.InactiveUserIds = part.InactiveUserIds;
  }
  if (part.InactiveDepartmentIds.size() == part.InactiveDepartments.size()) {
    out.InactiveDepartments = part.InactiveDepartments;
    out.InactiveDepartmentIds = part.InactiveDepartmentIds;
  }
  return out;
}

void WithdrawWritten(WrittenChanges& changes, const WrittenChanges& part) {
  EachList([&](std::size_t, auto list) { WithdrawEach(changes.*list, part.*list); });
}

// part must be another object than changes, since a vector cannot insert a range of its own
// elements.
void AppendWritten(WrittenChanges& changes, const WrittenChanges& part) {
  EachList([&](std::size_t, auto list) {
    (changes.*list).insert((changes.*list).end(), (part.*list).begin(), (part.*list).end());
  });
}

// The id lists are not asked, as they only accompany the names.
bool WrittenChanges::Empty() const {
  return InactiveUsers.empty() && InactiveDepartments.empty() && RenamedDepartments.empty() &&
         NewDepartments.empty() && MovedUsers.empty() && Values.empty();
}

std::string WrittenChangesText(const WrittenChanges& c) {
  std::string text;
  AddLine(text, c.InactiveUsers, "Потребителите, направени неактивни, остават неактивни:");
  AddLine(text, c.InactiveDepartments, "Отделите, направени неактивни, остават неактивни:");
  AddLine(text, c.RenamedDepartments, "Преименуваните отдели остават с новите си имена:");
  AddLine(text, c.NewDepartments, "Новите отдели остават в списъка на отделите:");
  AddLine(text, MovedUserNames(c), "Потребителите с променен отдел остават в новия си отдел:");
  AddLine(text, NamesOf(c.Values, WrittenColumn::Chief),
          "Потребителите с променена отметка за шеф остават с нея:");
  AddLine(text, NamesOf(c.Values, WrittenColumn::DepartmentType),
          "Отделите с променен вид остават с новия си вид:");
  return text;
}

// Unlike the lines of WrittenChangesText, a group keeps all its names. The count in the title is
// taken after NamesOf has dropped repeats, so a user whose chief mark was written twice counts
// once there.
std::vector<WrittenGroup> WrittenGroups(const WrittenChanges& c) {
  const std::pair<const char*, std::vector<std::string>> kinds[] = {
      {"Потребители, направени неактивни (%1)", c.InactiveUsers},
      {"Отдели, направени неактивни (%1)", c.InactiveDepartments},
      {"Преименувани отдели (%1)", c.RenamedDepartments},
      {"Нови отдели (%1)", c.NewDepartments},
      {"Потребители с променен отдел (%1)", MovedUserNames(c)},
      {"Потребители с променена отметка за шеф (%1)", NamesOf(c.Values, WrittenColumn::Chief)},
      {"Отдели с променен вид (%1)", NamesOf(c.Values, WrittenColumn::DepartmentType)},
  };
  std::vector<WrittenGroup> groups;
  for (const auto& [title, names] : kinds)
    if (!names.empty()) groups.push_back({TrArgs(title, {std::to_string(names.size())}), names});
  return groups;
}

// A redo is worded without regard to reloaded. For an undo, compensated is tested before reloaded,
// so the sentence about the file's hierarchy appears only when nothing was written back.
std::string UndoStatusText(const std::string& name, bool undone, const WrittenChanges& part,
                           bool compensated, bool reloaded) {
  std::string text;
  if (!undone)
    text = TrArgs(compensated ? "Повторено: %1, и в базата данни." : "Повторено: %1.", {name});
  else if (compensated)
    text = TrArgs("Отменено: %1, и в базата данни.", {name});
  else if (reloaded)
    text = TrArgs(
        "Отменено в дървото: %1. Йерархията от файла остава в базата данни до записа "
        "на дървото.",
        {name});
  else
    text = TrArgs("Отменено в дървото: %1. Каквото командата е записала в базата данни, остава.",
                  {name});
  if (compensated) {
    // Names without matching ids cannot be switched back, so they are not reported as switched.
    const WrittenChanges back = DeactivationsOf(part);
    AddSentence(text, undone ? "Отново активни: %1." : "Отново неактивни: %1.", back.InactiveUsers);
    AddSentence(text, undone ? "Отново активни отдели: %1." : "Отново неактивни отдели: %1.",
                back.InactiveDepartments);
    std::vector<std::string> valued;
    for (const WrittenValue& v : part.Values) valued.push_back(v.Name);
    AddSentence(text,
                undone ? "Върнати са предишните стойности на: %1."
                       : "Записани са отново новите стойности на: %1.",
                valued);
  }
  // Stands outside the compensated branch, since a new department outlasts either kind of undo.
  if (undone) AddSentence(text, "Новият отдел остава в базата данни: %1.", part.NewDepartments);
  return text;
}

// The sentence begins with a space, ready to follow the text of UndoStatusText.
std::string KeptElsewhereText(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string text;
  AddSentence(text, "Променени междувременно другаде и оставени така: %1.", names);
  return text;
}

}  // namespace orgtree
