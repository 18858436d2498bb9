/*
 * Turns report drawing calls into PDF page content. Each call appends operators to FContent for
 * the open page, with report coordinates (Y growing downward) flipped against the page height.
 * EndPage hands that text to the writer as a content stream, together with a resource dictionary
 * of the fonts and images the page used. FinishDocument writes the fonts once, after the last
 * page. Text goes through a layouter over faces of the document's fonts, long lines are trimmed to
 * their clip box, and each distinct picture is embedded once as JPEG and found again by a digest
 * of its pixels.
 */
#include "pdf/uPdfRptCanvas.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/uRptTextLines.h"
#include "text/uShaper.h"
#include "pdf/uPdfTextFace.h"
#include "pdf/uPdfTextMeasure.h"
#include "rtl/TBitmap.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

// Control points of a quarter ellipse: k = 4/3 (sqrt 2 - 1), and its complement for
// corners drawn inward from the rectangle's edges.
constexpr float kEllipseK = 0.5522847498f;
// 1 - kEllipseK: the distance of a control point from the rectangle's corner rather than from the
// arc's end, as a fraction of the radius.
constexpr float kCornerC = 0.4477152502f;
// Distance between baselines as a multiple of the font's line height.
constexpr float kLineStep = 1.15f;
// Horizontal inset of text from the left and right edges of its box.
constexpr float kTextInset = 2;

// How far past its box a line of text is still set. The box clips the text, so what
// lies further out is never seen; a line of 100 KB (a long text on every record)
// would otherwise be written, and compressed, whole for every record.
constexpr double kFarOutside = 1000;

// Cuts a line set glyph by glyph (Hex: four digits a glyph) to the glyphs that reach
// into [Left, Right] widened by kFarOutside, and moves X to the first one kept. Lines
// within those bounds, as every ordinary line is, stay as they are.
void CutFarOutside(TPDFFont& Font, const std::string& Line, double Size, double Left, double Right,
                   std::string& Hex, float& X, double Width) {
  // The kept window is the clip box widened on both sides; for a box from 0 to 200 it is -1000 to
  // 1200.
  const double from = Left - kFarOutside, to = Right + kFarOutside;
  // Width is the line's whole advance in points, so a line wholly inside the window is never
  // re-measured.
  if (X >= from && X + Width <= to) return;
  // Walks code points in the same order EncodeText emitted them, so glyph index k maps to hex
  // digits 4k to 4k+3.
  const std::u16string u = Utf8ToUtf16(Line);
  double pen = X;
  std::size_t glyph = 0, first = 0, end = 0;
  bool started = false;
  // Stops once the pen passes the right edge, so glyphs after that point are dropped and end stays
  // one past the last glyph that started inside the window.
  for (std::size_t i = 0; i < u.size() && pen < to; ++i, ++glyph) {
    std::uint32_t cp = u[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      // A surrogate pair counts as one glyph; for example D83D DE00 becomes 0x3D * 1024 + 0x10000
      // + 0x200 = 0x1F600.
      cp = (cp - 0xD800) * 1024 + 0x10000 + (u[i + 1] - 0xDC00u);
      ++i;
    }
    // The font's width in thousandths of an em, scaled to points; a width of 500 at 10 pt advances
    // 5 pt.
    const double advance = Font.GidWidth1000(Font.GidOf(static_cast<int>(cp))) / 1000.0 * Size;
    // The first glyph kept is the first whose right edge passes the window's left edge. X moves to
    // that glyph's own left edge, so the kept glyphs land exactly where they would have been
    // drawn.
    if (!started && pen + advance > from) {
      started = true;
      first = glyph;
      X = static_cast<float>(pen);
    }
    pen += advance;
    end = glyph + 1;
  }
  // No glyph reached the window, so the hex string is emptied and EmitTextLine writes no text
  // object.
  if (!started) {
    Hex.clear();
    return;
  }
  Hex = Hex.substr(first * 4, (end - first) * 4);
}
// Quality passed to EncodeJpeg for every picture embedded.
constexpr int kJpegQuality = 90;

