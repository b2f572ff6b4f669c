/*
 * Lays out a chart through a child process while the window still handles events, shows the SVG at
 * a changeable zoom, and saves or prints it. LayOutChart() waits in a local event loop until the
 * output is complete or the user cancels. ChartPreview keeps both the model and the SVG text: one
 * renderer made from the text serves the canvas, fitting and printing, while saving in another
 * format goes back to LayOutChart() with the model. The zoom lives in ChartCanvas, whose size sets
 * what can be scrolled, and ShowZoom() must follow a change to keep the label right.
 */
#include "editor/ui/chart_preview.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSocketNotifier>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "editor/chart/chart_process.h"
#include "support/dialogs.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {

namespace {

QString Tx(const char* msgid) { return QString::fromStdString(TrUtf8(msgid)); }

// Graphviz's reason for the core's message: ASCII as a rule, anything else
// left out rather than refused.
std::string ReasonForCore(const std::string& utf8) {
  try {
    return Utf8ToWin1251(utf8);
  } catch (const EncodingError&) {
    // In UTF-8 every byte of a character outside ASCII is 0x80 or above, so dropping such bytes
    // removes whole characters and leaves no fragments.
    std::string ascii;
    for (const char c : utf8)
      if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    return ascii;
  }
}

// SetZoom() clamps to 2 % and 800 %. The lower limit also keeps repeated zooming out from reaching
// zero, which no factor could enlarge again.
constexpr double kMinZoom = 0.02;
constexpr double kMaxZoom = 8.0;

}  // namespace

std::optional<std::string> LayOutChart(QWidget* parent, const ChartModel& chart,
                                       ChartFormat format) {
  try {
    ChartProcess process(chart, format);
    // A range from 0 to 0 makes the bar show activity instead of a share done. The dialog appears
    // only when the layout takes longer than the 400 ms set below.
    QProgressDialog progress(Tx("Подреждане на схемата …"), Tx("Отказ"), 0, 0, parent);
    progress.setWindowTitle(Tx("Схема на клона"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    QEventLoop loop;
    // Declared after process, so it is destroyed first and stops watching the descriptor while
    // process still exists.
    QSocketNotifier ready(process.Fd(), QSocketNotifier::Read);
    QObject::connect(&ready, &QSocketNotifier::activated, &loop, [&] {
      // True from ReadSome() ends the wait. A descriptor at its end stays readable, so the
      // notifier is switched off or it would keep firing.
      if (process.ReadSome()) {
        ready.setEnabled(false);
        loop.quit();
      }
    });
    bool cancelled = false;
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
      // The flag tells the code after the loop why it ended, so that Result() is not asked of a
      // cancelled process.
      cancelled = true;
      ready.setEnabled(false);
      process.Cancel();
      loop.quit();
    });
    loop.exec();
    if (cancelled) return std::nullopt;
    return process.Result();
  } catch (const ChartError& e) {
    Dialogs().ShowMessage(Tr("Схемата не можа да бъде подредена:") + " " + ReasonForCore(e.what()));
    return std::nullopt;
  }
}

ChartCanvas::ChartCanvas(QSvgRenderer& renderer, QWidget* parent)
    : QWidget(parent), renderer_(renderer) {
  setObjectName(QStringLiteral("chartCanvas"));
  // An SVG need not paint a background of its own; without the white fill the dark backdrop of the
  // scroll area would show through.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

void ChartCanvas::SetZoom(double zoom) {
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  // The scroll area does not resize its widget by itself here, so the canvas takes its new size
  // explicitly: a 400 x 300 chart at 1.5 becomes 600 x 450. The update() covers a zoom change too
  // small to alter the rounded size.
  resize(sizeHint());
  update();
}

QSize ChartCanvas::sizeHint() const {
  const QSizeF size = renderer_.defaultSize();
  // At least one pixel each way, so that ViewCentre() can divide by the canvas size.
  return QSize(std::max(1, qRound(size.width() * zoom_)),
               std::max(1, qRound(size.height() * zoom_)));
}

void ChartCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer_.render(&painter, QRectF(QPointF(0, 0), QSizeF(sizeHint())));
}

