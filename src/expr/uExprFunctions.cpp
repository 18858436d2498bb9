// The built-in function library of the expression language.

#include <climits>
#include <cmath>
#include <unordered_map>

#include "expr/uExprEval.h"
#include "expr/uExprFunctions.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/FormatDirective.h"
#include "rtl/NumberText.h"
#include "rtl/RunBudget.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

// One tag per built-in function; CallFunction switches on it after the name lookup, so a new
// function needs a tag, a kFunctions entry and a switch case.
enum class TFunc {
  Abs, Round, Trunc, Int, Frac, Sqrt, Sqr, Mod, Power, MinOf, MaxOf,
  Upper, Lower, Trim, Length, Copy, Pos, Replace, Str, Concat, Format,
  Today, Now, Year, Month, Day, FormatDateTime, Iif,
  Sum, Avg, Count, Min, Max,
};

// Pairs the public description of a function with the tag that CallFunction dispatches on.
struct TFuncEntry {
  TExprFunctionInfo Info;
  TFunc Func;
};

// Every function with the number of arguments it reads; a call with fewer takes the
// defaults, extra ones are ignored (MaxArgs -1: any number).
const TFuncEntry kFunctions[] = {
    {{"ABS", 1, 1, false}, TFunc::Abs},         {{"ROUND", 1, 2, false}, TFunc::Round},
    {{"TRUNC", 1, 1, false}, TFunc::Trunc},     {{"INT", 1, 1, false}, TFunc::Int},
    {{"FRAC", 1, 1, false}, TFunc::Frac},       {{"SQRT", 1, 1, false}, TFunc::Sqrt},
    {{"SQR", 1, 1, false}, TFunc::Sqr},         {{"MOD", 2, 2, false}, TFunc::Mod},
    {{"POWER", 2, 2, false}, TFunc::Power},     {{"MINOF", 2, 2, false}, TFunc::MinOf},
    {{"MAXOF", 2, 2, false}, TFunc::MaxOf},     {{"UPPER", 1, 1, false}, TFunc::Upper},
    {{"LOWER", 1, 1, false}, TFunc::Lower},     {{"TRIM", 1, 1, false}, TFunc::Trim},
    {{"LENGTH", 1, 1, false}, TFunc::Length},   {{"COPY", 2, 3, false}, TFunc::Copy},
    {{"POS", 2, 2, false}, TFunc::Pos},         {{"REPLACE", 3, 3, false}, TFunc::Replace},
    {{"STR", 1, 1, false}, TFunc::Str},         {{"CONCAT", 1, -1, false}, TFunc::Concat},
    {{"FORMAT", 1, 2, false}, TFunc::Format},   {{"TODAY", 0, 0, false}, TFunc::Today},
    {{"NOW", 0, 0, false}, TFunc::Now},         {{"YEAR", 1, 1, false}, TFunc::Year},
    {{"MONTH", 1, 1, false}, TFunc::Month},     {{"DAY", 1, 1, false}, TFunc::Day},
    {{"FORMATDATETIME", 2, 2, false}, TFunc::FormatDateTime},
    {{"IIF", 3, 3, false}, TFunc::Iif},         {{"SUM", 1, 1, true}, TFunc::Sum},
    {{"AVG", 1, 1, true}, TFunc::Avg},          {{"COUNT", 0, 1, true}, TFunc::Count},
    {{"MIN", 1, 1, true}, TFunc::Min},          {{"MAX", 1, 1, true}, TFunc::Max},
};

// Built once, on first use, from kFunctions. Its keys are views of the names held there, and
// lookup is exact, so a caller must pass the upper-case spelling.
const std::unordered_map<std::string_view, TFunc>& FunctionTable() {
  static const std::unordered_map<std::string_view, TFunc> table = [] {
    std::unordered_map<std::string_view, TFunc> t;
    for (const TFuncEntry& e : kFunctions) t.emplace(e.Info.Name, e.Func);
    return t;
  }();
  return table;
}