// Two 64-bit digests of a byte string, from independent multiply-xorshift mixes of
// its 8-byte words (and the tail, and the length).
std::pair<std::uint64_t, std::uint64_t> Digest128(const std::uint8_t* data, std::size_t size) {
  // One round: the word is multiplied by the lane's constant and xored in, then the state is
  // rotated left by 31 and multiplied-and-added.
  auto mix = [](std::uint64_t h, std::uint64_t w, std::uint64_t k) {
    h ^= w * k;
    h = (h << 31) | (h >> 33);
    return h * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  };
  // Final avalanche, so that every input bit affects every output bit.
  auto fold = [](std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  };
  // Different seeds and constants keep the two lanes from tracking each other.
  std::uint64_t a = 0x243F6A8885A308D3ull, b = 0x13198A2E03707344ull;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    a = mix(a, w, 0x87C37B91114253D5ull);
    // The b lane also folds in its own high bits and the word's offset, so equal words at
    // different positions change b differently.
    b = mix(b ^ (b >> 29), w + i, 0x4CF5AD432745937Full);
  }
  // The tail starts from the length and has up to seven trailing bytes shifted in, so inputs that
  // differ only in length still differ here.
  std::uint64_t tail = size;
  for (; i < size; ++i) tail = (tail << 8) | data[i];
  a = mix(a, tail, 0x87C37B91114253D5ull);
  b = mix(b, tail, 0x4CF5AD432745937Full);
  // The second digest takes a in as well, so the pair is not two unrelated hashes of the same
  // words.
  return {fold(a), fold(b ^ a)};
}

}  // namespace

// A null writer makes the canvas create and own one. Either way FWriter is set before the font
// manager is built against it.
TPdfRptCanvas::TPdfRptCanvas(TPDFVectorWriter* AWriter) {
  if (AWriter == nullptr) {
    FOwnedWriter = std::make_unique<TPDFVectorWriter>();
    AWriter = FOwnedWriter.get();
  }
  FWriter = AWriter;
  FFontMgr = std::make_unique<TPDFFontManager>(*FWriter);
}

// The font manager goes before the writer it refers to (member order).
TPdfRptCanvas::~TPdfRptCanvas() = default;

// Formats a number with at most three decimals, the precision used for every operand on the page.
std::string TPdfRptCanvas::FmtF(float V) { return PdfNum(static_cast<double>(V), 3); }

// Values are separated by single spaces with none after the last, so each caller's operator text
// starts with its own space. ChargeContent runs first, so the budget sees the capacity the
// previous calls left.
void TPdfRptCanvas::Nums(std::initializer_list<float> Values) {
  // Nearly every drawing operation writes numbers: a page's text grows through here.
  ChargeContent();
  bool first = true;
  for (float v : Values) {
    if (!first) FContent += ' ';
    AppendPdfNum(FContent, static_cast<double>(v), 3);
    first = false;
  }
}

// The cache is keyed on red, green and blue only; the alpha byte is masked off. It keeps just the
// operand text, so one colour serves both rg and RG. It is not reset per page, because the text
// does not depend on the page.
void TPdfRptCanvas::EmitColor(TAlphaColor C, const char* Op) {
  // Colours repeat from element to element: the text of the last one is kept.
  const TAlphaColor rgb = C & 0x00FFFFFFu;
  if (!FColorTextValid || rgb != FColorTextRgb) {
    const std::size_t mark = FContent.size();
    Nums({static_cast<float>(RedOf(C) / 255.0), static_cast<float>(GreenOf(C) / 255.0),
          static_cast<float>(BlueOf(C) / 255.0)});
    // Copies only what Nums appended, starting at the mark, so FColorText holds "r g b" without
    // the operator.
    FColorText.assign(FContent, mark, std::string::npos);
    FColorTextRgb = rgb;
    FColorTextValid = true;
  } else {
    FContent += FColorText;
  }
  FContent += Op;
}

// Widths below 0.1 pt, including zero and negative ones, are raised to 0.1.
void TPdfRptCanvas::EmitWidth(float W) {
  AppendPdfNum(FContent, static_cast<double>(std::max(0.1f, W)), 3);
  FContent += " w\n";
}

