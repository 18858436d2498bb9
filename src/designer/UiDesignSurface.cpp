/*
 * Draws the report page and its bands at a zoom, and turns mouse, key, wheel and drop input into
 * edits of a TDesignDocument. Each band is rendered by the report engine as a one-band preview
 * page and cached per band, keyed by the band's saved text, the zoom, the page width and the
 * margins. Element boxes, margins, selection handles, snap guides, the rubber band and the rulers
 * are drawn on top. BandTop, BandRect and ElementRect map page points to widget pixels, and BandAt
 * maps pixels back. A mouse drag changes the page directly between BeginLive and EndLive; arrow
 * keys and drops use document operations, and DocumentChanged drops selections that no longer
 * exist.
 */
#include "designer/UiDesignSurface.h"

#include <algorithm>
#include <cmath>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "engine/uReportEngine.h"
#include "rtl/Exception.h"
#include "rtl/TBitmap.h"

namespace korvel::designer {

namespace {

const QColor kSelection(0, 120, 215);
const QColor kGuide(230, 0, 120);
constexpr double kHandle = 6;     // handle size in pixels
constexpr double kSnapPx = 5;     // edges this close snap to each other
constexpr double kDragStart = 3;  // pixels before a press becomes a drag

// Kinds whose Text is drawn. Only these show a bound field as "[Field]" at design time.
bool ShowsText(TRptElemType T) {
  switch (T) {
    case retLabel: case retEdit: case retMemo: case retCheckBox: case retRadioButton: case retBarcode:
    case retQRCode:
      return true;
    default:
      return false;
  }
}

// The band as it is drawn at design time: a title band of the page's width holding the
// band's elements, with bound texts shown as the bracketed name they read.
std::unique_ptr<TReportPage> DesignPageOf(const TReportPage& Page, const TReportBand& Band) {
  // Page height is the band height rounded up plus 2: a 24.3-point band gives 27. The zero top and
  // bottom margins put the band at the page top.
  auto page = std::make_unique<TReportPage>();
  page->PageWidth = Page.PageWidth;
  page->PageHeight = static_cast<std::int32_t>(std::ceil(std::max(Band.Height, 1.0f))) + 2;
  page->MarginTop = page->MarginBottom = 0;
  page->MarginLeft = Page.MarginLeft;
  page->MarginRight = Page.MarginRight;
  auto band = std::make_unique<TReportBand>();
  band->BandType = btTitle;
  band->Height = std::max(Band.Height, 1.0f);
  for (const auto& el : Band.Elements()) {
    auto copy = std::make_unique<TReportElement>(*el);
    // Bound texts show their field name; DataField is cleared so the engine draws that text
    // instead of reading data.
    if (ShowsText(copy->ElemType) && !copy->DataField.empty()) {
      copy->Text = "[" + copy->DataField + "]";
      copy->DataField.clear();
    }
    band->AddElement(std::move(copy));
  }
  page->AddBand(std::move(band));
  return page;
}

QString BandTitle(const TReportBand& B, int Index) {
  // The number counts from 1, e.g. "2  Master Data  [Customers]".
  QString t = QString("%1  %2").arg(Index + 1).arg(QString::fromStdString(BandKindLabel(B.BandType)));
  if (!B.DataSourceName.empty()) t += "  [" + QString::fromStdString(B.DataSourceName) + "]";
  if (!B.GroupCondition.empty()) t += "  group " + QString::fromStdString(B.GroupCondition);
  return t;
}

}  // namespace

TDesignSurface::TDesignSurface(TDesignDocument& Doc, QWidget* Parent) : QWidget(Parent), FDoc(Doc) {
  // Strong focus lets the arrow and Tab keys reach the widget. Mouse tracking updates the cursor
  // shape without a button pressed.
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x90, 0x90, 0x90));
  setPalette(pal);
  UpdateSize();
}

void TDesignSurface::SetZoom(double Zoom) {
  // The cached pictures were rendered at the old zoom, so they are dropped.
  Zoom = std::clamp(Zoom, kMinZoom, kMaxZoom);
  if (Zoom == FZoom) return;
  FZoom = Zoom;
  FPictures.clear();
  UpdateSize();
  update();
}

