/*
 * Picks the folder a file dialog starts in and stores the folder of the file chosen, under a
 * separate settings key for each kind of file.
 */
#include "editor/ui/file_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "editor/ui/window_state.h"

namespace orgtree {

namespace {

QString Key(FileKind kind) {
  return kind == FileKind::Hierarchy ? QStringLiteral("folders/hierarchy")
                                     : QStringLiteral("folders/import");
}

std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

std::string DefaultFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return ToPath(documents);
  return ToPath(QDir::homePath());
}

std::string StartFolder(FileKind kind) {
  const QString kept = ModuleSettings()->value(Key(kind)).toString();
  // A stored folder may have been deleted or moved since, and a relative one would depend on the
  // current directory; either falls back to the default.
  if (!kept.isEmpty() && QFileInfo(kept).isAbsolute() && QFileInfo(kept).isDir())
    return ToPath(kept);
  return DefaultFolder();
}

void RememberFolder(FileKind kind, const std::string& file) {
  if (file.empty()) return;
  const QFileInfo chosen(QFile::decodeName(file.c_str()));
  // Only the folder is kept: for /data/trees/a.xml the setting becomes /data/trees.
  ModuleSettings()->setValue(Key(kind), chosen.absolutePath());
}

}  // namespace orgtree
