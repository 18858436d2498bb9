#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "expr/uExprEval.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/RunBudget.h"

namespace korvel {
namespace {

Variant I32(int32_t v) { return Variant(v); }
Variant I64(int64_t v) { return Variant(v); }
Variant Dbl(double v) { return Variant(v); }
Variant Str(const char* v) { return Variant(v); }
Variant Bool(bool v) { return Variant(v); }
const Variant kNull = Variant::Null();

// A small environment: data fields, variables and an aggregate callback that
// records what it was asked.
class ExprEval : public ::testing::Test {
 protected:
  TFormatSettingsScope FSettings{TFormatSettings::Invariant()};
  std::map<std::string, Variant> FFields{{"Orders.Total", Dbl(100.5)}, {"Amount", I32(5)}, {"Name", Str("field")}};
  std::map<std::string, Variant> FVars{{"Name", Str("variable")}, {"Title", Str("Report")}, {"Empty", Variant()}};
  std::vector<std::string> FAsked;
  std::vector<std::pair<std::string, std::string>> FAggregates;

  TGetIdentValueFunc GetField = [this](const std::string& name, Variant& value) {
    FAsked.push_back(name);
    const auto it = FFields.find(name);
    if (it == FFields.end()) return false;
    value = it->second;
    return true;
  };
  TGetIdentValueFunc GetVar = [this](const std::string& name, Variant& value) {
    const auto it = FVars.find(name);
    if (it == FVars.end()) return false;
    value = it->second;
    return true;
  };
  TAggregateFunc GetAggregate = [this](const std::string& func, const std::string& field) {
    FAggregates.emplace_back(func, field);
    return Variant(int64_t{42});
  };