void TDesignSurface::SetUnit(TUnit Unit) {
  FUnit = Unit;
  update();
}

void TDesignSurface::SetSelection(std::vector<TElemRef> Refs) {
  // Invalid refs are dropped, and the current band follows the first selected element.
  std::erase_if(Refs, [&](TElemRef R) { return !FDoc.IsValid(R); });
  FSelection = std::move(Refs);
  if (!FSelection.empty()) FCurrentBand = FSelection.front().Band;
  update();
  if (OnSelectionChanged) OnSelectionChanged();
}

void TDesignSurface::SetCurrentBand(int Band) {
  FCurrentBand = Band;
  // Choosing a band clears the element selection.
  FSelection.clear();
  update();
  if (OnSelectionChanged) OnSelectionChanged();
}

void TDesignSurface::DocumentChanged() {
  const size_t before = FSelection.size();
  std::erase_if(FSelection, [&](TElemRef R) { return !FDoc.IsValid(R); });
  // Listeners are notified only when pruning removed something.
  if (FCurrentBand >= static_cast<int>(FDoc.Page().Bands().size())) FCurrentBand = -1;
  UpdateSize();
  update();
  if (before != FSelection.size() && OnSelectionChanged) OnSelectionChanged();
}

QSize TDesignSurface::sizeHint() const {
  return QSize(static_cast<int>(PageLeft() + FDoc.Page().PageWidth * Scale() + 40),
               static_cast<int>(PageTop() + PageHeightPx() + 40));
}

void TDesignSurface::UpdateSize() {
  const QSize s = sizeHint();
  setMinimumSize(s);
  // The widget only grows here; the minimum size follows the page.
  resize(std::max(width(), s.width()), std::max(height(), s.height()));
}

double TDesignSurface::BandTop(int Band) const {
  // Each earlier band adds its title strip of kBandTitle pixels, which does not scale with the
  // zoom, plus its scaled height. BandTop(count) is the bottom of the last band.
  double y = PageTop() + FDoc.Page().MarginTop * Scale();
  const auto& bands = FDoc.Page().Bands();
  for (int i = 0; i < Band && i < static_cast<int>(bands.size()); ++i) y += kBandTitle + bands[i]->Height * Scale();
  return y;
}

double TDesignSurface::PageHeightPx() const {
  const int n = static_cast<int>(FDoc.Page().Bands().size());
  const double body = BandTop(n) - PageTop() + FDoc.Page().MarginBottom * Scale();
  // The sheet is at least the page height and grows when the bands need more.
  return std::max(body, FDoc.Page().PageHeight * Scale());
}

QRectF TDesignSurface::BandRect(int Band) const {
  const TReportPage& p = FDoc.Page();
  if (Band < 0 || Band >= static_cast<int>(p.Bands().size())) return {};
  // The body lies below the band's title strip. An invalid band gives an empty rectangle.
  return QRectF(PageLeft(), BandTop(Band) + kBandTitle, p.PageWidth * Scale(), p.Bands()[Band]->Height * Scale());
}

QRectF TDesignSurface::ElementRect(TElemRef Ref) const {
  if (!FDoc.IsValid(Ref)) return {};
  const TReportElement& e = FDoc.Element(Ref);
  const QRectF band = BandRect(Ref.Band);
  const double s = Scale();
  // Element coordinates count from the left margin and from the top of the band body.
  const double x = PageLeft() + (FDoc.Page().MarginLeft + e.Left) * s;
  const double y = band.top() + e.Top * s;
  if (e.ElemType == retLine) {
    const double x2 = PageLeft() + (FDoc.Page().MarginLeft + e.X2) * s;
    const double y2 = band.top() + e.Y2 * s;
    // A line's box spans both ends and is padded 2 pixels up and down, so a flat line can still be
    // hit.
    return QRectF(QPointF(std::min(x, x2), std::min(y, y2)), QPointF(std::max(x, x2), std::max(y, y2)))
        .adjusted(0, -2, 0, 2);
  }
  return QRectF(x, y, e.Width * s, e.Height * s);
}

