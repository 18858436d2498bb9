#pragma once

// Parsing the JSON text of a report definition.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rtl/Exception.h"
#include "rtl/Export.h"

namespace korvel {

// Report text that cannot be read as JSON: "Invalid report data" for text that is
// not JSON, or nesting beyond kMaxReportJsonDepth. Line and Column (both from 1, the
// column counted in characters) locate the fault; the message does not hold them
// unless a caller that knows the file name adds them.
class KORVEL_EXPORT EReportParseError : public Exception {
 public:
  EReportParseError(const std::string& message, std::size_t line, std::size_t column)
      : Exception(message), FLine(line), FColumn(column) {}
  std::size_t Line() const { return FLine; }
  std::size_t Column() const { return FColumn; }

 private:
  std::size_t FLine;
  std::size_t FColumn;
};

// Deepest nesting of arrays and objects accepted in a report definition; real
// files use six levels.
inline constexpr std::size_t kMaxReportJsonDepth = 512;

// Parses one JSON document as report files are read:
// - malformed UTF-8 decodes as the run-time's UTF-8 reader decodes it, each bad
//   sequence becoming U+FFFD, and so does a \u escape of an unpaired surrogate;
// - objects are built in time proportional to their size (a key given twice keeps
//   its first place and its last value);
// - a leading byte-order mark is skipped.
// Raises EReportParseError for text that is not one JSON value and for arrays and
// objects nested deeper than kMaxReportJsonDepth.
KORVEL_EXPORT nlohmann::ordered_json ParseReportJson(std::string_view text);

// A value as error messages quote it: its JSON spelling, cut to a short excerpt.
std::string JsonExcerpt(const nlohmann::ordered_json& value);

}  // namespace korvel
