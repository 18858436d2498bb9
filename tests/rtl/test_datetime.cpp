#include <gtest/gtest.h>

#include <cmath>

#include "rtl/DateTime.h"
#include "rtl/Exception.h"

namespace korvel {
namespace {

const TFormatSettings kInv = TFormatSettings::Invariant();
const TFormatSettings kTr = TFormatSettings::Turkish();

TEST(DateTime, EncodeAndDecode) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2024, 3, 5), 45356);
  EXPECT_EQ(EncodeDate(1, 1, 1), kMinDateTime);
  EXPECT_EQ(EncodeDate(9999, 12, 31), kMaxDateTime - 1);
  EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0, 0), 0.75);
  EXPECT_THROW(EncodeDate(2023, 2, 29), Exception);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), Exception);
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_FALSE(IsValidDate(2024, 13, 1));
  EXPECT_FALSE(IsValidDate(10000, 1, 1));

  struct Case {
    double value;
    int y, m, d, h, n, s, ms, dow;
  } cases[] = {
      {0, 1899, 12, 30, 0, 0, 0, 0, 6},
      {45356.75, 2024, 3, 5, 18, 0, 0, 0, 2},
      {-1.25, 1899, 12, 29, 6, 0, 0, 0, 5},        // the fraction counts forward from midnight
      {0.9999999999, 1899, 12, 31, 0, 0, 0, 0, 0},  // rounds to the next millisecond, the next day
      {kMinDateTime, 1, 1, 1, 0, 0, 0, 0, 1},
      {EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999), 2024, 2, 29, 23, 59, 59, 999, 4},
  };
  for (const Case& c : cases) {
    const TDateTimeParts p = DecodeDateTime(c.value);
    EXPECT_EQ((std::vector<int>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond, p.DayOfWeek}),
              (std::vector<int>{c.y, c.m, c.d, c.h, c.n, c.s, c.ms, c.dow}))
        << c.value;
  }
  TDateTimeParts p;
  EXPECT_FALSE(TryDecodeDateTime(std::nan(""), p));
  EXPECT_FALSE(TryDecodeDateTime(kMaxDateTime, p));
  EXPECT_FALSE(TryDecodeDateTime(kMinDateTime - 1, p));
  EXPECT_FALSE(TryDecodeDateTime(1e300, p));
  EXPECT_THROW(FormatDateTime("yyyy", 1e300, kInv), Exception);
}

TEST(DateTime, PatternTokens) {
  const TDateTime afternoon = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
  const TDateTime midnight = EncodeDate(2024, 3, 5);
  struct Case {
    const char* pattern;
    TDateTime value;
    const TFormatSettings& settings;
    const char* expected;
  } cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", afternoon, kInv, "2024-03-05 14:07:09.045"},
      {"yy/m/d", afternoon, kInv, "24/3/5"},
      {"YYYY-MM-DD", afternoon, kInv, "2024-03-05"},
      {"dddd, mmmm d", afternoon, kInv, "Tuesday, March 5"},
      {"ddd mmm", afternoon, kInv, "Tue Mar"},
      {"h:mm", afternoon, kInv, "14:07"},       // m after an hour token is minutes
      {"d mm", afternoon, kInv, "5 03"},        // ... otherwise the month
      {"hh d mm", afternoon, kInv, "14 5 03"},
      {"hh:nn am/pm", afternoon, kInv, "02:07 pm"},
      {"h AM/PM", afternoon, kInv, "2 PM"},
      {"h a/p", afternoon, kInv, "2 p"},
      {"h ampm", afternoon, kInv, "2 PM"},
      {"h am/pm", midnight, kInv, "12 am"},
      {"s z", afternoon, kInv, "9 45"},
      {"'yyyy' \"mm\" yyyy", afternoon, kInv, "yyyy mm 2024"},
      {"'open", afternoon, kInv, "open"},
      {"x yyyy", afternoon, kInv, "x 2024"},
      {"c", afternoon, kInv, "03/05/2024 14:07:09"},
      {"c", midnight, kInv, "03/05/2024"},
      {"", afternoon, kInv, "03/05/2024 14:07:09"},
      {"ddddd", afternoon, kInv, "03/05/2024"},
      {"dddddd", afternoon, kInv, "Tuesday, 05 March 2024"},
      {"t|tt", afternoon, kInv, "14:07|14:07:09"},
      {"dd/mm/yyyy hh:nn", afternoon, kTr, "05.03.2024 14:07"},
      {"dddddd", afternoon, kTr, "5 Mart 2024 Salı"},
      {"c", afternoon, kTr, "05.03.2024 14:07:09"},
      {"hh:nn ampm", afternoon, kTr, "02:07 ÖS"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, c.value, c.settings), c.expected) << c.pattern;
  // Patterns that refer to themselves stop instead of recursing without end.
  TFormatSettings loop = kInv;
  loop.ShortDateFormat = "ddddd|c";
  EXPECT_EQ(FormatDateTime("c", midnight, loop), "|||");
}

