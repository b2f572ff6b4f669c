#include "admin_chart.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "admin_session.h"
#include "editor/chart/chart_render.h"
#include "editor/core/department_states.h"
#include "editor/core/staff_list.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"
#include "terminal.h"

namespace orgtree::admin {

namespace {

// The node whose key is name, else the first whose caption is name.
const TreeNode* FindBranch(const Hierarchy& h, const std::string& name) {
  for (const TreeNode* node : h.TV.Items())
    if (h.Info(node).Key == name) return node;
  try {
    return FindNodeByText(h.TV, Utf8ToWin1251(name));
  } catch (const EncodingError&) {
    return nullptr;  // no caption can hold it
  }
}

void Write(const std::string& file, const std::string& bytes) {
  if (file != "-") {
    WriteWholeFile(file, bytes);
    return;
  }
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::cout.flush();
  if (!std::cout) throw Failure(TrUtf8("стандартният изход не приема схемата"));
}

// The stored tree with the branch the command line names.
struct LoadedBranch {
  Hierarchy Tree;
  const TreeNode* Branch = nullptr;
  std::unordered_set<int> Inactive;
};

void Load(Session& s, const Options& o, LoadedBranch& out) {
  LoadStoredTree(out.Tree, s.WorkQuery());
  if (!o.Branch.empty()) {
    out.Branch = FindBranch(out.Tree, o.Branch);
    if (!out.Branch) throw Failure(TrUtf8("няма възел с такъв ключ или наименование: ") + o.Branch);
  }
  if (!out.Tree.TV.First())
    throw Failure(TrUtf8("записаното дърво е празно; няма какво да се нарисува"));
  out.Inactive = InactiveDepartmentIds(s.Db());
}

// The program that writes PDF through Qt: where an installation keeps it,
// beside the module, or in this program's own folder, as in the build tree.
std::string StaffPdfProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw Failure(TrUtf8("не намирам собствената си папка: ") + error.message());
  const std::filesystem::path folder = self.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / ORGTREE_HELPER_DIR / "orgtree-staff-pdf", folder / "orgtree-staff-pdf"})
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  throw Failure(TrUtf8("не намирам orgtree-staff-pdf, който пише PDF-а; търсих в: ") +
                (folder / ORGTREE_HELPER_DIR).lexically_normal().string() + ", " + folder.string());
}

// Writes all of bytes to fd; false when the reader went away.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Runs the program with input on its standard input; its messages reach
// standard error as it writes them. Its exit status, 1 when it died.
int RunWithInput(const std::vector<std::string>& argv, const std::string& input) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw Failure(std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (spawned != 0) {
    ::close(ends[1]);
    throw Failure(argv[0] + ": " + std::strerror(spawned));
  }
  // A child that ends early must not end this program by SIGPIPE.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  WriteAll(ends[1], input);
  std::signal(SIGPIPE, previous);
  ::close(ends[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int StaffListCommand(const Options& o) {
  Session s(o);
  LoadedBranch loaded;
  Load(s, o, loaded);
  const StaffList list = BuildStaffList(loaded.Tree, loaded.Branch,
                                        [&](int id) { return loaded.Inactive.count(id) > 0; });
  const int status = RunWithInput({StaffPdfProgram(), o.Database, o.File}, EncodeStaffList(list));
  if (status != 0) return 1;
  Report(TrUtf8("Записани в списъка отдели: ") + std::to_string(list.Sections.size()));
  return 0;
}

int Chart(const Options& o) {
  Session s(o);
  LoadedBranch loaded;
  Load(s, o, loaded);
  const ChartOptions options{o.Depth, o.AllUsers ? ChartUsers::Shown : ChartUsers::Auto};
  const ChartModel chart = BuildChart(loaded.Tree, loaded.Branch, options,
                                      [&](int id) { return loaded.Inactive.count(id) > 0; });
  const ChartFormat format = o.File == "-" ? ChartFormat::Svg : *ChartFormatOfName(o.File);
  Write(o.File, RenderChart(chart, format));
  // Standard output may hold the chart itself: the count goes to standard error.
  Complain(TrUtf8("Кутии в схемата: ") + std::to_string(chart.Boxes.size()));
  return 0;
}

}  // namespace orgtree::admin