// PDF's re takes the lower-left corner and a positive height; the report rect's Bottom, flipped,
// is that corner's y.
void TPdfRptCanvas::EmitRect(const TRectF& R, const char* Op) {
  Nums({R.Left, FlipY(R.Bottom), R.Width(), R.Height()});
  FContent += Op;
}

// Any page still open is ended before the fonts are written, so its glyph uses are in before
// EmitAll.
void TPdfRptCanvas::FinishDocument() {
  if (FInPage) EndPage();
  FFontMgr->EmitAll();
  FContent.clear();
}

void TPdfRptCanvas::SaveToFile(const std::string& FileName) {
  FinishDocument();
  FWriter->SaveToFile(FileName);
}

void TPdfRptCanvas::SaveToSink() {
  FinishDocument();
  FWriter->SaveToSink();
}

// Resets the per-page resources and content; anything drawn since the last EndPage is discarded
// here.
void TPdfRptCanvas::BeginPage(float WidthPt, float HeightPt) {
  FPageW = WidthPt;
  FPageH = HeightPt;
  FContent.clear();
  FPageFonts.clear();
  FPageXObjs.clear();
  FInPage = true;
}

// Does nothing between pages, so a second call or the one in FinishDocument is harmless.
void TPdfRptCanvas::EndPage() {
  if (!FInPage) return;
  ChargeContent();
  // The content stream is added first because the page refers to its object number.
  const int content = FWriter->AddContentStream(FContent);
  std::string res;
  // With fonts {"/F0"->5} and images {"/Im0"->9} this builds "<< /Font << /F0 5 0 R >> /XObject <<
  // /Im0 9 0 R >> >>"; a page with neither gets "<< >>".
  if (FPageFonts.empty() && FPageXObjs.empty()) {
    res = "<< >>";
  } else {
    res = "<< ";
    const auto subDict = [&res](const char* key, const std::map<std::string, int>& entries) {
      if (entries.empty()) return;
      res += key;
      res += " << ";
      for (const auto& [name, obj] : entries) res += name + " " + std::to_string(obj) + " 0 R ";
      res += ">> ";
    };
    subDict("/Font", FPageFonts);
    subDict("/XObject", FPageXObjs);
    res += ">>";
  }
  FWriter->AddPage(FPageW, FPageH, content, res);
  FInPage = false;
  // The text is in the writer now; drawing before the next page starts afresh.
  FContent.clear();
}

// A transparent colour writes nothing at all, not even the colour operator; the other shapes
// follow the same rule.
void TPdfRptCanvas::FillRect(const TRectF& R, TAlphaColor Color) {
  if (IsTranspColor(Color)) return;
  EmitFillColor(Color);
  EmitRect(R, " re f\n");
}

void TPdfRptCanvas::StrokeRect(const TRectF& R, TAlphaColor Color, float W) {
  if (IsTranspColor(Color)) return;
  EmitStrokeColor(Color);
  EmitWidth(W);
  EmitRect(R, " re S\n");
}

void TPdfRptCanvas::DrawLine(const TPointF& P1, const TPointF& P2, TAlphaColor Color, float W) {
  if (IsTranspColor(Color)) return;
  EmitStrokeColor(Color);
  EmitWidth(W);
  Nums({P1.X, FlipY(P1.Y)});
  FContent += " m \n";
  Nums({P2.X, FlipY(P2.Y)});
  FContent += " l S\n";
}

// Four cubic quarters, starting at the rightmost point and going through top, left and bottom,
// around the centre flipped to PDF y. For a circle with W = H = 20, rx = 10 and the control offset
// kx is about 5.52.
void TPdfRptCanvas::EmitEllipsePath(float X, float Y, float W, float H) {
  const float rx = W / 2;
  const float ry = H / 2;
  const float cx = X + rx;
  const float cy = FPageH - (Y + ry);
  const float kx = kEllipseK * rx;
  const float ky = kEllipseK * ry;
  Nums({cx + rx, cy});
  FContent += " m\n";
  Nums({cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry});
  FContent += " c\n";
  Nums({cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy});
  FContent += " c\n";
  Nums({cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry});
  FContent += " c\n";
  Nums({cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy});
  FContent += " c\n";
}