int TDesignSurface::BandAt(QPointF Pos, QPointF* InBand) const {
  const int n = static_cast<int>(FDoc.Page().Bands().size());
  for (int b = 0; b < n; ++b) {
    const QRectF body = BandRect(b);
    const QRectF whole = body.adjusted(0, -kBandTitle, 0, 0);
    // The title strip counts as part of the band.
    if (Pos.y() >= whole.top() && Pos.y() < whole.bottom()) {
      if (InBand)
        *InBand = QPointF((Pos.x() - PageLeft()) / Scale() - FDoc.Page().MarginLeft,
                          std::max(0.0, (Pos.y() - body.top()) / Scale()));
      return b;
    }
  }
  return -1;
}

TElemRef TDesignSurface::ElementAt(QPointF Pos) const {
  const auto& bands = FDoc.Page().Bands();
  // Searches from the last band and the last element, so the topmost drawn element wins. Boxes get
  // a 2-pixel tolerance.
  for (int b = static_cast<int>(bands.size()) - 1; b >= 0; --b)
    for (int i = static_cast<int>(bands[b]->Elements().size()) - 1; i >= 0; --i)
      if (ElementRect({b, i}).adjusted(-2, -2, 2, 2).contains(Pos)) return {b, i};
  return {};
}

int TDesignSurface::HandleAt(QPointF Pos) const {
  if (FSelection.size() != 1) return -1;
  const QRectF r = ElementRect(FSelection[0]);
  // Handles run clockwise from 0 at top-left to 7 at middle-left. The cursor shapes and the resize
  // rules use the same order. Each hit area is twice the drawn handle size.
  const QPointF pts[8] = {r.topLeft(),    {r.center().x(), r.top()},    r.topRight(),    {r.right(), r.center().y()},
                          r.bottomRight(), {r.center().x(), r.bottom()}, r.bottomLeft(), {r.left(), r.center().y()}};
  for (int i = 0; i < 8; ++i)
    if (QRectF(pts[i] - QPointF(kHandle, kHandle), QSizeF(2 * kHandle, 2 * kHandle)).contains(Pos)) return i;
  return -1;
}

const QImage& TDesignSurface::BandImage(int Band) {
  const TReportPage& page = FDoc.Page();
  const TReportBand& band = *page.Bands()[Band];
  // Any change to the band, the zoom, the page width or the margins changes the key and triggers a
  // re-render.
  std::string text = BandToJSONText(band) + "@" + std::to_string(FZoom) + "/" + std::to_string(page.PageWidth) + "/" +
                     std::to_string(page.MarginLeft) + "/" + std::to_string(page.MarginRight);
  TBandPicture& pic = FPictures[Band];
  if (pic.Key == text && !pic.Image.isNull()) return pic.Image;
  // The key is stored before rendering, so an error picture also stays cached until the band
  // changes.
  pic.Key = std::move(text);
  ++FBandRenders;
  try {
    auto designPage = DesignPageOf(page, band);
    TReportEngine engine;
    engine.SetReportFile(FDoc.FileName());
    auto bmp = engine.RenderPreviewPage(*designPage, 0, 1, static_cast<float>(FZoom));
    // copy() detaches the image from the bitmap's buffer, which is freed when bmp goes out of
    // scope.
    pic.Image = QImage(bmp->Bits(), bmp->Width(), bmp->Height(), bmp->Stride(), QImage::Format_RGBA8888).copy();
  } catch (const std::exception& e) {
    // On failure the band shows a white picture of its size with the error message in red.
    pic.Image = QImage(std::max(1, static_cast<int>(page.PageWidth * Scale())),
                       std::max(1, static_cast<int>(band.Height * Scale())), QImage::Format_RGBA8888);
    pic.Image.fill(Qt::white);
    QPainter p(&pic.Image);
    p.setPen(Qt::red);
    p.drawText(pic.Image.rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::TextWordWrap, QString::fromUtf8(e.what()));
  }
  return pic.Image;
}

