#pragma once

// The preview window: a toolbar (print, save as PDF, zoom out, zoom label, zoom in,
// page label, page indicator, fit width, fit page, close) over a scrolling grey area
// with the pages on white sheets. In raster mode it shows page bitmaps it was handed;
// in vector mode it asks for the pages near the visible area, one at a time, at the
// current zoom, each page on a sheet of its own size.
//
// Keys (the page area takes the focus): arrows scroll; PageUp/PageDown go a screen
// within a tall page, else to the previous/next page; Home/End go to the top/bottom of
// the current page, Ctrl+Home/Ctrl+End to the first/last page; Ctrl+G asks for a page;
// Ctrl+0 fits the page, Ctrl+2 the width, Ctrl+1 is 100 %; Ctrl with the mouse wheel
// zooms at the pointer. Zooming keeps the current page and the spot looked at in view.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QRect>

#include "preview/uRptSavePagesToPDF.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace korvel {

class TBitmap;

// Renders page Index (zero-based) at a zoom into a new bitmap, which the window owns.
using TRptPageProc = std::function<std::unique_ptr<TBitmap>(int Index, float Zoom)>;
using TRptPrintProc = std::function<void()>;
using TRptExportProc = std::function<void(const std::string& FileName)>;

// The size of one page in points.
struct TRptPageSize {
  float WidthPt = 0;
  float HeightPt = 0;
};

class TRptPreviewForm : public QDialog {
 public:
  static constexpr float kMinZoom = 0.25f;
  static constexpr float kMaxZoom = 3.0f;
  static constexpr float kZoomStep = 0.25f;

  explicit TRptPreviewForm(QWidget* AOwner = nullptr);
  ~TRptPreviewForm() override;

  // Raster mode, modal: the pages stay the caller's. No pages: "No pages to preview."
  // and no window.
  static void ShowPreview(QWidget* AOwner, const std::vector<const TBitmap*>& Pages, float PageWidthPt,
                          float PageHeightPt);
  // Vector mode, modal. Without a page procedure nothing is shown. A missing print
  // procedure makes printing do nothing.
  static void ShowPreviewVector(QWidget* AOwner, TRptPageProc APageProc, TRptPrintProc APrintProc,
                                TRptExportProc AExportProc, int APageCount, float PageWidthPt, float PageHeightPt);
  // Vector mode over pages of their own sizes, one entry a page (none: one page of the
  // size 0 x 0).
  static void ShowPreviewVector(QWidget* AOwner, TRptPageProc APageProc, TRptPrintProc APrintProc,
                                TRptExportProc AExportProc, const std::vector<TRptPageSize>& PageSizes);

  // The set-up the two class procedures make before showing the window (also what
  // tests use to look at a window without running it modally).
  void SetupRaster(const std::vector<const TBitmap*>& Pages, float PageWidthPt, float PageHeightPt);
  void SetupVector(TRptPageProc APageProc, TRptPrintProc APrintProc, TRptExportProc AExportProc, int APageCount,
                   float PageWidthPt, float PageHeightPt);
  void SetupVector(TRptPageProc APageProc, TRptPrintProc APrintProc, TRptExportProc AExportProc,
                   const std::vector<TRptPageSize>& PageSizes);

  // Where Save as PDF gets its file name: by default Qt's save dialog ("" when the
  // user cancels). Tests replace it.
  void SetSaveFileNameProvider(std::function<std::string()> Provider) { FSaveName = std::move(Provider); }

  void ApplyZoom(float Z);
  void DoBtnZoomIn() { ApplyZoom(FZoom + kZoomStep); }
  void DoBtnZoomOut() { ApplyZoom(FZoom - kZoomStep); }
  void DoBtnPrint();
  void DoBtnExport();
  void DoBtnClose() { close(); }

  // Navigation. Pages are counted from 0 here; the indicator counts from 1.
  int CurrentPage() const { return FCurrentPage; }
  int PageCount() const { return static_cast<int>(FPageRects.size()); }
  // Scrolls page Index (clamped to the pages) to the top of the view.
  void GoToPage(int Index);
  // Ctrl+G: asks for a page number ("Go to Page") and goes there.
  void DoGoToPage();
  void DoBtnFitWidth();
  void DoBtnFitPage();
  // Zooms keeping the point of the page under ViewportPos (viewport pixels) there.
  void ZoomAt(float Z, QPointF ViewportPos);
  // Where page Index lies in the scrolled area, in its pixels.
  QRect PageRect(int Index) const { return FPageRects.at(static_cast<size_t>(Index)); }

