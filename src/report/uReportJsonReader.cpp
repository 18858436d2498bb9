// Parsing report definitions: the run-time's event-driven DOM builder, after a pass
// that repairs what the run-time's text reader would repair (malformed UTF-8,
// unpaired surrogate escapes).

#include "report/uReportJsonReader.h"

#include <algorithm>
#include <new>
#include <utility>

#include "rtl/JsonDom.h"
#include "rtl/RunBudget.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

using TJson = nlohmann::ordered_json;

constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);

// The value of four hexadecimal digits at `pos`, or -1.
int HexUnit(const std::string& text, std::size_t pos) {
  if (pos + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t k = pos; k < pos + 4; ++k) {
    const char c = text[k];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Rewrites, inside JSON strings, every \u escape of a surrogate that is not half of
// a high-low pair as \uFFFD (same length, so parse positions do not move). Returns
// the offset of the bracket where arrays and objects first nest deeper than
// kMaxReportJsonDepth, or kNoOffset.
std::size_t PrepareText(std::string& text) {
  std::size_t depth = 0;
  std::size_t tooDeep = kNoOffset;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inString) {
      if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        if (++depth > kMaxReportJsonDepth && tooDeep == kNoOffset) tooDeep = i;
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      }
      continue;
    }
    if (c == '"') {
      inString = false;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) continue;
    if (text[i + 1] != 'u') {
      ++i;  // the escaped character
      continue;
    }
    const int unit = HexUnit(text, i + 2);
    if (IsHighSurrogate(unit)) {
      const bool pairEscape = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u';
      if (pairEscape && IsLowSurrogate(HexUnit(text, i + 8))) {
        i += 11;
        continue;
      }
      text.replace(i + 2, 4, "FFFD");
    } else if (IsLowSurrogate(unit)) {
      text.replace(i + 2, 4, "FFFD");
    }
    i += 1;  // past the "u"; a malformed escape is left to the parser to report
  }
  return tooDeep;
}

// Line and character column (both from 1) of a byte offset in valid UTF-8 text.
std::pair<std::size_t, std::size_t> Locate(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  std::size_t column = 1;
  for (std::size_t i = lineStart; i < offset; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  return {line, column};
}

}  // namespace

nlohmann::ordered_json ParseReportJson(std::string_view text) {
  std::string clean = ToValidUtf8(text);
  const std::size_t tooDeep = PrepareText(clean);
  TJson root;
  TJsonDomFault fault;
  const TJsonDomValueHook checkDeadline = [](std::size_t) { BudgetCheckDeadline("reading a report definition"); };
  if (ParseJsonDom(clean, kMaxReportJsonDepth, root, fault, BudgetInstalled() ? checkDeadline : TJsonDomValueHook{}))
    return root;
  if (fault.OutOfMemory) throw std::bad_alloc();  // reported by the caller, naming the file
  if (fault.Position == 0 && tooDeep != kNoOffset) {
    const auto [line, column] = Locate(clean, tooDeep);
    throw EReportParseError(
        "arrays and objects are nested deeper than " + std::to_string(kMaxReportJsonDepth) + " levels", line, column);
  }
  const std::size_t position = fault.Position;
  const auto [line, column] = Locate(clean, position > 0 ? position - 1 : 0);
  throw EReportParseError("Invalid report data", line, column);
}

std::string JsonExcerpt(const nlohmann::ordered_json& value) {
  return Excerpt(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace korvel
