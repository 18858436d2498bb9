#pragma once

// The platform page canvas: a PDF document made of pages of a given size in points,
// each with a canvas whose origin is the top-left corner of the page, painted with
// paints (colour, fill or stroke, stroke width, text size, typeface). Text is set at
// a baseline; font metrics give the ascent as a negative and the descent as a positive
// distance from it. Nothing of the drawing library behind it shows in this header.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "rtl/Color.h"

namespace korvel {

class TBitmap;

// A font face: from a font file, or chosen for a family and style. Immutable once made;
// shared by the paints that point at it (not owned by them).
class TTypeface {
 public:
  enum TStyle : std::uint8_t { NORMAL = 0, BOLD = 1, ITALIC = 2, BOLD_ITALIC = 3 };

  virtual ~TTypeface() = default;
  // The face of a font file (first face of a collection); raises Exception naming the
  // file when it cannot be read as a font.
  static std::unique_ptr<TTypeface> CreateFromFile(const std::string& FileName);
  // The face of Source with bold and/or italic synthesised when Source lacks them.
  static std::unique_ptr<TTypeface> Create(const TTypeface& Source, TStyle Style);
  // The face fontconfig picks for the family and style, or nullptr when the family is
  // not on this machine (neither itself nor a metric-compatible family).
  static std::unique_ptr<TTypeface> CreateFromFamily(const std::string& Family, TStyle Style);
  // The platform's default sans-serif face in the style (never nullptr).
  static std::unique_ptr<TTypeface> DefaultFromStyle(TStyle Style);

  virtual TStyle Style() const = 0;
  // Font file the face was read from.
  virtual const std::string& FileName() const = 0;
};

enum class TPaintStyle : std::uint8_t { Fill, Stroke };

struct TFontMetrics {
  float Ascent = 0;   // negative: above the baseline
  float Descent = 0;  // positive: below the baseline
};

// How a canvas operation paints.
struct TPaint {
  TAlphaColor Color = TAlphaColors::Black;
  TPaintStyle Style = TPaintStyle::Fill;
  float StrokeWidth = 0;  // 0: the thinnest line the device can show
  float TextSize = 12;
  const TTypeface* Typeface = nullptr;  // nullptr: the default face
  bool AntiAlias = false;

  void SetARGB(std::uint8_t A, std::uint8_t R, std::uint8_t G, std::uint8_t B) { Color = MakeColor(R, G, B, A); }
  // Width of Text set with this paint's typeface and size (advances, no kerning).
  float MeasureText(const std::string& Text) const;
  TFontMetrics GetFontMetrics() const;
};

// A glyph of a typeface set with its origin at (X, Y) on the page.
struct TPositionedGlyph {
  unsigned Index = 0;  // glyph index in the typeface's font file
  float X = 0, Y = 0;
};

// Bytes of a text and the glyphs that stand for them, next to each other.
struct TGlyphCluster {
  int Bytes = 0;
  int Glyphs = 0;
};

// Glyphs set as given, carrying the UTF-8 text they stand for: Clusters take Text's
// bytes and the glyphs in order, and cover all of both.
struct TGlyphText {
  std::string Text;
  std::vector<TPositionedGlyph> Glyphs;
  std::vector<TGlyphCluster> Clusters;
};

struct TRectF32 {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TRectI {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The drawing surface of one page. Coordinates are points, origin top-left.
class TPageCanvas {
 public:
  virtual ~TPageCanvas() = default;
  virtual void DrawRect(const TRectF32& R, const TPaint& Paint) = 0;
  virtual void DrawRoundRect(const TRectF32& R, float Rx, float Ry, const TPaint& Paint) = 0;
  virtual void DrawOval(const TRectF32& R, const TPaint& Paint) = 0;
  virtual void DrawCircle(float Cx, float Cy, float Radius, const TPaint& Paint) = 0;
  virtual void DrawLine(float X1, float Y1, float X2, float Y2, const TPaint& Paint) = 0;
  // Text with its baseline's left end at (X, Y).
  virtual void DrawText(const std::string& Text, float X, float Y, const TPaint& Paint) = 0;
  // Positioned glyphs of the paint's typeface; a PDF keeps their text searchable.
  virtual void DrawGlyphs(const TGlyphText& Glyphs, const TPaint& Paint) = 0;
  // The Src part of the bitmap (pixels) scaled onto Dst.
  virtual void DrawBitmap(const TBitmap& Bitmap, const TRectI& Src, const TRectI& Dst, const TPaint* Paint) = 0;
};

struct TPageInfo {
  int Width = 0;   // points
  int Height = 0;  // points
  int PageNumber = 0;
};

class TPdfPage {
 public:
  virtual ~TPdfPage() = default;
  virtual TPageCanvas& Canvas() = 0;
  virtual const TPageInfo& Info() const = 0;
};

// A PDF document built page by page: StartPage gives the page to draw on, FinishPage
// keeps it in the document; WriteTo writes the whole document once, Close releases it.
class TPdfDocument {
 public:
  virtual ~TPdfDocument() = default;
  // The document of the platform canvas layer (cairo's PDF surface).
  static std::unique_ptr<TPdfDocument> Create();

  // Raises Exception while another page is open or for a size below 1 point.
  virtual TPdfPage& StartPage(const TPageInfo& Info) = 0;
  // Raises Exception when Page is not the open page.
  virtual void FinishPage(TPdfPage& Page) = 0;
  virtual int PageCount() const = 0;
  // Writes the finished pages as one PDF file; raises Exception when the document was
  // closed or a page is still open, or the stream fails.
  virtual void WriteTo(std::ostream& Stream) = 0;
  virtual void Close() = 0;
};

}  // namespace korvel
