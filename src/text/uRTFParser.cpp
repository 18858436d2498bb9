#include "text/uRTFParser.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>

#include "rtl/CodePages.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

// Largest control-word parameter kept; longer digit runs saturate here.
constexpr int64_t kMaxParam = 0x7FFFFFFF;

bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

int HexValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

// A control word read from just after its backslash.
struct TCtrlWord {
  std::string Word;  // ASCII letters only
  bool HasParam = false;
  int32_t Param = 0;
};

// Reads letters, an optional "-", digits and one delimiting space from p on.
TCtrlWord ReadCtrlWord(const std::u32string& s, size_t& p) {
  TCtrlWord w;
  while (p < s.size() && IsAsciiLetter(s[p])) w.Word.push_back(static_cast<char>(s[p++]));
  bool negative = false;
  if (p < s.size() && s[p] == U'-') {
    negative = true;
    ++p;
  }
  int64_t value = 0;
  while (p < s.size() && IsDigit(s[p])) {
    w.HasParam = true;
    value = std::min<int64_t>(value * 10 + static_cast<int64_t>(s[p] - U'0'), kMaxParam);
    ++p;
  }
  if (w.HasParam) w.Param = static_cast<int32_t>(negative ? -value : value);
  if (p < s.size() && s[p] == U' ') ++p;
  return w;
}

// Characters of at most the code unit value ' ' are removed from both ends.
std::u32string TrimSpaces(const std::u32string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= U' ') ++b;
  while (e > b && s[e - 1] <= U' ') --e;
  return s.substr(b, e - b);
}

// One font-table entry: the family name and the \fcharset number (-1 when absent).
struct TFontDef {
  std::string Name;
  int32_t Charset = -1;
};

// Font numbers to entries; a number without an entry, or with an empty name, means
// the default font. Kept sparse so that a huge font number costs nothing.
using TFontTable = std::map<int32_t, TFontDef>;

void BuildFontTable(const std::u32string& s, TFontTable& fonts) {
  const size_t at = s.find(U"\\fonttbl");
  if (at == std::u32string::npos) return;
  size_t p = at + 8;
  int depth = 1;
  int32_t current = -1;
  int32_t charset = -1;
  std::u32string name;
  while (p < s.size()) {
    const char32_t c = s[p];
    if (c == U'\\') {
      ++p;
      const TCtrlWord w = ReadCtrlWord(s, p);
      if (w.Word == "f" && w.HasParam) current = w.Param;
      if (w.Word == "fcharset" && w.HasParam) charset = w.Param;
      continue;
    }
    ++p;
    if (c == U'{') {
      ++depth;
    } else if (c == U'}') {
      --depth;
      if (depth < 1) break;
      if (current >= 0) {
        // "Arial ;" names Arial: the ";" ends the name, spaces around it do not count.
        std::u32string n = TrimSpaces(name);
        if (!n.empty() && n.back() == U';') n.pop_back();
        fonts[current] = {Utf32ToUtf8(TrimSpaces(n)), charset};
      }
      current = -1;
      charset = -1;
      name.clear();
    } else if (current >= 0) {
      name.push_back(c);
    }
  }
}

void BuildColorTable(const std::u32string& s, std::vector<TAlphaColor>& colors, TAlphaColor defaultColor) {
  const size_t at = s.find(U"\\colortbl");
  if (at == std::u32string::npos) return;
  colors.assign(1, defaultColor);
  size_t p = at + 9;
  int depth = 1;
  int32_t rgb[3] = {0, 0, 0};
  bool seen = false;
  size_t next = 0;
  while (p < s.size()) {
    const char32_t c = s[p];
    if (c == U'\\') {
      ++p;
      const TCtrlWord w = ReadCtrlWord(s, p);
      const int idx = w.Word == "red" ? 0 : w.Word == "green" ? 1 : w.Word == "blue" ? 2 : -1;
      if (idx >= 0) {
        rgb[idx] = w.Param;
        seen = true;
      }
      continue;
    }
    ++p;
    if (c == U';') {
      auto comp = [&](int i) { return static_cast<uint8_t>(std::clamp(rgb[i], 0, 255)); };
      const TAlphaColor entry = seen ? MakeColor(comp(0), comp(1), comp(2), 0xFF) : defaultColor;
      if (next < colors.size()) colors[next] = entry;
      else colors.push_back(entry);
      ++next;
      rgb[0] = rgb[1] = rgb[2] = 0;
      seen = false;
    } else if (c == U'{') {
      ++depth;
    } else if (c == U'}') {
      if (--depth < 1) break;
    }
  }
}