// Each radius is clamped to half the side it runs along, so opposite corners meet at most at the
// middle. The path runs top edge, right, bottom, left, each corner as one Bézier curve, and h
// closes it.
void TPdfRptCanvas::EmitRoundRectPath(float X, float Y, float W, float H, float Rx, float Ry) {
  const float rx = std::min(W / 2, Rx);
  const float ry = std::min(H / 2, Ry);
  const float x0 = X;
  const float x1 = X + W;
  const float yT = FPageH - Y;
  const float yB = FPageH - (Y + H);
  const float cx = kCornerC * rx;
  const float cy = kCornerC * ry;
  Nums({x0 + rx, yT});
  FContent += " m\n";
  Nums({x1 - rx, yT});
  FContent += " l\n";
  Nums({x1 - cx, yT, x1, yT - cy, x1, yT - ry});
  FContent += " c\n";
  Nums({x1, yB + ry});
  FContent += " l\n";
  Nums({x1, yB + cy, x1 - cx, yB, x1 - rx, yB});
  FContent += " c\n";
  Nums({x0 + rx, yB});
  FContent += " l\n";
  Nums({x0 + cx, yB, x0, yB + cy, x0, yB + ry});
  FContent += " c\n";
  Nums({x0, yT - ry});
  FContent += " l\n";
  Nums({x0, yT - cy, x0 + cx, yT, x0 + rx, yT});
  FContent += " c\n";
  FContent += "h\n";
}

// Fill and stroke each emit the path again, because a painting operator consumes the current path.
void TPdfRptCanvas::DrawRoundRect(const TRectF& R, float Rx, float Ry, TAlphaColor Stroke, TAlphaColor Fill,
                                  float W) {
  if (!IsTranspColor(Fill)) {
    EmitFillColor(Fill);
    EmitRoundRectPath(R.Left, R.Top, R.Width(), R.Height(), Rx, Ry);
    FContent += "f\n";
  }
  if (!IsTranspColor(Stroke)) {
    EmitStrokeColor(Stroke);
    EmitWidth(W);
    EmitRoundRectPath(R.Left, R.Top, R.Width(), R.Height(), Rx, Ry);
    FContent += "S\n";
  }
}

void TPdfRptCanvas::DrawEllipse(const TRectF& R, TAlphaColor Stroke, TAlphaColor Fill, float W) {
  if (!IsTranspColor(Fill)) {
    EmitFillColor(Fill);
    EmitEllipsePath(R.Left, R.Top, R.Width(), R.Height());
    FContent += "f\n";
  }
  if (!IsTranspColor(Stroke)) {
    EmitStrokeColor(Stroke);
    EmitWidth(W);
    EmitEllipsePath(R.Left, R.Top, R.Width(), R.Height());
    FContent += "S\n";
  }
}

// Fewer than two points draws nothing; f closes the open subpath back to the first point.
void TPdfRptCanvas::FillPath(const std::vector<TPointF>& Pts, TAlphaColor Color) {
  if (Pts.size() < 2 || IsTranspColor(Color)) return;
  EmitFillColor(Color);
  Nums({Pts[0].X, FlipY(Pts[0].Y)});
  FContent += " m\n";
  for (std::size_t i = 1; i < Pts.size(); ++i) {
    Nums({Pts[i].X, FlipY(Pts[i].Y)});
    FContent += " l\n";
  }
  FContent += "f\n";
}

// Inside a fresh BT the text matrix is the identity, so Td places the baseline start absolutely.
// The text colour is the fill colour, which goes through the colour cache.
void TPdfRptCanvas::BeginTextAt(const std::string& ResName, float Size, TAlphaColor Color, float X, float Y) {
  FContent += "BT\n";
  FContent += ResName;
  FContent += ' ';
  AppendPdfNum(FContent, static_cast<double>(Size), 3);
  FContent += " Tf\n";
  EmitFillColor(Color);
  Nums({X, FPageH - Y});
  FContent += " Td\n";
}

// An empty Hex, as CutFarOutside leaves for a line far outside its box, opens no text object.
void TPdfRptCanvas::EmitTextLine(const std::string& Hex, float X, float Y, const std::string& ResName, float Size,
                                 TAlphaColor Color) {
  if (Hex.empty()) return;
  BeginTextAt(ResName, Size, Color, X, Y);
  FContent += '<';
  FContent += Hex;
  FContent += "> Tj\nET\n";
}

