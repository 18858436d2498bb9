// Value rules of the expression language: numbers, comparison and truth.

#include "expr/uExprEval.h"
#include "rtl/NumberText.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

// Trims characters of code 32 and below from both ends.
std::string_view TrimControl(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Ordinal comparison of UTF-16 code units with ASCII letters folded to upper case.
int CompareTextNoCase(const std::string& a, const std::string& b) {
  const std::u16string x = Utf8ToUtf16(a), y = Utf8ToUtf16(b);
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t p = UpperAscii(x[i]), q = UpperAscii(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// A date-time on one side and a date-time or a number (an integer, float or Boolean,
// not text) on the other: both compare by their day counts.
bool ComparableByValue(const Variant& left, const Variant& right, double& a, double& b) {
  if (!left.IsDateTime() && !right.IsDateTime()) return false;
  if (!(left.IsDateTime() || left.IsNumeric()) || !(right.IsDateTime() || right.IsNumeric())) return false;
  return left.TryAsDouble(a) && right.TryAsDouble(b);
}

}  // namespace

bool TryAsNumber(const Variant& value, double& number) {
  switch (value.Kind()) {
    case TVarKind::Int32:
    case TVarKind::Int64:
    case TVarKind::Double:
    case TVarKind::Boolean:
      return value.TryAsDouble(number);
    case TVarKind::String: {
      const std::string_view s = TrimControl(value.StringValue());
      if (s.empty()) return false;
      return TryStrToFloat(s, number, ".") || TryStrToFloat(s, number, ",");
    }
    default:
      return false;
  }
}

bool CompareVariants(const Variant& left, std::string_view op, const Variant& right) {
  int cmp;
  double a, b;
  if (ComparableByValue(left, right, a, b) || (TryAsNumber(left, a) && TryAsNumber(right, b)))
    cmp = a < b ? -1 : (a > b ? 1 : 0);
  else cmp = CompareTextNoCase(left.ToString(), right.ToString());
  if (op == "=") return cmp == 0;
  if (op == "<>") return cmp != 0;
  if (op == "<") return cmp < 0;
  if (op == ">") return cmp > 0;
  if (op == "<=") return cmp <= 0;
  if (op == ">=") return cmp >= 0;
  return false;
}

bool ToBoolV(const Variant& value) {
  switch (value.Kind()) {
    case TVarKind::Null:
    case TVarKind::Empty: return false;
    case TVarKind::Boolean: return value.AsBoolean();
    case TVarKind::String: {
      const std::string_view s = TrimControl(value.StringValue());
      return !s.empty() && s != "0";
    }
    default: {
      double number;
      if (TryAsNumber(value, number)) return number != 0;
      return true;
    }
  }
}

}  // namespace korvel
