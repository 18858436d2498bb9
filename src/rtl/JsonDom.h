#pragma once

// Building a JSON document from the JSON library's parse events, in time
// proportional to its size, with a bound on nesting.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvel {

// Why ParseJsonDom stopped.
struct TJsonDomFault {
  // Arrays and objects nest deeper than the bound given (Position and Message empty).
  bool TooDeep = false;
  // For text that is not one JSON value: the parser's position (one past the byte at
  // fault) and its message without the "[json.exception...] " tag, e.g. "parse error
  // at line 2, column 8: syntax error ..." or "number overflow parsing '1e400'".
  std::size_t Position = 0;
  std::string Message;
};

// Parses `text` as exactly one JSON value into `doc`. Objects keep their keys in the
// order of the text and are built without a lookup per key: a key given twice keeps
// its first place and its last value. Arrays and objects may nest `maxDepth` levels.
// Returns false, with `fault` filled in, for text that is not one JSON value
// (malformed UTF-8 included) and for deeper nesting.
bool ParseJsonDom(std::string_view text, std::size_t maxDepth, nlohmann::ordered_json& doc, TJsonDomFault& fault);

}  // namespace korvel