// Turns NaN and infinity into exceptions, which CallFunction's catch-all then turns into Null, so
// no call returns a non-finite number through this check.
double Finite(double value) {
  if (std::isnan(value)) throw Exception("Invalid floating point operation");
  if (std::isinf(value)) throw Exception("Floating point overflow");
  return value;
}

// An integer result declared 32-bit: kept 64-bit when it does not fit, so that the
// value stays right.
Variant IntResult(int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<int32_t>(value));
  return Variant(value);
}

// Throws whenever TryTruncToInt64 reports failure, so TRUNC, INT, MOD and STR of such a value give
// Null.
int64_t TruncOrFail(double value) {
  int64_t r;
  if (!TryTruncToInt64(value, r)) throw Exception("Invalid floating point operation");
  return r;
}

// Text of a number for STR: whole values as integers, others with up to 6 decimals.
std::string FmtNumber(double value) {
  const auto settings = CurrentFormatSettings();
  // Whole values go through the integer path: 3.0 gives "3". A whole value too large for int64
  // makes TruncOrFail throw, so STR gives Null.
  if (value == std::trunc(value)) return std::to_string(TruncOrFail(value));
  // Fixed notation with 6 decimals, then trailing zeros are cut: 2.5 gives "2.500000" and then
  // "2.5". A value such as 0.0000001 gives "0.000000" and then "0.", and the separator check below
  // leaves "0".
  std::string s = FloatToStrF(value, TFloatFormat::Fixed, 15, 6, *settings);
  if (s.find('E') != std::string::npos) return s;  // too large for fixed notation
  while (!s.empty() && s.back() == '0') s.pop_back();
  const std::string& sep = settings->DecimalSeparator;
  if (!sep.empty() && s.size() >= sep.size() && s.compare(s.size() - sep.size(), sep.size(), sep) == 0)
    s.resize(s.size() - sep.size());
  return s;
}

// Changes only the bytes 'a'..'z' and 'A'..'Z'. UTF-8 multi-byte sequences use bytes of 128 and
// above, so non-ASCII letters keep their case and stay intact.
std::string AsciiCase(std::string s, bool upper) {
  for (char& c : s) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// Drops bytes up to 32 (space and control characters) from both ends. UTF-8 lead and continuation
// bytes are 128 or more, so multi-byte characters are never cut.
std::string TrimControl(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
  // An empty search text returns the input as it is; find("") would match at every position and
  // the loop would never advance.
  if (from.empty()) return s;
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out += to;
    // Checked after each replacement is appended, so a growing result stops at the limit before
    // the rest of the input is scanned.
    if (out.size() > TExprEvaluator::kMaxTextBytes) throw Exception("Text too long");
    // The search resumes after the match, so inserted text is never rescanned: REPLACE("aaa", "a",
    // "aa") gives "aaaaaa" and ends.
    pos = hit + from.size();
  }
  out.append(s, pos);
  return out;
}

