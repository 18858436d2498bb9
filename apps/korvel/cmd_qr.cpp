// korvel qr: encodes data with the standalone QR encoder and prints the symbol or
// writes it as a PNG picture.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "qr/QRImage.h"
#include "qr/uQRCode.h"

namespace korvel::cli {
namespace {

// Pixels per module when --scale is not given.
constexpr int kDefaultScale = 4;
// The largest value ParseScale accepts.
constexpr int kMaxScale = 40;

// Value of one hexadecimal digit in either letter case, or -1 for any other character; 'B' gives
// 11.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pairs of hexadecimal digits; blanks between pairs are allowed.
std::vector<uint8_t> ParseHex(const std::string& text) {
  std::vector<uint8_t> out;
  // The first digit of a pair while its second is awaited, else -1; a blank may only come while it
  // is -1, so "0a ff" gives {10, 255} and "0 a" fails at position 2.
  int high = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only space, tab and newline count as blanks; a carriage return fails as not a hexadecimal
    // digit. Empty text gives no bytes.
    if (c == ' ' || c == '\t' || c == '\n') {
      if (high >= 0) throw UsageError{"--hex: a byte needs two hexadecimal digits (at position " + std::to_string(i + 1) + ")"};
      continue;
    }
    const int d = HexDigit(c);
    if (d < 0) throw UsageError{"--hex: '" + std::string(1, c) + "' at position " + std::to_string(i + 1) + " is not a hexadecimal digit"};
    if (high < 0) {
      high = d;
    } else {
      // For "ff": 15 * 16 + 15 = 255.
      out.push_back(static_cast<uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) throw UsageError{"--hex: odd number of hexadecimal digits"};
  return out;
}

int ParseScale(const std::string& text) {
  int value = 0;
  // from_chars takes no "+" or leading blank, and the end check refuses trailing characters, so
  // "8" passes while "+8", " 8" and "8px" fail, as do 0 and 41 on the range.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxScale)
    throw UsageError{"--scale: '" + text + "' is not a whole number from 1 to " + std::to_string(kMaxScale)};
  return value;
}

int RunQr(const std::vector<std::string>& args) {
  std::optional<std::string> pngPath, data;
  std::optional<int> scale;
  bool hex = false, optionsDone = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && (a == "--png" || a == "--scale")) {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      const std::string& value = args[++i];
      if (a == "--png") {
        if (value.empty()) throw UsageError{"--png needs a file name"};
        pngPath = value;
      } else {
        scale = ParseScale(value);
      }
    } else if (!optionsDone && a == "--hex") {
      hex = true;
    } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "'"};
    } else if (data) {
      throw UsageError{"takes one DATA argument (quote text with spaces)"};
    } else {
      data = a;
    }
  }
  if (!data) throw UsageError{"DATA is missing"};
  // Checked after all arguments, so the order of --scale and --png does not matter.
  if (scale && !pngPath) throw UsageError{"--scale applies to --png only"};

  // Hex input goes to the byte overload, anything else to the text overload.
  const TQRMatrix matrix = hex ? GenerateQRCode(ParseHex(*data)) : GenerateQRCode(std::string_view(*data));

  if (pngPath) {
    WritePngFile(*pngPath, QRMatrixToImage(matrix, scale.value_or(kDefaultScale), 4));
    return kExitOk;
  }
  std::string out;
  // One character per module plus a newline per row for a square symbol; this only reserves
  // capacity.
  out.reserve(matrix.size() * (matrix.size() + 1));
  for (const auto& row : matrix) {
    for (bool dark : row) out += dark ? '#' : '.';
    out += '\n';
  }
  // The whole symbol is written in a single call.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return kExitOk;
}

const CommandRegistration kRegistration(
    {"qr", "[--png FILE] [--scale N] [--hex] [--] DATA",
     "encode DATA as a QR symbol (text rows of # and ., or a PNG)",
     "Encodes DATA with the standalone QR Code encoder (error correction level L, the smallest\n"
     "version that holds it) and prints the symbol as rows of # (dark) and . (light), without the\n"
     "quiet zone, or writes it as a PNG picture.\n"
     "\n"
     "Options:\n"
     "  --png FILE            write a greyscale PNG with a 4-module quiet zone instead of text\n"
     "  --scale N             pixels per module in the PNG, 1 to 40 (default 4)\n"
     "  --hex                 DATA is bytes in hexadecimal (pairs of digits, blanks between pairs)\n"
     "  --                    end of the options: DATA may then start with - (korvel qr -- --help)\n"
     "  -h, --help            this text\n"
     "\n"
     "Example:\n"
     "  korvel qr --png shop.png --scale 8 'https://example.com/shop'\n"
     "  korvel qr --hex '00 ff 10'\n",
     "  0  encoded\n"
     "  1  the data does not fit a QR symbol, or the PNG cannot be written\n"
     "  2  wrong command line\n",
     &RunQr});

}  // namespace
}  // namespace korvel::cli