void TDesignSurface::DrawRulers(QPainter& P) {
  const double s = Scale();
  const double ppu = PointsPerUnit(FUnit) * s;  // pixels per unit
  // A labelled tick every `major` units, at least 50 pixels apart.
  double major = 1;
  // Picks the first step at least 50 pixels wide, or 200 when none is. At 2.83 pixels per
  // millimetre, 10 mm is about 28 pixels and 20 mm is about 57, so the major step is 20.
  for (double m : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0})
    if (m * ppu >= 50) {
      major = m;
      break;
    } else {
      major = m;
    }
  // Minor ticks: a major step of 1 gives 0.25, 2 and 5 give 1, and 10 or more gives a tenth.
  const double minor = major / (major >= 10 ? 10 : major >= 5 ? 5 : major >= 2 ? 2 : 4);
  P.fillRect(QRectF(0, 0, width(), kRuler), QColor(0xF0, 0xF0, 0xF0));
  P.fillRect(QRectF(0, 0, kRuler, height()), QColor(0xF0, 0xF0, 0xF0));
  P.setPen(QColor(0x50, 0x50, 0x50));
  QFont f = P.font();
  f.setPixelSize(9);
  P.setFont(f);
  const double left = PageLeft() + FDoc.Page().MarginLeft * s;  // 0 at the left margin
  const double widthUnits = FDoc.Page().PageWidth / PointsPerUnit(FUnit);
  const double originUnits = FDoc.Page().MarginLeft / PointsPerUnit(FUnit);
  // Starts at the page's left edge, rounded down to a minor tick and counted from the left margin.
  // With a 10 mm margin and 2 mm ticks, it runs from −10. The 1e-9 term keeps the last tick
  // despite float drift.
  for (double u = -std::floor(originUnits / minor) * minor; u <= widthUnits - originUnits + 1e-9; u += minor) {
    const double x = left + u * ppu;
    // A tick is labelled when u is a multiple of the major step within 1e-6.
    const bool labelled = std::fabs(std::remainder(u, major)) < 1e-6;
    P.drawLine(QPointF(x, kRuler), QPointF(x, kRuler - (labelled ? 10 : 4)));
    if (labelled) P.drawText(QPointF(x + 2, 10), QString::number(u));
  }
  const int n = static_cast<int>(FDoc.Page().Bands().size());
  for (int b = 0; b < n; ++b) {
    const QRectF r = BandRect(b);
    const double h = FDoc.Page().Bands()[b]->Height / PointsPerUnit(FUnit);
    // Each band gets its own vertical scale starting at 0 at its body top. The 0 tick is left
    // unlabelled.
    for (double u = 0; u <= h + 1e-9; u += minor) {
      const double y = r.top() + u * ppu;
      const bool labelled = std::fabs(std::remainder(u, major)) < 1e-6;
      P.drawLine(QPointF(kRuler, y), QPointF(kRuler - (labelled ? 10 : 4), y));
      if (labelled && u > 0) P.drawText(QPointF(2, y + 3), QString::number(u));
    }
  }
  P.drawText(QPointF(3, 12), UnitSuffix(FUnit));
}

