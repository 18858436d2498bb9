#include "text/uRichTextLayout.h"

#include <algorithm>
#include <cstdint>

#include "rtl/Utf8.h"
#include "text/uLineBreak.h"
#include "text/uRptTextLines.h"

namespace korvel {

namespace {

// A stretch of one run's text in a paragraph.
struct TSpan {
  std::size_t Run;
  std::string Text;
};

struct TPara {
  std::size_t FirstRun;  // gives an empty paragraph its height
  std::vector<TSpan> Spans;
};

// A stretch of one run's text that is all spaces or holds no space, measured.
struct TAtom {
  std::size_t Run;
  std::string Text;
  bool Space;
  TRptTextMetrics M;
  // A line may break before this atom though no space precedes it (between Chinese
  // characters, inside a Thai word at a dictionary boundary, after a hyphen).
  bool BreakBefore = false;
};

// A piece with the run it comes from, while a line is put together.
struct TPieceOfRun {
  TRichTextPiece Piece;
  std::size_t Run;
};

TRptFont FontOf(const TRTFRun& Run) { return TRptFont{Run.FontName, Run.FontSize, Run.Bold, Run.Italic}; }

// Code point starting at byte I of S (S[I] is a lead byte); 0xFFFD when malformed.
char32_t CodePointAt(const std::string& S, std::size_t I) {
  const auto b = static_cast<unsigned char>(S[I]);
  if (b < 0x80) return b;
  const std::size_t n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (n == 0 || I + n >= S.size()) return 0xFFFD;
  char32_t c = b & (0x3F >> n);
  for (std::size_t k = 1; k <= n; ++k) c = (c << 6) | (static_cast<unsigned char>(S[I + k]) & 0x3F);
  return c;
}

// Marks and joiners that belong to the character before them: a word is never broken
// before one of these.
bool IsCombining(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
      {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
      {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0903},
      {0x093A, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
      {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200C, 0x200D}, {0x20D0, 0x20FF},
      {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF}};
  for (const auto& [lo, hi] : kRanges)
    if (c >= lo && c <= hi) return true;
  return false;
}

// Length in bytes of the UTF-8 character starting at byte I of S (1 for a stray
// continuation byte), as Utf8ToUtf32 counts characters.
std::size_t Utf8Length(const std::string& S, std::size_t I) {
  const auto b = static_cast<unsigned char>(S[I]);
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  std::size_t k = 1;
  while (k < n && I + k < S.size() && (static_cast<unsigned char>(S[I + k]) & 0xC0) == 0x80) ++k;
  return k;
}

// Byte offsets at which S may be broken between characters (after the first one),
// and S's end.
std::vector<std::size_t> CharBreaks(const std::string& S) {
  std::vector<std::size_t> out;
  for (std::size_t i = 1; i < S.size(); ++i) {
    if ((static_cast<unsigned char>(S[i]) & 0xC0) == 0x80) continue;  // inside a character
    if (!IsCombining(CodePointAt(S, i))) out.push_back(i);
  }
  out.push_back(S.size());
  return out;
}

class TLayoutBuilder {
 public:
  TLayoutBuilder(const std::vector<TRTFRun>& Runs, float BoxWidth, const TMeasureTextRun& Measure)
      : FRuns(Runs), FMeasure(Measure), FAvail(BoxWidth - 2 * kRichTextPadding) {}

  TRichTextLayout Build() {
    for (const TPara& para : Paragraphs()) LayOut(para);
    if (!FOut.Lines.empty()) {
      const TRichTextLine& last = FOut.Lines.back();
      FOut.Height = last.Top + last.Height + kRichTextPadding;
    }
    return std::move(FOut);
  }

 private:
  const std::vector<TRTFRun>& FRuns;
  const TMeasureTextRun& FMeasure;
  const float FAvail;
  TRichTextLayout FOut;
  float FY = kRichTextPadding;
  // The line being filled.
  std::vector<TAtom> FLine;
  float FX = 0;
  bool FLineHasInk = false;

  TRptTextMetrics Measure(std::size_t Run, const std::string& Text) const { return FMeasure(Text, FontOf(FRuns[Run])); }

  std::vector<TPara> Paragraphs() const {
    std::vector<TPara> paras;
    for (std::size_t i = 0; i < FRuns.size(); ++i) {
      const TRTFRun& run = FRuns[i];
      if (paras.empty() || run.NewPara) paras.push_back({i, {}});
      const std::vector<std::string> lines = SplitTextLines(run.Text);
      for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) paras.push_back({i, {}});
        std::string text = WithoutControlChars(lines[k]);
        if (!text.empty()) paras.back().Spans.push_back({i, std::move(text)});
      }
    }
    return paras;
  }

