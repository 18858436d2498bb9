/*
 * Draws report pages on a QPainter, either as an on-screen preview or for printing. Page
 * coordinates in points go through MakeRect, SXY and FScale. BeginPage sets the page origin (FOX,
 * FOY), and EndPage must follow each page because it alone advances FPageIdx. In preview, pages
 * are stacked with a gap and drawn as a shadowed, bordered sheet. With FOnlyPageIdx set, one page
 * is shown and drawing on the others is suppressed. In print mode FNextPage runs between pages.
 * Text goes through a lazily created TQtTextSetter. When that throws, Qt's own text drawing and
 * QFontMetricsF on a 72 dpi image are used instead.
 */
#include "preview/uFmxRptCanvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QPainterPath>
#include <QPaintDevice>

#include "text/uRptTextLines.h"
#include "pdf/uPDFFont.h"
#include "preview/uQtTextSetter.h"
#include "text/uTextLayout.h"
#include "preview/QtApp.h"
#include "rtl/TBitmap.h"

namespace korvel {

namespace {

// Device dots per inch of the measuring device: one point is one pixel there.
constexpr double kPointDpi = 72.0;
// At 72 dpi this gives lround(72 / 0.0254) = lround(2834.6) = 2835 dots per meter.
constexpr double kInchPerMeter = 1 / 0.0254;

// Strokes never get thinner than this in device units: W = 0.2 at scale 1 gives 0.5.
constexpr float kMinStroke = 0.5f;
constexpr TAlphaColor kShadowColor = 0xFF505050;
constexpr float kShadowOffset = 3;
constexpr double kShadowOpacity = 0.6;
constexpr TAlphaColor kSheetColor = 0xFFFFFFFF;
constexpr TAlphaColor kBorderColor = 0xFFA0A0A0;

// Measuring limits: the box an unwrapped text is laid out in, and the height of the
// box a wrapped text is laid out in.
constexpr double kMeasureLimit = 10000;
// Tall enough that a long wrapped text is not cut off when measured.
constexpr double kWrappedHeightLimit = 100000;

QColor ToQColor(TAlphaColor C) {
  return QColor::fromRgba(static_cast<QRgb>(C));  // both are 0xAARRGGBB
}

// Any alignment other than center or right is drawn left-aligned.
Qt::Alignment MapHA(TRptHorzAlign HA) {
  switch (HA) {
    case rhaCenter:
      return Qt::AlignHCenter;
    case rhaRight:
      return Qt::AlignRight;
    default:
      return Qt::AlignLeft;
  }
}

Qt::Alignment MapVA(TRptVertAlign VA) {
  switch (VA) {
    case rvaCenter:
      return Qt::AlignVCenter;
    case rvaBottom:
      return Qt::AlignBottom;
    default:
      return Qt::AlignTop;
  }
}

// The device's dots per inch, the way fonts sized in points are scaled on it.
double DeviceDpi(const QPainter& P) {
  // Falls back to 96 when there is no device or it reports no dpi.
  const QPaintDevice* d = P.device();
  return d != nullptr && d->logicalDpiY() > 0 ? d->logicalDpiY() : 96.0;
}

}  // namespace

TFmxRptCanvas::TFmxRptCanvas(QPainter* ACanvas, float AScale, float AGap, float APageWpt, float APageHpt)
    : FCanvas(ACanvas), FScale(AScale), FGap(AGap), FPageWpt(APageWpt), FPageHpt(APageHpt) {
  // Runs before the QImage and fonts below, which need a Qt application.
  EnsureQtApplication();
  FMeasureDevice = QImage(1, 1, QImage::Format_ARGB32);
  FMeasureDevice.setDotsPerMeterX(static_cast<int>(std::lround(kPointDpi * kInchPerMeter)));
  FMeasureDevice.setDotsPerMeterY(static_cast<int>(std::lround(kPointDpi * kInchPerMeter)));
}

// Print mode has no gap between pages. The first BeginPage skips ANextPage because FPageIdx is
// still 0.
std::unique_ptr<TFmxRptCanvas> TFmxRptCanvas::CreateForPrint(QPainter* ACanvas, float AScale, float APageWpt,
                                                             float APageHpt, std::function<void()> ANextPage) {
  auto canvas = std::make_unique<TFmxRptCanvas>(ACanvas, AScale, 0.0f, APageWpt, APageHpt);
  canvas->FPrintMode = true;
  canvas->FNextPage = std::move(ANextPage);
  return canvas;
}

TFmxRptCanvas::~TFmxRptCanvas() = default;

QRectF TFmxRptCanvas::MakeRect(const TRectF& R) const {
  const QPointF tl = SXY({R.Left, R.Top});
  const QPointF br = SXY({R.Right, R.Bottom});
  return QRectF(tl, br);
}

float TFmxRptCanvas::StrokeWidth(float W) const { return std::max(W * FScale, kMinStroke); }

// The preview origin comes from the page index: at scale 1, gap 10 and height 842, page index 2
// gets FOY = 2 * (842 + 10) + 10 = 1714.
void TFmxRptCanvas::BeginPage(float WidthPt, float HeightPt) {
  FPageWpt = WidthPt;
  FPageHpt = HeightPt;
  if (FPrintMode) {
    // The callback runs before every page but the first.
    if (FPageIdx > 0 && FNextPage) FNextPage();
    FOX = 0;
    FOY = 0;
    return;
  }
  const float pw = WidthPt * FScale;
  const float ph = HeightPt * FScale;
  // Every page is placed at the same origin, and only the chosen index is drawn; for the others
  // FSuppress makes each drawing call return early until the next BeginPage.
  if (FOnlyPageIdx >= 0) {
    FSuppress = FOnlyPageIdx != FPageIdx;
    FOX = FGap;
    FOY = FGap;
    if (FSuppress) return;
  } else {
    FSuppress = false;
    FOX = FGap;
    FOY = static_cast<float>(FPageIdx) * (ph + FGap) + FGap;
  }
  QPainter& p = *FCanvas;
  // save/restore keeps the sheet's pen, opacity and hints out of the page content.
  p.save();
  // The sheet lies on whole device pixels: its one-pixel border stays crisp.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setOpacity(kShadowOpacity);
  p.fillRect(QRectF(FOX + kShadowOffset, FOY + kShadowOffset, pw, ph), ToQColor(kShadowColor));
  p.setOpacity(1.0);
  p.fillRect(QRectF(FOX, FOY, pw, ph), ToQColor(kSheetColor));
  QPen border(ToQColor(kBorderColor));
  border.setWidthF(1.0);
  border.setJoinStyle(Qt::MiterJoin);
  p.setPen(border);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(FOX, FOY, pw, ph));
  p.restore();
}

