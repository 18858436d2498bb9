// A DOM builder on the JSON library's event parser. The library's own builder for
// ordered objects looks every key up in the object built so far, which makes an
// object of n keys cost n^2; this one appends keys and settles repeats once, when
// the object ends.

#include "rtl/JsonDom.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace korvel {

namespace {

using TJson = nlohmann::ordered_json;
using TItems = TJson::object_t::Container;  // the key-value pairs of an object, in order

constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

// Drops the later copies of a key given more than once, keeping the first place and
// the last value, as assigning the keys one by one would. Sorting positions by key
// keeps this O(n log n) for objects of any size.
void MergeRepeatedKeys(TItems& items) {
  if (items.size() < 2) return;
  std::vector<std::uint32_t> order(items.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return items[a].first < items[b].first; });
  std::vector<std::size_t> source(items.size(), kNoPlace);  // first place -> position of the last value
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
    if (source[i] != kNoPlace) merged.emplace_back(items[i].first, std::move(items[source[i]].second));
  items.swap(merged);
}

// Drops the library's "[json.exception.parse_error.101] " tag.
std::string UntaggedMessage(const std::string& what) {
  if (!what.empty() && what[0] == '[') {
    const std::size_t close = what.find("] ");
    if (close != std::string::npos) return what.substr(close + 2);
  }
  return what;
}

// Builds the document from parse events. Containers are appended to directly: an
// object's keys are checked for repeats once, when the object ends.
class TDomBuilder final : public nlohmann::json_sax<TJson> {
 public:
  TDomBuilder(TJson& root, std::size_t maxDepth, TJsonDomFault& fault, const TJsonDomValueHook& onValue)
      : FRoot(root), FMaxDepth(maxDepth), FFault(fault), FOnValue(onValue) {}

  bool null() override { return Put(nullptr) != nullptr; }
  bool boolean(bool value) override { return Put(value) != nullptr; }
  bool number_integer(number_integer_t value) override { return Put(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return Put(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override { return Put(value) != nullptr; }
  bool string(string_t& value) override { return Put(std::move(value)) != nullptr; }
  bool binary(binary_t& value) override { return Put(TJson::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) override { return Open(TJson::object()); }
  bool key(string_t& key) override {
    const std::size_t bytes = key.size();
    Items(*FOpen.back()).emplace_back(std::move(key), nullptr);
    if (FOnValue) FOnValue(bytes);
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

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    FFault.Position = position;
    FFault.Message = UntaggedMessage(error.what());
    return false;
  }

 private:
  static TItems& Items(TJson& object) { return object.get_ref<TJson::object_t&>(); }

  // Stores a value where the document expects the next one; returns where it went.
  TJson* Put(TJson&& value) {
    TJson* stored = Store(std::move(value));
    if (FOnValue) FOnValue(stored->is_string() ? stored->get_ref<const TJson::string_t&>().size() : 0);
    return stored;
  }

  TJson* Store(TJson&& value) {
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
    if (FOpen.size() >= FMaxDepth) {
      FFault.TooDeep = true;
      return false;
    }
    FOpen.push_back(Put(std::move(container)));
    return true;
  }

  TJson& FRoot;
  const std::size_t FMaxDepth;
  TJsonDomFault& FFault;
  const TJsonDomValueHook& FOnValue;
  // The arrays and objects being filled, outermost first. A container only grows
  // while it is the innermost one, so these pointers stay valid.
  std::vector<TJson*> FOpen;
};

}  // namespace

bool ParseJsonDom(std::string_view text, std::size_t maxDepth, nlohmann::ordered_json& doc, TJsonDomFault& fault,
                  const TJsonDomValueHook& onValue) {
  fault = TJsonDomFault{};
  ReleaseJsonDom(doc);
  try {
    TDomBuilder builder(doc, maxDepth, fault, onValue);
    if (TJson::sax_parse(text.begin(), text.end(), &builder, TJson::input_format_t::json, /*strict=*/true))
      return true;
  } catch (const std::bad_alloc&) {
    fault = TJsonDomFault{};
    fault.OutOfMemory = true;
  }
  ReleaseJsonDom(doc);
  return false;
}

// Containers are emptied from the back, each child released before it is removed,
// so that every value is destroyed when it holds nothing. The recursion goes as deep
// as the document nests, which its reader bounds.
void ReleaseJsonDom(nlohmann::ordered_json& doc) noexcept {
  if (doc.is_array()) {
    auto& values = doc.get_ref<TJson::array_t&>();
    while (!values.empty()) {
      ReleaseJsonDom(values.back());
      values.pop_back();
    }
  } else if (doc.is_object()) {
    TItems& items = doc.get_ref<TJson::object_t&>();
    while (!items.empty()) {
      ReleaseJsonDom(items.back().second);
      items.pop_back();
    }
  }
  doc = nullptr;
}

}  // namespace korvel