// Reads an integer the way a strict number reader would: optional sign, digits only.
bool ReadInt(std::u16string_view s, int& value) {
  if (s.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (s[0] == u'-' || s[0] == u'+') {
    negative = s[0] == u'-';
    i = 1;
  }
  // A lone sign with no digits fails.
  if (i >= s.size()) return false;
  int v = 0;
  for (; i < s.size(); ++i) {
    // Stopping once v exceeds 100000000 keeps v * 10 + 9 within int: at most 1000000009.
    if (s[i] < u'0' || s[i] > u'9' || v > 100000000) return false;
    v = v * 10 + (s[i] - u'0');
  }
  value = negative ? -v : v;
  return true;
}

// "YYYY-MM-DD" optionally followed by " hh:nn:ss" or "Thh:nn:ss".
bool TryReadIsoDateTime(const std::string& text, TDateTime& value) {
  const std::u16string s = Utf8ToUtf16(text);
  // The positions are UTF-16 code units, so the dashes must sit at units 4 and 7 and the text must
  // have at least 10 units.
  if (s.size() < 10 || s[4] != u'-' || s[7] != u'-') return false;
  const std::u16string_view v(s);
  int y, m, d;
  if (!ReadInt(v.substr(0, 4), y) || !ReadInt(v.substr(5, 2), m) || !ReadInt(v.substr(8, 2), d)) return false;
  TDateTime date;
  if (!TryEncodeDate(y, m, d, date)) return false;
  // The time is read only when at least 19 units are present and unit 10 is a space or 'T'.
  // Otherwise anything after the date is ignored and the date alone is returned.
  if (s.size() >= 19 && (s[10] == u' ' || s[10] == u'T')) {
    int h, n, sec;
    if (!ReadInt(v.substr(11, 2), h) || !ReadInt(v.substr(14, 2), n) || !ReadInt(v.substr(17, 2), sec))
      return false;
    // An all-zero time skips encoding; any other time is encoded and added to the date.
    if (h + n + sec > 0) {
      TDateTime time;
      if (!TryEncodeTime(h, n, sec, 0, time)) return false;
      date += time;
    }
  }
  // `value` is written only on success; every failing path leaves it untouched.
  value = date;
  return true;
}

}  // namespace

// Built once, in the order of kFunctions; the pointers FindExprFunction returns point into this
// list and stay valid.
const std::vector<TExprFunctionInfo>& ExprFunctions() {
  static const std::vector<TExprFunctionInfo> list = [] {
    std::vector<TExprFunctionInfo> l;
    for (const TFuncEntry& e : kFunctions) l.push_back(e.Info);
    return l;
  }();
  return list;
}

// A linear scan with exact comparison, so the caller must upper-case the name first.
const TExprFunctionInfo* FindExprFunction(std::string_view UpperName) {
  for (const TExprFunctionInfo& f : ExprFunctions())
    if (f.Name == UpperName) return &f;
  return nullptr;
}

