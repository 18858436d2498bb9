#pragma once

// TPDFDrawing: form controls, shapes, pictures, tables, rich text, linear barcodes and
// QR codes drawn onto a page canvas of the platform PDF document. Every operation is
// stateless: it makes the paints it needs, draws and lets them go. Positions are page
// points from the top-left corner; colours are 0xAARRGGBB.
//
// The desktop library carries only the placeholder part of this component (the
// constructor and Version); the drawing operations are in the platform-canvas build
// (libkorvel_droid).

#include <cstdint>
#include <string>
#include <vector>

#include "text/uRTFParser.h"
#include "platform/PageCanvas.h"
#include "report/uReportDef.h"
#include "rtl/TComponent.h"
#include "rtl/Export.h"

namespace korvel {

class TBitmap;

enum THorizontalAlign : std::uint8_t { haLeft = 0, haCenter = 1, haRight = 2 };
enum TVerticalAlign : std::uint8_t { vaTop = 0, vaCenter = 1, vaBottom = 2 };

class KORVEL_EXPORT TPDFDrawing : public TComponent {
 public:
  explicit TPDFDrawing(TComponent* AOwner = nullptr);

  const std::string& Version() const { return GetVersion(); }
  const std::string& GetVersion() const { return FVersion; }

  // ---- Text, controls and shapes ----
  void DrawLabelToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                      float FontSize, TAlphaColor TextColor, TAlphaColor BackColor, const std::string& FontName,
                      const std::string& FontStyle, THorizontalAlign HAlign, TVerticalAlign VAlign, bool WordWrap);
  void DrawEditToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                     float FontSize, TAlphaColor TextColor, TAlphaColor BackColor, TAlphaColor BorderColor,
                     const std::string& FontName, const std::string& FontStyle, THorizontalAlign HAlign,
                     TVerticalAlign VAlign, float BorderWidth, bool BorderTop, bool BorderRight, bool BorderBottom,
                     bool BorderLeft);
  void DrawCheckBoxToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                         float FontSize, TAlphaColor TextColor, TAlphaColor BoxFill, TAlphaColor BoxBorder,
                         const std::string& FontName, const std::string& FontStyle, bool Checked,
                         THorizontalAlign HAlign, TVerticalAlign VAlign);
  void DrawRadioButtonToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                            float Height, float FontSize, TAlphaColor TextColor, TAlphaColor BoxFill,
                            TAlphaColor BoxBorder, const std::string& FontName, const std::string& FontStyle,
                            bool Checked, THorizontalAlign HAlign, TVerticalAlign VAlign);
  void DrawRectangleToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height, TAlphaColor Stroke,
                          TAlphaColor Fill, float StrokeWidth);
  void DrawRoundRectToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height, float Rx, float Ry,
                          TAlphaColor Stroke, TAlphaColor Fill, float StrokeWidth);
  void DrawEllipseToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height, TAlphaColor Stroke,
                        TAlphaColor Fill, float StrokeWidth);
  void DrawCircleToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height, TAlphaColor Stroke,
                       TAlphaColor Fill, float StrokeWidth);
  void DrawLineToPDF(TPageCanvas* Canvas, float X1, float Y1, float X2, float Y2, TAlphaColor Color, float Width);
  void DrawImageToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height, const TBitmap* Bitmap,
                      float SrcLeft, float SrcTop, float SrcRight, float SrcBottom);

  // ---- Tables, rich text and codes ----
  void DrawTableToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height, std::int32_t Rows,
                      std::int32_t Cols, TAlphaColor LineColor, TAlphaColor BackColor, float LineWidth,
                      const std::vector<std::string>& CellTexts, const std::string& FontName, float FontSize,
                      const std::string& FontStyle, TAlphaColor TextColor, THorizontalAlign HAlign,
                      TVerticalAlign VAlign, bool HeaderRow, TAlphaColor HeaderFill, bool HeaderBold,
                      TAlphaColor HeaderTextColor, const std::vector<float>& ColWidths,
                      const std::vector<float>& RowHeights, const std::vector<TCellStyle>& CellStyles);
  void DrawRichTextToPDF(TPageCanvas* Canvas, const std::vector<TRTFRun>& Runs, float X, float Y, float Width,
                         float Height, TAlphaColor BackColor);
  // Code 128 (code set B).
  void DrawBarcodeToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                        TAlphaColor BarColor, TAlphaColor BackColor);
  void DrawCode39ToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                       TAlphaColor BarColor, TAlphaColor BackColor);
  void DrawEAN13ToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                      TAlphaColor BarColor, TAlphaColor BackColor);
  void DrawEAN8ToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                     TAlphaColor BarColor, TAlphaColor BackColor);
  void DrawITFToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                    TAlphaColor BarColor, TAlphaColor BackColor);
  void DrawCodabarToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                        TAlphaColor BarColor, TAlphaColor BackColor);
  void DrawBarcodeTextToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                            float Height, TAlphaColor Color);
  void DrawQRCodeToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width, float Height,
                       TAlphaColor Foreground, TAlphaColor Background);

 private:
  TPageCanvas* FCanvas = nullptr;  // not used by the drawing operations
  std::string FVersion;
};

// ---- Typefaces ----
// The typeface for a font name and style name ("Normal", "Bold", "Italic",
// "BoldItalic"; tested by substring), from the process-wide cache under the key
// FontName + "|" + Style, made by CreateTypefaceUncached on a miss. The cache owns it;
// it stays valid until ClearTypefaceCache. The cache is not locked: one thread draws
// at a time.
const TTypeface* CreateTypeface(const std::string& FontName, const std::string& Style);
// FontName-<Bold|Italic|BoldItalic>.otf in the documents folder as it is; else
// FontName.otf there, with bold or italic synthesised; else the face fontconfig has for
// the family (or a metric-compatible one); else the platform default in the style.
std::unique_ptr<TTypeface> CreateTypefaceUncached(const std::string& FontName, const std::string& Style);
void ClearTypefaceCache();
// Number of cached typefaces.
std::size_t TypefaceCacheSize();

// Height DrawLabelToPDF with word wrap needs for Text: lines x 1.2 x (descent - ascent);
// 0 for an empty text.
float MeasureWrappedTextHeight(const std::string& Text, float Width, float FontSize, const std::string& FontName,
                               const std::string& Style);

}  // namespace korvel
