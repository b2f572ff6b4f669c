/*
 * Turns a staff list into HTML, lets QTextDocument break it into pages and paints each page with a
 * footer onto a paged device. The PDF variant runs the same painting on a writer over a memory
 * buffer. Lengths in the HTML are converted with the device's resolution, so the markup is built
 * anew for each device.
 */
#include "editor/print/staff_list_document.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include "support/i18n.h"

namespace orgtree {

namespace {

QString Tx(const char* msgid) { return QString::fromStdString(TrUtf8(msgid)); }

// Escaped, so that a name holding < or & prints as typed instead of being read as markup.
QString Text(const std::string& utf8) { return QString::fromStdString(utf8).toHtmlEscaped(); }

// Margins of the HTML are in device pixels: millimetres at the device's
// resolution keep the page the same on a 300 dpi PDF and on a printer.
struct Millimetre {
  qreal Pixels;
  int operator()(qreal mm) const { return qRound(mm * Pixels); }
};

// Both arguments go in as they are: text must already be HTML, with names passed through Text.
QString Paragraph(const QString& style, const QString& text) {
  return "<p style=\"" + style + "\">" + text + "</p>";
}

QString MemberHtml(const StaffMember& m, bool chief, int indent) {
  QString line = chief ? "<b>" + Text(m.Name) + "</b> — " + Tx("шеф") : Text(m.Name);
  if (m.Inactive) line += " <i>" + Tx("(неактивен)") + "</i>";
  return Paragraph(QString("margin:0; margin-left:%1px").arg(indent), line);
}

// At 300 dpi a level 2 section is indented by mm(12) = 142 pixels and its members by mm(4) = 47
// more, 189 in all.
QString SectionHtml(const StaffSection& s, Millimetre mm) {
  const int indent = mm(6 * s.Level);
  QString heading = "<b>" + Text(s.Heading) + "</b>";
  if (s.Group) heading += " <i>(" + Tx("виртуална група") + ")</i>";
  if (s.Inactive) heading += " <i>" + Tx("(неактивен)") + "</i>";
  const int size = s.Level == 0 ? 14 : s.Level == 1 ? 12 : 11;
  QString html = Paragraph(QString("margin-top:%1px; margin-bottom:%2px; margin-left:%3px; "
                                   "font-size:%4pt")
                               .arg(mm(2))
                               .arg(mm(1))
                               .arg(indent)
                               .arg(size),
                           heading);
  const int members = indent + mm(4);
  if (s.Chief) html += MemberHtml(*s.Chief, true, members);
  // Members is printed whole, without a check against Chief: a chief also listed there would
  // appear twice.
  for (const StaffMember& m : s.Members) html += MemberHtml(m, false, members);
  // A section with a chief but no other members gets no placeholder line.
  if (!s.Chief && s.Members.empty())
    html += Paragraph(QString("margin:0; margin-left:%1px; color:#666666").arg(members),
                      "<i>" + Tx("няма потребители") + "</i>");
  return html;
}

QString ListHtml(const StaffList& list, Millimetre mm) {
  QString html =
      "<html><body>" + Paragraph(QString("font-size:16pt; margin-bottom:%1px").arg(mm(2)),
                                 "<b>" + Tx("Списък на служителите") + "</b>");
  for (const StaffSection& s : list.Sections) html += SectionHtml(s, mm);
  return html + "</body></html>";
}

void PaintFooter(QPainter& painter, const QRectF& area, const StaffListFooter& footer, int page,
                 int pages) {
  // The footer's font and pen end with the restore below and do not carry over to the next page's
  // text.
  painter.save();
  // A database path is read and copied letter for letter: no "fi"/"ff" ligatures.
  QFont font("DejaVu Sans", 8);
  font.setStyleStrategy(QFont::PreferNoShaping);
  painter.setFont(font);
  painter.setPen(QColor(80, 80, 80));
  painter.drawLine(area.topLeft(), area.topRight());
  const QString left = footer.Database + "   " + footer.Date.toString("dd.MM.yyyy");
  const QString right = Tx("Страница %1 от %2").arg(page).arg(pages);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, left);
  painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, right);
  painter.restore();
}

}  // namespace

bool PaintStaffList(const StaffList& list, const StaffListFooter& footer,
                    QPagedPaintDevice& device) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  // The printable area in device pixels, margins excluded; the footer's strip is cut from its
  // bottom and the text gets the rest.
  const QSizeF paper = device.pageLayout().paintRectPixels(device.logicalDpiY()).size();
  const qreal footerHeight = device.logicalDpiY() * 0.35;  // about 9 mm
  const QSizeF body(paper.width(), paper.height() - footerHeight);
  QTextDocument doc;
  // Set before the text is laid out, so that fonts are measured at the device's resolution and not
  // the screen's.
  doc.documentLayout()->setPaintDevice(&device);
  doc.setDefaultFont(QFont("DejaVu Sans", 10));
  doc.setDocumentMargin(0);
  doc.setHtml(ListHtml(list, Millimetre{device.logicalDpiX() / 25.4}));
  // The page size makes the layout paginate; pageCount below depends on it.
  doc.setPageSize(body);
  const int pages = doc.pageCount();
  for (int i = 0; i < pages; ++i) {
    // The device starts on its first page, so a new one is asked for only from the second on.
    if (i > 0 && !device.newPage()) return false;
    painter.save();
    // The document is one tall strip: for page i it is shifted up by i body heights, and the
    // rectangle below, in document coordinates, limits drawing to that slice.
    painter.translate(0, -i * body.height());
    doc.drawContents(&painter, QRectF(QPointF(0, i * body.height()), body));
    painter.restore();
    // Drawn after the restore, in page coordinates; page numbers count from 1.
    PaintFooter(painter, QRectF(0, body.height(), paper.width(), footerHeight), footer, i + 1,
                pages);
  }
  return painter.end();
}

QByteArray StaffListPdf(const StaffList& list, const StaffListFooter& footer) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 15, 15, 12), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(Tx("Списък на служителите"));
    writer.setCreator("orgtree");
    // A failure drops whatever the buffer already holds, so the caller gets an empty array and not
    // part of a PDF.
    if (!PaintStaffList(list, footer, writer)) return {};
  }
  return bytes;
}

}  // namespace orgtree
