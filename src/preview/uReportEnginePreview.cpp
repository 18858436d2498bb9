// Preview, printing and preview bitmaps of the report engine: the band walk drawn on
// the screen and printer canvas.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "preview/QtApp.h"
#include "preview/uFmxRptCanvas.h"
#include "preview/uPreviewPages.h"
#include "preview/uRptPreviewForm.h"
#include "preview/uRptPrinter.h"
#include "report/uReportDef.h"
#include "rtl/TBitmap.h"

namespace korvel {

namespace {

const char* const kReportFileEmpty = "ReportEngine: ReportFile property is empty.";

// Points to pixels at 96 pixels per inch.
constexpr float kPixelsPerPoint = 4.0f / 3.0f;
constexpr float kMaxBitmapSide = 8000;
constexpr float kCompositeGap = 16;
constexpr QRgb kCompositeGrey = 0xFF686868;

std::unique_ptr<TReportPage> LoadReport(const std::string& FileName) {
  auto page = std::make_unique<TReportPage>();
  page->LoadFromFile(FileName);
  return page;
}

int PixelSide(float V) { return std::max(1, static_cast<int>(std::lround(std::max(V, 0.0f)))); }

// The factor that brings W x H within the bitmap limit (1 when it fits).
float CapFactor(float W, float H) {
  if (W <= kMaxBitmapSide && H <= kMaxBitmapSide) return 1;
  return std::min(kMaxBitmapSide / W, kMaxBitmapSide / H);
}

// Why a PDF file cannot be written there, for the message of a print job that did not
// start ("" when nothing is found wrong).
std::string WhyNotWritable(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : Path.substr(0, slash));
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return "no such folder \"" + folder + "\"";
    return "folder \"" + folder + "\": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "\"" + folder + "\" is not a folder";
  if (::stat(Path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (::access(Path.c_str(), W_OK) != 0) return std::string(std::strerror(errno)) + " (the file)";
    return "";
  }
  if (::access(folder.c_str(), W_OK) != 0)
    return std::string(std::strerror(errno)) + " (folder \"" + folder + "\")";
  return "";
}

// Font files come through the engine (FindFontFile), as they do for the PDF export.
void UseEngineFonts(const TReportEngine& E, TFmxRptCanvas& Canvas) {
  Canvas.SetFontResolver(
      [&E](const std::string& Name, bool Bold, bool Italic) { return E.FindFontFile(Name, Bold, Italic); });
}

struct TFireGuard {
  TReportEngine& E;
  ~TFireGuard() { TReportEngineRun::Of(E).SetFireEvents(false); }
};

}  // namespace

int TReportEngine::CountPreviewPages(TReportPage& APage) {
  TFmxRptCanvas canvas(nullptr, 1, 0, static_cast<float>(APage.PageWidth), static_cast<float>(APage.PageHeight));
  UseEngineFonts(*this, canvas);
  return TReportEngineRun::Of(*this).CountPages(APage, canvas);
}

std::unique_ptr<TBitmap> TReportEngine::RenderPreviewPage(TReportPage& APage, int APageIndex, int ATotalPages,
                                                          float AZoom) {
  const float pageW = static_cast<float>(APage.PageWidth);
  const float pageH = static_cast<float>(APage.PageHeight);
  float scale = kPixelsPerPoint * AZoom;
  scale *= CapFactor(pageW * scale, pageH * scale);
  QImage image(PixelSide(pageW * scale), PixelSide(pageH * scale), QImage::Format_RGBA8888);
  image.fill(Qt::white);
  {
    QPainter painter;
    if (painter.begin(&image)) {
      TFmxRptCanvas canvas(&painter, scale, 0, pageW, pageH);
      UseEngineFonts(*this, canvas);
      canvas.SetOnlyPageIdx(APageIndex);
      TReportEngineRun::Of(*this).DrawPages(APage, canvas, ATotalPages);
    }
  }
  return std::make_unique<TBitmap>(ImageToBitmap(image));
}

std::unique_ptr<TBitmap> TReportEngine::RenderPreviewComposite(TReportPage& APage, float AZoom) {
  const int n = CountPreviewPages(APage);
  const int lastPageNumber = TReportEngineRun::Of(*this).CvTotalPages();
  const float pageW = static_cast<float>(APage.PageWidth);
  const float pageH = static_cast<float>(APage.PageHeight);
  float scale = kPixelsPerPoint * AZoom;
  float gap = kCompositeGap;
  auto width = [&] { return pageW * scale + 2 * gap; };
  auto height = [&] { return static_cast<float>(n) * (pageH * scale + gap) + gap; };
  const float cap = CapFactor(width(), height());
  scale *= cap;
  gap *= cap;
  QImage image(PixelSide(width()), PixelSide(height()), QImage::Format_RGBA8888);
  image.fill(QColor::fromRgba(kCompositeGrey));
  {
    QPainter painter;
    if (painter.begin(&image)) {
      TFmxRptCanvas canvas(&painter, scale, gap, pageW, pageH);
      UseEngineFonts(*this, canvas);
      TReportEngineRun::Of(*this).DrawPages(APage, canvas, lastPageNumber);
    }
  }
  return std::make_unique<TBitmap>(ImageToBitmap(image));
}

// ---- Preview ----

void TReportEngine::Preview(TReportPage& APage) {
  AutoDiscoverDataSources();
  InjectSystemVariables();
  const int n = CountPreviewPages(APage);
  // Pages show the report's last page number as their total, as the PDF and the
  // printout do (it differs from the page count when numbering does not start at 1).
  const int lastPageNumber = TReportEngineRun::Of(*this).CvTotalPages();
  TRptPreviewForm::ShowPreviewVector(
      nullptr,
      [this, &APage, lastPageNumber](int Index, float Zoom) {
        return RenderPreviewPage(APage, Index, lastPageNumber, Zoom);
      },
      [this, &APage] { PrintReport(APage); },
      [this, &APage](const std::string& FileName) { ExportPDF(APage, FileName); }, n,
      static_cast<float>(APage.PageWidth), static_cast<float>(APage.PageHeight));
}

void TReportEngine::Preview(const std::string& AReportFile) {
  std::unique_ptr<TReportPage> page = LoadReport(AReportFile);
  SetReportFile(AReportFile);
  Preview(*page);
}

void TReportEngine::Preview() {
  if (ReportFile().empty()) throw Exception(kReportFileEmpty);
  const std::string file = ReportFile();
  Preview(file);
}

void TReportEngine::Preview(const std::vector<std::string>& AReportFiles) {
  if (AReportFiles.empty()) return;
  if (AReportFiles.size() == 1) {
    const std::string file = AReportFiles.front();
    Preview(file);
    return;
  }
  AutoDiscoverDataSources();
  InjectSystemVariables();
  std::vector<std::unique_ptr<TReportPage>> pages;
  std::vector<int> start;
  std::vector<int> count;
  std::vector<int> lastPageNumber;
  std::vector<TRptPageSize> sizes;
  int total = 0;
  for (const std::string& file : AReportFiles) {
    pages.push_back(LoadReport(file));
    SetReportFile(file);
    start.push_back(total);
    count.push_back(CountPreviewPages(*pages.back()));
    lastPageNumber.push_back(TReportEngineRun::Of(*this).CvTotalPages());
    total += count.back();
    // Every sheet takes the size of its own report.
    sizes.insert(sizes.end(), static_cast<size_t>(count.back()),
                 TRptPageSize{static_cast<float>(pages.back()->PageWidth),
                              static_cast<float>(pages.back()->PageHeight)});
  }
  size_t counted = pages.size() - 1;  // the report the engine's run last counted
  auto render = [&](int Index, float Zoom) {
    const size_t k = ReportOfPreviewPage(start, Index);
    SetReportFile(AReportFiles[k]);
    // The run keeps the page runs of the report it counted last: a report that restarts
    // its numbering needs them for its totals, so it is counted again when it comes back.
    if (k != counted) {
      CountPreviewPages(*pages[k]);
      counted = k;
    }
    return RenderPreviewPage(*pages[k], Index - start[k], lastPageNumber[k], Zoom);
  };
  auto print = [&] {
    counted = pages.size();  // printing counts on the engine's run too
    for (const std::string& file : AReportFiles) PrintReport(file);
  };
  auto exportPdf = [&](const std::string& FileName) {
    counted = pages.size();
    ExportPDF(AReportFiles, FileName);
  };
  TRptPreviewForm::ShowPreviewVector(nullptr, render, print, exportPdf, sizes);
}

// ---- Printing ----

void TReportEngine::PrintReport(TReportPage& APage) {
  AutoDiscoverDataSources();
  InjectSystemVariables();
  PrintReportVector(APage, "");
}

void TReportEngine::PrintReport(const std::string& AReportFile) {
  std::unique_ptr<TReportPage> page = LoadReport(AReportFile);
  SetReportFile(AReportFile);
  PrintReport(*page);
}

void TReportEngine::PrintReport(const std::string& AReportFile, const std::string& APrinterName) {
  std::unique_ptr<TReportPage> page = LoadReport(AReportFile);
  SetReportFile(AReportFile);
  AutoDiscoverDataSources();
  InjectSystemVariables();
  PrintReportVector(*page, APrinterName);
}

void TReportEngine::PrintReport() {
  if (ReportFile().empty()) throw Exception(kReportFileEmpty);
  const std::string file = ReportFile();
  PrintReport(file);
}

void TReportEngine::PrintReportVector(TReportPage& APage, const std::string& APrinterName) {
  DoBeforeRender();
  CountPreviewPages(APage);
  if (!APrinterName.empty())
    SelectPrinterByName(APrinterName);
  else if (!APage.PrinterName.empty())
    SelectPrinterByName(APage.PrinterName);

  QPrinter& printer = RptPrinter();
  const float pageW = static_cast<float>(APage.PageWidth);
  const float pageH = static_cast<float>(APage.PageHeight);
  printer.setFullPage(true);
  if (printer.outputFormat() == QPrinter::PdfFormat && pageW >= 1 && pageH >= 1) {
    // A PDF printout gets the report's own page size.
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageW, pageH), QPageSize::Point, QString(),
                                                QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF()));
  }
  const bool toDevice = printer.outputFormat() != QPrinter::PdfFormat;
  if (toDevice && pageW >= 1 && pageH >= 1) {
    // A printer's paper turns with the report's page, so that a landscape page fills it.
    printer.setPageOrientation(pageW > pageH ? QPageLayout::Landscape : QPageLayout::Portrait);
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    std::string target;
    if (!printer.outputFileName().isEmpty()) {
      const std::string file = printer.outputFileName().toStdString();
      target = "the PDF file \"" + file + "\"";
      const std::string why = WhyNotWritable(file);
      if (!why.empty()) target += ": " + why;
    }
    else if (!printer.printerName().isEmpty())
      target = "printer \"" + printer.printerName().toStdString() + "\"";
    else
      target = "the default printer (no printer is installed or reachable)";
    throw Exception("ReportEngine: cannot start the print job on " + target);
  }
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  float scale = pageW >= 1 ? static_cast<float>(paper.width()) / pageW : 1.0f;
  // On paper of another shape the whole page fits, its proportions kept.
  if (toDevice && pageH >= 1) scale = std::min(scale, static_cast<float>(paper.height()) / pageH);
  {
    struct TEndDoc {
      QPainter& P;
      ~TEndDoc() { P.end(); }
    } endDoc{painter};
    TFireGuard guard{*this};
    std::unique_ptr<TFmxRptCanvas> canvas =
        TFmxRptCanvas::CreateForPrint(&painter, scale, pageW, pageH, [&printer] { printer.newPage(); });
    TReportEngineRun& run = TReportEngineRun::Of(*this);
    run.SetFireEvents(true);
    try {
      run.DrawPages(APage, *canvas, run.CvTotalPages());
    } catch (const EReportCancelled&) {
      // The job ends with the pages printed so far.
    }
  }
  DoAfterRender();
}

bool TReportEngine::SelectPrinterByName(const std::string& AName) {
  const QString name = QString::fromStdString(AName).trimmed();
  if (name.isEmpty()) return false;
  try {
    EnsureQtApplication();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
      if (info.printerName().compare(name, Qt::CaseInsensitive) == 0 ||
          info.description().compare(name, Qt::CaseInsensitive) == 0) {
        SetPrinterOutputFile("");
        RptPrinter().setPrinterName(info.printerName());
        return true;
      }
    }
  } catch (...) {
    // The printer list failing selects nothing.
  }
  return false;
}

}  // namespace korvel
