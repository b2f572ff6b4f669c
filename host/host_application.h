#pragma once
// The program's QApplication, made with Qt's own options from the command
// line; the module then uses it instead of making its own.
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace orgtree::host {

class HostApplication {
 public:
  // qtOptions as SplitQtOptions gives them; platform is the display check's
  // choice, used unless qtOptions name one. Call it after the module is
  // loaded: the window's icon is one of the module's resources.
  HostApplication(const std::vector<std::string>& qtOptions, const std::string& platform);
  ~HostApplication();
  HostApplication(const HostApplication&) = delete;
  HostApplication& operator=(const HostApplication&) = delete;

 private:
  // Qt keeps argc and argv for the application's life.
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QApplication> app_;
};

}  // namespace orgtree::host