  // State for tests and applications.
  float Zoom() const { return FZoom; }
  bool VectorMode() const { return FVectorMode; }
  int VecPageCount() const { return FVecPageCount; }
  bool PageRendered(int I) const { return FVRendered.at(static_cast<size_t>(I)); }
  QLabel* ZoomLabel() const { return FLblZoom; }
  QLabel* PagesLabel() const { return FLblPages; }
  QLabel* PageIndicator() const { return FLblPage; }
  QPushButton* BtnFitWidth() const { return FBtnFitWidth; }
  QPushButton* BtnFitPage() const { return FBtnFitPage; }
  QScrollArea* ScrollBox() const { return FScrollBox; }
  QWidget* Background() const { return FBkgRect; }
  QWidget* Sheet(int I) const { return FVPaper.at(static_cast<size_t>(I)); }
  QLabel* SheetImage(int I) const { return FVImg.at(static_cast<size_t>(I)); }
  QLabel* DisplayImage() const { return FDispImage; }
  QPushButton* BtnPrint() const { return FBtnPrint; }
  QPushButton* BtnExport() const { return FBtnExport; }
  QPushButton* BtnZoomOut() const { return FBtnZoomOut; }
  QPushButton* BtnZoomIn() const { return FBtnZoomIn; }
  QPushButton* BtnClose() const { return FBtnClose; }

  // The 20 x 20 toolbar icons.
  enum class TIcon { Print, Export, ZoomOut, ZoomIn, Close, FitWidth, FitPage };
  static QImage DrawIcon(TIcon Icon);

  // Re-lays out and re-renders what the viewport shows (called on zoom, resize and
  // scrolling).
  void RefreshView();
  void UpdateVisible();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  class TScrollBox;
  class TToolPanel;

  void BuildUI();
  void UpdateDisplay();
  void BuildVectorPages();
  void RebuildLayout();
  void UpdateLabels(int PageCount);
  void UpdatePageIndicator();
  // The navigation keys; false for any other key.
  bool NavigateKey(QKeyEvent* Event);
  // The page a scroll position shows as the current one.
  int PageAtView() const;
  // Sets the scroll bars without taking the current page from the new position.
  void ScrollTo(int X, int Y);
  void ZoomKeepingCurrent(float Z);
  float SheetW(int I) const;
  float SheetH(int I) const;

  std::vector<const TBitmap*> FPages;  // raster mode; the caller's
  float FPageWidthPt = 0;
  float FPageHeightPt = 0;
  float FZoom = 1.0f;
  bool FVectorMode = false;
  TRptPageProc FPageProc;
  TRptPrintProc FPrintProc;
  TRptExportProc FExportProc;
  int FVecPageCount = 0;
  std::vector<QWidget*> FVPaper;
  std::vector<QLabel*> FVImg;
  std::vector<bool> FVRendered;
  std::vector<TRptPageSize> FVSizes;  // vector mode: each page's size in points
  std::vector<QRect> FPageRects;      // each page's place in the scrolled area
  int FCurrentPage = 0;
  bool FScrolling = false;  // the window itself sets the scroll bars
  bool FLayingOut = false;  // no rendering before the scroll position is known
  QWidget* FToolPanel = nullptr;
  QPushButton* FBtnPrint = nullptr;
  QPushButton* FBtnExport = nullptr;
  QPushButton* FBtnZoomOut = nullptr;
  QLabel* FLblZoom = nullptr;
  QPushButton* FBtnZoomIn = nullptr;
  QLabel* FLblPages = nullptr;
  QLabel* FLblPage = nullptr;
  QPushButton* FBtnFitWidth = nullptr;
  QPushButton* FBtnFitPage = nullptr;
  QPushButton* FBtnClose = nullptr;
  QScrollArea* FScrollBox = nullptr;
  QWidget* FBkgRect = nullptr;
  QLabel* FDispImage = nullptr;
  std::function<std::string()> FSaveName;
};

}  // namespace korvel
