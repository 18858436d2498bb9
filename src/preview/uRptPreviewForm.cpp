/*
 * A modal report preview window with two modes. Raster mode draws bitmaps supplied by the caller
 * into one composite image, and a label scales that image by the zoom. Vector mode places one
 * white sheet per page and asks a page procedure for bitmaps only for sheets near the view. Every
 * zoom, fit or resize goes through RefreshView, which rebuilds FPageRects, and navigation, the
 * page indicator and rendering all read those rectangles. FLayingOut mutes the scroll handler and
 * rendering during a relayout, and FScrolling keeps the chosen current page while the code itself
 * scrolls. The ShowPreview procedures ensure the application exists, route messages to message
 * boxes, set the form up and run it until it is closed.
 */
#include "preview/uRptPreviewForm.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/Messages.h"
#include "preview/QtApp.h"
#include "preview/uRptPrinter.h"
#include "rtl/Exception.h"
#include "rtl/TBitmap.h"

namespace korvel {

namespace {

constexpr QRgb kToolbarColor = 0xFFE0E0E0;
constexpr QRgb kBackgroundColor = 0xFF686868;
constexpr QRgb kShadowColor = 0xFF505050;
constexpr QRgb kBorderColor = 0xFFA0A0A0;
constexpr int kToolbarHeight = 44;
constexpr float kPagePad = 20;  // around and between the pages, in logical units
// At 96 pixels per inch, a 595-point-wide page at zoom 1 is about 793 pixels wide.
constexpr float kPixelsPerPoint = 4.0f / 3.0f;
constexpr int kLineStep = 40;  // arrow keys scroll this far

// std::lround rounds halves away from zero, so 2.5 becomes 3.
int Round(float V) { return static_cast<int>(std::lround(V)); }

// The background only shows once auto-fill is on, because the widget then paints its Window colour
// itself.
void Paint(QWidget* W, QRgb Color) {
  QPalette pal = W->palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(Color));
  W->setPalette(pal);
  W->setAutoFillBackground(true);
}

// For example, a zoom of 1.25 shows as "125%".
QString Percent(float Zoom) { return QString::asprintf("%d%%", static_cast<int>(std::lround(Zoom * 100))); }

}  // namespace

// The toolbar keeps the close button at its right end.
class TRptPreviewForm::TToolPanel : public QWidget {
 public:
  explicit TToolPanel(QWidget* Parent) : QWidget(Parent) {}
  QWidget* CloseButton = nullptr;

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    // x = width - 44, so the 40-wide button ends 4 pixels short of the right edge, and this
    // repeats on every resize.
    if (CloseButton != nullptr) CloseButton->move(width() - 48 + 4, 8);
  }
};

// The scrolling page area: a resize lays the pages out again. It takes the focus and
// moves through the pages with the navigation keys; other keys go on to the window.
// Ctrl with the wheel zooms at the pointer.
class TRptPreviewForm::TScrollBox : public QScrollArea {
 public:
  TScrollBox(QWidget* Parent, TRptPreviewForm& Form) : QScrollArea(Parent), FForm(Form) {}

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QScrollArea::resizeEvent(Event);
    // In vector mode this clears every sheet's bitmap and renders again those near the new view.
    FForm.RefreshView();
  }
  void keyPressEvent(QKeyEvent* Event) override {
    // An ignored event goes on to the dialog's keyPressEvent, which handles Escape, Ctrl+P, Ctrl+S
    // and zoom keys.
    if (FForm.NavigateKey(Event))
      Event->accept();
    else
      Event->ignore();
  }
  void wheelEvent(QWheelEvent* Event) override {
    if ((Event->modifiers() & Qt::ControlModifier) == 0) {
      QScrollArea::wheelEvent(Event);
      return;
    }
    // One notch (120) is one zoom step; touchpads send smaller deltas that add up.
    FWheel += Event->angleDelta().y();
    // For example, two touchpad deltas of 60 give 0 steps and then 1 step, leaving 0. Integer
    // division truncates toward zero, so a negative remainder keeps its sign.
    const int steps = FWheel / 120;
    FWheel -= steps * 120;
    // ZoomAt clamps the result to the zoom limits.
    if (steps != 0) FForm.ZoomAt(FForm.FZoom + static_cast<float>(steps) * kZoomStep, Event->position());
    Event->accept();
  }

 private:
  TRptPreviewForm& FForm;
  // Wheel delta left over between events, always less than one notch in size.
  int FWheel = 0;
};

// The application object must exist before the first widget.
TRptPreviewForm::TRptPreviewForm(QWidget* AOwner) : QDialog((EnsureQtApplication(), AOwner)) { BuildUI(); }

TRptPreviewForm::~TRptPreviewForm() = default;