// Each TJ number is the position the previous glyph overshot or fell short of. For example, a font
// width of 600 with a shaped advance of 550 carries 50 into the next glyph, which pulls it back
// 0.05 em.
void TPdfRptCanvas::EmitShapedLine(TPDFFont& Font, const TShapedLine& Line, float X, float Y,
                                   const std::string& ResName, float Size, TAlphaColor Color) {
  if (Line.Glyphs.empty()) return;
  static const char kHex[] = "0123456789ABCDEF";
  const auto hex4 = [](std::string& out, std::uint32_t v) {
    out += kHex[(v >> 12) & 0xF];
    out += kHex[(v >> 8) & 0xF];
    out += kHex[(v >> 4) & 0xF];
    out += kHex[v & 0xF];
  };
  BeginTextAt(ResName, Size, Color, X, Y);
  // Glyphs go in drawing order, so readers that extract text put right-to-left runs
  // back into logical order as they do for any such text. Each glyph is drawn at the
  // pen plus its offset; the TJ numbers (thousandths of an em, subtracted from the
  // position) move the pen from where the glyph's width in the font leaves it to the
  // shaped advance. Vertical offsets set the text rise. A cluster that is not one
  // glyph for one character (a ligature, a conjunct, a reordered vowel sign) is
  // marked with its characters as /ActualText.
  std::string array;
  bool inHex = false;
  int pending = 0;
  int rise = 0;
  bool inSpan = false;
  // The cluster of the open /ActualText span, used to close it when a glyph from another cluster
  // arrives.
  std::size_t spanCluster = 0;
  const auto flush = [&] {
    if (inHex) array += '>';
    inHex = false;
    if (!array.empty()) {
      FContent += '[';
      FContent += array;
      FContent += "] TJ\n";
    }
    array.clear();
  };
  for (const TShapedGlyph& g : Line.Glyphs) {
    // The span closes before the glyph that leaves its cluster, so it covers exactly that
    // cluster's glyphs.
    if (inSpan && (g.OneToOne || g.Cluster != spanCluster)) {
      flush();
      FContent += "EMC\n";
      inSpan = false;
    }
    if (!g.OneToOne && !inSpan) {
      flush();
      FContent += "/Span << /ActualText <FEFF";
      // Right to left in drawing order, like the glyphs' own text (see TShapedGlyph).
      std::u32string text = g.Text;
      if (g.Rtl) std::reverse(text.begin(), text.end());
      for (char32_t c : text) {
        // Characters above the basic plane are written as a UTF-16 surrogate pair; U+1F600 becomes
        // D83D DE00.
        if (c > 0xFFFF && c <= 0x10FFFF) {
          hex4(FContent, 0xD800 + ((c - 0x10000) >> 10));
          hex4(FContent, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          hex4(FContent, static_cast<std::uint32_t>(c));
        }
      }
      FContent += "> >> BDC\n";
      inSpan = true;
      spanCluster = g.Cluster;
    }
    // Ts cannot go inside a TJ array, so the array is flushed before the rise changes.
    if (g.YOffset1000 != rise) {
      flush();
      rise = g.YOffset1000;
      AppendPdfNum(FContent, static_cast<double>(rise) / 1000 * Size, 3);
      FContent += " Ts\n";
    }
    // Subtracting the offset moves the glyph right by it. A mark with XOffset -300 adds 300 to
    // pending, shifting it left 0.3 em.
    pending -= g.XOffset1000;
    if (pending != 0) {
      if (inHex) array += '>';
      inHex = false;
      if (!array.empty()) array += ' ';
      array += std::to_string(pending);
      array += ' ';
      pending = 0;
    }
    if (!inHex) array += '<';
    inHex = true;
    hex4(array, static_cast<std::uint32_t>(Font.UseShapedGlyph(g.Gid, g.Unicode)));
    // The offset is added back here, so only the difference between the font width and the shaped
    // advance carries on to the next glyph.
    pending = g.XOffset1000 + Font.GidWidth1000(g.Gid) - g.Advance1000;
  }
  flush();
  if (inSpan) FContent += "EMC\n";
  // Resets the rise so later text objects on the page start on the baseline.
  if (rise != 0) FContent += "0 Ts\n";
  FContent += "ET\n";
}

void TPdfRptCanvas::EmitLayoutLine(TPDFFont& Font, const TLayoutLine& Line, float X, float Y,
                                   const std::string& ResName, float Size, TAlphaColor Color, const TRectF* Clip) {
  // Unshaped lines are encoded one glyph per character. EncodeText returns the advance in
  // thousandths of an em, which becomes points for the cut; the cut happens only when a clip box
  // is given.
  if (!Line.Shaped) {
    double adv = 0;
    std::string hex = Font.EncodeText(Line.Text, adv);
    if (Clip) CutFarOutside(Font, Line.Text, Size, Clip->Left, Clip->Right, hex, X, static_cast<float>(adv / 1000 * Size));
    EmitTextLine(hex, X, Y, ResName, Size, Color);
    return;
  }
  // Runs in one face are set as one shaped line; a run in another face (fallback)
  // starts a line of its own in that face's font.
  float x = X;
  for (std::size_t r0 = 0; r0 < Line.Runs.size();) {
    std::size_t r1 = r0 + 1;
    while (r1 < Line.Runs.size() && Line.Runs[r1].Face == Line.Runs[r0].Face) ++r1;
    TShapedLine shaped;
    for (std::size_t r = r0; r < r1; ++r)
      for (const TLayoutGlyph& g : Line.Runs[r].Glyphs) {
        TShapedGlyph sg;
        sg.Gid = g.Gid;
        sg.Advance1000 = g.Advance1000;
        sg.XOffset1000 = g.XOffset1000;
        sg.YOffset1000 = g.YOffset1000;
        sg.Text = g.Text;
        sg.Unicode = g.Unicode;
        sg.Cluster = g.Cluster;
        sg.OneToOne = g.OneToOne;
        sg.Rtl = g.Rtl;
        shaped.Advance1000 += g.Advance1000;
        shaped.Glyphs.push_back(std::move(sg));
      }
    auto* face = dynamic_cast<TPdfTextFace*>(Line.Runs[r0].Face);
    // A face that is not a TPdfTextFace falls back to the caller's Font and ResName.
    TPDFFont& font = face ? face->Font() : Font;
    const std::string& res = face && &face->Font() != &Font && !face->ResName.empty() ? face->ResName : ResName;
    // font differs from Font only when face is set. A fallback face's font is added to the page's
    // resources under its own name.
    if (&font != &Font && !face->ResName.empty()) FPageFonts[face->ResName] = face->ObjNum;
    EmitShapedLine(font, shaped, x, Y, res, Size, Color);
    // The next group starts where this one's shaped advance ends.
    x += static_cast<float>(shaped.Advance1000 / 1000.0 * Size);
    r0 = r1;
  }
}

std::vector<TLayoutLine> TPdfRptCanvas::LayOut(TPDFFont& Font, const std::string& S, const TRptFont& F, float BoxW,
                                               bool WordWrap) {
  TTextBlockStyle style;
  style.Face = &FFaces.Of(Font);
  style.Size = F.Size;
  style.Direction = F.Direction;
  style.Wrap = WordWrap;
  // The box width minus the inset on both sides; a 100 pt box lays out in 96 pt. MeasureText and
  // DrawTextRun pass 0 with wrapping off.
  style.Width = BoxW - 2 * kTextInset;
  return FLayouter.Layout(S, style);
}

void TPdfRptCanvas::DrawText(const std::string& S, const TRectF& R, const TRptFont& F, TRptHorzAlign HA,
                             TRptVertAlign VA, bool WordWrap, TAlphaColor Color) {
  if (S.empty() || IsTranspColor(Color)) return;
  std::string resName;
  int objNum = 0;
  TPDFFont& font = FFontMgr->GetFont(F.Name, F.Bold, F.Italic, resName, objNum);
  // The font is registered on the page before any line is set.
  FPageFonts[resName] = objNum;
  FFaces.Of(font, resName, objNum);

  // With ascent 800, descent -200 and 10 pt text, ascentPt is 8, lineH is 10 and step is 11.5.
  const float ascentPt = static_cast<float>(font.AscentScaled()) / 1000 * F.Size;
  const float lineH = static_cast<float>(font.AscentScaled() - font.DescentScaled()) / 1000 * F.Size;
  const float step = kLineStep * lineH;

  const std::vector<TLayoutLine> lines = LayOut(font, S, F, R.Width(), WordWrap);
  // Three lines take 2 * 11.5 + 10 = 33 pt, the block that the vertical alignment places.
  const float total = static_cast<float>(lines.size() - 1) * step + lineH;
  float top;
  switch (VA) {
    case rvaCenter:
      top = R.Top + (R.Height() - total) / 2;
      break;
    case rvaBottom:
      top = R.Bottom - total;
      break;
    default:
      top = R.Top;
  }

  // q and Q bound the clip: "re W n" clips to the box without painting it, and Q lifts the clip
  // again for later drawing.
  FContent += "q\n";
  EmitRect(R, " re W n\n");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float width = static_cast<float>(lines[i].Advance1000 / 1000.0 * F.Size);
    float x;
    switch (HA) {
      case rhaCenter:
        x = R.Left + (R.Width() - width) / 2;
        break;
      case rhaRight:
        x = R.Right - kTextInset - width;
        break;
      default:
        x = R.Left + kTextInset;
    }
    const float baseline = top + ascentPt + static_cast<float>(i) * step;
    // Lines that would start below the box are not set at all.
    if (baseline - ascentPt > R.Bottom) break;
    // Passing the box lets far-out glyphs of unshaped lines be cut.
    EmitLayoutLine(font, lines[i], x, baseline, resName, F.Size, Color, &R);
  }
  FContent += "Q\n";
}

