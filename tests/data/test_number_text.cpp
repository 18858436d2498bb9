// Numbers written as text in data, as the report totals read them.

#include <gtest/gtest.h>

#include "data/uValueText.h"
#include "rtl/FormatSettings.h"

namespace korvel {
namespace {

TEST(NumberText, GroupedDecimalAndLocaleForms) {
  struct Case {
    const char* Text;
    bool Turkish;
    bool Ok;
    double Value;
  };
  const Case cases[] = {
      {"7", false, true, 7},
      {" -12.5 ", false, true, -12.5},
      {"1e3", false, true, 1000},
      {"1,234.50", false, true, 1234.5},
      {"-12,345,678", false, true, -12345678},
      {"1,234", false, true, 1234},
      {"1,23", false, false, 0},      // groups after the first hold three digits
      {"1,2345", false, false, 0},
      {"1234,567", false, false, 0},  // the first group holds at most three
      {",123", false, false, 0},
      {"1,234.", false, false, 0},
      {"1.234,50", false, false, 0},
      {"n/a", false, false, 0},
      {"12 kg", false, false, 0},
      {"", false, false, 0},
      {"nan", false, false, 0},
      {"1.234,50", true, true, 1234.5},
      {"2,5", true, true, 2.5},
      {"1,234", true, true, 1234},  // read the culture-independent way first
      {"1.2.3", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + (c.Turkish ? " (Turkish)" : ""));
    const TFormatSettingsScope settings(c.Turkish ? TFormatSettings::Turkish() : TFormatSettings::Invariant());
    double value = -1;
    EXPECT_EQ(TryReadNumberText(c.Text, value), c.Ok);
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(value, c.Value);
    }
  }
}

}  // namespace
}  // namespace korvel