// Paints each toolbar icon on a transparent 20x20 image, using coordinates in that image's pixels.
QImage TRptPreviewForm::DrawIcon(TIcon Icon) {
  QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Fill only, with no outline; stroke below is the opposite, with no fill.
  auto fill = [&](QRgb c) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c));
  };
  auto stroke = [&](QRgb c, qreal w) {
    QPen pen(QColor::fromRgba(c));
    pen.setWidthF(w);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  };
  // The path is closed back to its first point, so three points draw a filled triangle.
  auto polygon = [&](std::initializer_list<QPointF> pts) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : pts) {
      if (first)
        path.moveTo(pt);
      else
        path.lineTo(pt);
      first = false;
    }
    path.closeSubpath();
    p.drawPath(path);
  };
  switch (Icon) {
    case TIcon::Print:
      fill(0xFF505050);
      p.drawRoundedRect(QRectF(QPointF(1, 7), QPointF(19, 17)), 2, 2);
      fill(0xFFFFFFFF);
      p.drawRect(QRectF(QPointF(5, 1), QPointF(15, 10)));
      p.drawRect(QRectF(QPointF(5, 13), QPointF(15, 19)));
      stroke(0xFFA0A0A0, 1);
      p.drawLine(QPointF(7, 15.5), QPointF(13, 15.5));
      p.drawLine(QPointF(7, 17.5), QPointF(13, 17.5));
      break;
    case TIcon::Export:
      fill(0xFF2060B0);
      p.drawRect(QRectF(QPointF(7, 1), QPointF(13, 12)));
      polygon({{3, 11}, {10, 18}, {17, 11}});
      p.drawRoundedRect(QRectF(QPointF(2, 18), QPointF(18, 20)), 1, 1);
      break;
    case TIcon::ZoomOut:
    case TIcon::ZoomIn:
      stroke(0xFF333333, 2);
      p.drawEllipse(QRectF(QPointF(2, 2), QPointF(13, 13)));
      p.drawLine(QPointF(11.5, 11.5), QPointF(19, 19));
      p.drawLine(QPointF(5.5, 7.5), QPointF(9.5, 7.5));
      if (Icon == TIcon::ZoomIn) p.drawLine(QPointF(7.5, 5.5), QPointF(7.5, 9.5));
      break;
    case TIcon::Close:
      fill(0xFFCC2222);
      polygon({{3, 5}, {5, 3}, {17, 15}, {15, 17}});
      polygon({{3, 15}, {5, 17}, {17, 5}, {15, 3}});
      break;
    case TIcon::FitWidth:
    case TIcon::FitPage:
      // A sheet with arrows to its sides (width) or to its corners (page).
      fill(0xFFFFFFFF);
      p.drawRect(QRectF(QPointF(5, 3), QPointF(15, 17)));
      stroke(0xFF333333, 1);
      p.drawRect(QRectF(QPointF(5, 3), QPointF(15, 17)));
      fill(0xFF2060B0);
      if (Icon == TIcon::FitWidth) {
        polygon({{0, 10}, {4, 6}, {4, 14}});
        polygon({{20, 10}, {16, 6}, {16, 14}});
      } else {
        // Triangles in the top-left and bottom-right corners.
        polygon({{3, 1}, {9, 1}, {3, 7}});
        polygon({{17, 19}, {11, 19}, {17, 13}});
      }
      break;
  }
  return img;
}