// Without this call, the next BeginPage would reuse the same slot and the same FOnlyPageIdx
// comparison.
void TFmxRptCanvas::EndPage() { ++FPageIdx; }

void TFmxRptCanvas::FillRect(const TRectF& R, TAlphaColor Color) {
  if (FSuppress || IsTranspColor(Color)) return;
  FCanvas->fillRect(MakeRect(R), ToQColor(Color));
}

void TFmxRptCanvas::StrokeRect(const TRectF& R, TAlphaColor Color, float W) {
  if (FSuppress || IsTranspColor(Color)) return;
  QPainter& p = *FCanvas;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(ToQColor(Color));
  pen.setWidthF(StrokeWidth(W));
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(MakeRect(R));
  p.restore();
}

void TFmxRptCanvas::DrawLine(const TPointF& P1, const TPointF& P2, TAlphaColor Color, float W) {
  if (FSuppress || IsTranspColor(Color)) return;
  QPainter& p = *FCanvas;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(ToQColor(Color));
  pen.setWidthF(StrokeWidth(W));
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.drawLine(SXY(P1), SXY(P2));
  p.restore();
}

// The fill is drawn before the stroke so the outline lies on top; the radii are scaled and given
// in device units (AbsoluteSize).
void TFmxRptCanvas::DrawRoundRect(const TRectF& R, float Rx, float Ry, TAlphaColor Stroke, TAlphaColor Fill,
                                  float W) {
  if (FSuppress) return;
  const QRectF r = MakeRect(R);
  const qreal rx = Rx * FScale;
  const qreal ry = Ry * FScale;
  QPainter& p = *FCanvas;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  if (!IsTranspColor(Fill)) {
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(Fill));
    p.drawRoundedRect(r, rx, ry, Qt::AbsoluteSize);
  }
  if (!IsTranspColor(Stroke)) {
    QPen pen(ToQColor(Stroke));
    pen.setWidthF(StrokeWidth(W));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, rx, ry, Qt::AbsoluteSize);
  }
  p.restore();
}

