#include "rtl/DateTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

#include "rtl/Exception.h"

namespace korvel {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 as a day number

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool StartsWithNoCase(std::string_view s, size_t at, std::string_view word) {
  if (word.empty() || s.size() - at < word.size() || at > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Upper(s[at + i]) != Upper(word[i])) return false;
  return true;
}

std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

// Whether an hour token starting before `from` shows a 12-hour clock: an am/pm token
// follows before the next hour token.
bool Uses12HourClock(std::string_view fmt, size_t from) {
  for (size_t i = from; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (c == '\'' || c == '"') {
      const size_t end = fmt.find(c, i + 1);
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (c == 'h' || c == 'H') {
      return false;
    } else if (c == 'a' || c == 'A') {
      if (StartsWithNoCase(fmt, i, "am/pm") || StartsWithNoCase(fmt, i, "a/p") ||
          StartsWithNoCase(fmt, i, "ampm"))
        return true;
    }
  }
  return false;
}

class TDateFormatter {
 public:
  TDateFormatter(TDateTime value, const TFormatSettings& fs) : FSettings(fs) {
    FParts = DecodeDateTime(value);
  }

  void Append(std::string_view fmt, int level) {
    if (fmt.empty()) fmt = "C";
    char lastToken = ' ';
    size_t i = 0;
    while (i < fmt.size()) {
      const char starter = fmt[i];
      char token = Upper(starter);
      if (token >= 'A' && token <= 'Z') {
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      size_t count = 1;
      while (i + count < fmt.size() && fmt[i + count] == starter) ++count;
      switch (token) {
        case 'Y':
          FOut += count <= 2 ? Pad(FParts.Year % 100, 2) : Pad(FParts.Year, 4);
          i += count;
          break;
        case 'M':
          if (count <= 2) FOut += Pad(FParts.Month, static_cast<int>(count));
          else if (count == 3) FOut += FSettings.ShortMonthNames[static_cast<size_t>(FParts.Month - 1)];
          else FOut += FSettings.LongMonthNames[static_cast<size_t>(FParts.Month - 1)];
          i += count;
          break;
        case 'D':
          if (count <= 2) FOut += Pad(FParts.Day, static_cast<int>(count));
          else if (count == 3) FOut += FSettings.ShortDayNames[static_cast<size_t>(FParts.DayOfWeek)];
          else if (count == 4) FOut += FSettings.LongDayNames[static_cast<size_t>(FParts.DayOfWeek)];
          else if (level < 2) Append(count == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, level + 1);
          i += count;
          break;
        case 'H': {
          int h = FParts.Hour;
          if (Uses12HourClock(fmt, i + count)) {
            h %= 12;
            if (h == 0) h = 12;
          }
          FOut += Pad(h, count == 1 ? 1 : 2);
          i += count;
          break;
        }
        case 'N':
          FOut += Pad(FParts.Minute, count == 1 ? 1 : 2);
          i += count;
          break;
        case 'S':
          FOut += Pad(FParts.Second, count == 1 ? 1 : 2);
          i += count;
          break;
        case 'Z':
          FOut += Pad(FParts.Millisecond, count == 1 ? 1 : 3);
          i += count;
          break;
        case 'T':
          if (level < 2) Append(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level + 1);
          i += count;
          break;
        case 'C':
          if (level < 2) {
            Append(FSettings.ShortDateFormat, level + 1);
            if (FParts.Hour || FParts.Minute || FParts.Second || FParts.Millisecond) {
              FOut += ' ';
              Append(FSettings.LongTimeFormat, level + 1);
            }
          }
          i += count;
          break;
        case 'A':
          if (StartsWithNoCase(fmt, i, "am/pm")) {
            FOut += fmt.substr(FParts.Hour >= 12 ? i + 3 : i, 2);
            i += 5;
          } else if (StartsWithNoCase(fmt, i, "a/p")) {
            FOut += fmt[FParts.Hour >= 12 ? i + 2 : i];
            i += 3;
          } else if (StartsWithNoCase(fmt, i, "ampm")) {
            FOut += FParts.Hour >= 12 ? FSettings.TimePMString : FSettings.TimeAMString;
            i += 4;
          } else {
            FOut += starter;
            ++i;
          }
          break;
        case '/':
          FOut += FSettings.DateSeparator;
          ++i;
          break;
        case ':':
          FOut += FSettings.TimeSeparator;
          ++i;
          break;
        case '\'':
        case '"': {
          size_t end = fmt.find(starter, i + 1);
          if (end == std::string_view::npos) end = fmt.size();
          FOut += fmt.substr(i + 1, end - i - 1);
          i = end + 1;
          break;
        }
        default:
          FOut += starter;
          ++i;
          break;
      }
    }
  }

  std::string& Out() { return FOut; }

 private:
  const TFormatSettings& FSettings;
  TDateTimeParts FParts;
  std::string FOut;
};

// A cursor over the text being read as a date or time.
struct TScanner {
  std::string_view S;
  size_t Pos = 0;

  void SkipBlanks() {
    while (Pos < S.size() && S[Pos] == ' ') ++Pos;
  }
  bool Number(int& value, int& length) {
    SkipBlanks();
    size_t start = Pos;
    int64_t v = 0;
    while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9') {
      if (Pos - start >= 9) return false;  // no part of a date needs ten digits
      v = v * 10 + (S[Pos] - '0');
      ++Pos;
    }
    if (Pos == start) return false;
    value = static_cast<int>(v);
    length = static_cast<int>(Pos - start);
    return true;
  }
  bool Text(std::string_view word) {
    SkipBlanks();
    if (word.empty() || !StartsWithNoCase(S, Pos, word)) return false;
    Pos += word.size();
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return Pos >= S.size();
  }
};

enum class TDateOrder { MDY, DMY, YMD };

TDateOrder DateOrderOf(std::string_view shortDateFormat) {
  for (char c : shortDateFormat) {
    switch (Upper(c)) {
      case 'Y': return TDateOrder::YMD;
      case 'M': return TDateOrder::MDY;
      case 'D': return TDateOrder::DMY;
      default: break;
    }
  }
  return TDateOrder::MDY;
}

int CurrentYear() {
  TDateTimeParts p;
  TryDecodeDateTime(Today(), p);
  return p.Year;
}

bool ScanDate(TScanner& sc, TDateTime& date, const TFormatSettings& fs) {
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!sc.Number(n1, l1) || !sc.Text(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
  const bool three = sc.Text(fs.DateSeparator) && sc.Number(n3, l3);
  int y, m, d, yearLength;
  const TDateOrder order = DateOrderOf(fs.ShortDateFormat);
  if (!three) {
    y = CurrentYear();
    yearLength = 4;
    if (order == TDateOrder::DMY) { d = n1; m = n2; }
    else { m = n1; d = n2; }
  } else {
    switch (order) {
      case TDateOrder::MDY: m = n1; d = n2; y = n3; yearLength = l3; break;
      case TDateOrder::DMY: d = n1; m = n2; y = n3; yearLength = l3; break;
      default: y = n1; m = n2; d = n3; yearLength = l1; break;
    }
  }
  if (yearLength <= 2) y = ExpandTwoDigitYear(y, CurrentYear(), fs.TwoDigitYearCenturyWindow);
  return TryEncodeDate(y, m, d, date);
}

bool ScanTime(TScanner& sc, TDateTime& time, const TFormatSettings& fs, bool requireMinutes) {
  int h, n = 0, s = 0, ms = 0, len;
  if (!sc.Number(h, len)) return false;
  bool minutes = false;
  if (sc.Text(fs.TimeSeparator)) {
    if (!sc.Number(n, len)) return false;
    minutes = true;
    if (sc.Text(fs.TimeSeparator)) {
      if (!sc.Number(s, len)) return false;
      if (sc.Text(fs.DecimalSeparator) && !sc.Number(ms, len)) return false;
    }
  }
  int baseHour = -1;
  if (sc.Text(fs.TimeAMString) || sc.Text("AM")) baseHour = 0;
  else if (sc.Text(fs.TimePMString) || sc.Text("PM")) baseHour = 12;
  if (requireMinutes && !minutes && baseHour < 0) return false;
  if (baseHour >= 0) {
    if (h == 0 || h > 12) return false;
    if (h == 12) h = 0;
    h += baseHour;
  }
  return TryEncodeTime(h, n, s, ms, time);
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int max = month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
  return day <= max;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (!IsValidDate(year, month, day)) return false;
  result = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    return false;
  result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r))
    throw Exception("Invalid date: " + std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day));
  return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, millisecond, r))
    throw Exception("Invalid time: " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                    std::to_string(second) + "." + std::to_string(millisecond));
  return r;
}

bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts) {
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime) return false;
  const int64_t ms = std::llround(value * static_cast<double>(kMsPerDay));
  int64_t day = ms / kMsPerDay;
  int64_t time = ms % kMsPerDay;
  if (time < 0) time = -time;
  if (day < static_cast<int64_t>(kMinDateTime) || day >= static_cast<int64_t>(kMaxDateTime)) return false;
  CivilFromDays(day - kUnixEpochDay, parts.Year, parts.Month, parts.Day);
  parts.DayOfWeek = static_cast<int>(((day % 7) + 7 + 6) % 7);
  parts.Millisecond = static_cast<int>(time % 1000);
  time /= 1000;
  parts.Second = static_cast<int>(time % 60);
  time /= 60;
  parts.Minute = static_cast<int>(time % 60);
  parts.Hour = static_cast<int>(time / 60);
  return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  if (!TryDecodeDateTime(value, p)) throw Exception("Invalid date-time value: " + std::to_string(value));
  return p;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& settings) {
  TDateFormatter f(value, settings);
  f.Append(pattern, 0);
  return std::move(f.Out());
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  return FormatDateTime(pattern, value, *CurrentFormatSettings());
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("c", value, settings);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  TScanner sc{text};
  TDateTime date = 0, time = 0;
  if (ScanDate(sc, date, settings)) {
    if (!sc.AtEnd() && !ScanTime(sc, time, settings, false)) return false;
    if (!sc.AtEnd()) return false;
    value = date < 0 ? date - time : date + time;
    return true;
  }
  TScanner timeOnly{text};
  if (!ScanTime(timeOnly, time, settings, true) || !timeOnly.AtEnd()) return false;
  value = time;
  return true;
}

int ExpandTwoDigitYear(int twoDigitYear, int currentYear, int window) {
  if (window <= 0) return currentYear / 100 * 100 + twoDigitYear;
  const int first = currentYear - window;  // the earliest year the window holds
  return first + ((twoDigitYear - first) % 100 + 100) % 100;
}

namespace {

// The moment of the innermost TFixedNowScope; NaN while the system clock is used.
std::atomic<double>& FixedNow() {
  static std::atomic<double> moment{std::numeric_limits<double>::quiet_NaN()};
  return moment;
}

}  // namespace

TFixedNowScope::TFixedNowScope(TDateTime moment) : FPrevious(FixedNow().exchange(moment)) {}

TFixedNowScope::~TFixedNowScope() { FixedNow().store(FPrevious); }

TDateTime Now() {
  if (const double fixed = FixedNow().load(); !std::isnan(fixed)) return fixed;
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  TDateTime date = 0, time = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms), time);
  return date + time;
}

TDateTime Today() { return std::floor(Now()); }

}  // namespace korvel
