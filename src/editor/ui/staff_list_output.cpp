/*
 * Asks whether to save the staff list as PDF or print it, then carries out the choice. Saving asks
 * for a path, builds the whole document in memory and writes it in one go; printing paints
 * straight to the printer set up in the print dialog. A failed print start or a FileError ends in
 * a message to the user.
 */
#include "editor/ui/staff_list_output.h"

#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "support/dialogs.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/messages.h"

namespace orgtree {

namespace {

QString Tx(const char* msgid) { return QString::fromStdString(TrUtf8(msgid)); }

void Print(QWidget* parent, const StaffList& list, const StaffListFooter& footer) {
  QPrinter printer(QPrinter::HighResolution);
  // The dialog writes the user's choices into printer, so painting has to wait until it is
  // accepted.
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(Tx("Отпечатай списъка на служителите"));
  if (dialog.exec() != QDialog::Accepted) return;
  if (!PaintStaffList(list, footer, printer))
    Dialogs().ShowMessage(Tr("Принтерът не можа да започне печата."));
}

void Save(const StaffList& list, const StaffListFooter& footer) {
  FileDialogOptions options;
  options.Filter = Tr("Документ PDF") + "|*.pdf";
  options.DefaultExtension = "pdf";
  options.FileName = "staff.pdf";
  const std::string path = Dialogs().SaveFileName(Tr("Запиши списъка на служителите"), options);
  // An empty path means no file was chosen: nothing is written and no message appears.
  if (!path.empty()) SaveStaffList(list, footer, path);
}

}  // namespace

bool SaveStaffList(const StaffList& list, const StaffListFooter& footer, const std::string& path) {
  // Built before the file is touched, so a document that could not be made does not replace an
  // existing file with an empty one.
  const QByteArray pdf = StaffListPdf(list, footer);
  try {
    // Thrown as a FileError so that it shares the handler, and its closing line that nothing was
    // saved, with a failed write.
    if (pdf.isEmpty()) throw FileError(Tr("PDF файлът не можа да бъде съставен."));
    WriteWholeFile(path, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    return true;
  } catch (const FileError& e) {
    Dialogs().ShowMessage(SError + " : " + e.what() + "\r\n" + Tr("Файлът не е записан."));
    return false;
  }
}

void OfferStaffList(QWidget* parent, const StaffList& list, const StaffListFooter& footer) {
  QMessageBox box(QMessageBox::Question, Tx("Списък на служителите"),
                  Tx("Списъкът на служителите на клона: да се запише ли като PDF, или да се "
                     "отпечата?"),
                  QMessageBox::Cancel, parent);
  box.setObjectName(QStringLiteral("staffListChoice"));
  // Both buttons have AcceptRole, so only the clickedButton pointer tells them apart below; Cancel
  // matches neither and nothing happens.
  QPushButton* save = box.addButton(Tx("&Запиши като PDF …"), QMessageBox::AcceptRole);
  save->setObjectName(QStringLiteral("staffListSave"));
  QPushButton* print = box.addButton(Tx("&Отпечатай …"), QMessageBox::AcceptRole);
  print->setObjectName(QStringLiteral("staffListPrint"));
  box.setDefaultButton(save);
  box.exec();
  if (box.clickedButton() == save) Save(list, footer);
  if (box.clickedButton() == print) Print(parent, list, footer);
}

}  // namespace orgtree