void TRptPreviewForm::BuildUI() {
  setWindowTitle("Report Preview");
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    // The dialog takes 80% of the available screen, for example 1536x832 of 1920x1040. The
    // ShowPreview procedures then maximise it anyway.
    resize(static_cast<int>(std::lround(0.8 * avail.width())), static_cast<int>(std::lround(0.8 * avail.height())));
  }

  auto* layout = new QVBoxLayout(this);
  // With no margins, the toolbar and page area meet the window edges.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* panel = new TToolPanel(this);
  FToolPanel = panel;
  panel->setFixedHeight(kToolbarHeight);
  Paint(panel, kToolbarColor);
  layout->addWidget(panel);

  auto button = [&](TIcon icon, int x, const char* hint, void (TRptPreviewForm::*handler)()) {
    auto* b = new QPushButton(panel);
    b->setGeometry(x, 8, 40, 28);
    b->setIcon(QIcon(QPixmap::fromImage(DrawIcon(icon))));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);  // keys stay with the window
    // The pointer to member lets one lambda call each button's own handler.
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  auto label = [&](int x, int w, const QString& text) {
    auto* l = new QLabel(text, panel);
    l->setGeometry(x, 13, w, 18);
    l->setAlignment(Qt::AlignCenter);
    return l;
  };
  // A running position from 8: Print, 6 more to Save, 18 more to Zoom Out, 4 more to
  // the zoom label, 56 on to Zoom In, 12 more to the page label.
  FBtnPrint = button(TIcon::Print, 8, "Print (Ctrl+P)", &TRptPreviewForm::DoBtnPrint);
  FBtnExport = button(TIcon::Export, 54, "Save as PDF (Ctrl+S)", &TRptPreviewForm::DoBtnExport);
  FBtnZoomOut = button(TIcon::ZoomOut, 112, "Zoom Out", &TRptPreviewForm::DoBtnZoomOut);
  FLblZoom = label(156, 52, "100%");
  FBtnZoomIn = button(TIcon::ZoomIn, 212, "Zoom In", &TRptPreviewForm::DoBtnZoomIn);
  FLblPages = label(264, 90, QString());
  FLblPage = label(358, 130, QString());
  FBtnFitWidth = button(TIcon::FitWidth, 492, "Fit Width (Ctrl+2)", &TRptPreviewForm::DoBtnFitWidth);
  FBtnFitPage = button(TIcon::FitPage, 538, "Fit Page (Ctrl+0)", &TRptPreviewForm::DoBtnFitPage);
  // Placed at x 4 for now; TToolPanel::resizeEvent moves it to the right end once the panel has
  // its width.
  FBtnClose = button(TIcon::Close, 4, "Close", &TRptPreviewForm::DoBtnClose);
  panel->CloseButton = FBtnClose;

  FScrollBox = new TScrollBox(this, *this);
  // With scroll bars always shown, the viewport's size stays the same as the content grows or
  // shrinks past it, so layouts based on it do not jump.
  FScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // FBkgRect keeps the size the layout code gives it, and that size sets the scroll range.
  FScrollBox->setWidgetResizable(false);
  FScrollBox->setFocusPolicy(Qt::StrongFocus);
  // Focus given to the dialog goes to the scroll box, so navigation keys reach
  // TScrollBox::keyPressEvent first.
  setFocusProxy(FScrollBox);
  layout->addWidget(FScrollBox, 1);

  FBkgRect = new QWidget();
  Paint(FBkgRect, kBackgroundColor);
  // Mouse and wheel events pass through to the scroll area's viewport.
  FBkgRect->setAttribute(Qt::WA_TransparentForMouseEvents);
  FScrollBox->setWidget(FBkgRect);
  FDispImage = new QLabel(FBkgRect);
  // In raster mode UpdateDisplay replaces this size; vector mode hides the label.
  FDispImage->setGeometry(0, 0, 800, 600);
  FDispImage->setAttribute(Qt::WA_TransparentForMouseEvents);

  // Ignored during a relayout. A scroll by the user takes the current page from the view, while
  // ScrollTo keeps the page its caller chose.
  auto scrolled = [this] {
    if (FLayingOut) return;
    if (!FScrolling) FCurrentPage = PageAtView();
    UpdatePageIndicator();
    UpdateVisible();
  };
  connect(FScrollBox->verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
  connect(FScrollBox->horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
}

// PageCount is passed in, because the raster and vector modes count pages differently.
void TRptPreviewForm::UpdateLabels(int PageCount) {
  FLblZoom->setText(Percent(FZoom));
  FLblPages->setText(QString::asprintf("%d pages", PageCount));
  UpdatePageIndicator();
}

void TRptPreviewForm::UpdatePageIndicator() {
  if (FPageRects.empty()) {
    FLblPage->clear();
    return;
  }
  // The current page is 0-based, so it shows one higher.
  FLblPage->setText(QString::asprintf("Page %d of %d", FCurrentPage + 1, PageCount()));
}

// ---- Raster mode ----

void TRptPreviewForm::SetupRaster(const std::vector<const TBitmap*>& Pages, float PageWidthPt, float PageHeightPt) {
  FVectorMode = false;
  // Only the pointers are stored, so the bitmaps must stay alive for as long as the form is open.
  FPages = Pages;
  FPageWidthPt = PageWidthPt;
  FPageHeightPt = PageHeightPt;
  FZoom = 1.0f;
  UpdateDisplay();
}

// Every page is laid out at the first bitmap's size and drawn 1:1. For example, two 800x1100 pages
// give W = 840 and H = 2260; at zoom 0.5 the label is 420x1130.
void TRptPreviewForm::UpdateDisplay() {
  if (FPages.empty()) return;
  const int n = static_cast<int>(FPages.size());
  const float pw = static_cast<float>(FPages.front()->Width());
  const float ph = static_cast<float>(FPages.front()->Height());
  const float W = pw + 2 * kPagePad;
  const float H = static_cast<float>(n) * (ph + kPagePad) + kPagePad;
  QImage composite(std::max(static_cast<int>(std::lround(W)), 1), std::max(static_cast<int>(std::lround(H)), 1),
                   QImage::Format_ARGB32_Premultiplied);
  composite.fill(QColor::fromRgba(kBackgroundColor));
  {
    QPainter p(&composite);
    for (int i = 0; i < n; ++i) {
      const float x = (W - pw) / 2;
      const float y = kPagePad + static_cast<float>(i) * (ph + kPagePad);
      // A shadow offset by 3 pixels, at 60% opacity.
      p.setOpacity(0.6);
      p.fillRect(QRectF(x + 3, y + 3, pw, ph), QColor::fromRgba(kShadowColor));
      p.setOpacity(1.0);
      const TBitmap& page = *FPages[static_cast<size_t>(i)];
      // An empty bitmap leaves only the background, shadow and border in its place.
      if (!page.IsEmpty()) p.drawImage(QRectF(x, y, pw, ph), BitmapToImage(page));
      p.setPen(QPen(QColor::fromRgba(kBorderColor), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(x, y, pw, ph));
    }
  }
  FDispImage->setScaledContents(true);
  FDispImage->setGeometry(0, 0, static_cast<int>(std::lround(W * FZoom)), static_cast<int>(std::lround(H * FZoom)));
  FDispImage->setPixmap(QPixmap::fromImage(composite));
  // The rectangles are in zoomed label pixels, which are also FBkgRect's coordinates, because the
  // label sits at 0,0.
  FPageRects.clear();
  for (int i = 0; i < n; ++i) {
    const float y = kPagePad + static_cast<float>(i) * (ph + kPagePad);
    FPageRects.emplace_back(Round((W - pw) / 2 * FZoom), Round(y * FZoom), std::max(1, Round(pw * FZoom)),
                            std::max(1, Round(ph * FZoom)));
  }
  FCurrentPage = std::clamp(FCurrentPage, 0, n - 1);
  const QSize view = FScrollBox->viewport()->size();
  // The background is at least as large as the viewport, so grey fills the whole view.
  FBkgRect->resize(std::max(FDispImage->width(), view.width()), std::max(FDispImage->height(), view.height()));
  UpdateLabels(n);
}

// ---- Vector mode ----

void TRptPreviewForm::SetupVector(TRptPageProc APageProc, TRptPrintProc APrintProc, TRptExportProc AExportProc,
                                  int APageCount, float PageWidthPt, float PageHeightPt) {
  // A page count below 1 still gives one sheet.
  SetupVector(std::move(APageProc), std::move(APrintProc), std::move(AExportProc),
              std::vector<TRptPageSize>(static_cast<size_t>(std::max(1, APageCount)),
                                        TRptPageSize{PageWidthPt, PageHeightPt}));
}

void TRptPreviewForm::SetupVector(TRptPageProc APageProc, TRptPrintProc APrintProc, TRptExportProc AExportProc,
                                  const std::vector<TRptPageSize>& PageSizes) {
  FVectorMode = true;
  FPageProc = std::move(APageProc);
  FPrintProc = std::move(APrintProc);
  FExportProc = std::move(AExportProc);
  FVSizes = PageSizes;
  // An empty list becomes one sheet of a default-constructed size, so that later code can index
  // the first sheet.
  if (FVSizes.empty()) FVSizes.push_back(TRptPageSize{});
  FVecPageCount = static_cast<int>(FVSizes.size());
  // The first page's size is also kept in the shared point fields.
  FPageWidthPt = FVSizes.front().WidthPt;
  FPageHeightPt = FVSizes.front().HeightPt;
  FZoom = 1.0f;
  FCurrentPage = 0;
  BuildVectorPages();
  RebuildLayout();
}

// Adds a white framed sheet per page, with a scaled label filling it. FVPaper, FVImg and
// FVRendered run in parallel and are indexed by page.
void TRptPreviewForm::BuildVectorPages() {
  // The raster composite label plays no part in vector mode.
  FDispImage->hide();
  for (int i = 0; i < FVecPageCount; ++i) {
    auto* sheet = new QFrame(FBkgRect);
    sheet->setFrameShape(QFrame::Box);
    sheet->setFrameShadow(QFrame::Plain);
    sheet->setLineWidth(1);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor::fromRgba(kBorderColor));
    sheet->setPalette(pal);
    sheet->setAutoFillBackground(true);
    sheet->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* inner = new QVBoxLayout(sheet);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* img = new QLabel(sheet);
    img->setScaledContents(true);
    img->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(img);
    sheet->show();
    FVPaper.push_back(sheet);
    FVImg.push_back(img);
    FVRendered.push_back(false);
  }
}

float TRptPreviewForm::SheetW(int I) const {
  // For example, 595 points at zoom 1.5 give 595 × 1.5 × 4/3 = 1190 pixels.
  return FVSizes[static_cast<size_t>(I)].WidthPt * FZoom * kPixelsPerPoint;
}
float TRptPreviewForm::SheetH(int I) const {
  return FVSizes[static_cast<size_t>(I)].HeightPt * FZoom * kPixelsPerPoint;
}

// The sheets run down one column, each centred and of its own page's size.
void TRptPreviewForm::RebuildLayout() {
  // Raster mode is laid out by UpdateDisplay instead.
  if (!FVectorMode) return;
  float widest = 0;
  float ch = kPagePad;
  for (int i = 0; i < FVecPageCount; ++i) {
    widest = std::max(widest, SheetW(i));
    ch += SheetH(i) + kPagePad;
  }
  const QSize view = FScrollBox->viewport()->size();
  // Content is at least as wide as the view, so sheets centre in the whole view. For example, a
  // widest sheet of 793 in a 1200 view gives a left of Round(203.5) = 204.
  const float cw = std::max(widest + 2 * kPagePad, static_cast<float>(view.width()));
  FBkgRect->move(0, 0);
  FBkgRect->resize(Round(cw), Round(std::max(ch, static_cast<float>(view.height()))));
  FPageRects.clear();
  float y = kPagePad;
  for (int i = 0; i < FVecPageCount; ++i) {
    const float w = SheetW(i);
    const float h = SheetH(i);
    FPageRects.emplace_back(Round((cw - w) / 2), Round(y), std::max(1, Round(w)), std::max(1, Round(h)));
    FVPaper[static_cast<size_t>(i)]->setGeometry(FPageRects.back());
    // Every relayout drops all bitmaps, and UpdateVisible below renders again, at the new zoom,
    // those near the view.
    FVRendered[static_cast<size_t>(i)] = false;
    FVImg[static_cast<size_t>(i)]->clear();
    y += h + kPagePad;
  }
  // Keeps the index valid for FPageRects.
  FCurrentPage = std::clamp(FCurrentPage, 0, FVecPageCount - 1);
  UpdateLabels(FVecPageCount);
  UpdateVisible();
}

// Pages within one step (the tallest sheet and a gap) of the view hold bitmaps.
void TRptPreviewForm::UpdateVisible() {
  // Skipped while laying out, because the scroll position is not yet final; ZoomAt and
  // DoBtnFitPage render afterwards.
  if (!FVectorMode || !FPageProc || FLayingOut) return;
  float tallest = 0;
  for (int i = 0; i < FVecPageCount; ++i) tallest = std::max(tallest, SheetH(i));
  // For example, a tallest sheet of 1123 gives a step of 1143; with the view at 5000 and 800 high,
  // the band is 3857 to 6943.
  const float step = tallest + kPagePad;
  const float viewY = static_cast<float>(FScrollBox->verticalScrollBar()->value());
  const float bandTop = viewY - step;
  const float bandBottom = viewY + static_cast<float>(FScrollBox->viewport()->height()) + step;
  for (int i = 0; i < FVecPageCount; ++i) {
    const size_t k = static_cast<size_t>(i);
    const float top = static_cast<float>(FPageRects[k].y());
    const float bottom = top + SheetH(i);
    const bool near = bottom >= bandTop && top <= bandBottom;
    if (near && !FVRendered[k]) {
      // The procedure renders at the zoom, and the label scales the bitmap to the sheet.
      std::unique_ptr<TBitmap> bmp = FPageProc(i, FZoom);
      if (bmp && !bmp->IsEmpty()) FVImg[k]->setPixmap(QPixmap::fromImage(BitmapToImage(*bmp)));
      // Marked as rendered even when no bitmap came back, so the page is not asked for again until
      // the next relayout or until it leaves the band.
      FVRendered[k] = true;
    } else if (!near && FVRendered[k]) {
      // Pages outside the band release their pixmaps.
      FVImg[k]->clear();
      FVRendered[k] = false;
    }
  }
}

// ---- Zoom ----

void TRptPreviewForm::ApplyZoom(float Z) { ZoomKeepingCurrent(Z); }

// Keeps the current page where it is: the spot of it at the top of the view (or its
// top when it starts lower), at the view's horizontal centre.
void TRptPreviewForm::ZoomKeepingCurrent(float Z) {
  if (FPageRects.empty()) {
    // With no pages there is nothing to anchor, so the zoom is only clamped and the view relaid.
    FZoom = std::clamp(Z, kMinZoom, kMaxZoom);
    RefreshView();
    return;
  }
  const QRect r = FPageRects[static_cast<size_t>(FCurrentPage)];
  const int viewY = FScrollBox->verticalScrollBar()->value();
  // The anchor is the spot one gap below the view top, clamped into the current page. For example,
  // with viewY 1000 and a page spanning 900 to 2000, y = 20; if the page started at 1500, y would
  // be 500, its top.
  const float y = static_cast<float>(std::clamp(viewY + Round(kPagePad), r.top(), r.bottom()) - viewY);
  const int page = FCurrentPage;
  ZoomAt(Z, QPointF(FScrollBox->viewport()->width() / 2.0, y));
  // ZoomAt picks the page at the view again, which can be the previous page after zooming out, so
  // the page kept above is restored.
  FCurrentPage = page;
  UpdatePageIndicator();
}

// Keeps the point of the page under ViewportPos under it after the zoom changes.
void TRptPreviewForm::ZoomAt(float Z, QPointF ViewportPos) {
  const float z = std::clamp(Z, kMinZoom, kMaxZoom);
  if (FPageRects.empty()) {
    FZoom = z;
    RefreshView();
    return;
  }
  // The page under the point (the one above when it falls in a gap) and where on it.
  const QPointF c(FScrollBox->horizontalScrollBar()->value() + ViewportPos.x(),
                  FScrollBox->verticalScrollBar()->value() + ViewportPos.y());
  size_t i = 0;
  while (i + 1 < FPageRects.size() && FPageRects[i + 1].top() <= c.y()) ++i;
  const QRect before = FPageRects[i];
  // For example, 300 pixels into a 1000-pixel page gives fy = 0.3. After doubling, the page is
  // 2000 pixels, so the view scrolls until pixel 600 of it is under the pointer again. The width
  // and height are at least 1.
  const double fx = (c.x() - before.left()) / before.width();
  const double fy = (c.y() - before.top()) / before.height();
  FZoom = z;
  // Keeps valueChanged during the relayout from changing the current page or rendering at a stale
  // scroll position.
  FLayingOut = true;
  RefreshView();
  FLayingOut = false;
  // Index i is still valid, because the page count does not change with the zoom.
  const QRect after = FPageRects[i];
  ScrollTo(static_cast<int>(std::lround(after.left() + fx * after.width() - ViewportPos.x())),
           static_cast<int>(std::lround(after.top() + fy * after.height() - ViewportPos.y())));
  FCurrentPage = PageAtView();
  UpdatePageIndicator();
  UpdateVisible();
}

void TRptPreviewForm::DoBtnFitWidth() {
  if (FPageRects.empty()) return;
  const float room = static_cast<float>(FScrollBox->viewport()->width());
  float z = FZoom;
  if (FVectorMode) {
    float widest = 0;
    for (const TRptPageSize& s : FVSizes) widest = std::max(widest, s.WidthPt * kPixelsPerPoint);
    // For example, a 1200-wide view and a widest sheet of 793.3 pixels give z = 1160 / 793.3,
    // about 1.46. ZoomKeepingCurrent clamps it.
    if (widest > 0) z = (room - 2 * kPagePad) / widest;
  } else {
    // The raster composite scales with its margins.
    z = room / (static_cast<float>(FPages.front()->Width()) + 2 * kPagePad);
  }
  ZoomKeepingCurrent(z);
}

void TRptPreviewForm::DoBtnFitPage() {
  if (FPageRects.empty()) return;
  const float roomW = static_cast<float>(FScrollBox->viewport()->width());
  const float roomH = static_cast<float>(FScrollBox->viewport()->height());
  float w = 0;
  float h = 0;
  float pad = kPagePad;
  if (FVectorMode) {
    // Vector mode fits the current page's own size, keeping one gap around it.
    w = FVSizes[static_cast<size_t>(FCurrentPage)].WidthPt * kPixelsPerPoint;
    h = FVSizes[static_cast<size_t>(FCurrentPage)].HeightPt * kPixelsPerPoint;
  } else {
    w = static_cast<float>(FPages.front()->Width()) + 2 * kPagePad;
    h = static_cast<float>(FPages.front()->Height()) + 2 * kPagePad;
    // The raster margins already scale with the zoom, so they are in w and h and no extra padding
    // is needed.
    pad = 0;
  }
  if (w <= 0 || h <= 0) return;
  const int page = FCurrentPage;
  // For example, a 1200x800 view and a 595x842-point page (793.3x1122.7 pixels) give min(1.46,
  // 0.677) = 0.677.
  FZoom = std::clamp(std::min((roomW - 2 * pad) / w, (roomH - 2 * pad) / h), kMinZoom, kMaxZoom);
  FLayingOut = true;
  RefreshView();
  FLayingOut = false;
  // Brings the page back into view, with its top one gap below the view top.
  GoToPage(page);
}

// ---- Navigation ----

void TRptPreviewForm::ScrollTo(int X, int Y) {
  // While set, the scroll handler leaves FCurrentPage as the caller chose it.
  FScrolling = true;
  FScrollBox->horizontalScrollBar()->setValue(X);
  FScrollBox->verticalScrollBar()->setValue(Y);
  FScrolling = false;
  UpdateVisible();
}

int TRptPreviewForm::PageAtView() const {
  if (FPageRects.empty()) return 0;
  // The page a tenth of the view's height below its top (the gap above a page already
  // belongs to it).
  const int y = FScrollBox->verticalScrollBar()->value() + FScrollBox->viewport()->height() / 10;
  size_t i = 0;
  while (i + 1 < FPageRects.size() && FPageRects[i + 1].top() - Round(kPagePad) <= y) ++i;
  return static_cast<int>(i);
}

void TRptPreviewForm::GoToPage(int Index) {
  if (FPageRects.empty()) return;
  // An out-of-range index goes to the first or last page.
  FCurrentPage = std::clamp(Index, 0, PageCount() - 1);
  // The view keeps its horizontal place: the sheets share one centre line.
  ScrollTo(FScrollBox->horizontalScrollBar()->value(),
           FPageRects[static_cast<size_t>(FCurrentPage)].top() - Round(kPagePad));
  UpdatePageIndicator();
}

void TRptPreviewForm::DoGoToPage() {
  if (FPageRects.empty()) return;
  QInputDialog dialog(this);
  dialog.setWindowTitle("Go to Page");
  dialog.setInputMode(QInputDialog::IntInput);
  dialog.setLabelText(QString::asprintf("Page (1-%d):", PageCount()));
  dialog.setIntRange(1, PageCount());
  dialog.setIntValue(FCurrentPage + 1);
  if (dialog.exec() == QDialog::Accepted) GoToPage(dialog.intValue() - 1);
}

bool TRptPreviewForm::NavigateKey(QKeyEvent* Event) {
  if (FPageRects.empty()) return false;
  // The keypad flag is dropped, so keypad arrows and Home act like the main keys.
  const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  // Alt or Meta combinations are not navigation and pass on to the window.
  if ((mods & ~(Qt::ControlModifier | Qt::ShiftModifier)) != 0) return false;
  QScrollBar* vbar = FScrollBox->verticalScrollBar();
  QScrollBar* hbar = FScrollBox->horizontalScrollBar();
  const int viewH = FScrollBox->viewport()->height();
  const int pad = Round(kPagePad);
  const QRect cur = FPageRects[static_cast<size_t>(FCurrentPage)];
  const int key = Event->key();
  if (ctrl) {
    if (key == Qt::Key_Home) GoToPage(0);
    else if (key == Qt::Key_End) GoToPage(PageCount() - 1);
    else if (key == Qt::Key_G && (mods & Qt::ShiftModifier) == 0) DoGoToPage();
    else if (key == Qt::Key_0) DoBtnFitPage();
    else if (key == Qt::Key_1) ZoomKeepingCurrent(1.0f);
    else if (key == Qt::Key_2) DoBtnFitWidth();
    else return false;
    return true;
  }
  switch (key) {
    // Arrow keys move the bar directly, so the scroll handler updates the current page.
    case Qt::Key_Up: vbar->setValue(vbar->value() - kLineStep); return true;
    case Qt::Key_Down: vbar->setValue(vbar->value() + kLineStep); return true;
    case Qt::Key_Left: hbar->setValue(hbar->value() - kLineStep); return true;
    case Qt::Key_Right: hbar->setValue(hbar->value() + kLineStep); return true;
    case Qt::Key_Home: ScrollTo(hbar->value(), cur.top() - pad); return true;
    // QRect::bottom() is top + height - 1, hence the +1; the page's bottom gap ends at the view's
    // bottom.
    case Qt::Key_End: ScrollTo(hbar->value(), cur.bottom() + 1 + pad - viewH); return true;
    case Qt::Key_PageDown: {
      // A screen further while the current page goes on below the view, else the next page.
      const int viewBottom = vbar->value() + viewH;
      if (cur.bottom() + 1 > viewBottom)
        ScrollTo(hbar->value(), std::min(vbar->value() + viewH * 9 / 10, cur.bottom() + 1 + pad - viewH));
      else if (FCurrentPage + 1 < PageCount())
        GoToPage(FCurrentPage + 1);
      else
        ScrollTo(hbar->value(), vbar->maximum());
      return true;
    }
    case Qt::Key_PageUp: {
      if (cur.top() - pad < vbar->value())
        ScrollTo(hbar->value(), std::max(vbar->value() - viewH * 9 / 10, cur.top() - pad));
      else if (FCurrentPage > 0)
        GoToPage(FCurrentPage - 1);
      else
        ScrollTo(hbar->value(), 0);
      return true;
    }
    default: return false;
  }
}

void TRptPreviewForm::RefreshView() {
  // This is the single entry point for a relayout in either mode.
  if (FVectorMode)
    RebuildLayout();
  else
    UpdateDisplay();
}

// ---- Print and save ----

void TRptPreviewForm::DoBtnPrint() {
  if (FVectorMode) {
    // Vector printing is left to the engine's procedure; any failure ends up as a message.
    if (!FPrintProc) return;
    try {
      FPrintProc();
    } catch (const std::exception& e) {
      ShowMessage(std::string("Print error: ") + e.what());
    }
    return;
  }
  if (FPages.empty()) return;
  try {
    QPrinter& printer = RptPrinter();
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) throw Exception("cannot start the print job");
    // Ending the painter on every path, exceptions included, finishes the print job.
    struct TEndDoc {
      QPainter& P;
      ~TEndDoc() { P.end(); }
    } endDoc{painter};
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    for (size_t i = 0; i < FPages.size(); ++i) {
      // Every page after the first starts a new sheet, so an empty page still leaves a blank
      // sheet.
      if (i > 0) printer.newPage();
      const TBitmap& page = *FPages[i];
      if (page.IsEmpty()) continue;
      // Stretched over the whole sheet.
      painter.drawImage(QRectF(0, 0, paper.width(), paper.height()), BitmapToImage(page));
    }
  } catch (const std::exception& e) {
    ShowMessage(std::string("Print error: ") + e.what());
    return;
  }
  // The count includes empty pages.
  ShowMessage(std::to_string(FPages.size()) + " page(s) sent to printer.");
}