void TFmxRptCanvas::DrawEllipse(const TRectF& R, TAlphaColor Stroke, TAlphaColor Fill, float W) {
  if (FSuppress) return;
  const QRectF r = MakeRect(R);
  QPainter& p = *FCanvas;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  if (!IsTranspColor(Fill)) {
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(Fill));
    p.drawEllipse(r);
  }
  if (!IsTranspColor(Stroke)) {
    QPen pen(ToQColor(Stroke));
    pen.setWidthF(StrokeWidth(W));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
  }
  p.restore();
}

void TFmxRptCanvas::FillPath(const std::vector<TPointF>& Pts, TAlphaColor Color) {
  // Fewer than three points enclose no area.
  if (FSuppress || Pts.size() < 3 || IsTranspColor(Color)) return;
  QPainterPath path;
  path.moveTo(SXY(Pts.front()));
  for (size_t i = 1; i < Pts.size(); ++i) path.lineTo(SXY(Pts[i]));
  path.closeSubpath();
  QPainter& p = *FCanvas;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillPath(path, ToQColor(Color));
  p.restore();
}

// Used only by the Qt fallback: lines from SplitTextLines, each without control characters, joined
// by '\n'.
QString TFmxRptCanvas::PrepareText(const std::string& S) {
  QString text;
  bool first = true;
  for (std::string& line : SplitTextLines(S)) {
    if (!first) text += QChar('\n');
    first = false;
    text += QString::fromStdString(WithoutControlChars(std::move(line)));
  }
  return text;
}

namespace {

// The face the PDF side embeds for a family and style, as Qt knows it.
struct TResolvedFace {
  QString Family;
  int Weight = QFont::Normal;
  bool Italic = false;
  bool Found = false;
};

// The font file the PDF side would use (the family, the documents folder, else
// regular Arial) registered with Qt, so that both sides set text in the same face.
// Registered files are kept for the process's life, like Qt's font database.
const TResolvedFace& ResolveFace(const TRptFont& F) {
  // byRequest keys name and style, e.g. "Arial|bi" or "Arial|"; byFile lets requests that resolve
  // to one file register it only once.
  static std::map<std::string, TResolvedFace> byRequest;
  static std::map<std::string, TResolvedFace> byFile;
  const std::string key = F.Name + (F.Bold ? "|b" : "|") + (F.Italic ? "i" : "");
  auto it = byRequest.find(key);
  // References into std::map stay valid across later insertions, so the returned reference
  // outlives further calls.
  if (it != byRequest.end()) return it->second;
  TResolvedFace face;
  const std::string file = ResolveFontFile(F.Name, F.Bold, F.Italic);
  if (!file.empty()) {
    auto known = byFile.find(file);
    if (known == byFile.end()) {
      TResolvedFace loaded;
      const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
      // A file Qt could not load is stored with Found false, so it is not tried again.
      const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
      // The size is irrelevant here; the raw font is read only for its weight and style.
      const QRawFont raw(QString::fromStdString(file), 12);
      if (!families.isEmpty() && raw.isValid()) {
        loaded.Family = families.front();
        loaded.Weight = raw.weight();
        loaded.Italic = raw.style() != QFont::StyleNormal;
        loaded.Found = true;
      }
      known = byFile.emplace(file, loaded).first;
    }
    face = known->second;
  }
  return byRequest.emplace(key, face).first->second;
}

}  // namespace

