#include "host_application.h"

#include <QApplication>
#include <QIcon>

#include "qt_options.h"

namespace orgtree::host {

HostApplication::HostApplication(const std::vector<std::string>& qtOptions,
                                 const std::string& platform) {
  arguments_.emplace_back("orgtree");
  if (!QtOptionValue(qtOptions, "-platform") && !platform.empty())
    arguments_.insert(arguments_.end(), {"-platform", platform});
  arguments_.insert(arguments_.end(), qtOptions.begin(), qtOptions.end());
  for (std::string& argument : arguments_) argv_.push_back(argument.data());
  argv_.push_back(nullptr);
  argc_ = static_cast<int>(arguments_.size());
  app_ = std::make_unique<QApplication>(argc_, argv_.data());
  // The desktop entry orgtree.desktop and the icon it names; the module's
  // built-in copy stands in where the icon theme has none.
  QGuiApplication::setDesktopFileName(QStringLiteral("orgtree"));
  QApplication::setWindowIcon(QIcon::fromTheme(
      QStringLiteral("orgtree"), QIcon(QStringLiteral(":/orgtree/images/orgtree.svg"))));
}

HostApplication::~HostApplication() = default;

}  // namespace orgtree::host