ChartPreview::ChartPreview(ChartModel chart, std::string svg, const QString& caption,
                           QWidget* parent)
    : QDialog(parent), chart_(std::move(chart)), svg_(std::move(svg)) {
  setObjectName(QStringLiteral("ChartPreview"));
  setWindowTitle(Tx("Схема на клона") + " – " + caption);
  // The canvas keeps a reference to this renderer, so it must be made first. On destruction the
  // members go before the child widgets, so ChartCanvas must not use the renderer in its
  // destructor.
  renderer_ = std::make_unique<QSvgRenderer>(QByteArray::fromStdString(svg_));
  canvas_ = new ChartCanvas(*renderer_, this);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("chartScroll"));
  scroll_->setWidget(canvas_);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  auto* bar = new QHBoxLayout;
  // Buttons stand in the bar in the order of these calls. Auto-default is off so that Enter stays
  // with the close button, made the default below, instead of following the focus.
  auto button = [&](const char* name, const char* text, auto slot) {
    auto* b = new QPushButton(Tx(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    bar->addWidget(b);
    return b;
  };
  // The factors 1.25 and 0.8 are reciprocal, so one step in and one step out return to the same
  // zoom unless a limit cut one of them.
  button("zoomIn", "&Увеличи", [this] { ZoomBy(1.25); });
  button("zoomOut", "&Намали", [this] { ZoomBy(0.8); });
  button("zoomFit", "&Цялата схема", [this] { Fit(); });
  button("zoomOne", "&1:1", [this] {
    canvas_->SetZoom(1.0);
    ShowZoom();
  });
  zoomLabel_ = new QLabel(this);
  zoomLabel_->setObjectName(QStringLiteral("zoomLabel"));
  bar->addWidget(zoomLabel_);
  bar->addStretch();
  button("saveAs", "&Запиши като …", [this] { SaveAs(); });
  button("print", "&Отпечатай …", [this] { Print(); });
  button("close", "&Затвори", [this] { accept(); })->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(scroll_, 1);
  new QShortcut(QKeySequence::ZoomIn, this, [this] { ZoomBy(1.25); });
  new QShortcut(QKeySequence::ZoomOut, this, [this] { ZoomBy(0.8); });
  new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { Fit(); });
  new QShortcut(QKeySequence::Save, this, [this] { SaveAs(); });
  new QShortcut(QKeySequence::Print, this, [this] { Print(); });
  resize(1000, 700);
  ShowZoom();
}

ChartPreview::~ChartPreview() = default;

double ChartPreview::Zoom() const { return canvas_->Zoom(); }

// The point of the chart at the middle of the view stays there.
void ChartPreview::ZoomBy(double factor) {
  QScrollBar* h = scroll_->horizontalScrollBar();
  QScrollBar* v = scroll_->verticalScrollBar();
  const QSize view = scroll_->viewport()->size();
  const QSize before = canvas_->size();
  // Taken before the zoom changes. With a view 400 wide scrolled to 300 on a canvas of 1000, x is
  // (300 + 200) / 1000 = 0.5; at 1.25 the canvas is 1250 wide and the bar goes to 625 - 200 = 425.
  const double x = (h->value() + view.width() / 2.0) / std::max(1, before.width());
  const double y = (v->value() + view.height() / 2.0) / std::max(1, before.height());
  canvas_->SetZoom(canvas_->Zoom() * factor);
  const QSize after = canvas_->size();
  h->setValue(qRound(x * after.width() - view.width() / 2.0));
  v->setValue(qRound(y * after.height() - view.height() / 2.0));
  ShowZoom();
}

QPointF ChartPreview::ViewCentre() const {
  const QSize view = scroll_->viewport()->size();
  const QSize size = canvas_->size();
  return {(scroll_->horizontalScrollBar()->value() + view.width() / 2.0) / size.width(),
          (scroll_->verticalScrollBar()->value() + view.height() / 2.0) / size.height()};
}

