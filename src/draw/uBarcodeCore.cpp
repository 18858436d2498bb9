#include "draw/uBarcodeCore.h"

#include <array>
#include <cstring>
#include <string_view>

#include "rtl/Utf8.h"

namespace korvel {
namespace {

// Code 128 symbol widths by value (bar, space, bar, space, bar, space); the stop
// symbol (106) has a seventh element, the final bar.
constexpr std::array<const char*, 107> kCode128Patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
constexpr int kCode128StartB = 104;
constexpr int kCode128Stop = 106;

// Code 39: characters in table order and their 9 elements as 9-bit numbers, the
// most significant bit being the first element; a set bit is a wide element.
constexpr std::string_view kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr std::array<unsigned, 44> kCode39Patterns = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0,                              // U-Z
    0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};               // - . space $ / + % *
constexpr unsigned kCode39Star = 0x094;

// EAN digit codes, 7 modules each, most significant bit first. G is R reversed.
constexpr std::array<const char*, 10> kEanL = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                               "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr std::array<const char*, 10> kEanG = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                               "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr std::array<const char*, 10> kEanR = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                               "1001110", "1010000", "1000100", "1001000", "1110100"};
// L/G choice for digits 2-7 of EAN-13 by the first digit ('G' = G code).
constexpr std::array<const char*, 10> kEanParity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Interleaved 2 of 5: five elements per digit, '1' = wide.
constexpr std::array<const char*, 10> kITFPatterns = {"00110", "10001", "01001", "11000", "00101",
                                                      "10100", "01100", "00011", "10010", "01010"};

// Codabar: seven elements per character (bar first), '1' = wide.
constexpr std::string_view kCodabarChars = "0123456789-$:/.+ABCD";
constexpr std::array<const char*, 20> kCodabarPatterns = {
    "0000011", "0000110", "0001001", "1100000", "0010010", "1000010", "0100001",
    "0100100", "0110000", "1001000", "0001100", "0011000", "1000101", "1010001",
    "1010100", "0010101", "0011010", "0101001", "0001011", "0001110"};
constexpr size_t kCodabarDataChars = 16;  // "0" to "+"; A-D only as start and stop
constexpr int kWide = 3;

struct TPrefix {
  const char* Text;
  TBarcodeKind Kind;
};
// Tested in this order; case-sensitive.
constexpr std::array<TPrefix, 6> kPrefixes = {{{"C39:", TBarcodeKind::Code39},
                                               {"EAN8:", TBarcodeKind::EAN8},
                                               {"EAN:", TBarcodeKind::EAN13},
                                               {"UPCA:", TBarcodeKind::EAN13},
                                               {"ITF:", TBarcodeKind::ITF},
                                               {"CBR:", TBarcodeKind::Codabar}}};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string DigitsOf(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void AppendPattern(std::vector<int>& widths, const char* pattern) {
  for (const char* p = pattern; *p; ++p) widths.push_back(*p - '0');
}

void AppendWideNarrow(std::vector<int>& widths, const char* pattern) {
  for (const char* p = pattern; *p; ++p) widths.push_back(*p == '1' ? kWide : 1);
}

void AppendCode39(std::vector<int>& widths, unsigned pattern) {
  for (int bit = 8; bit >= 0; --bit) widths.push_back((pattern >> bit) & 1u ? kWide : 1);
}

void AppendCodabar(std::vector<int>& widths, char c) {
  AppendWideNarrow(widths, kCodabarPatterns[kCodabarChars.find(c)]);
}

std::vector<int> ModulesToRuns(const std::string& modules) {
  std::vector<int> runs;
  char current = '1';  // the first run is a bar
  int length = 0;
  for (char m : modules) {
    if (m == current) {
      ++length;
    } else {
      runs.push_back(length);
      current = m;
      length = 1;
    }
  }
  if (length > 0) runs.push_back(length);
  return runs;
}

}  // namespace

TBarcodeData SplitBarcodeText(const std::string& Text) {
  for (const TPrefix& p : kPrefixes) {
    if (!StartsWith(Text, p.Text)) continue;
    std::string data = Text.substr(std::strlen(p.Text));
    if (std::strcmp(p.Text, "UPCA:") == 0) data = "0" + data;
    return {p.Kind, data};
  }
  return {TBarcodeKind::Code128, Text};
}

std::vector<int> Code128Widths(const std::string& Data) {
  if (Data.empty()) return {};
  std::vector<int> values{kCode128StartB};
  for (char16_t unit : Utf8ToUtf16(Data)) values.push_back(unit >= 32 && unit <= 127 ? unit - 32 : '?' - 32);
  long sum = kCode128StartB;
  for (size_t i = 1; i < values.size(); ++i) sum = (sum + static_cast<long>(i) * values[i]) % 103;
  values.push_back(static_cast<int>(sum));
  values.push_back(kCode128Stop);
  std::vector<int> widths;
  widths.reserve(values.size() * 6 + 1);
  for (int v : values) AppendPattern(widths, kCode128Patterns[static_cast<size_t>(v)]);
  return widths;
}

std::vector<int> Code39Widths(const std::string& Data) {
  std::vector<int> widths;
  AppendCode39(widths, kCode39Star);
  widths.push_back(1);
  for (char c : Data) {
    const size_t i = kCode39Chars.find(AsciiUpper(c));
    if (i == std::string_view::npos || kCode39Chars[i] == '*') continue;
    AppendCode39(widths, kCode39Patterns[i]);
    widths.push_back(1);
  }
  AppendCode39(widths, kCode39Star);
  return widths;
}