void TDesignSurface::paintEvent(QPaintEvent*) {
  QPainter P(this);
  const TReportPage& page = FDoc.Page();
  const double s = Scale();
  const QRectF sheet(PageLeft(), PageTop(), page.PageWidth * s, PageHeightPx());
  // Drawing order: shadow, sheet, bands, margins, selection, guides, rubber band, and the rulers
  // last so they stay on top.
  P.fillRect(sheet.translated(3, 3), QColor(0x60, 0x60, 0x60));
  P.fillRect(sheet, Qt::white);

  const int n = static_cast<int>(page.Bands().size());
  for (int b = 0; b < n; ++b) {
    const QRectF body = BandRect(b);
    const QRectF title(body.left(), body.top() - kBandTitle, body.width(), kBandTitle);
    P.fillRect(title, b == FCurrentBand ? QColor(0xC8, 0xDC, 0xF0) : QColor(0xE4, 0xE8, 0xEE));
    P.setPen(QColor(0x30, 0x30, 0x30));
    QFont f = font();
    f.setPixelSize(11);
    P.setFont(f);
    P.drawText(title.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, BandTitle(*page.Bands()[b], b));
    // Bands less than one pixel high get no picture.
    if (body.height() >= 1) P.drawImage(body.topLeft(), BandImage(b));
    P.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1, Qt::DotLine));
    P.drawLine(body.bottomLeft(), body.bottomRight());
    // Every element's box, so that elements that draw nothing can be found.
    for (int i = 0; i < static_cast<int>(page.Bands()[b]->Elements().size()); ++i)
      P.drawRect(ElementRect({b, i}));
  }

  // Margins.
  P.setPen(QPen(QColor(0x70, 0xA0, 0xD0), 1, Qt::DashLine));
  const double ml = PageLeft() + page.MarginLeft * s, mr = PageLeft() + (page.PageWidth - page.MarginRight) * s;
  // The bottom margin is measured from the sheet's bottom, which can lie below the page height.
  const double mt = PageTop() + page.MarginTop * s, mb = sheet.bottom() - page.MarginBottom * s;
  P.drawLine(QPointF(ml, sheet.top()), QPointF(ml, sheet.bottom()));
  P.drawLine(QPointF(mr, sheet.top()), QPointF(mr, sheet.bottom()));
  P.drawLine(QPointF(sheet.left(), mt), QPointF(sheet.right(), mt));
  P.drawLine(QPointF(sheet.left(), mb), QPointF(sheet.right(), mb));

  // The selection.
  for (TElemRef r : FSelection) {
    const QRectF box = ElementRect(r);
    P.setPen(QPen(kSelection, 1.5));
    P.setBrush(Qt::NoBrush);
    P.drawRect(box);
    if (FSelection.size() == 1) {
      P.setBrush(Qt::white);
      P.setPen(QPen(kSelection, 1));
      for (QPointF c : {box.topLeft(), QPointF(box.center().x(), box.top()), box.topRight(),
                        QPointF(box.right(), box.center().y()), box.bottomRight(),
                        QPointF(box.center().x(), box.bottom()), box.bottomLeft(), QPointF(box.left(), box.center().y())})
        P.drawRect(QRectF(c - QPointF(kHandle / 2, kHandle / 2), QSizeF(kHandle, kHandle)));
    }
  }
  P.setPen(QPen(kGuide, 1));
  for (double x : FGuidesX) P.drawLine(QPointF(x, kRuler), QPointF(x, height()));
  for (double y : FGuidesY) P.drawLine(QPointF(kRuler, y), QPointF(width(), y));
  if (FMode == TMode::Rubber) {
    P.setPen(QPen(kSelection, 1, Qt::DashLine));
    P.setBrush(QColor(0, 120, 215, 40));
    P.drawRect(FRubber);
  }
  DrawRulers(P);
}

float TDesignSurface::SnapValue(float V) const {
  const int grid = FDoc.Page().GridSize;
  // Example with grid 10: 23 snaps to 20 and 25 to 30, because std::round rounds halves away from
  // zero. Snapping is off when FSnap is false or the grid is 0 or less.
  if (!FSnap || grid <= 0) return V;
  return std::round(V / grid) * grid;
}

void TDesignSurface::Select(TElemRef Ref, bool Toggle) {
  std::vector<TElemRef> sel = FSelection;
  auto it = std::find(sel.begin(), sel.end(), Ref);
  // A toggle click adds or removes one element. A plain click on an element that is already
  // selected keeps the whole selection, so a group can be dragged.
  if (Toggle) {
    if (it != sel.end())
      sel.erase(it);
    else
      sel.push_back(Ref);
  } else if (it == sel.end()) {
    sel = {Ref};
  }
  SetSelection(sel);
}

