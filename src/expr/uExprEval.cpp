#include "expr/uExprEval.h"
#include "expr/uExprChars.h"

#include <algorithm>

#include "rtl/Exception.h"
#include "rtl/NumberText.h"
#include "rtl/RunBudget.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

using exprchars::IsDigit;
using exprchars::IsIdentChar;
using exprchars::IsWordChar;
using exprchars::UpperAscii;

bool IsAggregateName(const std::string& name) {
  return name == "SUM" || name == "AVG" || name == "COUNT" || name == "MIN" || name == "MAX";
}

// "/" of the language: 0 for a missing, empty or zero divisor, otherwise real division.
Variant DivideOperands(const Variant& left, const Variant& right) {
  if (right.IsNullOrEmpty()) return Variant(int32_t{0});
  const std::string text = right.ToString();
  if (text.empty()) return Variant(int32_t{0});
  double divisor;
  if (right.TryAsDouble(divisor) && divisor == 0) return Variant(int32_t{0});
  return Variant::Divide(left, right);
}

// "+" of the language: text concatenation when either side is a string. The text of
// `left` is extended in place, so that joining n pieces takes time linear in the
// length of the result (a copy per step would make it quadratic). `left` is taken
// and must be assigned the result.
Variant AddOperands(Variant& left, const Variant& right) {
  if (left.IsString() || right.IsString()) {
    const std::string tail = right.IsString() ? std::string() : right.ToString();
    const std::string& tailText = right.IsString() ? right.StringValue() : tail;
    const size_t leftSize = left.IsString() ? left.StringValue().size() : 0;
    if (leftSize + tailText.size() > TExprEvaluator::kMaxTextBytes) throw Exception("Text too long");
    std::string text = left.TakeString();
    if (text.size() + tailText.size() > TExprEvaluator::kMaxTextBytes) throw Exception("Text too long");
    text += tailText;
    return Variant(std::move(text));
  }
  return Variant::Add(left, right);
}

// Work done by the evaluators of this thread since the run budget's deadline was last
// checked: one unit per operand, and one per KiB of text an operator or function makes
// (so that steps that copy megabytes are checked sooner).
thread_local uint32_t tWorkSinceCheck = 0;
constexpr uint32_t kWorkPerDeadlineCheck = 1024;

void CountWork(size_t units) {
  tWorkSinceCheck += static_cast<uint32_t>(std::min<size_t>(units, kWorkPerDeadlineCheck));
  if (tWorkSinceCheck < kWorkPerDeadlineCheck) return;
  tWorkSinceCheck = 0;
  BudgetCheckDeadlineAtPlace("evaluating an expression");
}

void CountTextWork(const Variant& value) {
  if (value.IsString() && value.StringValue().size() >= 1024) CountWork(value.StringValue().size() >> 10);
}

}  // namespace

TExprEvaluator::TNestingGuard::TNestingGuard(TExprEvaluator& owner) : FOwner(owner) {
  if (++FOwner.FDepth > kMaxNesting) {
    --FOwner.FDepth;
    throw Exception("Expression nested too deeply");
  }
}

TExprEvaluator::TExprEvaluator(std::u16string text, const TGetIdentValueFunc& getField,
                               const TGetIdentValueFunc& getVar, const TAggregateFunc& getAggregate)
    : FText(std::move(text)), FGetField(getField), FGetVar(getVar), FGetAggregate(getAggregate) {}

Variant TExprEvaluator::EvalExpression(const std::string& Expr, const TGetIdentValueFunc& AGetField,
                                       const TGetIdentValueFunc& AGetVar, const TAggregateFunc& AGetAggregate) {
  TTrace trace;
  return EvalTraced(Expr, AGetField, AGetVar, AGetAggregate, trace);
}

Variant TExprEvaluator::EvalTraced(const std::string& Expr, const TGetIdentValueFunc& AGetField,
                                   const TGetIdentValueFunc& AGetVar, const TAggregateFunc& AGetAggregate,
                                   TTrace& Trace) {
  try {
    TExprEvaluator evaluator(Utf8ToUtf16(Expr), AGetField, AGetVar, AGetAggregate);
    Variant value = evaluator.ParseOr();
    Trace = evaluator.FTrace;
    return value;
  } catch (const EBudgetExceeded&) {
    throw;  // a limit of the run, not a fault of the expression
  } catch (...) {
    Trace = TTrace{};
    Trace.Failed = true;
    return Variant::Null();
  }
}