void TRptPreviewForm::DoBtnExport() {
  if (!FVectorMode && FPages.empty()) return;
  std::string fileName;
  // When set, FSaveName supplies the name instead of the dialog; an empty name cancels, as an
  // aborted dialog does.
  if (FSaveName) {
    fileName = FSaveName();
  } else {
    QFileDialog dialog(this, "Save as PDF");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("pdf");
    dialog.setNameFilter("PDF Files (*.pdf)");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      fileName = dialog.selectedFiles().front().toStdString();
  }
  if (fileName.empty()) return;
  try {
    if (FVectorMode) {
      if (FExportProc) FExportProc(fileName);
    } else {
      // Raster pages are saved at the point size given in SetupRaster.
      RptSavePagesToPDF(FPages, fileName, FPageWidthPt, FPageHeightPt);
    }
    ShowMessage("PDF saved:\r\n" + fileName);
  } catch (const std::exception& e) {
    ShowMessage(std::string("PDF export error: ") + e.what());
  }
}

// ---- Keys ----

void TRptPreviewForm::keyPressEvent(QKeyEvent* Event) {
  if (NavigateKey(Event)) {
    Event->accept();
    return;
  }
  const Qt::KeyboardModifiers mods = Event->modifiers();
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  // The character typed: Qt gives a control code for Ctrl+letter, so letters come from
  // the key and Shift (only the lower-case letters count).
  QChar typed;
  const int key = Event->key();
  // Qt::Key_A to Key_Z are contiguous. With Shift, Ctrl+Shift+P gives 'P', so it does not print.
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    typed = QChar((mods & Qt::ShiftModifier) ? 'A' + (key - Qt::Key_A) : 'a' + (key - Qt::Key_A));
  else if (key == Qt::Key_Plus)
    typed = '+';
  else if (key == Qt::Key_Minus)
    typed = '-';
  const bool keypad = (mods & Qt::KeypadModifier) != 0;

  if (key == Qt::Key_Escape) {
    close();
    return;
  }
  if (ctrl && typed == 'p') DoBtnPrint();
  if (ctrl && typed == 's') DoBtnExport();
  // The keypad is excluded here because the keypad lines below handle it, so Ctrl with keypad +
  // zooms only once.
  if (ctrl && typed == '+' && !keypad) DoBtnZoomIn();
  if (ctrl && typed == '-' && !keypad) DoBtnZoomOut();
  if (keypad && key == Qt::Key_Plus) DoBtnZoomIn();
  if (keypad && key == Qt::Key_Minus) DoBtnZoomOut();
  // Every key is accepted, and the base dialog's key handling is never called.
  Event->accept();
}