void TDesignSurface::mousePressEvent(QMouseEvent* Event) {
  setFocus();
  if (Event->button() != Qt::LeftButton) return;
  const QPointF pos = Event->position();
  FPressPos = pos;
  FDragStarted = false;
  const bool toggle = Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  // Ctrl or Shift turns off handles, so the press only toggles.
  FHandle = toggle ? -1 : HandleAt(pos);
  if (FHandle >= 0) {
    FMode = TMode::Resize;
  } else if (const TElemRef hit = ElementAt(pos); hit.Band >= 0) {
    Select(hit, toggle);
    // A toggle click does not start a move.
    FMode = toggle ? TMode::None : TMode::Move;
  } else {
    const int band = BandAt(pos);
    // A press on empty space makes that band current and clears the selection, unless toggling;
    // either way a rubber band starts.
    if (band >= 0 && !toggle) {
      FCurrentBand = band;
      FSelection.clear();
      if (OnSelectionChanged) OnSelectionChanged();
    }
    FMode = TMode::Rubber;
    FRubber = QRectF(pos, pos);
  }
  FStartBoxes.clear();
  // Copies of the selected elements at press time. Every drag position is computed from these
  // copies, so the moves do not add up error.
  for (TElemRef r : FSelection) FStartBoxes.push_back(FDoc.Element(r));
  update();
}

