#pragma once
// The chart of a branch in the window: laid out in a child process behind
// a progress dialog that can stop it, then shown with zoom, fit and scroll,
// saved as SVG, PDF or PNG, or printed.
#include <QDialog>
#include <QPointF>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "editor/chart/chart_render.h"

class QLabel;
class QScrollArea;
class QSvgRenderer;

namespace orgtree {

// The chart's file in format, laid out off the window's thread while a
// progress dialog on parent runs; none when the user cancelled or the
// layout failed (said through Dialogs()).
std::optional<std::string> LayOutChart(QWidget* parent, const ChartModel& chart,
                                       ChartFormat format);

// Paints the SVG at a zoom factor; as large as the zoomed picture.
class ChartCanvas final : public QWidget {
 public:
  ChartCanvas(QSvgRenderer& renderer, QWidget* parent);
  void SetZoom(double zoom);
  double Zoom() const { return zoom_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSvgRenderer& renderer_;
  double zoom_ = 1.0;
};

class ChartPreview final : public QDialog {
  Q_OBJECT

 public:
  ChartPreview(ChartModel chart, std::string svg, const QString& caption, QWidget* parent);
  ~ChartPreview() override;

  void ZoomBy(double factor);
  void Fit();
  double Zoom() const;
  // Where the middle of the view is on the chart, as fractions of its size.
  QPointF ViewCentre() const;
  // The file dialog's name, written in the format its extension names.
  void SaveAs();
  void Print();
  // Writes the chart to path in the format its extension names; false after
  // saying why.
  bool SaveTo(const std::string& path);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  // The first time: a chart larger than the view opens fitted to it.
  void showEvent(QShowEvent* event) override;

 private:
  void ShowZoom();

  ChartModel chart_;
  std::string svg_;
  std::unique_ptr<QSvgRenderer> renderer_;
  ChartCanvas* canvas_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  bool shown_ = false;
};

}  // namespace orgtree
