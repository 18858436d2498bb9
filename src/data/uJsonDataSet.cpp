/*
 * Loads a JSON array of objects into the in-memory rows of TMemDataSet. The text is parsed whole,
 * through a callback that limits nesting to kMaxDepth and checks the run budget's deadline. Three
 * passes follow: the first gathers member names in order of first appearance, the second records
 * which kinds of value each column holds to pick its type, and the third converts each value and
 * appends its row to a TRowStore. Field definitions and rows are replaced only at the end, so an
 * error leaves the data set as it was.
 */
#include "data/uJsonDataSet.h"

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "data/uValueText.h"
#include "rtl/AsciiCase.h"
#include "rtl/Exception.h"
#include "rtl/RunBudget.h"
#include "rtl/TextFile.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

using json = nlohmann::ordered_json;

// Thrown from the parser callback to leave parse early; LoadFromText catches it and reports the
// depth limit.
struct TTooDeep {};


// Drops the library's "[json.exception.parse_error.101] " prefix.
std::string ParseMessage(const std::string& what) {
  // Keeps the text after the first "] " only when the message starts with "["; any other message
  // passes through unchanged.
  if (!what.empty() && what[0] == '[') {
    size_t close = what.find("] ");
    if (close != std::string::npos) return what.substr(close + 2);
  }
  return what;
}

// Kind of JSON values met in one column.
struct TColumnKinds {
  // Any turns true at the first non-null value. The All flags start true and each non-null value
  // of another kind clears them, so a column of nulls only keeps Any false.
  bool Any = false;
  bool AllInt = true, AllInt32 = true, AllNumber = true, AllBool = true, AllString = true;
  TTypeInference Strings;
};

}  // namespace

std::string TJsonDataSet::DisplayName() const { return FileName.empty() ? TMemDataSet::DisplayName() : FileName; }

void TJsonDataSet::LoadFile() {
  if (FileName.empty()) throw Exception(DisplayName() + ": no JSON file name given");
  LoadFromText(ReadFileBytes(FileName), FileName);
}

// While the data set is closed, the field definitions come from loading the whole file, rows
// included.
void TJsonDataSet::InternalInitFieldDefs() {
  if (!Active() && !FileName.empty()) LoadFile();
}

// Without a file name the data set keeps what LoadFromText gave it.
void TJsonDataSet::InternalOpen() {
  if (!FileName.empty()) LoadFile();
}