std::string TExprEvaluator::EvalText(const std::string& Text, const TGetIdentValueFunc& AGetField,
                                     const TGetIdentValueFunc& AGetVar, const TAggregateFunc& AGetAggregate) {
  if (Text.find('[') == std::string::npos) return Text;
  try {
    return ExpandBrackets(Text, AGetField, AGetVar, AGetAggregate);
  } catch (const EBudgetExceeded&) {
    throw;
  } catch (...) {
    return Text;  // only running out of memory gets here
  }
}

std::string TExprEvaluator::ExpandBrackets(const std::string& Text, const TGetIdentValueFunc& AGetField,
                                           const TGetIdentValueFunc& AGetVar,
                                           const TAggregateFunc& AGetAggregate) {
  std::string result;
  size_t pos = 0;
  while (true) {
    const size_t open = Text.find('[', pos);
    if (open == std::string::npos) {
      result.append(Text, pos);
      break;
    }
    result.append(Text, pos, open - pos);
    const size_t close = Text.find(']', open + 1);
    if (close == std::string::npos) {
      result.append(Text, open);
      break;
    }
    const std::string expr = Text.substr(open + 1, close - open - 1);
    TTrace trace;
    const Variant value = EvalTraced(expr, AGetField, AGetVar, AGetAggregate, trace);
    bool written = false;
    if (!value.IsNullOrEmpty()) {
      try {
        result += value.ToString();
        written = true;
      } catch (...) {
      }
    } else {
      // A field without a value prints empty; anything unknown or failed stays visible.
      written = trace.EmptyField && !trace.Unknown && !trace.Failed;
    }
    if (!written) result.append(Text, open, close - open + 1);
    pos = close + 1;
  }
  return result;
}

char16_t TExprEvaluator::PeekChar() const {
  return FPos >= 1 && static_cast<size_t>(FPos) <= FText.size() ? FText[static_cast<size_t>(FPos - 1)] : u'\0';
}

void TExprEvaluator::SkipWS() {
  while (PeekChar() == u' ' || PeekChar() == u'\t') ++FPos;
}

bool TExprEvaluator::TryMatchKeyword(std::u16string_view keyword) {
  SkipWS();
  int32_t end = FPos;
  while (static_cast<size_t>(end) <= FText.size() && IsWordChar(FText[static_cast<size_t>(end - 1)])) ++end;
  const size_t length = static_cast<size_t>(end - FPos);
  if (length != keyword.size()) return false;
  for (size_t i = 0; i < length; ++i)
    if (UpperAscii(FText[static_cast<size_t>(FPos - 1) + i]) != UpperAscii(keyword[i])) return false;
  FPos = end;
  return true;
}

std::u16string TExprEvaluator::ReadIdent() {
  const int32_t start = FPos;
  while (IsIdentChar(PeekChar())) ++FPos;
  return FText.substr(static_cast<size_t>(start - 1), static_cast<size_t>(FPos - start));
}

Variant TExprEvaluator::ParseNumber() {
  const int32_t start = FPos;
  bool period = false;
  while (true) {
    const char16_t c = PeekChar();
    if (IsDigit(c)) {
      ++FPos;
    } else if (c == u'.' && !period) {
      period = true;
      ++FPos;
    } else {
      break;
    }
  }
  // The run holds only ASCII digits and at most one period.
  const std::string text = Utf16ToUtf8(FText.substr(static_cast<size_t>(start - 1), static_cast<size_t>(FPos - start)));
  if (period) {
    double value;
    if (!TryStrToFloat(text, value, ".")) value = 0.0;
    return Variant(value);
  }
  int64_t value;
  if (!TryStrToInt64(text, value)) value = 0;
  return Variant(value);
}

Variant TExprEvaluator::ParseString() {
  const char16_t quote = PeekChar();
  ++FPos;
  const size_t from = static_cast<size_t>(FPos - 1);
  size_t end = FText.find(quote, from);
  if (end == std::u16string::npos) end = FText.size();
  FPos = static_cast<int32_t>(end) + 2;  // past the closing quote, or past the end
  if (static_cast<size_t>(FPos) > FText.size() + 1) FPos = static_cast<int32_t>(FText.size()) + 1;
  return Variant(Utf16ToUtf8(std::u16string_view(FText).substr(from, end - from)));
}

Variant TExprEvaluator::ResolveIdent(const std::string& name) {
  if (name.empty()) return Variant::Null();
  Variant value;
  if (FGetField && FGetField(name, value)) {
    if (value.IsNullOrEmpty()) FTrace.EmptyField = true;
    return value;
  }
  value = Variant();
  if (FGetVar && FGetVar(name, value)) return value;
  FTrace.Unknown = true;
  return Variant::Null();
}