// Uses its own face and layouter and takes MaxW as the layout width as given, without the insets
// DrawText subtracts.
std::vector<std::string> WrapTextLines(TPDFFont& Font, const std::string& S, float Size, float MaxW) {
  TPdfTextFace face(Font);
  TTextLayouter layouter;
  TTextBlockStyle style;
  style.Face = &face;
  style.Size = Size;
  style.Wrap = true;
  style.Width = MaxW;
  std::vector<std::string> out;
  for (TLayoutLine& line : layouter.Layout(S, style)) out.push_back(std::move(line.Text));
  return out;
}

// Same formula as DrawText's block height; two lines of lineH 10 give 11.5 + 10 = 21.5.
float TPdfRptCanvas::LinesHeight(const TPDFFont& Font, std::size_t Lines, float Size) {
  const float lineH = static_cast<float>(Font.AscentScaled() - Font.DescentScaled()) / 1000 * Size;
  return static_cast<float>(Lines - 1) * kLineStep * lineH + lineH;
}

TSizeF TPdfRptCanvas::MeasureText(const std::string& S, const TRptFont& F) {
  // An empty string measures 1.2 times the font size in height and nothing in width. Measuring
  // never registers the font on the page.
  if (S.empty()) return {0, 1.2f * F.Size};
  std::string resName;
  int objNum = 0;
  TPDFFont& font = FFontMgr->GetFont(F.Name, F.Bold, F.Italic, resName, objNum);
  // The lines DrawText sets without wrapping: the widest gives the width.
  int w1000 = 0;
  const std::vector<TLayoutLine> lines = LayOut(font, S, F, 0, false);
  for (const TLayoutLine& line : lines) w1000 = std::max(w1000, line.Advance1000);
  return {static_cast<float>(w1000 / 1000.0 * F.Size), LinesHeight(font, lines.size(), F.Size)};
}

