#include "pdf/uPdfGlyphRunWriter.h"

#include <algorithm>
#include <cstdint>

#include "pdf/uPDFVectorWriter.h"

namespace korvel {

namespace {

const char kHex[] = "0123456789ABCDEF";

void Hex4(std::string& Out, std::uint32_t v) {
  Out += kHex[(v >> 12) & 0xF];
  Out += kHex[(v >> 8) & 0xF];
  Out += kHex[(v >> 4) & 0xF];
  Out += kHex[v & 0xF];
}

// Opens a marked-content span whose text is Text (UTF-16BE with its byte order mark).
void OpenSpan(std::string& Out, std::u32string_view Text) {
  Out += "/Span << /ActualText <FEFF";
  for (char32_t c : Text) {
    if (c > 0xFFFF && c <= 0x10FFFF) {
      Hex4(Out, 0xD800 + ((c - 0x10000) >> 10));
      Hex4(Out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      Hex4(Out, static_cast<std::uint32_t>(c));
    }
  }
  Out += "> >> BDC\n";
}

}  // namespace

void AppendGlyphRun(std::string& Out, TPDFFont& Font, const std::vector<TShapedGlyph>& Glyphs, float Size) {
  // Glyphs go in drawing order, so readers that extract text put right-to-left runs
  // back into logical order as they do for any such text. Each glyph is drawn at the
  // pen plus its offset; the TJ numbers (thousandths of an em, subtracted from the
  // position) move the text position from where the last glyph's width in the font
  // left it to there. Vertical offsets set the text rise.
  std::string array;
  bool inHex = false;
  int rise = 0;
  int pdfPen = 0;     // the text position, from the start of the run
  int shapedPen = 0;  // the pen of the shaped run at the current cluster
  const auto flush = [&] {
    if (inHex) array += '>';
    inHex = false;
    if (!array.empty()) {
      Out += '[';
      Out += array;
      Out += "] TJ\n";
    }
    array.clear();
  };
  const auto draw = [&](const TShapedGlyph& g, int Pen, int Code) {
    if (g.YOffset1000 != rise) {
      flush();
      rise = g.YOffset1000;
      AppendPdfNum(Out, static_cast<double>(rise) / 1000 * Size, 3);
      Out += " Ts\n";
    }
    const int target = Pen + g.XOffset1000;
    if (const int move = pdfPen - target; move != 0) {
      if (inHex) array += '>';
      inHex = false;
      if (!array.empty()) array += ' ';
      array += std::to_string(move);
      array += ' ';
    }
    if (!inHex) array += '<';
    inHex = true;
    Hex4(array, static_cast<std::uint32_t>(Code));
    pdfPen = target + Font.GidWidth1000(g.Gid);
  };
  std::vector<std::size_t> order;
  std::vector<int> pens;
  for (std::size_t i = 0; i < Glyphs.size();) {
    const TShapedGlyph& first = Glyphs[i];
    if (first.OneToOne) {
      // A glyph of its own is marked when its ToUnicode entry gives other characters.
      bool exact = true;
      const int code = Font.UseGlyph(first.Gid, first.Unicode, false, &exact);
      if (!exact) {
        flush();
        OpenSpan(Out, first.Text);
      }
      draw(first, shapedPen, code);
      if (!exact) {
        flush();
        Out += "EMC\n";
      }
      shapedPen += first.Advance1000;
      ++i;
      continue;
    }
    // A cluster that is not one glyph for one character (a ligature, a conjunct, a
    // reordered vowel sign, a letter with marks) is marked with its characters as a
    // whole, right to left in drawing order like the glyphs' own text (see
    // TShapedGlyph). Readers place the characters of a span over its glyphs from
    // where the first starts to where the last ends, on the first one's baseline:
    // the span with the text holds the glyphs on the baseline, and raised or
    // lowered marks follow in a span of their own that stands for nothing.
    std::size_t end = i + 1;
    while (end < Glyphs.size() && !Glyphs[end].OneToOne && Glyphs[end].Cluster == first.Cluster) ++end;
    order.clear();
    pens.clear();
    for (std::size_t k = i; k < end; ++k) {
      order.push_back(k);
      pens.push_back(shapedPen);
      shapedPen += Glyphs[k].Advance1000;
    }
    const auto onBaseline = [&](std::size_t k) { return Glyphs[k].YOffset1000 == 0; };
    const auto marks = std::stable_partition(order.begin(), order.end(), onBaseline);
    const bool split = marks != order.begin() && marks != order.end();
    std::u32string text = first.Text;
    if (first.Rtl) std::reverse(text.begin(), text.end());
    flush();
    OpenSpan(Out, text);
    for (auto k = order.begin(); k != order.end(); ++k) {
      if (split && k == marks) {
        flush();
        Out += "EMC\n";
        OpenSpan(Out, U"");
      }
      draw(Glyphs[*k], pens[*k - i], Font.UseGlyph(Glyphs[*k].Gid, Glyphs[*k].Unicode, true));
    }
    flush();
    Out += "EMC\n";
    i = end;
  }
  flush();
  if (rise != 0) Out += "0 Ts\n";
}

void AppendHexRun(std::string& Out, std::string_view Hex, const std::vector<TPdfGlyphMark>& Marks) {
  const std::size_t glyphs = Hex.size() / 4;
  const auto show = [&](std::size_t From, std::size_t To) {
    if (From >= To) return;
    Out += '<';
    Out.append(Hex.substr(4 * From, 4 * (To - From)));
    Out += "> Tj\n";
  };
  std::size_t at = 0;
  for (std::size_t m = 0; m < Marks.size();) {
    const std::size_t first = Marks[m].Index;
    if (first >= glyphs) break;
    // Marked glyphs next to each other share one span (the run is left to right).
    std::u32string text = Marks[m].Text;
    std::size_t end = first + 1;
    for (++m; m < Marks.size() && Marks[m].Index == end && end < glyphs; ++m, ++end) text += Marks[m].Text;
    show(at, first);
    OpenSpan(Out, text);
    show(first, end);
    Out += "EMC\n";
    at = end;
  }
  show(at, glyphs);
}

void WriteGlyphRun(std::string& Out, TPDFFont& Font, const std::string& ResName, const std::vector<TShapedGlyph>& Glyphs,
                   float X, float Y, float Size, TAlphaColor Color) {
  if (Glyphs.empty()) return;
  Out += "BT\n";
  Out += ResName;
  Out += ' ';
  AppendPdfNum(Out, static_cast<double>(Size), 3);
  Out += " Tf\n";
  for (const float c : {static_cast<float>(RedOf(Color) / 255.0), static_cast<float>(GreenOf(Color) / 255.0),
                        static_cast<float>(BlueOf(Color) / 255.0)}) {
    AppendPdfNum(Out, static_cast<double>(c), 3);
    Out += ' ';
  }
  Out += "rg\n";
  AppendPdfNum(Out, static_cast<double>(X), 3);
  Out += ' ';
  AppendPdfNum(Out, static_cast<double>(Y), 3);
  Out += " Td\n";
  AppendGlyphRun(Out, Font, Glyphs, Size);
  Out += "ET\n";
}

}  // namespace korvel