  Variant Eval(const std::string& expr) { return TExprEvaluator::EvalExpression(expr, GetField, GetVar, GetAggregate); }
  std::string Text(const std::string& text) { return TExprEvaluator::EvalText(text, GetField, GetVar, GetAggregate); }
};

struct Case {
  const char* expr;
  Variant expected;
};

void ExpectAll(const std::vector<Case>& cases, const std::function<Variant(const std::string&)>& eval) {
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << "expression: " << c.expr;
}

TEST_F(ExprEval, ArithmeticAndPrecedence) {
  ExpectAll({
                {"2 + 3 * 4", I64(14)},
                {"(2 + 3) * 4", I64(20)},
                {"-2 * 3", I64(-6)},
                {"- 2 * 3", I64(-6)},
                {"+4", I64(4)},
                {"10 - 4 - 3", I64(3)},  // left-associative
                {"7 / 2", Dbl(3.5)},
                {"8 / 2", Dbl(4.0)},     // division is real even for integers
                {"10 / 0", I32(0)},
                {"10 / ''", I32(0)},
                {"10 / Unknown", I32(0)},
                {"10 / '0'", I32(0)},
                {"'a' + 1", Str("a1")},
                {"1 + '2'", Str("12")},
                {"'3' * 2", Dbl(6)},
                {"'x' * 2", kNull},
                {"'x' * 2 + 1", kNull},     // the failed step is Null and Null + 1 is Null
                {"'x' * 2 + 'y'", Str("y")},  // ... but Null concatenates as empty text
                {"'6' - '2'", Dbl(4)},
                {"1 + 2.5", Dbl(3.5)},
                {"Unknown + 1", kNull},
                {"Unknown * 2", kNull},
                {"9223372036854775807 + 1", Dbl(9223372036854775808.0)},
                {"1e3", I64(1)},  // no exponent notation: e3 is left over
                {"(1 + 2", I64(3)},  // a missing ")" is accepted
                {"1 2", I64(1)},
                {"", kNull},
                {"*", kNull},
            },
            [&](const std::string& e) { return Eval(e); });
}

TEST_F(ExprEval, NumbersAndStrings) {
  ExpectAll({
                {"1.5.2", Dbl(1.5)},
                {"1.", Dbl(1.0)},
                {"0012", I64(12)},
                {"1234567890123456789012345", I64(0)},  // does not fit: 0
                {"9223372036854775807", I64(INT64_MAX)},
                {"'it''s'", Str("it")},      // no doubled-quote form
                {"\"say 'hi'\"", Str("say 'hi'")},
                {"'open", Str("open")},      // a missing closing quote takes the rest
                {"'ç€😀'", Str("ç€😀")},
            },
            [&](const std::string& e) { return Eval(e); });
  // ".5" is an identifier, not a number.
  EXPECT_EQ(Eval(".5"), kNull);
  EXPECT_EQ(FAsked.back(), ".5");
}

TEST_F(ExprEval, ComparisonsAndLogic) {
  ExpectAll({
                {"'abc' = 'ABC'", Bool(true)},
                {"'10' > '9'", Bool(true)},
                {"'b' > 'a'", Bool(true)},
                {"1 = 1.0", Bool(true)},
                {"1 <> 2", Bool(true)},
                {"2 <= 2", Bool(true)},
                {"3 >= 4", Bool(false)},
                {"'1,5' = 1.5", Bool(true)},  // "," is tried as decimal separator too
                {"10 = 'ten'", Bool(false)},
                {"'10' = ' 10 '", Bool(true)},
                {"1 < 2 < 3", Bool(true)},    // (1 < 2) is True = -1, and -1 < 3
                {"3 > 2 > 1", Bool(false)},   // -1 > 1 is false
                {"1 == 1", Bool(false)},      // the second "=" starts a Null factor
                {"NOT 0", Bool(true)},
                {"not 1", Bool(false)},
                {"NOT NOT 'x'", Bool(true)},
                {"'false' AND 1", Bool(true)},
                {"'0' OR ''", Bool(false)},
                {"Unknown OR 0", Bool(false)},
                {"1 and 0 or 1", Bool(true)},
                {"1 OR 0 AND 0", Bool(true)},  // AND binds tighter
                {"NOTE", kNull},               // an identifier, not the keyword NOT
                {"1 ANDY 0", I64(1)},          // ANDY is not AND; the rest is ignored
                {"Orders.Total > 100", Bool(true)},
            },
            [&](const std::string& e) { return Eval(e); });
}

TEST_F(ExprEval, DateTimesCompareByValue) {
  auto date = [](int y, int m, int d) { return Variant::FromDateTime(EncodeDate(y, m, d)); };
  FFields["Dec1"] = date(2023, 12, 1);
  FFields["Jan15"] = date(2024, 1, 15);  // day 45306
  FFields["Feb15"] = date(2024, 2, 15);
  FFields["Mar5"] = date(2024, 3, 5);
  const std::vector<Case> cases = {
      {"Dec1 < Jan15", Bool(true)},
      {"Jan15 > Dec1", Bool(true)},
      {"Mar5 < Feb15", Bool(false)},
      {"Feb15 <= Mar5", Bool(true)},
      {"Jan15 = Jan15", Bool(true)},
      {"Dec1 + 45 = Jan15", Bool(true)},
      {"Jan15 = 45306", Bool(true)},
      {"45306.5 > Jan15", Bool(true)},
      {"Jan15 >= 45307", Bool(false)},
      {"TODAY() > Dec1", Bool(true)},
      {"TODAY() < Jan15", Bool(true)},
      {"NOW() > TODAY()", Bool(true)},
  };
  const TFixedNowScope clock(EncodeDate(2024, 1, 10) + 0.5);
  ExpectAll(cases, [&](const std::string& e) { return Eval(e); });
  // Not the text of the locale: in dd.MM.yyyy, "05.03.2024" sorts before "15.02.2024".
  TFormatSettingsScope tr(TFormatSettings::Turkish());
  ExpectAll(cases, [&](const std::string& e) { return Eval(e); });
  // Text on the other side still compares as text.
  EXPECT_EQ(Eval("Mar5 = '05.03.2024'"), Bool(true));
}

TEST_F(ExprEval, IdentifiersGoToFieldsThenVariables) {
  EXPECT_EQ(Eval("Orders.Total"), Dbl(100.5));
  EXPECT_EQ(FAsked, std::vector<std::string>{"Orders.Total"});  // one dotted name
  EXPECT_EQ(Eval("Name"), Str("field"));                         // fields win
  EXPECT_EQ(Eval("Title"), Str("Report"));
  EXPECT_EQ(Eval("title"), kNull);  // names keep their case
  EXPECT_EQ(Eval("Empty"), Variant());
  EXPECT_EQ(Eval("Nobody"), kNull);
  // Letters outside ASCII end an identifier.
  EXPECT_EQ(Eval("Amounté"), I32(5));
  // Missing callbacks are allowed.
  EXPECT_EQ(TExprEvaluator::EvalExpression("Amount + 1", nullptr, nullptr, nullptr), kNull);
  EXPECT_EQ(TExprEvaluator::EvalExpression("2 + 1", nullptr, nullptr, nullptr), I64(3));
}

TEST_F(ExprEval, AggregatesReceiveTheFieldName) {
  EXPECT_EQ(Eval("sum(Amount)"), I64(42));
  EXPECT_EQ(Eval("Avg ( Orders.Total )"), I64(42));
  EXPECT_EQ(Eval("COUNT()"), I64(42));
  EXPECT_EQ(Eval("COUNT(*)"), kNull);  // "*" is no identifier: 42 * Null
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(FAggregates, (std::vector<P>{{"SUM", "Amount"}, {"AVG", "Orders.Total"}, {"COUNT", ""}, {"COUNT", ""}}));
  EXPECT_EQ(TExprEvaluator::EvalExpression("SUM(Amount)", GetField, GetVar, nullptr), kNull);
}

TEST_F(ExprEval, LineBreaksAreNotWhiteSpace) {
  EXPECT_EQ(Eval("1 +\n2"), kNull);
  EXPECT_EQ(Eval("1\n+ 2"), I64(1));
  EXPECT_EQ(Eval("1\t+\t2"), I64(3));
}

TEST_F(ExprEval, FailuresGiveNullAndNeverEscape) {
  FFields["Boom"] = Variant();
  GetVar = [](const std::string& name, Variant&) -> bool {
    if (name == "Boom") throw std::runtime_error("callback failed");
    return false;
  };
  EXPECT_EQ(Eval("1 + Boom"), I64(1));  // Empty from the field counts 0; no variable asked
  FFields.erase("Boom");
  EXPECT_EQ(Eval("1 + Boom"), kNull);     // the throwing variable callback
  EXPECT_EQ(Eval("'x' + -'y'"), kNull);  // negating a non-number fails the evaluation
  // Deep nesting ends in Null instead of exhausting the stack.
  EXPECT_EQ(Eval(std::string(100000, '(') + "1"), kNull);
  EXPECT_EQ(Eval(std::string(100000, '-') + "1"), kNull);
  EXPECT_EQ(Eval(std::string(50, '(') + "1" + std::string(50, ')')), I64(1));
  // The whole expression takes two levels of nesting, a parenthesis or a call two more,
  // a sign or NOT one more.
  auto nested = [](const std::string& open, int n, const std::string& close) {
    std::string e;
    for (int i = 0; i < n; ++i) e += open;
    e += "1";
    for (int i = 0; i < n; ++i) e += close;
    return e;
  };
  EXPECT_EQ(Eval(nested("(", 99, ")")), I64(1));
  EXPECT_EQ(Eval(nested("(", 100, ")")), kNull);
  EXPECT_EQ(Eval(nested("ABS(", 99, ")")), Dbl(1));
  EXPECT_EQ(Eval(nested("ABS(", 100, ")")), kNull);
  EXPECT_EQ(Eval(nested("-", 198, "")), I64(1));
  EXPECT_EQ(Eval(nested("-", 199, "")), kNull);
  EXPECT_EQ(Eval(nested("NOT ", 198, "")), Bool(true));
  EXPECT_EQ(Eval(nested("NOT ", 199, "")), kNull);
  // Repeated replacement cannot grow a text without bound.
  std::string limit = "'aaaa'";
  for (int i = 0; i < 11; ++i) limit = "REPLACE(" + limit + ", 'a', 'aaaa')";
  EXPECT_EQ(Eval("LENGTH(" + limit + ")"), Variant(int32_t{16 << 20}));  // exactly at the limit
  EXPECT_EQ(Eval("REPLACE(" + limit + ", 'a', 'aaaa')"), kNull);
  EXPECT_EQ(Eval("CONCAT(" + limit + ", '!')"), kNull);
  EXPECT_EQ(Eval(limit + " + '!'"), kNull);
  std::string nots;
  for (int i = 0; i < 10000; ++i) nots += "NOT ";
  EXPECT_EQ(Eval(nots + "1"), kNull);
}

TEST_F(ExprEval, LongJoinsAreExactAndARunDeadlineStopsOneExpression) {
  // Joining extends the text so far; mixed kinds keep their rules (numbers add until
  // a text joins them).
  std::string joined, expr = "1 + 2";
  for (int i = 0; i < 32000; ++i) {
    expr += " + 'p" + std::to_string(i) + "'";
    joined += "p" + std::to_string(i);
  }
  EXPECT_EQ(Eval(expr + " + 4"), Variant("3" + joined + "4"));
  EXPECT_EQ(Eval("Name + Amount + Amount"), Str("field55"));

  // Under a run budget the deadline is checked every so many steps, also inside one
  // expression, and a limit is an error of the run, never a Null of the expression.
  double looks = 0;
  TRunLimits limits;
  limits.TimeoutSeconds = 20;
  limits.TimeSetting = "--timeout";
  TRunBudgetScope budget(limits, [&] { return looks++; });
  EXPECT_EQ(Eval("'x' + -'y'"), kNull);  // an evaluation error is still Null
  const std::string where = "element 2 of band 1 (Title)";
  const TBudgetPlace place([](const void* text) { return *static_cast<const std::string*>(text); }, &where);
  for (const std::string& text : {expr, "before [" + expr + "] after"}) {
    try {
      if (text == expr) Eval(text);
      else Text(text);
      ADD_FAILURE() << "the deadline passed unnoticed";
    } catch (const EBudgetExceeded& e) {
      EXPECT_STREQ(e.what(),
                   "time limit of 20 s reached while evaluating an expression in element 2 of band 1 (Title) (--timeout)");
    }
  }
  EXPECT_LT(looks, 40);  // a look every 1024 steps, not at each one
}

TEST_F(ExprEval, TemplateExpansion) {
  struct TextCase {
    const char* in;
    const char* out;
  } cases[] = {
      {"Total: [1+1] pcs", "Total: 2 pcs"},
      {"[Unknown]", "[Unknown]"},
      {"a [b", "a [b"},
      {"no brackets", "no brackets"},
      {"[a[b]]", "[a[b]]"},              // expression "a[b" is Null, final "]" is text
      {"[1][2]", "12"},
      {"[]", "[]"},
      {"[Empty] and [Title]", "[Empty] and Report"},
      {"[7/2] [1=1] [1=2]", "3.5 True False"},
      {"[Orders.Total * 2]", "201"},
      {"x]y[", "x]y["},
      {"[1/3]", "0.333333333333333"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(Text(c.in), c.out) << c.in;
  TFormatSettingsScope tr(TFormatSettings::Turkish());
  EXPECT_EQ(Text("[7/2]"), "3,5");  // numbers in expressions always use "."
}

TEST_F(ExprEval, AFieldWithoutAValuePrintsEmptyWhatIsUnknownStaysAsWritten) {
  FFields["Price"] = kNull;  // a field the data has, without a value in this record
  struct TextCase {
    const char* in;
    const char* out;
  } cases[] = {
      {"Ref: [Price].", "Ref: ."},
      {"[Price * 2] [Price + 1] [-Price] [(Price)]", "   "},  // arithmetic on no value is no value
      {"[Price + ' EUR']", " EUR"},                         // text joins an empty text
      {"[IIF(Price > 0, 'paid', 'open')]", "open"},
      {"[Price][Amount]", "5"},
      {"[Price + Nope]", "[Price + Nope]"},  // an unknown name keeps the part visible
      {"[Price *]", "[Price *]"},            // so does a missing operand
      {"[Empty]", "[Empty]"},                // a variable without a value is no field
      {"[Nope]", "[Nope]"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(Text(c.in), c.out) << c.in;
  // The value of the expression itself is still Null.
  EXPECT_EQ(Eval("Price * 2"), kNull);
}

}  // namespace
}  // namespace korvel
