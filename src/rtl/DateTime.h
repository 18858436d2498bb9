#pragma once

#include <string>
#include <string_view>

#include "rtl/Export.h"
#include "rtl/FormatSettings.h"

namespace korvel {

// A date and time as days since 1899-12-30 00:00, the time of day being the fraction.
// Before that day the fraction still counts forward from midnight: -1.25 is
// 1899-12-29 06:00.
using TDateTime = double;

inline constexpr TDateTime kMinDateTime = -693593.0;  // 0001-01-01
inline constexpr TDateTime kMaxDateTime = 2958466.0;  // 10000-01-01, exclusive

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int DayOfWeek = 6;  // 0 = Sunday
};

KORVEL_EXPORT bool IsValidDate(int year, int month, int day);
KORVEL_EXPORT bool TryEncodeDate(int year, int month, int day, TDateTime& result);
KORVEL_EXPORT bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
// As above; raise Exception for a date or time that does not exist.
KORVEL_EXPORT TDateTime EncodeDate(int year, int month, int day);
KORVEL_EXPORT TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// Splits a value into its parts, rounded to the nearest millisecond. Fails for a value
// that is not finite or lies outside years 1 to 9999.
KORVEL_EXPORT bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts);
KORVEL_EXPORT TDateTimeParts DecodeDateTime(TDateTime value);  // raises Exception where the above fails

// Formats with a pattern. Tokens (letters in any case):
//   y yy: two-digit year; yyy yyyy: four-digit year
//   m mm: month; mmm mmmm: short and long month name (m right after an hour token is minutes)
//   d dd: day; ddd dddd: short and long weekday name; ddddd: short date; dddddd: long date
//   h hh: hour; n nn: minute; s ss: second; z zzz: milliseconds
//   t: short time; tt: long time; c: short date, then long time unless it is midnight
//   am/pm, a/p: 12-hour clock, the pattern's own letters; ampm: the settings' AM/PM texts
//   / and :: the date and time separators; '...' and "...": copied as written
// Anything else is copied as written. An empty pattern means "c".
KORVEL_EXPORT std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& settings);
KORVEL_EXPORT std::string FormatDateTime(std::string_view pattern, TDateTime value);

// The short date, followed by the long time when the time of day is not midnight.
KORVEL_EXPORT std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Reads a date, a date followed by a time, or a time (hours and minutes at least) in the
// order of the settings' short date format and with its separators; the year may be
// left out (current year) or written with one or two digits (see ExpandTwoDigitYear,
// with the current year of Today()). A time may end in AM/PM or the settings' AM/PM
// texts.
KORVEL_EXPORT bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings);

// The full year of a year written with two digits (0-99): the one year of the 100
// that begin `window` years before `currentYear` (window 50 in 2026: 1976 to 2075, so
// 85 is 1985 and 25 is 2025). A window of 0 or less keeps the current century.
KORVEL_EXPORT int ExpandTwoDigitYear(int twoDigitYear, int currentYear, int window);

// The local date and time now, and today at midnight; while a TFixedNowScope is alive,
// the moment it holds.
KORVEL_EXPORT TDateTime Now();
KORVEL_EXPORT TDateTime Today();

// Fixes the moment that Now() and Today() give, for every thread, for its lifetime, and
// restores the previous clock afterwards. Meant for tests and reproducible runs.
class KORVEL_EXPORT TFixedNowScope {
 public:
  explicit TFixedNowScope(TDateTime moment);
  ~TFixedNowScope();
  TFixedNowScope(const TFixedNowScope&) = delete;
  TFixedNowScope& operator=(const TFixedNowScope&) = delete;

 private:
  TDateTime FPrevious;
};

}  // namespace korvel
