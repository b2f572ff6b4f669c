// orgtree-staff-pdf DATABASE OUT.pdf: reads a staff list, as orgtree-admin
// encodes it, from standard input and writes it to OUT.pdf with the
// database's name and today's date in the footer. It shows no window.
#include <QDate>
#include <QGuiApplication>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "editor/core/staff_list.h"
#include "editor/print/staff_list_document.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"

using namespace orgtree;

namespace {

// The platform's notes (no runtime folder, no display) are no news to the
// user of a converter whose result its exit status tells.
void KeepSerious(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::cerr << "orgtree-staff-pdf: " << message.toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  InitCatalogue();
  if (argc != 3) {
    std::cerr << TrUtf8("употреба: orgtree-staff-pdf БАЗА_ДАННИ ФАЙЛ.pdf < списък") << "\n";
    return 2;
  }
  // Fonts are all it needs of a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(KeepSerious);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  try {
    const std::string input(std::istreambuf_iterator<char>(std::cin), {});
    const StaffList list = DecodeStaffList(input);
    const QByteArray pdf =
        StaffListPdf(list, {QString::fromLocal8Bit(argv[1]), QDate::currentDate()});
    if (pdf.isEmpty()) throw std::runtime_error(TrUtf8("Qt не можа да запише PDF файла"));
    WriteWholeFile(argv[2],
                   std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
  } catch (const FileError& e) {
    std::cerr << "orgtree-staff-pdf: " << Win1251ToUtf8(e.what()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "orgtree-staff-pdf: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
