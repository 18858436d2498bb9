// Parsing report definitions: a DOM builder on the JSON library's event parser that
// builds objects without a lookup per key, after a pass that repairs what the
// run-time's text reader would repair (malformed UTF-8, unpaired surrogate escapes).

#include "report/uReportJsonReader.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "rtl/RunBudget.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

using TJson = nlohmann::ordered_json;
using TItems = TJson::object_t::Container;  // the key-value pairs of an object, in order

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

// Drops the later copies of a key given more than once, keeping the first place and
// the last value, as assigning the keys one by one would. Sorting positions by key
// keeps this O(n log n) for objects of any size.
void MergeRepeatedKeys(TItems& items) {
  if (items.size() < 2) return;
  std::vector<std::uint32_t> order(items.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return items[a].first < items[b].first; });
  std::vector<std::size_t> source(items.size(), kNoOffset);  // first place -> position of the last value
  bool repeated = false;
  for (std::size_t a = 0; a < order.size();) {
    std::size_t b = a + 1;
    while (b < order.size() && items[order[b]].first == items[order[a]].first) ++b;
    source[order[a]] = order[b - 1];
    repeated = repeated || b - a > 1;
    a = b;
  }
  if (!repeated) return;
  TItems merged;
  merged.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    if (source[i] != kNoOffset) merged.emplace_back(items[i].first, std::move(items[source[i]].second));
  items.swap(merged);
}

// Builds the document from parse events. Containers are appended to directly: an
// object's keys are checked for repeats once, when the object ends.
class TDomBuilder final : public nlohmann::json_sax<TJson> {
 public:
  explicit TDomBuilder(TJson& root) : FRoot(root) {}

  bool null() override { return Put(nullptr) != nullptr; }
  bool boolean(bool value) override { return Put(value) != nullptr; }
  bool number_integer(number_integer_t value) override { return Put(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return Put(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override { return Put(value) != nullptr; }
  bool string(string_t& value) override { return Put(std::move(value)) != nullptr; }
  bool binary(binary_t& value) override { return Put(TJson::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) override { return Open(TJson::object()); }
  bool key(string_t& key) override {
    Items(*FOpen.back()).emplace_back(std::move(key), nullptr);
    return true;
  }
  bool end_object() override {
    MergeRepeatedKeys(Items(*FOpen.back()));
    FOpen.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return Open(TJson::array()); }
  bool end_array() override {
    FOpen.pop_back();
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    FErrorPosition = position;
    return false;
  }

  // Position the parser gave with its error (one past the byte at fault), or 0.
  std::size_t ErrorPosition() const { return FErrorPosition; }

 private:
  static TItems& Items(TJson& object) { return object.get_ref<TJson::object_t&>(); }

  // Stores a value where the document expects the next one; returns where it went.
  TJson* Put(TJson&& value) {
    BudgetCheckDeadline("reading a report definition");
    if (FOpen.empty()) {
      FRoot = std::move(value);
      return &FRoot;
    }
    TJson& parent = *FOpen.back();
    if (parent.is_array()) {
      auto& array = parent.get_ref<TJson::array_t&>();
      array.push_back(std::move(value));
      return &array.back();
    }
    TJson& slot = Items(parent).back().second;  // the key came just before
    slot = std::move(value);
    return &slot;
  }

  bool Open(TJson&& container) {
    if (FOpen.size() >= kMaxReportJsonDepth) return false;
    FOpen.push_back(Put(std::move(container)));
    return true;
  }

  TJson& FRoot;
  // The arrays and objects being filled, outermost first. A container only grows
  // while it is the innermost one, so these pointers stay valid.
  std::vector<TJson*> FOpen;
  std::size_t FErrorPosition = 0;
};

}  // namespace

nlohmann::ordered_json ParseReportJson(std::string_view text) {
  std::string clean = ToValidUtf8(text);
  const std::size_t tooDeep = PrepareText(clean);
  TJson root;
  TDomBuilder builder(root);
  if (TJson::sax_parse(clean, &builder, TJson::input_format_t::json, /*strict=*/true)) return root;
  if (builder.ErrorPosition() == 0 && tooDeep != kNoOffset) {
    const auto [line, column] = Locate(clean, tooDeep);
    throw EReportParseError(
        "arrays and objects are nested deeper than " + std::to_string(kMaxReportJsonDepth) + " levels", line, column);
  }
  const std::size_t position = builder.ErrorPosition();
  const auto [line, column] = Locate(clean, position > 0 ? position - 1 : 0);
  throw EReportParseError("Invalid report data", line, column);
}

std::string JsonExcerpt(const nlohmann::ordered_json& value) {
  return Excerpt(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace korvel