void TJsonDataSet::LoadFromText(std::string_view text, const std::string& sourceName) {
  if (Active()) throw Exception(sourceName + ": the data set is open");
  text = StripUtf8Bom(text);
  json doc;
  const std::string where = "reading data file \"" + sourceName + "\"";
  try {
    // Called at each parse event with its nesting depth; a depth above kMaxDepth aborts through
    // TTooDeep, and the deadline check lets a long parse be stopped.
    json::parser_callback_t limitDepth = [&where](int depth, json::parse_event_t, json&) {
      if (depth > kMaxDepth) throw TTooDeep{};
      BudgetCheckDeadline(where.c_str());
      return true;
    };
    doc = json::parse(text.begin(), text.end(), limitDepth);
  } catch (const json::exception& e) {
    // Syntax errors and numbers beyond the range of a double ("number overflow").
    throw Exception(sourceName + ": " + ParseMessage(e.what()));
  } catch (const TTooDeep&) {
    throw Exception(sourceName + ": arrays and objects are nested deeper than " + std::to_string(kMaxDepth) +
                    " levels");
  }
  // An empty array is accepted and gives no fields and no rows.
  if (!doc.is_array()) throw Exception(sourceName + ": expected an array of objects");

  std::vector<std::string> names;
  std::map<std::string, size_t> index;  // exact name -> column
  std::set<std::string> upperNames;
  for (size_t r = 0; r < doc.size(); ++r) {
    const json& obj = doc[r];
    if (!obj.is_object())
      throw Exception(sourceName + ": element " + std::to_string(r + 1) + " of the array is not an object");
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      // A name already met, in this object or an earlier one, keeps its first column.
      if (index.count(it.key())) continue;
      if (it.key().empty())
        throw Exception(sourceName + ": element " + std::to_string(r + 1) + " has a member without a name");
      // Names are otherwise compared by exact text, but two that differ only in ASCII letter case,
      // such as "id" and "ID", are refused.
      if (!upperNames.insert(UpperAscii(it.key())).second)
        throw Exception(sourceName + ": member names \"" + Excerpt(it.key()) + "\" and another differ only in letter case");
      index[it.key()] = names.size();
      names.push_back(it.key());
    }
  }
  // Each declared type must name a member found in the data.
  for (const auto& [name, type] : FieldTypes) {
    (void)type;
    if (!index.count(name)) throw Exception(sourceName + ": declared field \"" + name + "\" is not in the data");
  }

  // Column types.
  std::vector<TColumnKinds> kinds(names.size());
  for (const json& obj : doc)
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      const json& v = it.value();
      if (v.is_null()) continue;
      TColumnKinds& k = kinds[index[it.key()]];
      k.Any = true;
      // An integer outside the 32-bit range clears only AllInt32. An unsigned value above
      // INT64_MAX, such as 18446744073709551615, clears AllInt as well, so the column becomes
      // Float.
      if (!v.is_number_integer()) k.AllInt = k.AllInt32 = false;
      else if (v.is_number_unsigned() ? v.get<uint64_t>() > INT32_MAX
                                      : (v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX))
        k.AllInt32 = false;
      if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) k.AllInt = false;
      if (!v.is_number()) k.AllNumber = false;
      if (!v.is_boolean()) k.AllBool = false;
      if (!v.is_string()) k.AllString = false;
      else k.Strings.Add(v.get_ref<const std::string&>());
    }
  // The checks run in order: a declared type wins, then all integers, then all numbers (integers
  // mixed with fractions give Float), then all Booleans, then all strings. A string column keeps
  // its inferred type only when that is Date or DateTime. Mixed kinds, such as numbers with
  // strings, fall to String.
  std::vector<TFieldType> types(names.size(), ftString);
  for (size_t c = 0; c < names.size(); ++c) {
    auto declared = FieldTypes.find(names[c]);
    const TColumnKinds& k = kinds[c];
    if (declared != FieldTypes.end()) types[c] = declared->second;
    else if (!k.Any) types[c] = ftString;
    else if (k.AllInt) types[c] = k.AllInt32 ? ftInteger : ftLargeint;
    else if (k.AllNumber) types[c] = ftFloat;
    else if (k.AllBool) types[c] = ftBoolean;
    else if (k.AllString) {
      TFieldType t = k.Strings.Result();
      types[c] = (t == ftDate || t == ftDateTime) ? t : ftString;
    }
  }

  TRowStore rows;
  // Names this file in the message raised when the rows pass the run budget's memory limit.
  rows.SetBudgetName("the data of \"" + sourceName + "\"");
  rows.SetColumnCount(names.size());
  // Charges the budget for every row before allocating.
  rows.Reserve(doc.size());
  for (size_t r = 0; r < doc.size(); ++r) {
    BudgetCheckDeadline(where.c_str());
    // Members missing from this object stay Null.
    TRow row(names.size(), Variant::Null());
    for (auto it = doc[r].begin(); it != doc[r].end(); ++it) {
      size_t c = index[it.key()];
      const json& v = it.value();
      Variant raw;
      if (v.is_null()) continue;
      if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        // Matches the column pass: an unsigned value too large for int64 is kept as a double.
        raw = u > static_cast<uint64_t>(INT64_MAX) ? Variant(static_cast<double>(u)) : Variant(static_cast<int64_t>(u));
      } else if (v.is_number_integer()) raw = Variant(v.get<int64_t>());
      else if (v.is_number_float()) raw = Variant(v.get<double>());
      else if (v.is_boolean()) raw = Variant(v.get<bool>());
      else if (v.is_string()) raw = Variant(v.get<std::string>());
      else raw = Variant(v.dump());
      // In a String column, a number, Boolean, object or array keeps its compact JSON text, so 5
      // becomes "5" and true becomes "true". Strings keep their text without quotes.
      if (types[c] == ftString && !raw.IsString()) raw = Variant(v.dump());
      try {
        // Conversion can fail for a declared type; the error names the 1-based element and the
        // member.
        row[c] = CoerceToFieldType(raw, types[c]);
      } catch (const Exception& e) {
        throw Exception(sourceName + ": element " + std::to_string(r + 1) + ", member \"" + Excerpt(names[c]) + "\": " +
                        e.what());
      }
    }
    rows.AppendRow(row);
  }

  FieldDefs().Clear();
  for (size_t c = 0; c < names.size(); ++c) FieldDefs().Add(names[c], types[c]);
  SetRows(std::move(rows));
}

}  // namespace korvel
