// The designer's two interactive paths: opening a report of 500 elements and drawing its
// first view, and dragging a selection of 50 elements with the mouse (each step is one
// mouse move and the repaint it causes). Off-screen Qt; the surface paints into an image.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "designer/DesignDocument.h"
#include "designer/UiDesignSurface.h"

namespace {

using namespace korvel;
using namespace korvel::designer;

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_designer";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  return app;
}

// 5 bands of 100 elements each: labels, texts bound to fields, shapes, barcodes, QR codes.
std::string MakeReport() {
  TDesignDocument doc;
  doc.NewReport({});
  for (int b = 0; b < 5; ++b) {
    doc.AddBand(btMasterData);
    doc.SetBandValue(b, "height", 200);
    for (int i = 0; i < 100; ++i) {
      const float x = static_cast<float>((i % 10) * 50), y = static_cast<float>((i / 10) * 19);
      switch (i % 10) {
        case 7: doc.AddElement(b, retBarcode, x, y); break;
        case 8: doc.AddElement(b, retQRCode, x, y); break;
        case 9: doc.AddElement(b, retRectangle, x, y); break;
        case 5: doc.AddBoundField(b, "Items", "name", x, y); break;
        default: doc.AddElement(b, retLabel, x, y);
      }
      doc.SetElementBounds({b, i}, x, y, 48, 18);
    }
  }
  const std::string file = (std::filesystem::temp_directory_path() / "bench_designer_500.json").string();
  doc.SaveAs(file);
  return file;
}

void Paint(TDesignSurface& Surface, QImage& Image) {
  QPainter p(&Image);
  Surface.render(&p);
}

void BM_Open500ElementsAndFirstView(benchmark::State& State) {
  App();
  const std::string file = MakeReport();
  for (auto _ : State) {
    TDesignDocument doc;
    doc.Open(file);
    TDesignSurface surface(doc);
    surface.resize(1000, 800);
    QImage image(surface.size(), QImage::Format_ARGB32_Premultiplied);
    Paint(surface, image);
    benchmark::DoNotOptimize(image.bits());
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_Open500ElementsAndFirstView)->Unit(benchmark::kMillisecond);

void BM_Move50SelectedElements(benchmark::State& State) {
  App();
  const std::string file = MakeReport();
  TDesignDocument doc;
  doc.Open(file);
  TDesignSurface surface(doc);
  surface.resize(1000, 800);
  QImage image(surface.size(), QImage::Format_ARGB32_Premultiplied);
  Paint(surface, image);
  std::vector<TElemRef> sel;
  for (int i = 0; i < 50; ++i) sel.push_back({0, i});
  surface.SetSelection(sel);
  const QPointF start = surface.ElementRect({0, 0}).center();
  QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&surface, &press);
  int step = 0;
  for (auto _ : State) {
    const QPointF at = start + QPointF(5 + (step++ % 40) * 3, 2);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&surface, &move);
    Paint(surface, image);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, start, start, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&surface, &release);
  State.counters["band_renders"] = surface.BandRenders();
  std::filesystem::remove(file);
}
BENCHMARK(BM_Move50SelectedElements)->Unit(benchmark::kMillisecond);

}  // namespace
