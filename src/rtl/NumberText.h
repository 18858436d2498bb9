#pragma once

// Numbers to text and back. Not among the installed headers; the functions are
// exported for the korvel program, which reads numbers from its command line.

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/Export.h"
#include "rtl/FormatSettings.h"

namespace korvel {

// Layouts of FloatToStrF.
enum class TFloatFormat : uint8_t {
  General,   // shortest of fixed and scientific with `precision` significant digits;
             // `digits` is the minimum number of exponent digits
  Exponent,  // d.dddE+ddd with `precision` significant digits and at least `digits`
             // exponent digits
  Fixed,     // `digits` decimals (at most `precision` significant digits)
  Number,    // like Fixed, with thousands separators
  Currency,  // like Number with `digits` decimals, placed around the currency string
};

// Text of a double. The value is first taken to `precision` significant digits
// (at most 17), then rounded to the digits shown, halves away from zero. Infinities
// and NaN give "INF", "-INF" and "NAN".
KORVEL_EXPORT std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                                      const TFormatSettings& settings);

// General form with 15 significant digits: 2.5, 0.333333333333333, 1E20, 1E-5.
KORVEL_EXPORT std::string FloatToStr(double value, const TFormatSettings& settings);
KORVEL_EXPORT std::string FloatToStr(double value);

// Reads a decimal number: optional spaces, sign, digits with at most one decimal
// separator, an optional exponent (E or e, sign, digits), optional spaces. No
// thousands separators. Fails on anything else and on values too large for a double
// (values too small become 0).
KORVEL_EXPORT bool TryStrToFloat(std::string_view text, double& value, std::string_view decimalSeparator);
KORVEL_EXPORT bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);

// Reads an optionally signed decimal integer surrounded by optional spaces; fails when
// the value does not fit.
KORVEL_EXPORT bool TryStrToInt64(std::string_view text, int64_t& value);

// Rounds to the nearest integer, halves to the even neighbour; fails when the result
// does not fit in 64 bits (or the value is not finite).
KORVEL_EXPORT bool TryRoundToInt64(double value, int64_t& result);

// Truncates toward zero; fails when the result does not fit in 64 bits.
KORVEL_EXPORT bool TryTruncToInt64(double value, int64_t& result);

}  // namespace korvel
