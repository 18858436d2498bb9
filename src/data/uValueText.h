#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/uDataSet.h"
#include "rtl/DateTime.h"

namespace korvel {

// Culture-independent reading of data values from text, shared by the file loaders
// and the SQLite data set.

// A decimal integer with an optional sign. With `strict`, leading zeros ("007") and a
// "+" sign are refused, so that codes such as postal numbers are not taken as numbers.
bool TryParseInt64Text(std::string_view text, int64_t& value, bool strict);
// A decimal number with "." as separator and an optional exponent; no infinities or
// NaN.
bool TryParseFloatText(std::string_view text, double& value);
// A number as people write it in data, for totals: spaces around it ignored; read
// culture-independently first ("." decimals, an exponent allowed, "," grouping the
// integer digits by threes: "1,234.50"), then with the current format settings'
// decimal and thousands separators ("1.234,50" and "1,5" with Turkish settings). A
// text both readings accept, such as "1,234", is read the culture-independent way.
bool TryReadNumberText(std::string_view text, double& value);
// "true"/"false" in any ASCII case.
bool TryParseBoolText(std::string_view text, bool& value);
// "YYYY-MM-DD", optionally followed by "T" or " " and "hh:mm", "hh:mm:ss" or
// "hh:mm:ss.fff". `hasTime` tells whether a time was written.
bool TryParseIsoDateTime(std::string_view text, TDateTime& value, bool& hasTime);

// Checks UTF-8; on failure `badOffset` is the offset of the first malformed byte.
bool IsValidUtf8(std::string_view text, size_t& badOffset);

// Infers a column type from the texts of its non-empty cells: integers (32-bit, then
// 64-bit), numbers, Booleans, ISO dates and date-times; anything else makes a string
// column. A column without values is a string column.
class TTypeInference {
 public:
  void Add(std::string_view text);
  TFieldType Result() const;

 private:
  bool FAny = false;
  bool FInt32 = true, FInt64 = true, FFloat = true, FBool = true, FDate = true, FDateTime = true;
  bool FSawTime = false;
};

// Reads a text as a value of `type` (integers, numbers, Booleans, dates culture-
// independent first, then with the current format settings). Returns false when the
// text does not fit the type.
bool TryTextToFieldValue(std::string_view text, TFieldType type, Variant& value);

}  // namespace korvel
