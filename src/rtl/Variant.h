#pragma once

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/Export.h"
#include "rtl/FormatSettings.h"

namespace korvel {

// The kinds of value a Variant holds.
enum class TVarKind : uint8_t {
  Empty,     // never assigned (the default)
  Null,      // unknown value
  Int32,
  Int64,
  Double,
  String,    // UTF-8 text
  Boolean,
  DateTime,  // days since 1899-12-30, see rtl/DateTime.h
};

// Name of a kind: "Empty", "Null", "Int32", "Int64", "Double", "String", "Boolean",
// "DateTime".
KORVEL_EXPORT const char* VarKindName(TVarKind kind);

// A dynamically typed value as used by report data, variables and expressions.
//
// Conversions follow one set of rules everywhere:
//   - Empty converts to 0, false and ""; Null converts only to text ("") and raises for
//     every other target.
//   - A Boolean used as a number is -1 (true) or 0 (false).
//   - A string converts to a number with the settings' decimal separator, to a
//     date-time with their date and time formats, and to a Boolean from "True"/"False"
//     (any case) or a number; text that does not convert raises Exception.
//   - A float converted to an integer is rounded, halves to even.
//
// Arithmetic (Add, Subtract, Multiply, Divide, Negate):
//   - Null as an operand makes the result Null.
//   - Integer op integer stays integer: two 32-bit operands (Booleans and Empty count as
//     32-bit) give a 32-bit result when it fits, otherwise 64-bit; a 64-bit result that
//     overflows becomes a float.
//   - A float or date-time operand makes a float; a date-time plus or minus a number
//     stays a date-time, and the difference of two date-times is a float.
//   - Add of two strings concatenates them; any other string operand is converted to a
//     number (and raises when it is not one) and makes the result a float.
//   - Divide always gives a float and raises on a zero divisor.
//   - A float result that is not finite raises.
class KORVEL_EXPORT Variant {
 public:
  Variant() = default;
  Variant(int32_t value) : FKind(TVarKind::Int32), FInt(value) {}
  Variant(int64_t value) : FKind(TVarKind::Int64), FInt(value) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, int32_t> && !std::same_as<T, int64_t>)
  Variant(T value) {
    if constexpr (std::is_signed_v<T> ? sizeof(T) <= 4 : sizeof(T) < 4) {
      FKind = TVarKind::Int32;
      FInt = static_cast<int32_t>(value);
    } else if constexpr (std::is_unsigned_v<T> && sizeof(T) >= 8) {
      if (value > static_cast<T>(INT64_MAX)) {
        FKind = TVarKind::Double;
        FDouble = static_cast<double>(value);
      } else {
        FKind = TVarKind::Int64;
        FInt = static_cast<int64_t>(value);
      }
    } else {
      FKind = TVarKind::Int64;
      FInt = static_cast<int64_t>(value);
    }
  }
  Variant(double value) : FKind(TVarKind::Double), FDouble(value) {}
  Variant(bool value) : FKind(TVarKind::Boolean), FInt(value ? 1 : 0) {}
  Variant(std::string value) : FKind(TVarKind::String), FString(std::move(value)) {}
  Variant(std::string_view value) : FKind(TVarKind::String), FString(value) {}
  Variant(const char* value) : FKind(TVarKind::String), FString(value ? value : "") {}

  static Variant Null();
  static Variant Empty() { return Variant(); }
  static Variant FromDateTime(TDateTime value);

  TVarKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == TVarKind::Null; }
  bool IsEmpty() const { return FKind == TVarKind::Empty; }
  bool IsNullOrEmpty() const { return IsNull() || IsEmpty(); }
  bool IsString() const { return FKind == TVarKind::String; }
  bool IsBoolean() const { return FKind == TVarKind::Boolean; }
  bool IsDateTime() const { return FKind == TVarKind::DateTime; }
  bool IsInteger() const { return FKind == TVarKind::Int32 || FKind == TVarKind::Int64; }
  bool IsFloat() const { return FKind == TVarKind::Double; }
  // Integers, floats and Booleans.
  bool IsNumeric() const { return IsInteger() || IsFloat() || IsBoolean(); }

  // The stored text of a String (empty for other kinds; no conversion).
  const std::string& StringValue() const { return FString; }
  // Moves the text of a String out, leaving the value an empty String (a cheap way to
  // extend text held in a variable); other kinds give ToString().
  std::string TakeString() { return FKind == TVarKind::String ? std::move(FString) : ToString(); }

  // Text of the value: "" for Null and Empty, integers in decimal, floats with 15
  // significant digits and the settings' decimal separator, Booleans as "True" and
  // "False", date-times as short date plus long time (the time left out at midnight).
  std::string ToString(const TFormatSettings& settings) const;
  std::string ToString() const;

  // Conversions; each raises Exception when the value does not convert (see above).
  double AsDouble(const TFormatSettings& settings) const;
  double AsDouble() const;
  int64_t AsInt64(const TFormatSettings& settings) const;
  int64_t AsInt64() const;
  int32_t AsInt32() const;
  bool AsBoolean() const;
  TDateTime AsDateTime(const TFormatSettings& settings) const;
  TDateTime AsDateTime() const;

  // Conversions that report failure instead of raising.
  bool TryAsDouble(double& value, const TFormatSettings& settings) const;
  bool TryAsDouble(double& value) const;
  bool TryAsDateTime(TDateTime& value, const TFormatSettings& settings) const;

  // Arithmetic with the rules above, using the current format settings for strings.
  static Variant Add(const Variant& a, const Variant& b);
  static Variant Subtract(const Variant& a, const Variant& b);
  static Variant Multiply(const Variant& a, const Variant& b);
  static Variant Divide(const Variant& a, const Variant& b);
  static Variant Negate(const Variant& a);

  // Same kind and same value.
  bool operator==(const Variant& other) const;

 private:
  TVarKind FKind = TVarKind::Empty;
  int64_t FInt = 0;     // Int32, Int64, Boolean (1/0)
  double FDouble = 0;   // Double, DateTime
  std::string FString;  // String
};

// "Int64 14", "String abc", "Null": for test failure messages and diagnostics.
KORVEL_EXPORT void PrintTo(const Variant& value, std::ostream* os);

}  // namespace korvel