std::vector<int> ITFWidths(const std::string& Data) {
  std::string digits = DigitsOf(Data);
  if (digits.empty()) return {};
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
  std::vector<int> widths{1, 1, 1, 1};
  for (size_t i = 0; i < digits.size(); i += 2) {
    const char* bars = kITFPatterns[digits[i] - '0'];
    const char* spaces = kITFPatterns[digits[i + 1] - '0'];
    for (int k = 0; k < 5; ++k) {
      widths.push_back(bars[k] == '1' ? kWide : 1);
      widths.push_back(spaces[k] == '1' ? kWide : 1);
    }
  }
  widths.insert(widths.end(), {kWide, 1, 1});
  return widths;
}

std::vector<int> CodabarWidths(const std::string& Data) {
  std::vector<int> widths;
  AppendCodabar(widths, 'A');
  for (char c : Data) {
    const size_t i = kCodabarChars.find(AsciiUpper(c));
    if (i == std::string_view::npos || i >= kCodabarDataChars) continue;
    widths.push_back(1);
    AppendCodabar(widths, kCodabarChars[i]);
  }
  widths.push_back(1);
  AppendCodabar(widths, 'D');
  return widths;
}

int EAN13CheckDigit(const std::string& Digits12) {
  int sum = 0;
  for (size_t i = 0; i < 12 && i < Digits12.size(); ++i) sum += (Digits12[i] - '0') * (i % 2 == 1 ? 3 : 1);
  return (10 - sum % 10) % 10;
}

int EAN8CheckDigit(const std::string& Digits7) {
  int sum = 0;
  for (size_t i = 0; i < 7 && i < Digits7.size(); ++i) sum += (Digits7[i] - '0') * (i % 2 == 0 ? 3 : 1);
  return (10 - sum % 10) % 10;
}

namespace {

// The digits an EAN-13 / EAN-8 symbol of Data encodes, check digit included; "" when
// the data has too few digits.
std::string EAN13Digits(const std::string& Data) {
  std::string d = DigitsOf(Data);
  if (d.size() < 12) return {};
  if (d.size() == 12) d += static_cast<char>('0' + EAN13CheckDigit(d));
  d.resize(13);
  return d;
}

std::string EAN8Digits(const std::string& Data) {
  std::string d = DigitsOf(Data);
  if (d.size() < 7) return {};
  if (d.size() == 7) d += static_cast<char>('0' + EAN8CheckDigit(d));
  d.resize(8);
  return d;
}

}  // namespace

std::string EAN13Modules(const std::string& Data) {
  const std::string d = EAN13Digits(Data);
  if (d.empty()) return {};
  const char* parity = kEanParity[d[0] - '0'];
  std::string m = "101";
  for (int i = 1; i <= 6; ++i) m += (parity[i - 1] == 'G' ? kEanG : kEanL)[d[i] - '0'];
  m += "01010";
  for (int i = 7; i <= 12; ++i) m += kEanR[d[i] - '0'];
  m += "101";
  return m;
}

std::string EAN8Modules(const std::string& Data) {
  const std::string d = EAN8Digits(Data);
  if (d.empty()) return {};
  std::string m = "101";
  for (int i = 0; i < 4; ++i) m += kEanL[d[i] - '0'];
  m += "01010";
  for (int i = 4; i < 8; ++i) m += kEanR[d[i] - '0'];
  m += "101";
  return m;
}

bool BarcodeRuns(const std::string& Text, std::vector<int>& Runs, bool& StartsWithBar) {
  StartsWithBar = true;
  const TBarcodeData b = SplitBarcodeText(Text);
  switch (b.Kind) {
    case TBarcodeKind::Code128: Runs = Code128Widths(b.Data); break;
    case TBarcodeKind::Code39: Runs = Code39Widths(b.Data); break;
    case TBarcodeKind::EAN13: Runs = ModulesToRuns(EAN13Modules(b.Data)); break;
    case TBarcodeKind::EAN8: Runs = ModulesToRuns(EAN8Modules(b.Data)); break;
    case TBarcodeKind::ITF: Runs = ITFWidths(b.Data); break;
    case TBarcodeKind::Codabar: Runs = CodabarWidths(b.Data); break;
  }
  return !Runs.empty();
}

std::string BarcodeHumanText(const std::string& Text) {
  const TBarcodeData b = SplitBarcodeText(Text);
  if (b.Kind == TBarcodeKind::EAN13) {
    const std::string d = EAN13Digits(b.Data);
    if (!d.empty() && StartsWith(Text, "UPCA:"))  // d begins with the "0" added for drawing
      return d.substr(1, 1) + ' ' + d.substr(2, 5) + ' ' + d.substr(7, 5) + ' ' + d.substr(12, 1);
    if (!d.empty()) return d.substr(0, 1) + ' ' + d.substr(1, 6) + ' ' + d.substr(7, 6);
  } else if (b.Kind == TBarcodeKind::EAN8) {
    const std::string d = EAN8Digits(b.Data);
    if (!d.empty()) return d.substr(0, 4) + ' ' + d.substr(4, 4);
  }
  for (const TPrefix& p : kPrefixes)
    if (StartsWith(Text, p.Text)) return Text.substr(std::strlen(p.Text));
  return Text;
}

}  // namespace korvel