void TDesignSurface::mouseMoveEvent(QMouseEvent* Event) {
  const QPointF pos = Event->position();
  if (FMode == TMode::None) {
    // Without a pressed button, only the cursor shape changes.
    const int h = HandleAt(pos);
    static const Qt::CursorShape shapes[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                              Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                              Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    setCursor(h >= 0 ? shapes[h] : ElementAt(pos).Band >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
    return;
  }
  if (FMode == TMode::Rubber) {
    FRubber = QRectF(FPressPos, pos).normalized();
    update();
    return;
  }
  if (!FDragStarted) {
    // A drag begins only after 3 pixels of movement and with a selection. A plain click therefore
    // opens no live edit.
    if ((pos - FPressPos).manhattanLength() < kDragStart || FSelection.empty()) return;
    FDragStarted = true;
    FDoc.BeginLive();
  }
  const double s = Scale();
  // Mouse offset converted to points.
  float dx = static_cast<float>((pos.x() - FPressPos.x()) / s);
  float dy = static_cast<float>((pos.y() - FPressPos.y()) / s);
  const bool free = Event->modifiers() & Qt::AltModifier;
  FGuidesX.clear();
  FGuidesY.clear();
  if (FMode == TMode::Move) {
    // The first element's corner snaps: to another element's edge when one is near
    // (shown by a guide line), else to the grid.
    const TReportElement& a = FStartBoxes.front();
    float left = a.Left + dx, top = a.Top + dy;
    if (!free) {
      // Snap distance of 5 pixels in points, e.g. 2.5 points at scale 2. Each closer edge lowers
      // the limit, so the nearest edge wins.
      float bestX = static_cast<float>(kSnapPx / s), bestY = bestX;
      float snapX = SnapValue(left), snapY = SnapValue(top);
      const TElemRef anchor = FSelection.front();
      const auto& elements = FDoc.Page().Bands()[anchor.Band]->Elements();
      for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
        if (std::find(FSelection.begin(), FSelection.end(), TElemRef{anchor.Band, i}) != FSelection.end()) continue;
        const TReportElement& o = *elements[i];
        // The left and right edges of the first dragged element are tested against the left and
        // right edges of unselected elements in its band. The guide is drawn in pixels.
        for (float edge : {o.Left, o.Left + o.Width})
          for (float mine : {0.0f, a.Width})
            if (std::fabs(left + mine - edge) < bestX) {
              bestX = std::fabs(left + mine - edge);
              snapX = edge - mine;
              FGuidesX = {PageLeft() + (FDoc.Page().MarginLeft + edge) * s};
            }
        for (float edge : {o.Top, o.Top + o.Height})
          for (float mine : {0.0f, a.Height})
            if (std::fabs(top + mine - edge) < bestY) {
              bestY = std::fabs(top + mine - edge);
              snapY = edge - mine;
              FGuidesY = {BandRect(anchor.Band).top() + edge * s};
            }
      }
      // Only the first element is snapped; the rest move by the same offset.
      dx = snapX - a.Left;
      dy = snapY - a.Top;
    }
    for (size_t i = 0; i < FSelection.size(); ++i) {
      TReportElement& e = FDoc.Element(FSelection[i]);
      const TReportElement& o = FStartBoxes[i];
      e.Left = o.Left + dx;
      e.Top = o.Top + dy;
      e.X2 = o.X2 + dx;
      e.Y2 = o.Y2 + dy;
    }
  } else if (FMode == TMode::Resize) {
    const TReportElement& o = FStartBoxes.front();
    TReportElement& e = FDoc.Element(FSelection.front());
    // Handles 0, 6 and 7 move the left edge; 2, 3 and 4 the right; 0, 1 and 2 the top; 4, 5 and 6
    // the bottom.
    float l = o.Left, t = o.Top, r = o.Left + o.Width, b = o.Top + o.Height;
    const int h = FHandle;
    auto snap = [&](float v) { return free ? v : SnapValue(v); };
    if (h == 0 || h == 6 || h == 7) l = snap(o.Left + dx);
    if (h == 2 || h == 3 || h == 4) r = snap(r + dx);
    if (h == 0 || h == 1 || h == 2) t = snap(o.Top + dy);
    if (h == 4 || h == 5 || h == 6) b = snap(b + dy);
    // The edge being dragged is pushed back to keep the box at least 1 point wide and high.
    if (r - l < 1) (h == 0 || h == 6 || h == 7 ? l : r) = (h == 0 || h == 6 || h == 7 ? r - 1 : l + 1);
    if (b - t < 1) (h <= 2 ? t : b) = (h <= 2 ? b - 1 : t + 1);
    e.Left = l;
    e.Top = t;
    e.Width = r - l;
    e.Height = b - t;
    // X2 follows the right edge and Y2 the top, as in SetElementBounds.
    e.X2 = o.X2 + (r - (o.Left + o.Width));
    e.Y2 = o.Y2 + (t - o.Top);
  }
  update();
}

void TDesignSurface::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const TMode mode = FMode;
  FMode = TMode::None;
  FGuidesX.clear();
  FGuidesY.clear();
  if (mode == TMode::Rubber) {
    // Ctrl or Shift adds the rubber band's catch to the selection; otherwise it replaces the
    // selection.
    std::vector<TElemRef> sel = (Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) ? FSelection
                                                                                                 : std::vector<TElemRef>{};
    // A rubber band of 2 pixels or less in both directions counts as a click, which already
    // cleared the selection at press.
    if (FRubber.width() > 2 || FRubber.height() > 2) {
      const auto& bands = FDoc.Page().Bands();
      for (int b = 0; b < static_cast<int>(bands.size()); ++b)
        for (int i = 0; i < static_cast<int>(bands[b]->Elements().size()); ++i)
          if (FRubber.intersects(ElementRect({b, i})) &&
              std::find(sel.begin(), sel.end(), TElemRef{b, i}) == sel.end())
            sel.push_back({b, i});
      SetSelection(sel);
    }
    update();
    return;
  }
  if (FDragStarted) {
    FDragStarted = false;
    const std::string what = FSelection.size() == 1 ? FDoc.Element(FSelection[0]).Name
                                                    : std::to_string(FSelection.size()) + " elements";
    // Step names are "Move Label1" or "Resize 3 elements". EndLive records nothing when the page
    // did not change.
    FDoc.EndLive((mode == TMode::Resize ? "Resize " : "Move ") + what);
  }
  update();
}

void TDesignSurface::Nudge(float DX, float DY, bool Resize) {
  if (FSelection.empty()) return;
  if (!Resize) {
    // Moves merge into the previous step when the selection is the same.
    FDoc.MoveElements(FSelection, DX, DY, /*Merge=*/true);
    return;
  }
  for (TElemRef r : FSelection) {
    const TReportElement& e = FDoc.Element(r);
    // Each element is resized with its own SetElementBounds call, so Ctrl+arrow on three elements
    // adds three steps.
    FDoc.SetElementBounds(r, e.Left, e.Top, std::max(1.0f, e.Width + DX), std::max(1.0f, e.Height + DY));
  }
}