// Arguments arrive already evaluated. An unknown name gives Null, and any exception except
// EBudgetExceeded also gives Null, so a failing function never stops the expression.
Variant TExprEvaluator::CallFunction(const std::string& Name, const std::vector<Variant>& Args) {
  try {
    const auto found = FunctionTable().find(Name);
    if (found == FunctionTable().end()) return Variant::Null();
    const auto settings = CurrentFormatSettings();

    const auto has = [&](size_t i) { return i < Args.size(); };
    // A missing, Null, Empty or non-numeric argument yields the default, so MINOF("x", 5) computes
    // with 0 and gives 0.
    const auto argDbl = [&](size_t i, double def) {
      if (!has(i) || Args[i].IsNullOrEmpty()) return def;
      double v;
      return Args[i].TryAsDouble(v, *settings) ? v : def;
    };
    // Truncates, then clamps to the int32 range, so COPY's count or ROUND's digits never overflow
    // the cast; NaN gives the default.
    const auto argInt = [&](size_t i, int32_t def) -> int32_t {
      const double t = std::trunc(argDbl(i, def));
      if (std::isnan(t)) return def;
      if (t <= INT32_MIN) return INT32_MIN;
      if (t >= INT32_MAX) return INT32_MAX;
      return static_cast<int32_t>(t);
    };
    // Missing or Null gives the default. An Empty value still goes through ToString, and a
    // ToString failure falls back to the default.
    const auto argStr = [&](size_t i, const std::string& def) {
      if (!has(i) || Args[i].IsNull()) return def;
      try {
        return Args[i].ToString(*settings);
      } catch (const std::exception&) {
        return def;
      }
    };
    // A date-time from a date-time or number, or from text in the current formats.
    const auto argDate = [&](size_t i, TDateTime& value) {
      if (!has(i)) return false;
      const Variant& a = Args[i];
      if (a.IsString()) return TryStrToDateTime(a.StringValue(), value, *settings);
      if (a.IsDateTime() || a.IsInteger() || a.IsFloat()) return a.TryAsDouble(value);
      return false;
    };
    // Passes the text of the first argument ("" when absent) as the field name; with no aggregate
    // callback the result is Null.
    const auto aggregate = [&](const char* name) {
      if (!FGetAggregate) return Variant::Null();
      return FGetAggregate(name, argStr(0, ""));
    };

    switch (found->second) {
      case TFunc::Abs: return Variant(std::fabs(argDbl(0, 0)));
      case TFunc::Round: {
        const double a = argDbl(0, 0);
        int64_t r;
        if (Args.size() >= 2) {
          // The scale is computed in float. Negative digits divide instead: ROUND(1234, -2) scales
          // to about 12.34, rounds to 12 and divides back to about 1200, returned as a Double.
          const float f = std::pow(10.0f, static_cast<float>(argInt(1, 0)));
          const double scaled = a * static_cast<double>(f);
          if (!TryRoundToInt64(scaled, r)) throw Exception("Invalid floating point operation");
          return Variant(Finite(static_cast<double>(r) / static_cast<double>(f)));
        }
        // The one-argument form returns an Int64 even for small values; the two-argument form
        // returns a Double.
        if (!TryRoundToInt64(a, r)) throw Exception("Invalid floating point operation");
        return Variant(r);
      }
      case TFunc::Trunc: return Variant(TruncOrFail(argDbl(0, 0)));
      // INT floors, TRUNC cuts toward zero: INT(-2.5) gives -3 (int32 when it fits), TRUNC(-2.5)
      // gives -2 (always Int64).
      case TFunc::Int: return IntResult(TruncOrFail(std::floor(argDbl(0, 0))));
      case TFunc::Frac: {
        const double a = argDbl(0, 0);
        // Keeps the sign of the input: FRAC(-2.75) gives -0.75.
        return Variant(a - std::trunc(a));
      }
      case TFunc::Sqrt: {
        const double a = argDbl(0, 0);
        if (a < 0) throw Exception("Invalid floating point operation");
        return Variant(std::sqrt(a));
      }
      case TFunc::Sqr: {
        const double a = argDbl(0, 0);
        return Variant(Finite(a * a));
      }
      case TFunc::Mod: {
        const int64_t a = TruncOrFail(argDbl(0, 0)), b = TruncOrFail(argDbl(1, 0));
        // A divisor of 0 gives 0 instead of failing. A divisor of -1 also gives 0, its true
        // remainder, without computing INT64_MIN % -1. Otherwise the sign follows the dividend:
        // MOD(-7, 3) gives -1.
        if (b == 0 || b == -1) return Variant(int32_t{0});
        return IntResult(a % b);
      }
      // Overflow or a NaN result, such as a negative base with a fractional exponent, makes Finite
      // throw and the call give Null.
      case TFunc::Power: return Variant(Finite(std::pow(argDbl(0, 0), argDbl(1, 0))));
      case TFunc::MinOf: {
        const double a = argDbl(0, 0), b = argDbl(1, 0);
        return Variant(a < b ? a : b);
      }
      case TFunc::MaxOf: {
        const double a = argDbl(0, 0), b = argDbl(1, 0);
        return Variant(a > b ? a : b);
      }
      case TFunc::Upper: return Variant(AsciiCase(argStr(0, ""), true));
      case TFunc::Lower: return Variant(AsciiCase(argStr(0, ""), false));
      case TFunc::Trim: return Variant(TrimControl(argStr(0, "")));
      // Counts UTF-16 code units, the same units COPY and POS use for positions.
      case TFunc::Length: return IntResult(static_cast<int64_t>(Utf16Length(argStr(0, ""))));
      case TFunc::Copy: {
        const std::u16string s = Utf8ToUtf16(argStr(0, ""));
        const int64_t start = std::max<int64_t>(argInt(1, 1), 1);  // a start below 1 counts as 1
        const int64_t count = argInt(2, INT32_MAX);
        // Positions are 1-based: COPY("abcdef", 2, 3) takes substr(1, 3) and gives "bcd". substr
        // stops at the end, so an oversized count is harmless, and a start past the end gives "".
        if (count <= 0 || start > static_cast<int64_t>(s.size())) return Variant(std::string());
        return Variant(Utf16ToUtf8(std::u16string_view(s).substr(static_cast<size_t>(start - 1),
                                                                  static_cast<size_t>(count))));
      }
      case TFunc::Pos: {
        // The first argument is the text searched for and the second the text searched in. The
        // result is 1-based, and 0 when nothing is found or the searched-for text is empty.
        const std::u16string sub = Utf8ToUtf16(argStr(0, "")), s = Utf8ToUtf16(argStr(1, ""));
        if (sub.empty()) return Variant(int32_t{0});
        const size_t at = s.find(sub);
        return IntResult(at == std::u16string::npos ? 0 : static_cast<int64_t>(at) + 1);
      }
      case TFunc::Replace: return Variant(ReplaceAll(argStr(0, ""), argStr(1, ""), argStr(2, "")));
      case TFunc::Str: return Variant(FmtNumber(argDbl(0, 0)));
      case TFunc::Concat: {
        std::string out;
        for (const Variant& a : Args) {
          // Unlike argStr, this calls ToString directly, so one argument whose text cannot be made
          // makes the whole CONCAT give Null.
          out += a.ToString(*settings);
          if (out.size() > kMaxTextBytes) throw Exception("Text too long");
        }
        return Variant(std::move(out));
      }
      case TFunc::Format: {
        const std::string fmt = argStr(0, "");
        if (Args.size() < 2) return Variant(fmt);
        // The presence of "%s" decides whether the second argument is passed as text or as a
        // number. With one argument the format text is returned as written.
        if (fmt.find("%s") != std::string::npos)
          return Variant(FormatDirectives(fmt, {Variant(argStr(1, ""))}, *settings));
        return Variant(FormatDirectives(fmt, {Variant(argDbl(1, 0))}, *settings));
      }
      case TFunc::Today: return Variant::FromDateTime(Today());
      case TFunc::Now: return Variant::FromDateTime(korvel::Now());
      case TFunc::Year:
      case TFunc::Month:
      case TFunc::Day: {
        TDateTime d;
        TDateTimeParts p;
        if (!argDate(0, d) || !TryDecodeDateTime(d, p)) return Variant::Null();
        const TFunc f = found->second;
        return Variant(static_cast<int32_t>(f == TFunc::Year ? p.Year : f == TFunc::Month ? p.Month : p.Day));
      }
      case TFunc::FormatDateTime: {
        const std::string fmt = argStr(0, "");
        TDateTime d = 0;
        bool have = false;
        if (Args.size() >= 2) {
          // Text is tried in the "YYYY-MM-DD" form first, then in the current formats. When
          // neither reads, the second argument's text is returned as written.
          if (Args[1].IsString()) have = TryReadIsoDateTime(Args[1].StringValue(), d) || argDate(1, d);
          else have = argDate(1, d);
        }
        if (have) return Variant(FormatDateTime(fmt, d, *settings));
        return Variant(argStr(1, ""));
      }
      case TFunc::Iif: {
        if (Args.empty()) return Variant::Null();
        // Both branches were already evaluated by the caller; only index 1 or 2 is chosen here,
        // and a missing one gives Null.
        const size_t chosen = ToBoolV(Args[0]) ? 1 : 2;
        return chosen < Args.size() ? Args[chosen] : Variant::Null();
      }
      case TFunc::Sum: return aggregate("SUM");
      case TFunc::Avg: return aggregate("AVG");
      case TFunc::Count: return aggregate("COUNT");
      case TFunc::Min: return aggregate("MIN");
      case TFunc::Max: return aggregate("MAX");
    }
    // Reached only when a tag has no case in the switch.
    return Variant::Null();
  } catch (const EBudgetExceeded&) {
    // The budget error must pass through so that the run's deadline still stops the evaluation.
    throw;
  } catch (...) {
    return Variant::Null();
  }
}

}  // namespace korvel