TEST(DateTime, ReadingText) {
  const TFixedNowScope now(EncodeDate(2026, 6, 1) + 0.5);
  const TDateTime day = EncodeDate(2024, 3, 5);
  struct Case {
    const char* text;
    const TFormatSettings& settings;
    bool ok;
    TDateTime value;
  } cases[] = {
      {"03/05/2024", kInv, true, day},
      {"  3/5/2024  ", kInv, true, day},
      {"03/05/2024 14:07", kInv, true, day + EncodeTime(14, 7, 0, 0)},
      {"03/05/2024 14:07:09.045", kInv, true, day + EncodeTime(14, 7, 9, 45)},
      {"03/05/2024 2:07 PM", kInv, true, day + EncodeTime(14, 7, 0, 0)},
      {"03/05/2024 12 am", kInv, true, day},
      {"03/05/24", kInv, true, day},
      {"14:07", kInv, true, EncodeTime(14, 7, 0, 0)},
      {"05.03.2024 14:07:09", kTr, true, day + EncodeTime(14, 7, 9, 0)},
      {"05.03.2024", kInv, false, 0},
      {"03/05/2024", kTr, false, 0},
      {"2024-03-05", kInv, false, 0},
      {"13/05/2024", kInv, false, 0},
      {"02/30/2024", kInv, false, 0},
      {"03/05/2024 25:00", kInv, false, 0},
      {"03/05/2024 13:00 PM", kInv, false, 0},
      {"03/05/2024 x", kInv, false, 0},
      {"14", kInv, false, 0},
      {"", kInv, false, 0},
      {"99999999999/1/1", kInv, false, 0},
  };
  for (const Case& c : cases) {
    TDateTime v = -1;
    EXPECT_EQ(TryStrToDateTime(c.text, v, c.settings), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // Without a year the current year is taken.
  TDateTime v;
  ASSERT_TRUE(TryStrToDateTime("03/05", v, kInv));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5));
}

TEST(DateTime, TwoDigitYearsSlideWithTheCurrentYear) {
  struct Case {
    int written, current, window, expected;
  } cases[] = {
      {85, 2026, 50, 1985}, {25, 2026, 50, 2025}, {76, 2026, 50, 1976}, {75, 2026, 50, 2075},
      {26, 2026, 50, 2026}, {0, 2026, 50, 2000},  {99, 2026, 50, 1999}, {99, 2050, 50, 2099},
      {0, 2050, 50, 2000},  {29, 2080, 50, 2129}, {30, 2080, 50, 2030}, {85, 2026, 0, 2085},
      {25, 1999, 0, 1925},  {85, 2026, 20, 2085}, {6, 2026, 20, 2006},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandTwoDigitYear(c.written, c.current, c.window), c.expected)
        << c.written << " in " << c.current << ", window " << c.window;

  // Reading text uses the year of the clock and the window of the settings.
  auto yearOf = [](const char* text, const TFormatSettings& fs) {
    TDateTime v = 0;
    return TryStrToDateTime(text, v, fs) ? DecodeDateTime(v).Year : -1;
  };
  {
    const TFixedNowScope now(EncodeDate(2026, 6, 1));
    EXPECT_EQ(yearOf("12/31/85", kInv), 1985);
    EXPECT_EQ(yearOf("1/2/25 10:30", kInv), 2025);
    EXPECT_EQ(yearOf("31.12.85", kTr), 1985);
    TFormatSettings centuryOnly = kInv;
    centuryOnly.TwoDigitYearCenturyWindow = 0;
    EXPECT_EQ(yearOf("12/31/85", centuryOnly), 2085);
    EXPECT_EQ(yearOf("12/31/0085", kInv), 85);  // four digits are taken as written
  }
  const TFixedNowScope later(EncodeDate(2090, 1, 1));
  EXPECT_EQ(yearOf("12/31/85", kInv), 2085);
  EXPECT_EQ(yearOf("12/31/39", kInv), 2139);
}

TEST(DateTime, FixedNowScopesNestAndRestore) {
  const TDateTime moment = EncodeDate(2026, 6, 1) + EncodeTime(14, 30, 0, 0);
  {
    const TFixedNowScope outer(moment);
    EXPECT_EQ(Now(), moment);
    EXPECT_EQ(Today(), EncodeDate(2026, 6, 1));
    {
      const TFixedNowScope inner(EncodeDate(1985, 12, 31));
      EXPECT_EQ(Now(), EncodeDate(1985, 12, 31));
    }
    EXPECT_EQ(Now(), moment);
  }
  // The system clock again: a moment after this code was written.
  EXPECT_GT(Now(), EncodeDate(2025, 1, 1));
}

}  // namespace
}  // namespace korvel
