#pragma once
#include <QString>
#include <string>

#include "support/text.h"

namespace orgtree {

// The Qt boundary of the core's Windows-1251 texts.
inline QString ToQ(const std::string& win1251) {
  return QString::fromStdString(Win1251ToUtf8(win1251));
}

// Raises EncodingError for a character that Windows-1251 cannot hold.
inline std::string FromQ(const QString& text) { return Utf8ToWin1251(text.toStdString()); }

}  // namespace orgtree