float TPdfRptCanvas::MeasureWrappedHeight(const std::string& S, float W, const TRptFont& F) {
  if (S.empty()) return 1.2f * F.Size;
  std::string resName;
  int objNum = 0;
  TPDFFont& font = FFontMgr->GetFont(F.Name, F.Bold, F.Italic, resName, objNum);
  return LinesHeight(font, LayOut(font, S, F, W, true).size(), F.Size);
}

void TPdfRptCanvas::DrawTextRun(const std::string& S, float X, float Baseline, const TRptFont& F, TAlphaColor Color,
                                const TRectF& Clip) {
  if (S.empty() || IsTranspColor(Color)) return;
  // A run is one piece of one line: no character in it breaks the line.
  const std::string line = WithoutControlChars(S);
  if (line.empty()) return;
  std::string resName;
  int objNum = 0;
  TPDFFont& font = FFontMgr->GetFont(F.Name, F.Bold, F.Italic, resName, objNum);
  FPageFonts[resName] = objNum;
  FFaces.Of(font, resName, objNum);
  FContent += "q\n";
  EmitRect(Clip, " re W n\n");
  // Every line is set at the same X and Baseline, with no cut (null clip); the Clip rect only
  // bounds what is seen.
  for (const TLayoutLine& l : LayOut(font, line, F, 0, false))
    EmitLayoutLine(font, l, X, Baseline, resName, F.Size, Color, nullptr);
  FContent += "Q\n";
}

