// Text that needs shaping or reordering (right-to-left scripts, Indic scripts,
// combining marks, bidi controls) is laid out by the shared text layout from the font
// file of the paint's typeface and set as positioned glyphs; other text is drawn as
// it is.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "android/PDFDrawingInternal.h"
#include "rtl/Exception.h"
#include "rtl/Utf8.h"
#include "text/uFontFile.h"
#include "text/uTextLayout.h"

namespace korvel::pdfdrawing {

namespace {

// The font file of a typeface as the layout reads it: the same glyph indexes the
// canvas sets.
class TFileTextFace final : public ITextFace {
 public:
  explicit TFileTextFace(TFontFile File) : FFile(std::move(File)) {}
  int GlyphOf(char32_t C) override { return FFile.GidOf(static_cast<int>(C)); }
  int Advance1000(int Gid) override { return FFile.GidWidth1000(Gid); }
  std::string_view FontData() const override { return FFile.Data(); }

 private:
  TFontFile FFile;
};

// Process-wide like the typeface cache, not locked: one thread draws at a time. A
// file that cannot be read as a font maps to no face.
struct TLayoutState {
  std::map<std::string, std::unique_ptr<TFileTextFace>> Faces;
  TTextLayouter Layouter;
};

TLayoutState& State() {
  static TLayoutState state;
  return state;
}

ITextFace* FaceOf(const TPaint& Paint) {
  if (!Paint.Typeface) return nullptr;
  const std::string& file = Paint.Typeface->FileName();
  auto& faces = State().Faces;
  auto it = faces.find(file);
  if (it == faces.end()) {
    std::unique_ptr<TFileTextFace> face;
    try {
      face = std::make_unique<TFileTextFace>(TFontFile::LoadFromFile(file, {}, false, false));
    } catch (const Exception&) {
    }
    it = faces.emplace(file, std::move(face)).first;
  }
  return it->second.get();
}

// The face to lay Paragraph out in, or nullptr when it is drawn as it is.
ITextFace* LayoutFaceFor(const TPaint& Paint, const std::string& Paragraph) {
  if (Paragraph.empty() || IsPlainText(Utf8ToUtf32(Paragraph))) return nullptr;
  return FaceOf(Paint);
}

std::vector<TLayoutLine> Lay(ITextFace& Face, const TPaint& Paint, const std::string& Paragraph, bool Wrap,
                             float Width) {
  TTextBlockStyle style;
  style.Face = &Face;
  style.Size = Paint.TextSize;
  style.Wrap = Wrap;
  style.Width = Width;
  return State().Layouter.Layout(Paragraph, style);
}

TLayoutLine PlainLine(std::string Text) {
  TLayoutLine l;
  l.Text = std::move(Text);
  return l;
}

}  // namespace

std::vector<TLayoutLine> LaidOutParagraph(const TPaint& Paint, const std::string& Paragraph, bool Wrap, float Width) {
  if (ITextFace* face = LayoutFaceFor(Paint, Paragraph)) return Lay(*face, Paint, Paragraph, Wrap, Width);
  return {};
}

TLayoutLine SetLine(const TPaint& Paint, const std::string& Line) {
  if (ITextFace* face = LayoutFaceFor(Paint, Line)) {
    std::vector<TLayoutLine> lines = Lay(*face, Paint, Line, false, 0);
    if (lines.size() == 1) return std::move(lines[0]);
  }
  return PlainLine(Line);
}

float SetLineWidth(const TPaint& Paint, const TLayoutLine& Line) {
  if (!Line.Shaped) return Paint.MeasureText(Line.Text);
  return static_cast<float>(Line.Advance1000 / 1000.0 * Paint.TextSize);
}

TGlyphText RunGlyphs(const TGlyphRun& Run, float Size, float X, float Baseline) {
  TGlyphText out;
  const double scale = Size / 1000.0;
  double pen = X;
  // Clusters go left to right as the glyphs are drawn: readers put right-to-left
  // text drawn this way back in order, as they do for the desktop output (cairo
  // writes the glyphs in the order it takes them, and glyphs written from right to
  // left read as one word per glyph).
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < Run.Glyphs.size(); ++i) {
    const TLayoutGlyph& g = Run.Glyphs[i];
    out.Glyphs.push_back({static_cast<unsigned>(g.Gid), static_cast<float>(pen + g.XOffset1000 * scale),
                          static_cast<float>(Baseline - g.YOffset1000 * scale)});
    pen += g.Advance1000 * scale;
    if (i > 0 && Run.Glyphs[i - 1].Cluster == g.Cluster) {
      ++out.Clusters.back().Glyphs;
      continue;
    }
    // Right to left, a cluster's characters go in drawing order too (a lam-alef
    // ligature reads alef, lam), so that readers reversing the run restore them.
    std::u32string chars = g.Text;
    if (Run.Level & 1) std::reverse(chars.begin(), chars.end());
    texts.push_back(Utf32ToUtf8(chars));
    out.Clusters.push_back({static_cast<int>(texts.back().size()), 1});
  }
  for (const std::string& t : texts) out.Text += t;
  return out;
}

void DrawSetLine(TPageCanvas& Canvas, const TPaint& Paint, const TLayoutLine& Line, float X, float Baseline) {
  if (!Line.Shaped) {
    Canvas.DrawText(Line.Text, X, Baseline, Paint);
    return;
  }
  float x = X;
  for (const TGlyphRun& run : Line.Runs) {
    if (!run.Glyphs.empty()) Canvas.DrawGlyphs(RunGlyphs(run, Paint.TextSize, x, Baseline), Paint);
    x += static_cast<float>(run.Advance1000 / 1000.0 * Paint.TextSize);
  }
}

}  // namespace korvel::pdfdrawing
