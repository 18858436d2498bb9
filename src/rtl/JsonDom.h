#pragma once

// Building a JSON document from the JSON library's parse events, in time
// proportional to its size, with a bound on nesting.

#include <cstddef>
#include <functional>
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
  // The document did not fit in memory (what was built of it is freed).
  bool OutOfMemory = false;
};

// Parses `text` as exactly one JSON value into `doc`. Objects keep their keys in the
// order of the text and are built without a lookup per key: a key given twice keeps
// its first place and its last value. Arrays and objects may nest `maxDepth` levels.
// Returns false, with `fault` filled in, for text that is not one JSON value
// (malformed UTF-8 included), for deeper nesting and when memory runs out.
// `onValue`, when given, is called for every key and value as it is stored, with the
// bytes of its text (0 for numbers, true, false, null and containers); what it throws
// ends the parse and reaches the caller.
using TJsonDomValueHook = std::function<void(std::size_t textBytes)>;
bool ParseJsonDom(std::string_view text, std::size_t maxDepth, nlohmann::ordered_json& doc, TJsonDomFault& fault,
                  const TJsonDomValueHook& onValue = {});

// Frees a document innermost values first, leaving null. The JSON library's own
// destructor first copies every child of a container into a new list, which fails,
// inside a destructor (ending the program), when memory is short; this needs none.
void ReleaseJsonDom(nlohmann::ordered_json& doc) noexcept;

// Frees a document with ReleaseJsonDom when it goes out of scope, also while an
// exception such as std::bad_alloc unwinds the stack.
class TJsonDomRelease {
 public:
  explicit TJsonDomRelease(nlohmann::ordered_json& doc) : FDoc(doc) {}
  ~TJsonDomRelease() { ReleaseJsonDom(FDoc); }
  TJsonDomRelease(const TJsonDomRelease&) = delete;
  TJsonDomRelease& operator=(const TJsonDomRelease&) = delete;

 private:
  nlohmann::ordered_json& FDoc;
};

}  // namespace korvel
