#pragma once

// The report canvas that draws on a QPainter: page bitmaps of the preview (screen
// mode: white sheets with a border and a drop shadow, stacked or one selected page)
// and the printer (print mode: one printer page per report page). A canvas made
// without a painter serves measuring only, as the page count needs it.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>

#include "draw/uRptCanvas.h"

class QPainter;

namespace korvel {

class TQtTextSetter;
class ITextFace;
struct TLayoutLine;

// Glyphs the canvas painted, in device pixels: each glyph's pen position on its
// baseline, its advance, and the characters of its cluster (all of them on every
// glyph of a cluster of several glyphs or characters); Clip is the box the text is
// clipped to.
struct TPaintedGlyphs {
  QRectF Clip;
  std::vector<QPointF> Origins;
  std::vector<float> Advances;
  std::vector<std::u32string> Text;
};

class TFmxRptCanvas : public IRptCanvas {
 public:
  // Screen mode on ACanvas (may be null for a measuring canvas): AScale device units
  // per point, AGap device units around and between stacked pages.
  TFmxRptCanvas(QPainter* ACanvas, float AScale, float AGap, float APageWpt, float APageHpt);
  // Print mode: ANextPage is called before every page but the first (it advances the
  // printer to a new sheet).
  static std::unique_ptr<TFmxRptCanvas> CreateForPrint(QPainter* ACanvas, float AScale, float APageWpt,
                                                       float APageHpt, std::function<void()> ANextPage);
  ~TFmxRptCanvas() override;
  TFmxRptCanvas(const TFmxRptCanvas&) = delete;
  TFmxRptCanvas& operator=(const TFmxRptCanvas&) = delete;

  // Pages ended so far.
  int PageCount() const { return FPageIdx; }
  // -1: every page is drawn; else only the page of that zero-based index, at the gap
  // from the top-left corner.
  int OnlyPageIdx() const { return FOnlyPageIdx; }
  void SetOnlyPageIdx(int Value) { FOnlyPageIdx = Value; }
  float Scale() const { return FScale; }
  // Device position of the current page's top-left corner.
  float OX() const { return FOX; }
  float OY() const { return FOY; }
  bool Suppressed() const { return FSuppress; }

  void BeginPage(float WidthPt, float HeightPt) override;
  void EndPage() override;
  void FillRect(const TRectF& R, TAlphaColor Color) override;
  void StrokeRect(const TRectF& R, TAlphaColor Color, float W) override;
  void DrawLine(const TPointF& P1, const TPointF& P2, TAlphaColor Color, float W) override;
  void DrawRoundRect(const TRectF& R, float Rx, float Ry, TAlphaColor Stroke, TAlphaColor Fill, float W) override;
  void DrawEllipse(const TRectF& R, TAlphaColor Stroke, TAlphaColor Fill, float W) override;
  void FillPath(const std::vector<TPointF>& Pts, TAlphaColor Color) override;
  void DrawText(const std::string& S, const TRectF& R, const TRptFont& F, TRptHorzAlign HA, TRptVertAlign VA,
                bool WordWrap, TAlphaColor Color) override;
  TSizeF MeasureText(const std::string& S, const TRptFont& F) override;
  float MeasureWrappedHeight(const std::string& S, float W, const TRptFont& F) override;
  void DrawImage(const TRectF& R, const TBitmap* Bmp, TRptImageScale Mode) override;
  void DrawTextRun(const std::string& S, float X, float Baseline, const TRptFont& F, TAlphaColor Color,
                   const TRectF& Clip) override;
  TRptTextMetrics MeasureTextRun(const std::string& S, const TRptFont& F) override;

  // Font files are found through R (the PDF export's resolver); ResolveFontFile
  // without one.
  void SetFontResolver(std::function<std::string(const std::string& Name, bool Bold, bool Italic)> R);
  // Called with every glyph run the canvas paints (for checks of the output).
  void SetGlyphRecorder(std::function<void(const TPaintedGlyphs&)> R) { FRecorder = std::move(R); }

  // The text as the canvas sets it: line breaks become '\n', other control characters
  // are gone (a tab becomes a space).
  static QString PrepareText(const std::string& S);
  // A Qt font of the family and style of F, sized SizePx pixels on a device of Dpi
  // dots per inch.
  static QFont MakeFont(const TRptFont& F, double SizePx, double Dpi);

 private:
  QPointF SXY(const TPointF& P) const { return {P.X * FScale + FOX, P.Y * FScale + FOY}; }
  QRectF MakeRect(const TRectF& R) const;
  float StrokeWidth(float W) const;
  // Qt's metrics for F (unscaled: one pixel is one point), for text in a family
  // without any font file.
  const QFontMetricsF& Metrics(const TRptFont& F);
  // Paints a laid-out line with its pen start at X and its baseline at Baseline
  // (points); Clip (device pixels) is the box the caller clipped to, for the recorder.
  void PaintLine(const TLayoutLine& Line, ITextFace& Face, const TRptFont& F, float X, float Baseline,
                 const QRectF& Clip);

  QPainter* FCanvas;  // not owned; null for a measuring canvas
  float FScale;
  float FGap;
  float FPageWpt;
  float FPageHpt;
  int FPageIdx = 0;
  float FOX = 0;
  float FOY = 0;
  bool FPrintMode = false;
  std::function<void()> FNextPage;
  int FOnlyPageIdx = -1;
  bool FSuppress = false;
  // Measuring: a device of 72 dots per inch (so a point is a pixel) and the metrics of
  // the last font asked for, kept for the canvas's life.
  QImage FMeasureDevice;
  TRptFont FMeasureFont;
  std::unique_ptr<QFontMetricsF> FMeasure;
  // Text is laid out and measured as the PDF canvas does it, in the font files the
  // PDF embeds; made on first use.
  std::unique_ptr<TQtTextSetter> FText;
  std::function<std::string(const std::string&, bool, bool)> FResolver;
  std::function<void(const TPaintedGlyphs&)> FRecorder;
  TQtTextSetter& Text();
};

}  // namespace korvel
