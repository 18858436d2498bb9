#pragma once

// Linear barcode encodings without any drawing: a barcode text carries its
// symbology as a prefix ("EAN:5901234123457", "C39:ABC-39"; none means Code 128)
// and is turned here into element widths in modules, bar first.

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

enum class TBarcodeKind : std::uint8_t { Code128, Code39, EAN13, EAN8, ITF, Codabar };

// Symbology of a prefixed barcode text and the data handed to its encoder. "UPCA:"
// becomes EAN-13 of "0" followed by the text after the prefix.
struct TBarcodeData {
  TBarcodeKind Kind = TBarcodeKind::Code128;
  std::string Data;
};
TBarcodeData SplitBarcodeText(const std::string& Text);

// Each encoder below gives the element widths of the whole symbol in modules,
// alternating bar, space, bar, ... starting with a bar; empty when nothing is drawn.

// Code 128, code set B: start B, one value per UTF-16 unit (units outside 32-127
// count as "?"), the modulo-103 check value and the stop. Empty for empty data.
std::vector<int> Code128Widths(const std::string& Data);

// Code 39 after upper-casing, characters outside the set (and "*") skipped: start,
// a one-module gap after the start and after every data character, stop. Data
// without valid characters still gives start, gap and stop.
std::vector<int> Code39Widths(const std::string& Data);

// Interleaved 2 of 5 of the digits (a leading "0" for an odd count); empty without digits.
std::vector<int> ITFWidths(const std::string& Data);

// Codabar: start "A", gap + character for every one of "0123456789-$:/.+" in the
// (upper-cased) data, others skipped, gap, stop "D".
std::vector<int> CodabarWidths(const std::string& Data);

// EAN symbols as module strings ('1' dark, '0' light): 95 modules for EAN-13, 67 for
// EAN-8; empty when the data has too few digits. Non-digits are dropped first.
std::string EAN13Modules(const std::string& Data);
std::string EAN8Modules(const std::string& Data);

// Check digit of EAN-13 over its first 12 digits / EAN-8 over its first 7.
int EAN13CheckDigit(const std::string& Digits12);
int EAN8CheckDigit(const std::string& Digits7);

// The prefixed text as run widths in modules (runs of equal modules for EAN),
// alternating bar/space; StartsWithBar is true for every symbology. False with
// Runs empty when nothing could be encoded.
bool BarcodeRuns(const std::string& Text, std::vector<int>& Runs, bool& StartsWithBar);

// The line printed under the bars. For EAN-13, UPC-A and EAN-8 symbols that draw
// bars, the digits the bars encode, check digit included, in the groups printed under
// such symbols: "5 901234 123457" (EAN-13: the first digit, then 6 and 6), "0 36000
// 29145 2" (UPC-A: the first digit, 5 and 5, the check digit; without the "0" added
// for drawing), "9638 5074" (EAN-8: 4 and 4). Otherwise the text with its prefix
// removed, or the text itself without a known prefix.
std::string BarcodeHumanText(const std::string& Text);

}  // namespace korvel