void TDesignSurface::keyPressEvent(QKeyEvent* Event) {
  const bool shift = Event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = Event->modifiers() & Qt::ControlModifier;
  // Shift moves by the grid size (at least 1); otherwise the step is 1 point.
  const float step = shift ? static_cast<float>(std::max(1, FDoc.Page().GridSize)) : 1.0f;
  switch (Event->key()) {
    case Qt::Key_Left: Nudge(-step, 0, ctrl); break;
    case Qt::Key_Right: Nudge(step, 0, ctrl); break;
    case Qt::Key_Up: Nudge(0, -step, ctrl); break;
    case Qt::Key_Down: Nudge(0, step, ctrl); break;
    case Qt::Key_Escape: SetSelection({}); break;
    case Qt::Key_Tab: {
      // Walks the elements of the current band.
      const int b = FSelection.empty() ? FCurrentBand : FSelection.front().Band;
      if (b < 0 || b >= static_cast<int>(FDoc.Page().Bands().size())) break;
      const int n = static_cast<int>(FDoc.Page().Bands()[b]->Elements().size());
      if (n == 0) break;
      // Wraps to 0 after the last element. Without a selection it starts at the first element of
      // the current band.
      const int next = FSelection.empty() ? 0 : (FSelection.front().Index + 1) % n;
      SetSelection({{b, next}});
      break;
    }
    // Other keys go to QWidget and are not accepted here.
    default: QWidget::keyPressEvent(Event); return;
  }
  Event->accept();
}

// Returning false keeps Tab inside the widget instead of moving focus away.
bool TDesignSurface::focusNextPrevChild(bool) { return false; }

void TDesignSurface::wheelEvent(QWheelEvent* Event) {
  if (!(Event->modifiers() & Qt::ControlModifier)) {
    Event->ignore();
    return;
  }
  // 0.8 exactly undoes one 1.25 step. Without Ctrl the event is ignored, so it passes to the
  // parent.
  SetZoom(FZoom * (Event->angleDelta().y() > 0 ? 1.25 : 0.8));
  Event->accept();
}

void TDesignSurface::dragEnterEvent(QDragEnterEvent* Event) {
  // Only element kinds and data fields are accepted.
  if (Event->mimeData()->hasFormat(kKindMime) || Event->mimeData()->hasFormat(kFieldMime))
    Event->acceptProposedAction();
}

void TDesignSurface::dragMoveEvent(QDragMoveEvent* Event) {
  // A drop is allowed only over a band or its title strip.
  if (BandAt(Event->position()) >= 0)
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TDesignSurface::dropEvent(QDropEvent* Event) {
  if (DropData(*Event->mimeData(), Event->position())) Event->acceptProposedAction();
}

bool TDesignSurface::DropData(const QMimeData& Data, QPointF Pos) {
  QPointF at;
  const int band = BandAt(Pos, &at);
  if (band < 0) return false;
  // The drop point is in band coordinates and snapped to the grid.
  const float x = SnapValue(static_cast<float>(at.x())), y = SnapValue(static_cast<float>(at.y()));
  TElemRef added;
  if (Data.hasFormat(kKindMime)) {
    const int kind = Data.data(kKindMime).toInt();
    // Kind numbers outside retLabel..retSubreport are refused.
    if (kind < retLabel || kind > retSubreport) return false;
    added = FDoc.AddElement(band, static_cast<TRptElemType>(kind), x, y);
  } else if (Data.hasFormat(kFieldMime)) {
    // The field payload is two lines, the source and then the field. An empty source binds the
    // plain field name.
    const QStringList parts = QString::fromUtf8(Data.data(kFieldMime)).split('\n');
    if (parts.size() != 2) return false;
    added = FDoc.AddBoundField(band, parts[0].toStdString(), parts[1].toStdString(), x, y);
  } else {
    return false;
  }
  setFocus();
  // The new element is selected and the widget takes focus, so arrow keys act on it at once.
  SetSelection({added});
  return true;
}

}  // namespace korvel::designer