// ---- Class procedures ----

namespace {

// While the window is shown, messages go to message boxes unless the application
// installed a handler of its own.
class TWindowMessages {
 public:
  TWindowMessages() {
    // Taking the handler out reports whether one was installed; if it was, it is put straight
    // back.
    TMessageHandler previous = SetMessageHandler(nullptr);
    FOwn = !previous;
    if (FOwn)
      InstallMessageBoxHandler();
    else
      SetMessageHandler(std::move(previous));
  }
  ~TWindowMessages() {
    // Only a handler installed here is removed; an application handler is left as it was.
    if (FOwn) SetMessageHandler(nullptr);
  }
  TWindowMessages(const TWindowMessages&) = delete;
  TWindowMessages& operator=(const TWindowMessages&) = delete;

 private:
  bool FOwn = false;
};

}  // namespace

void TRptPreviewForm::ShowPreview(QWidget* AOwner, const std::vector<const TBitmap*>& Pages, float PageWidthPt,
                                  float PageHeightPt) {
  // Without pages, no window opens, only a message.
  if (Pages.empty()) {
    ShowMessage("No pages to preview.");
    return;
  }
  EnsureQtApplication();
  // Declared before the form, so it is destroyed after it and message boxes stay in use until the
  // window is gone.
  TWindowMessages messages;
  TRptPreviewForm form(AOwner);
  // Maximising overrides the 80% size set in BuildUI.
  form.setWindowState(Qt::WindowMaximized);
  form.SetupRaster(Pages, PageWidthPt, PageHeightPt);
  // Runs modally until the window closes, and the page bitmaps must stay alive until then.
  form.exec();
}