  std::vector<TAtom> Atoms(const TPara& Para) const {
    // Break opportunities of the whole paragraph, across its runs.
    std::u32string all;
    for (const TSpan& span : Para.Spans)
      for (std::size_t i = 0; i < span.Text.size();) {
        const std::size_t n = Utf8Length(span.Text, i);
        const std::u32string c = Utf8ToUtf32(std::string_view(span.Text).substr(i, n));
        all += c.empty() ? U'\uFFFD' : c[0];
        i += n;
      }
    const std::vector<std::uint8_t> brk = LineBreakOpportunities(all);
    std::vector<TAtom> atoms;
    std::size_t ci = 0;  // index in `all` of the character at byte i of the span
    for (const TSpan& span : Para.Spans) {
      const std::string& t = span.Text;
      for (std::size_t i = 0; i < t.size();) {
        const bool space = t[i] == ' ';
        const bool breakBefore = !space && ci > 0 && brk[ci] && all[ci - 1] != U' ';
        std::size_t j = i;
        std::size_t cj = ci;
        while (j < t.size() && (t[j] == ' ') == space) {
          // A word ends early where a line may break inside it.
          if (!space && j > i && brk[cj] && all[cj - 1] != U' ') break;
          j += Utf8Length(t, j);
          ++cj;
        }
        std::string text = t.substr(i, j - i);
        const TRptTextMetrics m = Measure(span.Run, text);
        atoms.push_back({span.Run, std::move(text), space, m, breakBefore});
        i = j;
        ci = cj;
      }
    }
    return atoms;
  }

  void LayOut(const TPara& Para) {
    const std::vector<TAtom> atoms = Atoms(Para);
    // Word by word: the characters of a word (from one run or several), then the
    // spaces after it.
    for (std::size_t a = 0; a < atoms.size();) {
      std::size_t b = a;
      float ink = 0;
      while (b < atoms.size() && !atoms[b].Space && (b == a || !atoms[b].BreakBefore)) ink += atoms[b++].M.Width;
      const std::size_t inkEnd = b;
      while (b < atoms.size() && atoms[b].Space) ++b;
      if (FLineHasInk && FX + ink > FAvail) EndLine(Para);
      if (FX + ink > FAvail) {
        for (std::size_t k = a; k < inkEnd; ++k) PlaceBreaking(Para, atoms[k]);
      } else {
        for (std::size_t k = a; k < inkEnd; ++k) Place(atoms[k]);
      }
      for (std::size_t k = inkEnd; k < b; ++k) Place(atoms[k]);
      a = b;
    }
    EndLine(Para);
  }

  void Place(const TAtom& Atom) {
    FLine.push_back(Atom);
    FX += Atom.M.Width;
    if (!Atom.Space) FLineHasInk = true;
  }

  // Places the characters of an atom that may not fit, breaking lines between
  // characters where they must be broken.
  void PlaceBreaking(const TPara& Para, TAtom Atom) {
    while (!Atom.Text.empty()) {
      if (FX + Atom.M.Width <= FAvail) {
        Place(Atom);
        return;
      }
      // The longest prefix that fits in the room left.
      const std::vector<std::size_t> breaks = CharBreaks(Atom.Text);
      std::size_t lo = 0, hi = breaks.size();  // breaks[0, lo) fit, breaks[hi, ...) do not
      while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (FX + Measure(Atom.Run, Atom.Text.substr(0, breaks[mid])).Width <= FAvail)
          lo = mid + 1;
        else
          hi = mid;
      }
      std::size_t n = lo > 0 ? breaks[lo - 1] : 0;
      if (n == 0) {
        if (FLineHasInk) {
          EndLine(Para);
          continue;
        }
        if (!FLine.empty()) {
          // Spaces that start a paragraph give way to a character that needs the room.
          FLine.clear();
          FX = 0;
          continue;
        }
        n = breaks.front();  // at least one character on a line
      }
      TAtom head{Atom.Run, Atom.Text.substr(0, n), false, {}};
      head.M = Measure(head.Run, head.Text);
      Place(head);
      Atom.Text.erase(0, n);
      if (Atom.Text.empty()) return;
      EndLine(Para);
      Atom.M = Measure(Atom.Run, Atom.Text);
    }
  }

  // Ends the line being filled (without the spaces at its end) and starts the next.
  void EndLine(const TPara& Para) {
    while (!FLine.empty() && FLine.back().Space) FLine.pop_back();
    std::vector<TPieceOfRun> pieces;
    float ascent = 0, descent = 0, height = 0;
    const auto take = [&](const TRTFRun& run, const TRptTextMetrics& m) {
      ascent = std::max(ascent, m.Ascent);
      descent = std::max(descent, m.Descent);
      height = std::max(height, kRichTextLineFactor * run.FontSize);
    };
    float x = kRichTextPadding;
    for (const TAtom& atom : FLine) {
      const TRTFRun& run = FRuns[atom.Run];
      take(run, atom.M);
      if (!pieces.empty() && pieces.back().Run == atom.Run) {
        pieces.back().Piece.Text += atom.Text;
        pieces.back().Piece.Width += atom.M.Width;
      } else {
        pieces.push_back({{atom.Text, FontOf(run), run.Color, x, atom.M.Width}, atom.Run});
      }
      x += atom.M.Width;
    }
    if (FLine.empty()) take(FRuns[Para.FirstRun], Measure(Para.FirstRun, std::string()));
    height = std::max(height, ascent + descent);

    TRichTextLine& out = FOut.Lines.emplace_back();
    out.Top = FY;
    out.Height = height;
    out.Baseline = FY + ascent;
    for (TPieceOfRun& p : pieces) out.Pieces.push_back(std::move(p.Piece));
    FY += height + kRichTextLineGap;
    FLine.clear();
    FX = 0;
    FLineHasInk = false;
  }
};

}  // namespace

TRichTextLayout LayoutRichText(const std::vector<TRTFRun>& Runs, float BoxWidth, const TMeasureTextRun& Measure) {
  return TLayoutBuilder(Runs, BoxWidth, Measure).Build();
}

}  // namespace korvel
