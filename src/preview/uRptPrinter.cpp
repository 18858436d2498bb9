#include "preview/uRptPrinter.h"

#include <cstring>
#include <memory>

#include <QImage>
#include <QPrinter>

#include "preview/QtApp.h"
#include "rtl/TBitmap.h"

namespace korvel {

QPrinter& RptPrinter() {
  EnsureQtApplication();
  // Kept until the process ends, like the application object it belongs to.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

void SetPrinterOutputFile(const std::string& FileName) {
  QPrinter& p = RptPrinter();
  if (FileName.empty()) {
    p.setOutputFileName(QString());
    p.setOutputFormat(QPrinter::NativeFormat);
    return;
  }
  p.setOutputFormat(QPrinter::PdfFormat);
  p.setOutputFileName(QString::fromStdString(FileName));
}

TBitmap ImageToBitmap(const QImage& Image) {
  const QImage rgba = Image.convertToFormat(QImage::Format_RGBA8888);
  TBitmap bmp(rgba.width(), rgba.height());
  for (int y = 0; y < rgba.height(); ++y) std::memcpy(bmp.ScanLine(y), rgba.constScanLine(y), bmp.Stride());
  return bmp;
}

QImage BitmapToImage(const TBitmap& Bmp) {
  QImage img(Bmp.Width(), Bmp.Height(), QImage::Format_RGBA8888);
  for (int y = 0; y < Bmp.Height(); ++y) std::memcpy(img.scanLine(y), Bmp.ScanLine(y), Bmp.Stride());
  return img;
}

}  // namespace korvel
