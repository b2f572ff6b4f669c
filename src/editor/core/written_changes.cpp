#include "editor/core/written_changes.h"

#include <cstddef>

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
  if (names.size() > kNamesShown) {
    std::string more = Tr("и още %1");
    const std::string count = std::to_string(names.size() - kNamesShown);
    const std::size_t at = more.find("%1");
    more = at == std::string::npos ? more + " " + count : more.replace(at, 2, count);
    out += " " + more;
  }
  return out;
}

void AddLine(std::string& text, const std::vector<std::string>& names, const char* what) {
  if (names.empty()) return;
  if (!text.empty()) text += "\r\n";
  text += Tr(what) + " " + NameList(names) + ".";
}

}  // namespace

bool WrittenChanges::Empty() const {
  return InactiveUsers.empty() && InactiveDepartments.empty() && RenamedDepartments.empty() &&
         NewDepartments.empty() && MovedUsers.empty();
}

std::string WrittenChangesText(const WrittenChanges& c) {
  std::string text;
  AddLine(text, c.InactiveUsers, "Потребителите, направени неактивни, остават неактивни:");
  AddLine(text, c.InactiveDepartments, "Отделите, направени неактивни, остават неактивни:");
  AddLine(text, c.RenamedDepartments, "Преименуваните отдели остават с новите си имена:");
  AddLine(text, c.NewDepartments, "Новите отдели остават в списъка на отделите:");
  AddLine(text, c.MovedUsers, "Потребителите с променен отдел остават в новия си отдел:");
  return text;
}

}  // namespace orgtree