// Converts the pixel size to points for the given dpi: 12 px at 96 dpi gives 9 pt; the 0.01 floor
// keeps the size positive.
QFont TFmxRptCanvas::MakeFont(const TRptFont& F, double SizePx, double Dpi) {
  const TResolvedFace& face = ResolveFace(F);
  QFont font;
  if (face.Found) {
    font.setFamily(face.Family);
    font.setWeight(static_cast<QFont::Weight>(face.Weight));
    font.setItalic(face.Italic);
  } else {
    // No file at all (not even Arial): Qt's own choice for the family.
    font.setFamily(QString::fromStdString(F.Name));
    font.setBold(F.Bold);
    font.setItalic(F.Italic);
  }
  font.setPointSizeF(std::max(SizePx * 72.0 / Dpi, 0.01));
  // Outlines as designed at every size, so that a text measures alike at every scale.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// Created on first use; a resolver set earlier is handed over here, and a later one through
// SetFontResolver.
TQtTextSetter& TFmxRptCanvas::Text() {
  if (!FText) {
    FText = std::make_unique<TQtTextSetter>();
    if (FResolver) FText->SetResolver(FResolver);
  }
  return *FText;
}

void TFmxRptCanvas::SetFontResolver(std::function<std::string(const std::string&, bool, bool)> R) {
  FResolver = std::move(R);
  if (FText) FText->SetResolver(FResolver);
}

void TFmxRptCanvas::PaintLine(const TLayoutLine& Line, ITextFace& Face, const TRptFont& F, float X,
                              float Baseline, const QRectF& Clip) {
  QPainter& p = *FCanvas;
  const float Size = F.Size;
  const QPointF origin = SXY({X, Baseline});
  // On a printer device the text is kept as text via drawText; image targets, including print to
  // an image, get glyph runs.
  if (FPrintMode && p.device() != nullptr && p.device()->devType() != QInternal::Image) {
    // A printer keeps the text as text (a PDF printer's text layer): each line of
    // the shared layout at its own place, set by Qt in the same face unhinted.
    p.setFont(MakeFont(F, static_cast<double>(Size) * FScale, DeviceDpi(p)));
    p.drawText(origin, QString::fromStdString(Line.Text));
    return;
  }
  const double sizePx = static_cast<double>(Size) * FScale;
  // Written negated so that a NaN size is rejected too.
  if (!(sizePx > 0)) return;
  // The glyphs at the layout's positions (design metrics), scaled as a whole: the
  // line ends where it was measured to end and breaks where the PDF breaks, at every
  // zoom.
  for (const TLineGlyphs& g : TQtTextSetter::GlyphsOf(Line, Face, Size)) {
    const QRawFont raw = Text().RawFont(*g.Face, sizePx);
    QList<QPointF> positions;
    positions.reserve(g.Positions.size());
    // Layout positions are in points relative to the line origin, so only the scale applies.
    for (const QPointF& pos : g.Positions) positions.push_back(pos * FScale);
    // The recorder sees every run, before the validity check below, so even runs that cannot be
    // painted are recorded.
    if (FRecorder) {
      TPaintedGlyphs rec;
      rec.Clip = Clip;
      for (qsizetype i = 0; i < positions.size(); ++i) {
        rec.Origins.push_back(origin + positions[i]);
        rec.Advances.push_back(g.Advances[static_cast<std::size_t>(i)] * FScale);
      }
      rec.Text = g.Text;
      FRecorder(rec);
    }
    if (!raw.isValid()) continue;
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(g.Ids);
    run.setPositions(positions);
    p.drawGlyphRun(origin, run);
  }
}

void TFmxRptCanvas::DrawText(const std::string& S, const TRectF& R, const TRptFont& F, TRptHorzAlign HA,
                             TRptVertAlign VA, bool WordWrap, TAlphaColor Color) {
  if (FSuppress || S.empty() || IsTranspColor(Color)) return;
  QPainter& p = *FCanvas;
  const QRectF r = MakeRect(R);
  std::vector<TPlacedTextLine> lines;
  ITextFace* face = nullptr;
  try {
    // On success PlaceBlock also sets face, which PaintLine uses below.
    lines = Text().PlaceBlock(S, R, F, HA, VA, WordWrap, face);
  } catch (const std::exception&) {
    // No font file at all (not even Arial): Qt sets the text in its own choice of font.
    p.save();
    p.setFont(MakeFont(F, F.Size * FScale, DeviceDpi(p)));
    p.setPen(ToQColor(Color));
    p.setClipRect(r, Qt::IntersectClip);
    int flags = static_cast<int>(MapHA(HA) | MapVA(VA));
    if (WordWrap) flags |= Qt::TextWordWrap;
    p.drawText(r, flags, PrepareText(S));
    p.restore();
    return;
  }
  p.save();
  // Every line is clipped to the text box.
  p.setClipRect(r, Qt::IntersectClip);
  p.setPen(ToQColor(Color));
  p.setRenderHint(QPainter::TextAntialiasing, true);
  for (const TPlacedTextLine& l : lines) PaintLine(l.Line, *face, F, l.X, l.Baseline, r);
  p.restore();
}

// Caches one QFontMetricsF for the last font; another font rebuilds it. Sized in points on the 72
// dpi image, so one point measures one pixel.
const QFontMetricsF& TFmxRptCanvas::Metrics(const TRptFont& F) {
  if (!FMeasure || !(FMeasureFont == F)) {
    FMeasure = std::make_unique<QFontMetricsF>(MakeFont(F, F.Size, kPointDpi), &FMeasureDevice);
    FMeasureFont = F;
  }
  return *FMeasure;
}

TSizeF TFmxRptCanvas::MeasureText(const std::string& S, const TRptFont& F) {
  try {
    return Text().MeasureText(S, F);
  } catch (const std::exception&) {
    const QFontMetricsF& m = Metrics(F);
    // An empty text still has one line's height.
    if (S.empty()) return {0, static_cast<float>(m.height())};
    const QRectF box = m.boundingRect(QRectF(0, 0, kMeasureLimit, kMeasureLimit), Qt::AlignLeft | Qt::AlignTop,
                                      PrepareText(S));
    return {static_cast<float>(box.width()), static_cast<float>(box.height())};
  }
}

float TFmxRptCanvas::MeasureWrappedHeight(const std::string& S, float W, const TRptFont& F) {
  try {
    return Text().MeasureWrappedHeight(S, W, F);
  } catch (const std::exception&) {
    const QFontMetricsF& m = Metrics(F);
    if (S.empty()) return static_cast<float>(m.height());
    // A negative width is clamped to 0.
    const QRectF box = m.boundingRect(QRectF(0, 0, std::max(W, 0.0f), kWrappedHeightLimit),
                                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, PrepareText(S));
    return static_cast<float>(box.height());
  }
}

// Draws one line at a baseline rather than placing it in a box; Clip bounds what is painted.
void TFmxRptCanvas::DrawTextRun(const std::string& S, float X, float Baseline, const TRptFont& F, TAlphaColor Color,
                                const TRectF& Clip) {
  if (FSuppress || S.empty() || IsTranspColor(Color)) return;
  QPainter& p = *FCanvas;
  const QRectF clip = MakeRect(Clip);
  std::vector<TLayoutLine> lines;
  ITextFace* face = nullptr;
  try {
    lines = Text().LayOutRun(S, F, face);
  } catch (const std::exception&) {
    const std::string line = WithoutControlChars(S);
    // Nothing is drawn when only control characters remain.
    if (line.empty()) return;
    p.save();
    p.setClipRect(clip, Qt::IntersectClip);
    p.setPen(ToQColor(Color));
    p.setFont(MakeFont(F, static_cast<double>(F.Size) * FScale, DeviceDpi(p)));
    p.drawText(SXY({X, Baseline}), QString::fromStdString(line));
    p.restore();
    return;
  }
  // An empty layout draws nothing and leaves the painter untouched.
  if (lines.empty()) return;
  p.save();
  p.setClipRect(clip, Qt::IntersectClip);
  p.setPen(ToQColor(Color));
  p.setRenderHint(QPainter::TextAntialiasing, true);
  for (const TLayoutLine& l : lines) PaintLine(l, *face, F, X, Baseline, clip);
  p.restore();
}

// The result holds width, ascent and descent, in that order, as the fallback shows.
TRptTextMetrics TFmxRptCanvas::MeasureTextRun(const std::string& S, const TRptFont& F) {
  try {
    return Text().MeasureTextRun(S, F);
  } catch (const std::exception&) {
    // No font file at all (not even Arial): Qt's own metrics for the family.
    const QFontMetricsF& qm = Metrics(F);
    return {static_cast<float>(qm.horizontalAdvance(QString::fromStdString(WithoutControlChars(S)))),
            static_cast<float>(qm.ascent()), static_cast<float>(qm.descent())};
  }
}

// ComputeImagePlacement yields the source region of the bitmap and the destination rectangle; an
// empty destination draws nothing.
void TFmxRptCanvas::DrawImage(const TRectF& R, const TBitmap* Bmp, TRptImageScale Mode) {
  if (FSuppress || Bmp == nullptr || Bmp->IsEmpty()) return;
  TRectF src;
  TRectF dst;
  ComputeImagePlacement(R, Bmp->Width(), Bmp->Height(), Mode, src, dst);
  if (!(dst.Width() > 0 && dst.Height() > 0)) return;
  // The QImage refers to the bitmap's pixels, with rows Stride bytes apart and RGBA byte order.
  const QImage image(Bmp->Bits(), Bmp->Width(), Bmp->Height(), static_cast<qsizetype>(Bmp->Stride()),
                     QImage::Format_RGBA8888);
  QPainter& p = *FCanvas;
  p.save();
  // Without smoothing, scaled pixels keep hard edges.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(MakeRect(dst), image, QRectF(src.Left, src.Top, src.Width(), src.Height()));
  p.restore();
}

}  // namespace korvel