TRptTextMetrics TPdfRptCanvas::MeasureTextRun(const std::string& S, const TRptFont& F) {
  std::string resName;
  int objNum = 0;
  TPDFFont& font = FFontMgr->GetFont(F.Name, F.Bold, F.Italic, resName, objNum);
  return PdfTextRunMetrics(FLayouter, FFaces.Of(font), font, S, F.Size, F.Direction);
}

void TPdfRptCanvas::DrawImage(const TRectF& R, const TBitmap* Bmp, TRptImageScale Mode) {
  if (Bmp == nullptr || Bmp->IsEmpty()) return;
  const int pw = Bmp->Width();
  const int ph = Bmp->Height();
  // The digest covers Stride * Height bytes, row padding included. Together with the pixel size it
  // forms the lookup key.
  const auto [digest1, digest2] = Digest128(Bmp->Bits(), Bmp->Stride() * static_cast<std::size_t>(ph));
  const TImageKey key{pw, ph, digest1, digest2};
  auto image = FImages.find(key);
  if (image == FImages.end()) {
    const std::vector<std::uint8_t> jpeg = Bmp->EncodeJpeg(kJpegQuality);
    // A failed encoding draws nothing and is not cached, so the next request for that picture
    // tries again.
    if (jpeg.empty()) return;
    const int obj = FWriter->AddStreamObject(
        "/Type /XObject /Subtype /Image /Width " + std::to_string(pw) + " /Height " + std::to_string(ph) +
            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
        std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
    // Names /Im0, /Im1 and so on come from a counter that grows only when a new picture is
    // embedded.
    image = FImages.emplace(key, TImageObject{obj, "/Im" + std::to_string(FImgCounter)}).first;
    ++FImgCounter;
  }
  const std::string& name = image->second.Name;
  FPageXObjs[name] = image->second.Obj;

  float dw = R.Width();
  float dh = R.Height();
  float x = R.Left;
  float y = R.Top;
  // Fit scales uniformly to the box. A 400 by 100 picture in a 200 by 100 box gets s = 0.5, is
  // drawn 200 by 50 and centred 25 pt down. Center uses one point per pixel and may overflow the
  // box, where the clip cuts it. Other modes stretch to R.
  if (Mode == risFit || Mode == risCenter) {
    if (Mode == risFit) {
      const float s = std::min(R.Width() / static_cast<float>(pw), R.Height() / static_cast<float>(ph));
      dw = static_cast<float>(pw) * s;
      dh = static_cast<float>(ph) * s;
    } else {
      dw = static_cast<float>(pw);
      dh = static_cast<float>(ph);
    }
    x = R.Left + (R.Width() - dw) / 2;
    y = R.Top + (R.Height() - dh) / 2;
  }

  FContent += "q\n";
  EmitRect(R, " re W n\n");
  // cm maps the image's unit square onto dw by dh, with its lower-left corner at the flipped
  // bottom of the drawn area.
  FContent += FmtF(dw) + " 0 0 " + FmtF(dh) + " ";
  Nums({x, FlipY(y + dh)});
  FContent += " cm\n" + name + " Do\nQ\n";
}

}  // namespace korvel