Variant TExprEvaluator::ParseOr() {
  Variant left = ParseAnd();
  while (TryMatchKeyword(u"OR")) {
    const Variant right = ParseAnd();
    left = Variant(ToBoolV(left) || ToBoolV(right));
  }
  return left;
}

Variant TExprEvaluator::ParseAnd() {
  Variant left = ParseNot();
  while (TryMatchKeyword(u"AND")) {
    const Variant right = ParseNot();
    left = Variant(ToBoolV(left) && ToBoolV(right));
  }
  return left;
}

Variant TExprEvaluator::ParseNot() {
  TNestingGuard guard(*this);
  if (TryMatchKeyword(u"NOT")) return Variant(!ToBoolV(ParseNot()));
  return ParseComparison();
}

Variant TExprEvaluator::ParseComparison() {
  Variant left = ParseExpression();
  while (true) {
    SkipWS();
    const char16_t c = PeekChar();
    std::string_view op;
    if (c == u'=') {
      op = "=";
      ++FPos;
    } else if (c == u'<') {
      ++FPos;
      if (PeekChar() == u'>') {
        op = "<>";
        ++FPos;
      } else if (PeekChar() == u'=') {
        op = "<=";
        ++FPos;
      } else {
        op = "<";
      }
    } else if (c == u'>') {
      ++FPos;
      if (PeekChar() == u'=') {
        op = ">=";
        ++FPos;
      } else {
        op = ">";
      }
    } else {
      break;
    }
    const Variant right = ParseExpression();
    left = Variant(CompareVariants(left, op, right));
  }
  return left;
}

Variant TExprEvaluator::ParseExpression() {
  Variant left = ParseTerm();
  while (true) {
    SkipWS();
    const char16_t c = PeekChar();
    if (c != u'+' && c != u'-') break;
    ++FPos;
    const Variant right = ParseTerm();
    try {
      left = c == u'+' ? AddOperands(left, right) : Variant::Subtract(left, right);
    } catch (const std::exception&) {
      left = Variant::Null();  // only this step fails; parsing goes on
    }
    CountTextWork(right);
  }
  return left;
}

Variant TExprEvaluator::ParseTerm() {
  Variant left = ParseFactor();
  while (true) {
    SkipWS();
    const char16_t c = PeekChar();
    if (c != u'*' && c != u'/') break;
    ++FPos;
    const Variant right = ParseFactor();
    try {
      left = c == u'*' ? Variant::Multiply(left, right) : DivideOperands(left, right);
    } catch (const std::exception&) {
      left = Variant::Null();
    }
  }
  return left;
}

Variant TExprEvaluator::ParseFactor() {
  TNestingGuard guard(*this);
  CountWork(1);
  SkipWS();
  const char16_t c = PeekChar();
  if (c == u'"' || c == u'\'') return ParseString();
  if (c == u'(') {
    ++FPos;
    Variant value = ParseOr();
    SkipWS();
    if (PeekChar() == u')') ++FPos;
    return value;
  }
  if (c == u'+') {
    ++FPos;
    return ParseFactor();
  }
  if (c == u'-') {
    ++FPos;
    return Variant::Negate(ParseFactor());
  }
  if (IsDigit(c)) return ParseNumber();
  const std::string name = Utf16ToUtf8(ReadIdent());
  if (name.empty()) {
    FTrace.Unknown = true;  // no value where one was expected
    return Variant::Null();
  }
  const int32_t afterName = FPos;
  SkipWS();
  if (PeekChar() == u'(') {
    ++FPos;
    std::string upper = name;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    const std::vector<Variant> args = ParseArgList(IsAggregateName(upper));
    Variant result = CallFunction(upper, args);
    CountTextWork(result);
    return result;
  }
  FPos = afterName;
  return ResolveIdent(name);
}

std::vector<Variant> TExprEvaluator::ParseArgList(bool isAggregate) {
  std::vector<Variant> args;
  SkipWS();
  if (PeekChar() == u')') {
    ++FPos;
    return args;
  }
  if (isAggregate) {
    args.emplace_back(Utf16ToUtf8(ReadIdent()));
    SkipWS();
    if (PeekChar() == u')') ++FPos;
    return args;
  }
  while (true) {
    args.push_back(ParseOr());
    SkipWS();
    if (PeekChar() != u',') break;
    ++FPos;
  }
  if (PeekChar() == u')') ++FPos;
  return args;
}

}  // namespace korvel
