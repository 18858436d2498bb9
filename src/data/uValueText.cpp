/*
 * Reads data values from text without depending on the locale, falling back to the current format
 * settings only where a function says so. ReadDigits and TryParseIsoDateTime read fixed-width ISO
 * dates and times. TryParseInt64Text and TryParseFloatText check the characters first and then
 * leave the conversion to std::from_chars. Ungroup rewrites grouped numbers into the plain form
 * that TryParseFloatText accepts, which is how TryReadNumberText reads them. TTypeInference runs
 * every cell through these same readers and clears one flag per candidate type once a cell fails
 * it, while TryTextToFieldValue converts a single text for a known field type.
 */
#include "data/uValueText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "rtl/FormatSettings.h"

namespace korvel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` digits at `pos`.
bool ReadDigits(std::string_view s, size_t& pos, size_t n, int& out) {
  // Fails when fewer than n characters remain or a non-digit appears, and moves pos only on
  // success so that callers can chain reads; n is at most 4 here, so v cannot overflow.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  pos += n;
  out = v;
  return true;
}

bool IsIntegerType(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftLongWord: case ftShortint: case ftByte:
      return true;
    default:
      return false;
  }
}

bool IsFloatType(TFieldType t) {
  switch (t) {
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
      return true;
    default:
      return false;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A sign, digits grouped by threes with `thousands` (or not grouped at all) and an
// optional fraction after `decimal`, written again with "." and no grouping.
bool Ungroup(std::string_view s, std::string_view decimal, std::string_view thousands, std::string& out) {
  // An empty or identical separator pair would make grouping ambiguous, so such a pair is refused
  // outright.
  if (decimal.empty() || thousands.empty() || decimal == thousands) return false;
  out.clear();
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) out += s[i++];
  size_t run = 0;  // digits since the start or the last separator
  bool grouped = false;
  while (i < s.size()) {
    if (IsDigit(s[i])) {
      out += s[i++];
      ++run;
    } else if (s.substr(i, thousands.size()) == thousands) {
      // A separator must follow one to three digits, and every later group exactly three: "12,345"
      // passes, "1,23,456" fails at its second comma (run 2), "1234,567" fails with run 4.
      if (run == 0 || run > 3 || (grouped && run != 3)) return false;
      grouped = true;
      run = 0;
      i += thousands.size();
    } else {
      break;
    }
  }
  // Also refuses a text ending in a separator or with no digit before the decimal: "1," and ".5"
  // both stop here with run 0.
  if (run == 0 || (grouped && run != 3)) return false;
  if (i == s.size()) return true;
  if (s.substr(i, decimal.size()) != decimal) return false;
  i += decimal.size();
  out += '.';
  const size_t fraction = i;
  while (i < s.size() && IsDigit(s[i])) out += s[i++];
  // At least one fraction digit is required and nothing may follow it, so "1." and "1.5x" fail.
  return i > fraction && i == s.size();
}

}  // namespace

bool TryReadNumberText(std::string_view text, double& value) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  bool digit = false;
  for (char c : text) digit = digit || IsDigit(c);
  if (!digit) return false;  // most texts that are no number end here
  // Plain forms such as "1234.5" or "1e3" are read here without any grouping.
  if (TryParseFloatText(text, value)) return true;
  std::string plain;
  // "1,234.50" becomes "1234.50" here; "1,5" fails because its last group is not three digits.
  if (Ungroup(text, ".", ",", plain) && TryParseFloatText(plain, value)) return true;
  const std::shared_ptr<const TFormatSettings> settings = CurrentFormatSettings();
  // Skips a second Ungroup that would only repeat the one above; with "," as decimal and "." as
  // thousands, "1.234,50" becomes "1234.50" and "1,5" becomes "1.5".
  if (settings->DecimalSeparator == "." && settings->ThousandSeparator == ",") return false;
  return Ungroup(text, settings->DecimalSeparator, settings->ThousandSeparator, plain) &&
         TryParseFloatText(plain, value);
}

bool TryParseInt64Text(std::string_view text, int64_t& value, bool strict) {
  if (text.empty()) return false;
  size_t pos = 0;
  if (text[0] == '+') {
    if (strict) return false;
    pos = 1;
  }
  std::string_view body = text.substr(pos);
  if (body.empty()) return false;
  size_t digitsStart = body[0] == '-' ? 1 : 0;
  if (digitsStart >= body.size()) return false;
  for (size_t i = digitsStart; i < body.size(); ++i)
    if (!IsDigit(body[i])) return false;
  // Strict mode refuses "007", "-007" and "-0", while "0" alone still passes.
  if (strict && body[digitsStart] == '0' && body.size() - digitsStart > 1) return false;
  if (strict && body == "-0") return false;
  int64_t v = 0;
  // Values beyond the int64 range make from_chars report an error, so "9223372036854775808"
  // returns false instead of wrapping.
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || ptr != body.data() + body.size()) return false;
  value = v;
  return true;
}

bool TryParseFloatText(std::string_view text, double& value) {
  if (text.empty()) return false;
  size_t pos = 0;
  // The "+" is skipped because from_chars does not accept a leading plus sign.
  if (text[0] == '+') pos = 1;
  std::string_view body = text.substr(pos);
  if (body.empty()) return false;
  // from_chars also accepts "inf", "nan" and hexadecimal forms; allow only decimals.
  bool digit = false;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (IsDigit(c)) digit = true;
    else if (c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+') continue;
    else return false;
  }
  if (!digit) return false;
  double v = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // The whole body must be consumed, so "1.5e" fails; a value too large for a double, such as
  // "1e400", is refused either by from_chars or by the finiteness check.
  if (ec != std::errc() || ptr != body.data() + body.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool TryParseBoolText(std::string_view text, bool& value) {
  auto same = [&](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      char c = text[i];
      // Lowers only ASCII letters, so "TRUE" and "True" match while other bytes compare unchanged.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != word[i]) return false;
    }
    return true;
  };
  if (same("true")) { value = true; return true; }
  if (same("false")) { value = false; return true; }
  return false;
}

bool TryParseIsoDateTime(std::string_view s, TDateTime& value, bool& hasTime) {
  size_t pos = 0;
  int y, mo, d;
  if (!ReadDigits(s, pos, 4, y) || pos >= s.size() || s[pos++] != '-' || !ReadDigits(s, pos, 2, mo) ||
      pos >= s.size() || s[pos++] != '-' || !ReadDigits(s, pos, 2, d))
    return false;
  TDateTime date;
  // The fixed widths are checked above; whether the year, month and day form a real date is left
  // to TryEncodeDate.
  if (!TryEncodeDate(y, mo, d, date)) return false;
  hasTime = false;
  if (pos == s.size()) {
    value = date;
    return true;
  }
  // Date and time may be joined by "T" or by one space: "2020-01-02 03:04".
  if (s[pos] != 'T' && s[pos] != ' ') return false;
  ++pos;
  int h, mi, sec = 0, ms = 0;
  if (!ReadDigits(s, pos, 2, h) || pos >= s.size() || s[pos++] != ':' || !ReadDigits(s, pos, 2, mi)) return false;
  // Seconds and fraction are optional; when absent, sec and ms stay 0.
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!ReadDigits(s, pos, 2, sec)) return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      size_t start = pos;
      int frac = 0, n = 0;
      while (pos < s.size() && IsDigit(s[pos])) {
        // Keeps at most three fraction digits and pads shorter ones: ".5" gives 500 ms, ".1234"
        // gives 123 ms, cut off rather than rounded.
        if (n < 3) { frac = frac * 10 + (s[pos] - '0'); ++n; }
        ++pos;
      }
      if (pos == start) return false;
      while (n < 3) { frac *= 10; ++n; }
      ms = frac;
    }
  }
  // Anything after the time, such as a "Z" or "+02:00" zone, makes the whole text fail.
  if (pos != s.size()) return false;
  TDateTime time;
  if (!TryEncodeTime(h, mi, sec, ms, time)) return false;
  value = date + time;
  hasTime = true;
  return true;
}

bool IsValidUtf8(std::string_view text, size_t& badOffset) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) { ++i; continue; }
    size_t len;
    char32_t cp;
    // The lead byte fixes the length: C2..DF two bytes, E0..EF three, F0..F4 four; C0, C1, F5..FF
    // and a stray continuation byte 80..BF fail at once.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else { badOffset = i; return false; }
    if (i + len > n) { badOffset = i; return false; }
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) { badOffset = i; return false; }
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Refuses overlong three- and four-byte forms, code points above U+10FFFF and UTF-16
    // surrogates; badOffset is the lead byte of the sequence, not the faulty continuation byte.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      badOffset = i;
      return false;
    }
    i += len;
  }
  return true;
}

// Each call can only clear candidate flags, never set them again, so one nonconforming cell rules
// a type out for the whole column.
void TTypeInference::Add(std::string_view text) {
  FAny = true;
  int64_t i64;
  bool isInt = TryParseInt64Text(text, i64, true);
  if (!isInt) FInt64 = FInt32 = false;
  else if (i64 < std::numeric_limits<int32_t>::min() || i64 > std::numeric_limits<int32_t>::max()) FInt32 = false;
  double d;
  // Only plain decimals count as numbers (a leading-zero code like "007" does not).
  bool integerShaped = !text.empty() && text.find_first_not_of("-0123456789") == std::string_view::npos;
  if (integerShaped && !isInt) FFloat = false;  // too long for 64 bits: a number would lose digits
  // Integer cells leave FFloat as it is; other cells must be plain decimals without "+" or a
  // leading zero, so "0.5" passes while "00.5" and "+1.5" do not.
  if (FFloat && !isInt) {
    bool leadingZero = text.size() > 1 && text[0] == '0' && IsDigit(text[1]);
    bool negLeadingZero = text.size() > 2 && text[0] == '-' && text[1] == '0' && IsDigit(text[2]);
    if (leadingZero || negLeadingZero || text[0] == '+' || !TryParseFloatText(text, d)) FFloat = false;
  }
  bool b;
  if (!TryParseBoolText(text, b)) FBool = false;
  TDateTime dt;
  bool hasTime = false;
  // FSawTime remembers whether any cell carried a time; Result uses it to choose between date and
  // date-time.
  if (!TryParseIsoDateTime(text, dt, hasTime)) {
    FDate = FDateTime = false;
  } else if (hasTime) {
    FSawTime = true;
  }
}

// Tests run in order of preference: "1" and "2.5" give ftFloat, while "1" and "true" clear every
// flag and give ftString.
TFieldType TTypeInference::Result() const {
  if (!FAny) return ftString;
  if (FInt32) return ftInteger;
  if (FInt64) return ftLargeint;
  if (FFloat) return ftFloat;
  if (FBool) return ftBoolean;
  // Add always clears FDate and FDateTime together, so either flag alone would decide this.
  if (FDate || FDateTime) return FSawTime ? ftDateTime : ftDate;
  return ftString;
}

bool TryTextToFieldValue(std::string_view text, TFieldType type, Variant& value) {
  auto settings = CurrentFormatSettings();
  if (IsIntegerType(type)) {
    int64_t v;
    // Non-strict reading, so "+5" and "007" become 5 and 7.
    if (TryParseInt64Text(text, v, false)) {
      value = Variant(v);
      return true;
    }
    Variant s{std::string(text)};
    double d;
    // Otherwise accepts any text that the settings-based conversion reads as a whole number; the
    // 9.2e18 bound keeps the cast within int64.
    if (s.TryAsDouble(d, *settings) && d == std::floor(d) && std::fabs(d) < 9.2e18) {
      value = Variant(static_cast<int64_t>(d));
      return true;
    }
    return false;
  }
  if (IsFloatType(type)) {
    double d;
    if (TryParseFloatText(text, d) || Variant(std::string(text)).TryAsDouble(d, *settings)) {
      value = Variant(d);
      return true;
    }
    return false;
  }
  switch (type) {
    case ftBoolean: {
      bool b;
      if (TryParseBoolText(text, b)) { value = Variant(b); return true; }
      // "1" and "0" are accepted for Booleans as well.
      if (text == "1" || text == "0") { value = Variant(text == "1"); return true; }
      return false;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      TDateTime dt;
      bool hasTime;
      if (TryParseIsoDateTime(text, dt, hasTime) || TryStrToDateTime(text, dt, *settings)) {
        // ftTime keeps only the fraction of the day, made positive, and ftDate only the whole
        // days: 45000.75 gives 0.75 or 45000, and -1.25 gives a time of 0.25.
        if (type == ftTime) dt = std::fabs(dt - std::trunc(dt));
        if (type == ftDate) dt = std::trunc(dt);
        value = Variant::FromDateTime(dt);
        return true;
      }
      return false;
    }
    // Every other type, strings included, takes the text unchanged and never fails.
    default:
      value = Variant(std::string(text));
      return true;
  }
}

}  // namespace korvel