// The smaller ratio wins so that both sides fit: a 1600 x 800 chart in a room of 800 x 600 gives
// min(0.5, 0.75) = 0.5. An empty picture or view leaves the zoom as it was.
void ChartPreview::Fit() {
  const QSizeF size = renderer_->defaultSize();
  const QSize room = scroll_->viewport()->size() - QSize(4, 4);
  if (size.isEmpty() || room.isEmpty()) return;
  canvas_->SetZoom(std::min(room.width() / size.width(), room.height() / size.height()));
  ShowZoom();
}

void ChartPreview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Fitting needs the size the viewport gets when shown, so it waits until here. Later shows keep
  // the user's zoom. A small chart that Fit() would enlarge to 3.0 opens at 1.0 instead, while one
  // fitted at 0.4 stays there.
  if (shown_) return;
  shown_ = true;
  Fit();
  if (canvas_->Zoom() > 1.0) {
    canvas_->SetZoom(1.0);
    ShowZoom();
  }
}

void ChartPreview::ShowZoom() {
  zoomLabel_->setText(QString::number(qRound(canvas_->Zoom() * 100)) + " %");
}

void ChartPreview::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) return QDialog::wheelEvent(event);
  // Only the sign of the wheel's movement counts, so each event is one zoom step however far the
  // wheel turned.
  ZoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8);
  event->accept();
}

void ChartPreview::SaveAs() {
  FileDialogOptions options;
  options.Filter = Tr("Схема SVG") + "|*.svg|" + Tr("Документ PDF") + "|*.pdf|" +
                   Tr("Изображение PNG") + "|*.png";
  options.DefaultExtension = "svg";
  options.FileName = "chart.svg";
  const std::string path = Dialogs().SaveFileName(Tr("Запиши схемата като"), options);
  if (!path.empty()) SaveTo(path);
}

bool ChartPreview::SaveTo(const std::string& path) {
  const std::optional<ChartFormat> format = ChartFormatOfName(path);
  if (!format) {
    Dialogs().ShowMessage(Tr("Файлът трябва да завършва на .svg, .pdf или .png."));
    return false;
  }
  // SVG is written from the text already held; PDF and PNG need a new layout. No value means the
  // user cancelled or LayOutChart() has already shown the reason, so this returns quietly with the
  // target file untouched.
  std::optional<std::string> bytes = svg_;
  if (*format != ChartFormat::Svg) bytes = LayOutChart(this, chart_, *format);
  if (!bytes) return false;
  try {
    WriteWholeFile(path, *bytes);
    return true;
  } catch (const FileError& e) {
    Dialogs().ShowMessage(SError + " : " + e.what() + "\r\n" + Tr("Файлът не е записан."));
    return false;
  }
}

void ChartPreview::Print() {
  QPrinter printer(QPrinter::HighResolution);
  const QSizeF size = renderer_->defaultSize();
  // Set before the dialog opens, as a proposal the user can change; the page is therefore measured
  // only after the dialog is accepted.
  printer.setPageOrientation(size.width() > size.height() ? QPageLayout::Landscape
                                                          : QPageLayout::Portrait);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(Tx("Отпечатай схемата"));
  if (dialog.exec() != QDialog::Accepted) return;
  QPainter painter;
  if (!painter.begin(&printer)) {
    Dialogs().ShowMessage(Tr("Принтерът не можа да започне печата."));
    return;
  }
  // The whole chart on one page, its proportions kept.
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  // A chart of 800 x 600 on a printable area of 4000 x 6000 gets min(5, 10) = 5 and prints at 4000
  // x 3000. Drawing starts at (0, 0) because the painter's origin is the corner of the printable
  // area, not of the paper.
  const double scale = std::min(page.width() / size.width(), page.height() / size.height());
  renderer_->render(&painter, QRectF(0, 0, size.width() * scale, size.height() * scale));
  painter.end();
}

}  // namespace orgtree
