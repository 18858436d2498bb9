#include "preview/uQtTextSetter.h"

#include <algorithm>
#include <cmath>

#include <QString>

#include "pdf/uPdfTextMeasure.h"
#include "text/uRptTextLines.h"

namespace korvel {

namespace {

// The PDF canvas's text geometry: distance between baselines as a multiple of the
// font's line height, and the horizontal inset of text from its box's edges. The
// preview's output tests compare the two canvases word by word, so a change on one
// side without the other shows there.
constexpr float kLineStep = 1.15f;
constexpr float kTextInset = 2;

}  // namespace

TQtTextSetter::TQtTextSetter() : FMeasure(std::make_unique<TPdfTextMeasure>()) {}

TQtTextSetter::~TQtTextSetter() = default;

void TQtTextSetter::SetResolver(std::function<std::string(const std::string&, bool, bool)> R) {
  FMeasure->SetResolver(std::move(R));
}

TQtTextSetter::TFontUse TQtTextSetter::Use(const TRptFont& F) {
  TFontUse u;
  u.Face = &FMeasure->FaceOf(F, u.Ascent1000, u.Descent1000);
  return u;
}

std::vector<TLayoutLine> TQtTextSetter::LayOut(const TFontUse& U, const std::string& S, const TRptFont& F,
                                               float BoxW, bool WordWrap) {
  TTextBlockStyle style;
  style.Face = U.Face;
  style.Size = F.Size;
  style.Direction = F.Direction;
  style.Wrap = WordWrap;
  style.Width = BoxW - 2 * kTextInset;
  return FMeasure->Layouter().Layout(S, style);
}

float TQtTextSetter::LinesHeight(const TFontUse& U, std::size_t Lines, float Size) {
  const float lineH = static_cast<float>(U.Ascent1000 - U.Descent1000) / 1000 * Size;
  return static_cast<float>(Lines - 1) * kLineStep * lineH + lineH;
}

std::vector<TPlacedTextLine> TQtTextSetter::PlaceBlock(const std::string& S, const TRectF& R, const TRptFont& F,
                                                       TRptHorzAlign HA, TRptVertAlign VA, bool WordWrap,
                                                       ITextFace*& Face) {
  const TFontUse u = Use(F);
  Face = u.Face;
  const float ascentPt = static_cast<float>(u.Ascent1000) / 1000 * F.Size;
  const float lineH = static_cast<float>(u.Ascent1000 - u.Descent1000) / 1000 * F.Size;
  const float step = kLineStep * lineH;

  std::vector<TLayoutLine> lines = LayOut(u, S, F, R.Width(), WordWrap);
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
  std::vector<TPlacedTextLine> out;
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
    out.push_back({std::move(lines[i]), x, baseline});
  }
  return out;
}

TSizeF TQtTextSetter::MeasureText(const std::string& S, const TRptFont& F) {
  if (S.empty()) return {0, 1.2f * F.Size};
  const TFontUse u = Use(F);
  // The lines DrawText sets without wrapping: the widest gives the width.
  int w1000 = 0;
  const std::vector<TLayoutLine> lines = LayOut(u, S, F, 0, false);
  for (const TLayoutLine& line : lines) w1000 = std::max(w1000, line.Advance1000);
  return {static_cast<float>(w1000 / 1000.0 * F.Size), LinesHeight(u, lines.size(), F.Size)};
}

float TQtTextSetter::MeasureWrappedHeight(const std::string& S, float W, const TRptFont& F) {
  if (S.empty()) return 1.2f * F.Size;
  const TFontUse u = Use(F);
  return LinesHeight(u, LayOut(u, S, F, W, true).size(), F.Size);
}

std::vector<TLayoutLine> TQtTextSetter::LayOutRun(const std::string& S, const TRptFont& F, ITextFace*& Face) {
  const TFontUse u = Use(F);
  Face = u.Face;
  const std::string line = WithoutControlChars(S);
  if (line.empty()) return {};
  return LayOut(u, line, F, 0, false);
}

TRptTextMetrics TQtTextSetter::MeasureTextRun(const std::string& S, const TRptFont& F) {
  return FMeasure->MeasureTextRun(S, F);
}

std::vector<TLineGlyphs> TQtTextSetter::GlyphsOf(const TLayoutLine& Line, ITextFace& ParagraphFace, float Size) {
  std::vector<TLineGlyphs> out;
  const double k = Size / 1000.0;
  if (!Line.Shaped) {
    // One glyph per character at the face's own advances, as the PDF sets the line.
    TLineGlyphs g;
    g.Face = &ParagraphFace;
    int pen = 0;
    for (const char32_t c : QString::fromStdString(Line.Text).toUcs4()) {
      const int gid = ParagraphFace.GlyphOf(c);
      const int adv = ParagraphFace.Advance1000(gid);
      g.Ids.push_back(static_cast<quint32>(gid));
      g.Positions.push_back(QPointF(pen * k, 0));
      g.Advances.push_back(static_cast<float>(adv * k));
      g.Text.emplace_back(1, c);
      pen += adv;
    }
    if (!g.Ids.isEmpty()) out.push_back(std::move(g));
    return out;
  }
  // Shaped runs: each glyph at the pen plus its offset; the pen moves by the shaped
  // advance. Runs in one face are painted together.
  int pen = 0;
  for (const TGlyphRun& run : Line.Runs) {
    ITextFace* face = run.Face != nullptr ? run.Face : &ParagraphFace;
    if (out.empty() || out.back().Face != face) {
      out.emplace_back();
      out.back().Face = face;
    }
    TLineGlyphs& g = out.back();
    for (const TLayoutGlyph& lg : run.Glyphs) {
      g.Ids.push_back(static_cast<quint32>(lg.Gid));
      g.Positions.push_back(QPointF((pen + lg.XOffset1000) * k, -lg.YOffset1000 * k));
      g.Advances.push_back(static_cast<float>(lg.Advance1000 * k));
      g.Text.push_back(lg.Text);
      pen += lg.Advance1000;
    }
  }
  return out;
}

QRawFont TQtTextSetter::RawFont(ITextFace& Face, double PixelSize) {
  auto it = FRawFonts.find(&Face);
  if (it == FRawFonts.end()) {
    const std::string_view data = Face.FontData();
    // A copy of the bytes: Qt may keep them past this canvas.
    const QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
    it = FRawFonts.emplace(&Face, QRawFont(bytes, 12, QFont::PreferNoHinting)).first;
  }
  QRawFont raw = it->second;
  if (raw.isValid()) raw.setPixelSize(PixelSize);
  return raw;
}

}  // namespace korvel
