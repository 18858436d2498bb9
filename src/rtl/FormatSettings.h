#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Export.h"

namespace korvel {

// How numbers, money and dates are turned into text and read back. Separators are
// UTF-8 strings so that a locale may use a non-ASCII character.
//
// Date and time patterns use the tokens of FormatDateTime (rtl/DateTime.h); tokens
// are case-insensitive, so "MM/dd/yyyy" and "mm/dd/yyyy" mean the same.
struct KORVEL_EXPORT TFormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";

  std::string ShortDateFormat = "MM/dd/yyyy";
  std::string LongDateFormat = "dddd, dd MMMMM yyyy";
  std::string ShortTimeFormat = "HH:mm";
  std::string LongTimeFormat = "HH:mm:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";

  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  // Index 0 is Sunday.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

  std::string CurrencyString = "\xC2\xA4";  // U+00A4, the generic currency sign
  // Placement of the currency string around a positive amount:
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t CurrencyFormat = 0;
  // Placement for a negative amount, 0..15:
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
  // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
  uint8_t NegCurrFormat = 0;
  uint8_t CurrencyDecimals = 2;

  // A two-digit year read from text lands in the 100 years that begin this many
  // years before the current year (0 = always the current century); see
  // ExpandTwoDigitYear in rtl/DateTime.h.
  int TwoDigitYearCenturyWindow = 50;

  // The fixed culture-independent settings (English names, "." decimal separator,
  // MM/dd/yyyy dates). This is the process default, so results never depend on
  // the machine's locale unless an application chooses otherwise.
  static TFormatSettings Invariant();
  // Turkish settings: "," decimals, "." thousands, dd.MM.yyyy dates, Turkish names.
  static TFormatSettings Turkish();
};

// The process-wide settings used by every conversion that is not handed settings
// explicitly. Reading and replacing are safe from several threads; a reader keeps
// the settings it got alive even while another thread replaces them.
KORVEL_EXPORT std::shared_ptr<const TFormatSettings> CurrentFormatSettings();
KORVEL_EXPORT void SetCurrentFormatSettings(const TFormatSettings& settings);

// Replaces the current settings for its lifetime and restores the previous ones.
class KORVEL_EXPORT TFormatSettingsScope {
 public:
  explicit TFormatSettingsScope(const TFormatSettings& settings);
  ~TFormatSettingsScope();
  TFormatSettingsScope(const TFormatSettingsScope&) = delete;
  TFormatSettingsScope& operator=(const TFormatSettingsScope&) = delete;

 private:
  std::shared_ptr<const TFormatSettings> FPrevious;
};

}  // namespace korvel
