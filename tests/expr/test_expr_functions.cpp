/*
 * Checks the expression evaluator's built-in functions by evaluating expression strings and
 * comparing each result with an expected Variant. Eval resolves only the three names in Fields, so
 * any other name stays unresolved. The fixture makes number and date text read and print in
 * invariant form for every test. One test puts Turkish settings on top of that to show which
 * results follow the locale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "expr/uExprEval.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"

namespace korvel {
namespace {

// Each helper picks the Variant constructor by its C++ argument type, so an expected value carries
// the integer width or floating type the function is meant to return; for example, ROUND cases
// expect I64 while INT cases expect I32.
Variant I32(int32_t v) { return Variant(v); }
Variant I64(int64_t v) { return Variant(v); }
Variant Dbl(double v) { return Variant(v); }
Variant Str(const char* v) { return Variant(v); }
const Variant kNull = Variant::Null();

// Returns true and fills value only for the three known names; any other name returns false, which
// is why Unknown adds nothing inside CONCAT. Far holds a serial so large that date functions give
// Null, while ABS still reads it as the plain number.
bool Fields(const std::string& name, Variant& value) {
  if (name == "When") value = Variant::FromDateTime(45356.75);  // 2024-03-05 18:00
  else if (name == "Far") value = Variant::FromDateTime(1e12);
  else if (name == "Nothing") value = Variant::Null();
  else return false;
  return true;
}

// The last argument is the aggregate callback; it is null here, so SUM(Amount) yields Null.
Variant Eval(const std::string& expr) { return TExprEvaluator::EvalExpression(expr, Fields, nullptr, nullptr); }

struct Case {
  const char* expr;
  Variant expected;
};

void ExpectAll(std::initializer_list<Case> cases) {
  // All cases share this one assertion line, so the streamed expression is what identifies a
  // failing case.
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << "expression: " << c.expr;
}

class ExprFunctions : public ::testing::Test {
 protected:
  // As a member, the scope is already in force when each test body starts and covers every case in
  // it.
  TFormatSettingsScope FSettings{TFormatSettings::Invariant()};
};

// Rounding goes to the even neighbour at halves (2.5 gives 2, 3.5 gives 4). Results outside 64-bit
// integers become Null. MOD works on truncated operands, so 7.9 and 3.9 become 7 and 3, giving 1;
// a divisor of 0.5 truncates to 0 and gives 0.
TEST_F(ExprFunctions, Numeric) {
  ExpectAll({
      {"ROUND(2.5)", I64(2)},
      {"ROUND(3.5)", I64(4)},
      {"ROUND(-2.5)", I64(-2)},
      {"ROUND(2.456, 2)", Dbl(2.46)},
      {"ROUND(7)", I64(7)},
      {"round(7.6)", I64(8)},
      {"Round('2.6')", I64(3)},
      {"ROUND(POWER(10, 300))", kNull},  // beyond 64 bits
      {"ROUND(Nothing)", I64(0)},        // a Null argument takes the default
      {"ROUND(99999999999999999999.5)", kNull},
      {"TRUNC(-2.5)", I64(-2)},
      {"TRUNC(99999999999999999999.5)", kNull},
      {"INT(-2.5)", I32(-3)},
      {"INT(2.5)", I32(2)},
      {"INT(3000000000.5)", I64(3000000000)},  // kept exact beyond 32 bits
      {"FRAC(-2.5)", Dbl(-0.5)},
      {"ABS(-3)", Dbl(3)},
      {"ABS()", Dbl(0)},
      {"SQRT(16)", Dbl(4)},
      {"SQRT(-1)", kNull},
      {"SQR(3)", Dbl(9)},
      {"MOD(7, 3)", I32(1)},
      {"MOD(-7, 3)", I32(-1)},
      {"MOD(7, -3)", I32(1)},
      {"MOD(7, 0)", I32(0)},
      {"MOD(7, 0.5)", I32(0)},
      {"MOD(7.9, 3.9)", I32(1)},
      {"POWER(2, 10)", Dbl(1024)},
      {"POWER(0, -1)", kNull},    // infinite
      {"POWER(10, 400)", kNull},  // overflows
      {"POWER(-8, 1/3)", kNull},  // no real result
      {"MINOF(3)", Dbl(0)},
      {"MINOF(3, 2)", Dbl(2)},
      {"MAXOF('x', 2)", Dbl(2)},
      {"MAXOF('5', 2)", Dbl(5)},
      {"MAXOF(Nothing, -1)", Dbl(0)},
      {"ABS(Far)", Dbl(1e12)},
  });
}

// UPPER and LOWER leave the non-ASCII letters unchanged. Lengths and positions count UTF-16 code
// units, so the emoji takes two: it adds 2 and the accented letter adds 1, for a length of 3. COPY
// is 1-based and clamps its start and count to the text.
TEST_F(ExprFunctions, Text) {
  ExpectAll({
      {"UPPER('çaz')", Str("çAZ")},
      {"LOWER('ÇAZ')", Str("Çaz")},
      {"UPPER(12)", Str("12")},
      {"UPPER(Nothing)", Str("")},
      {"TRIM('\t x y  ')", Str("x y")},
      {"LENGTH('abc')", I32(3)},
      {"LENGTH('😀é')", I32(3)},  // UTF-16 code units
      {"LENGTH()", I32(0)},
      {"COPY('abcdef', 3)", Str("cdef")},
      {"COPY('abcdef', 2, 3)", Str("bcd")},
      {"COPY('abcdef', 5, 10)", Str("ef")},
      {"COPY('abcdef', 7)", Str("")},
      {"COPY('abcdef', 2, 0)", Str("")},
      {"COPY('abcdef', 2, -1)", Str("")},
      {"COPY('abcdef', 0, 2)", Str("ab")},  // a start below 1 counts as 1
      {"COPY('abcdef', 1, 1000000000000)", Str("abcdef")},
      {"COPY('a😀b', 2, 2)", Str("😀")},
      {"COPY('a😀b', 3)", Str("\xEF\xBF\xBD" "b")},  // half a surrogate pair
      {"POS('c', 'abc')", I32(3)},
      {"POS('C', 'abc')", I32(0)},
      {"POS('', 'abc')", I32(0)},
      {"POS('b', '😀b')", I32(3)},
      {"REPLACE('aXbX', 'X', '--')", Str("a--b--")},
      {"REPLACE('abc', '', 'x')", Str("abc")},
      {"REPLACE('aaa', 'a', 'aa')", Str("aaaaaa")},
      {"CONCAT('a', Unknown, 1, 2.5, 1=1)", Str("a12.5True")},
      {"CONCAT()", Str("")},
  });
}

// STR shows at most six decimals, and fewer when the integer part is long; the 12-digit case keeps
// three. FORMAT gives Null for an unsupported directive or a missing or mismatched argument. With
// no argument at all, the pattern comes back untouched, even '%d'.
TEST_F(ExprFunctions, StrAndFormat) {
  ExpectAll({
      {"STR(5)", Str("5")},
      {"STR(2.50)", Str("2.5")},
      {"STR(1/3)", Str("0.333333")},
      {"STR(3.14159265)", Str("3.141593")},
      {"STR(-0.0000001)", Str("0")},
      {"STR(123456789012.345678)", Str("123456789012.346")},
      {"STR('abc')", Str("0")},
      {"STR(100000000000000000000.0)", kNull},  // a whole number beyond 64 bits
      {"FORMAT('%s pcs', 3)", Str("3 pcs")},
      {"FORMAT('%s', Nothing)", Str("")},
      {"FORMAT('%.2f', 3.14159)", Str("3.14")},
      {"FORMAT('%8.3f|', 2)", Str("   2.000|")},
      {"FORMAT('%-8.1f|', 2)", Str("2.0     |")},
      {"FORMAT('%n', 1234567.891)", Str("1,234,567.89")},
      {"FORMAT('%m', -5)", Str("(\xC2\xA4" "5.00)")},
      {"FORMAT('%.3e', 1234.5)", Str("1.23E+003")},
      {"FORMAT('%g', 0.5)", Str("0.5")},
      {"FORMAT('%.2f', 'abc')", Str("0.00")},  // a non-numeric value counts as 0
      {"FORMAT('100%%: %.0f', 7)", Str("100%: 7")},
      {"FORMAT('%d', 3)", kNull},
      {"FORMAT('%s %s', 3)", kNull},  // a second directive has no argument
      {"FORMAT('%f %s', 3)", kNull},  // "%s" present: the argument is text, "%f" does not fit
      {"FORMAT('%', 3)", kNull},
      {"FORMAT('%99999f', 3)", kNull},
      {"FORMAT('no directive')", Str("no directive")},
      {"FORMAT('%d')", Str("%d")},
  });
}

// Text that fails to parse comes back unchanged from FORMATDATETIME, but YEAR gives Null for it.
// When is serial 45356 plus 0.75 of a day, which is 18 hours. Single-letter tokens are not padded,
// so its minute prints as '0'.
TEST_F(ExprFunctions, DatesAndTimes) {
  ExpectAll({
      {"FORMATDATETIME('dd.mm.yyyy', '2024-03-05')", Str("05.03.2024")},
      {"FORMATDATETIME('hh:nn', '2024-03-05T14:30:00')", Str("14:30")},
      {"FORMATDATETIME('yyyy-mm-dd hh:nn:ss', '2024-03-05 14:30:59')", Str("2024-03-05 14:30:59")},
      {"FORMATDATETIME('hh:nn', '2024-03-05T14:30')", Str("00:00")},  // too short for a time
      {"FORMATDATETIME('dd.mm.yyyy', 'soon')", Str("soon")},
      {"FORMATDATETIME('dd.mm.yyyy', '2024-13-05')", Str("2024-13-05")},
      {"FORMATDATETIME('hh', '2024-03-05T25:00:00')", Str("2024-03-05T25:00:00")},
      {"FORMATDATETIME('dd.mm.yyyy', '03/05/2024')", Str("05.03.2024")},  // the locale's reading
      {"FORMATDATETIME('d/m/yy h:n', When)", Str("5/3/24 18:0")},
      {"FORMATDATETIME('dd.mm.yyyy', 45356)", Str("05.03.2024")},
      {"FORMATDATETIME('yyyy', Nothing)", Str("")},
      {"FORMATDATETIME('yyyy', Far)", kNull},
      {"FORMATDATETIME('yyyy')", Str("")},
      {"FORMATDATETIME('yyyy', 1=1)", Str("True")},
      {"YEAR(When)", I32(2024)},
      {"MONTH('03/05/2024')", I32(3)},
      {"DAY(45356)", I32(5)},
      {"YEAR('soon')", kNull},
      {"YEAR()", kNull},
      {"YEAR(Far)", kNull},
  });
  {
    // Two-digit years fall in the 100 years that begin 50 years before the current one.
    const TFixedNowScope clock(EncodeDate(2026, 6, 1) + 0.25);
    // With the clock's year at 2026, the window runs from 1976 to 2075, so '76' reads as 1976 and
    // '75' as 2075. TODAY drops the clock's 0.25 fraction, while NOW keeps it.
    ExpectAll({
        {"YEAR('12/31/85')", I32(1985)},
        {"YEAR('12/31/25')", I32(2025)},
        {"YEAR('1/1/76')", I32(1976)},
        {"YEAR('1/1/75')", I32(2075)},
        {"FORMATDATETIME('yyyy-mm-dd', '12/31/85')", Str("1985-12-31")},
        {"TODAY()", Variant::FromDateTime(EncodeDate(2026, 6, 1))},
        {"NOW()", Variant::FromDateTime(EncodeDate(2026, 6, 1) + 0.25)},
    });
  }
  // The fixed clock is gone here, so only the shape is checked: TODAY is a whole serial, and NOW
  // falls within the same day at or after it.
  const Variant today = Eval("TODAY()"), now = Eval("NOW()");
  ASSERT_TRUE(today.IsDateTime());
  ASSERT_TRUE(now.IsDateTime());
  EXPECT_EQ(today.AsDouble(), std::floor(today.AsDouble()));
  EXPECT_GE(now.AsDouble(), today.AsDouble());
  EXPECT_LT(now.AsDouble() - today.AsDouble(), 1.0);
}

// A call to an unknown function yields Null without stopping the parse, and Null plus text gives
// the text.
TEST_F(ExprFunctions, ConditionsUnknownNamesAndAggregates) {
  ExpectAll({
      {"IIF(1 > 2, 'a', 'b')", Str("b")},
      {"IIF('x', 'a', 'b')", Str("a")},
      {"IIF(0, 'a')", kNull},
      {"IIF(1)", kNull},
      {"IIF()", kNull},
      {"FOO(1)", kNull},
      {"FOO(1) + 'x'", Str("x")},  // a failed call is Null and parsing goes on
      {"SUM(Amount)", kNull},     // no aggregate callback
  });
  // The evaluator catches what an aggregate callback throws and uses Null for that call, so the
  // sum still gives 'x'.
  TAggregateFunc throwing = [](const std::string&, const std::string&) -> Variant {
    throw std::runtime_error("no data");
  };
  EXPECT_EQ(TExprEvaluator::EvalExpression("MAX(Amount) + 'x'", nullptr, nullptr, throwing), Str("x"));
}

// Literals in the expression keep the dot as decimal point. Text read from or written to values
// follows the current locale: decimal comma, dot as thousands separator, day-first dates and
// Turkish names.
TEST_F(ExprFunctions, LocaleAffectsTextButNotLiterals) {
  // Declared after the fixture's scope, so for this test it overrides the invariant settings.
  TFormatSettingsScope tr(TFormatSettings::Turkish());
  ExpectAll({
      {"STR(2.5)", Str("2,5")},
      {"FORMAT('%.2f', 3.14159)", Str("3,14")},
      {"FORMAT('%n', 1234567.891)", Str("1.234.567,89")},
      {"ROUND('2,6')", I64(3)},  // numeric text reads in the current locale
      {"MONTH('05.03.2024')", I32(3)},
      {"FORMATDATETIME('dddd d mmmm', 45356)", Str("Salı 5 Mart")},
  });
}

}  // namespace
}  // namespace korvel