struct TFmtState {
  int32_t FontNum = 0;
  float FontSize = 0;
  bool Bold = false;
  bool Italic = false;
  int32_t ColorNum = 0;
  int32_t Uc = 1;  // replacement characters that follow a \uN escape
  bool Skip = false;
};

// Destination groups whose content is never text.
bool IsSkippedDestination(std::string_view word) {
  static constexpr std::string_view kWords[] = {"fonttbl", "colortbl", "stylesheet", "info",
                                                "pict",    "filetbl",  "listtable",  "listoverridetable"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

class TRTFScanner {
 public:
  TRTFScanner(const std::string& defaultFont, float defaultSize, TAlphaColor defaultColor)
      : FDefaultFont(defaultFont), FDefaultColor(defaultColor) {
    FFonts[0].Name = defaultFont;
    FColors.assign(1, defaultColor);
    FState.FontSize = defaultSize;
  }

  std::vector<TRTFRun> Run(const std::u32string& s) {
    BuildFontTable(s, FFonts);
    BuildColorTable(s, FColors, FDefaultColor);
    size_t p = 0;
    while (p < s.size()) {
      const char32_t c = s[p];
      if (c == U'\\') {
        const char32_t n = p + 1 < s.size() ? s[p + 1] : U'\0';
        if (n == U'\\' || n == U'{' || n == U'}') {
          if (!SkipReplacement()) Append(n);
          p += 2;
        } else if (n == U'~') {
          if (!SkipReplacement()) Append(U' ');
          p += 2;
        } else if (n == U'\'') {
          if (p + 3 < s.size()) {
            const int hi = HexValue(s[p + 2]), lo = HexValue(s[p + 3]);
            if (!SkipReplacement() && hi >= 0 && lo >= 0) AppendByte(static_cast<unsigned char>(hi * 16 + lo));
            p += 4;
          } else {
            p += 2;
          }
        } else {
          ++p;
          const TCtrlWord w = ReadCtrlWord(s, p);
          if (!SkipReplacement()) ControlWord(w);
        }
      } else if (c == U'{') {
        FPendingSkip = 0;
        FStack.push_back(FState);
        ++p;
        if (p + 1 < s.size() && s[p] == U'\\' && s[p + 1] == U'*') {
          FState.Skip = true;
          p += 2;
        } else if (p < s.size() && s[p] == U'\\') {
          size_t q = p + 1;
          std::string word;
          while (q < s.size() && IsAsciiLetter(s[q])) word.push_back(static_cast<char>(s[q++]));
          if (IsSkippedDestination(word)) FState.Skip = true;
        }
      } else if (c == U'}') {
        FPendingSkip = 0;
        if (!FState.Skip) FlushRun();
        if (!FStack.empty()) {
          FState = FStack.back();
          FStack.pop_back();
        }
        ++p;
      } else {
        if (c != U'\r' && c != U'\n' && !SkipReplacement()) Append(c);
        ++p;
      }
    }
    FlushRun();
    return std::move(FRuns);
  }

 private:
  void Append(char32_t c) {
    if (FState.Skip) return;
    EndSurrogatePair();
    AppendUtf8(FBuffer, c);
  }

  // A \'hh byte, in the code page of the current font's character set, else in the
  // document's (\ansicpg, 1252 when none is named).
  void AppendByte(unsigned char b) {
    int codePage = FDocCodePage;
    if (auto it = FFonts.find(FState.FontNum); it != FFonts.end())
      if (const int cp = CharsetCodePage(it->second.Charset); cp != 0) codePage = cp;
    Append(CodePageChar(codePage, b));
  }

  // One UTF-16 unit of a \uN escape; a high surrogate waits for the low one of the
  // next escape, and a surrogate without its partner becomes U+FFFD.
  void AppendUnit(char32_t u) {
    if (FState.Skip) return;
    if (u >= 0xD800 && u <= 0xDBFF) {
      EndSurrogatePair();
      FHighSurrogate = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      const char32_t high = FHighSurrogate;
      FHighSurrogate = 0;
      AppendUtf8(FBuffer, high ? 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00) : char32_t{0xFFFD});
    } else {
      Append(u);
    }
  }

  // A high surrogate still waiting for its partner when anything else comes.
  void EndSurrogatePair() {
    if (FHighSurrogate == 0) return;
    FHighSurrogate = 0;
    AppendUtf8(FBuffer, 0xFFFD);
  }

  // True (and one fewer to go) while the replacement characters of a \uN escape are
  // being passed over: each character, escape or control word counts as one; a group
  // boundary ends them.
  bool SkipReplacement() {
    if (FPendingSkip <= 0) return false;
    --FPendingSkip;
    return true;
  }

  void ControlWord(const TCtrlWord& w) {
    if (FState.Skip) return;
    if (w.Word == "b") {
      FlushRun();
      FState.Bold = !w.HasParam || w.Param != 0;
    } else if (w.Word == "i") {
      FlushRun();
      FState.Italic = !w.HasParam || w.Param != 0;
    } else if (w.Word == "fs") {
      FlushRun();
      if (w.HasParam) FState.FontSize = static_cast<float>(w.Param) * 0.5f;
    } else if (w.Word == "f") {
      FlushRun();
      if (w.HasParam) FState.FontNum = w.Param;
    } else if (w.Word == "cf") {
      FlushRun();
      if (w.HasParam) FState.ColorNum = w.Param;
    } else if (w.Word == "par" || w.Word == "line") {
      FlushRun();
      FPendingPara = true;
    } else if (w.Word == "u" && w.HasParam) {
      // A signed 16-bit unit: negative values stand for those from 32768 up.
      const int64_t unit = w.Param < 0 ? int64_t{w.Param} + 65536 : int64_t{w.Param};
      AppendUnit(unit >= 0 && unit <= 0xFFFF ? static_cast<char32_t>(unit) : char32_t{0xFFFD});
      FPendingSkip = FState.Uc;
    } else if (w.Word == "uc" && w.HasParam) {
      FState.Uc = std::max(w.Param, 0);
    } else if (w.Word == "ansicpg" && w.HasParam) {
      FDocCodePage = w.Param;
    }
  }

  std::string RunFontName() const {
    auto it = FFonts.find(FState.FontNum);
    return it != FFonts.end() && !it->second.Name.empty() ? it->second.Name : FDefaultFont;
  }

  TAlphaColor RunColor() const {
    const int32_t n = FState.ColorNum;
    return n >= 1 && static_cast<size_t>(n) < FColors.size() ? FColors[static_cast<size_t>(n)] : FDefaultColor;
  }

  void FlushRun() {
    EndSurrogatePair();
    if (FBuffer.empty()) return;
    TRTFRun& r = FRuns.emplace_back();
    r.Text = std::move(FBuffer);
    r.FontName = RunFontName();
    r.FontSize = std::max(FState.FontSize, 1.0f);
    r.Bold = FState.Bold;
    r.Italic = FState.Italic;
    r.Color = RunColor();
    r.NewPara = FPendingPara;
    FBuffer.clear();
    FPendingPara = false;
  }

  std::string FDefaultFont;
  TAlphaColor FDefaultColor;
  TFontTable FFonts;
  std::vector<TAlphaColor> FColors;
  TFmtState FState;
  std::vector<TFmtState> FStack;
  std::string FBuffer;
  bool FPendingPara = false;
  int FDocCodePage = 1252;
  int32_t FPendingSkip = 0;     // replacement characters of a \uN still to pass over
  char32_t FHighSurrogate = 0;  // of a \uN escape, waiting for the low one
  std::vector<TRTFRun> FRuns;
};

}  // namespace

bool IsRichText(std::string_view Text) { return Text.rfind("{\\rtf", 0) == 0; }

std::vector<TRTFRun> ParseRTFRuns(const std::string& Text, const std::string& DefaultFontName, float DefaultFontSize,
                                  TAlphaColor DefaultColor) {
  if (Text.empty()) return {};
  if (!IsRichText(Text)) {
    TRTFRun r;
    r.Text = Text;
    r.FontName = DefaultFontName;
    r.FontSize = DefaultFontSize;
    r.Color = DefaultColor;
    return {r};
  }
  TRTFScanner scanner(DefaultFontName, DefaultFontSize, DefaultColor);
  return scanner.Run(Utf8ToUtf32(Text));
}

}  // namespace korvel