void TRptPreviewForm::ShowPreviewVector(QWidget* AOwner, TRptPageProc APageProc, TRptPrintProc APrintProc,
                                        TRptExportProc AExportProc, int APageCount, float PageWidthPt,
                                        float PageHeightPt) {
  // Without a page procedure it returns silently, unlike the raster procedure.
  if (!APageProc) return;
  EnsureQtApplication();
  TWindowMessages messages;
  TRptPreviewForm form(AOwner);
  form.setWindowState(Qt::WindowMaximized);
  form.SetupVector(std::move(APageProc), std::move(APrintProc), std::move(AExportProc), APageCount, PageWidthPt,
                   PageHeightPt);
  form.exec();
}

void TRptPreviewForm::ShowPreviewVector(QWidget* AOwner, TRptPageProc APageProc, TRptPrintProc APrintProc,
                                        TRptExportProc AExportProc, const std::vector<TRptPageSize>& PageSizes) {
  if (!APageProc) return;
  EnsureQtApplication();
  TWindowMessages messages;
  TRptPreviewForm form(AOwner);
  form.setWindowState(Qt::WindowMaximized);
  form.SetupVector(std::move(APageProc), std::move(APrintProc), std::move(AExportProc), PageSizes);
  form.exec();
}

}  // namespace korvel
