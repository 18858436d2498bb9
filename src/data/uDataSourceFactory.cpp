/*
 * Turns command-line source texts into closed data sets and keeps them by name in a
 * TDataSourceList. ParseDataSourceArg splits a NAME=SOURCE argument. CreateDataSource picks the
 * kind of data set from the text: the sqlite: prefix is tested first, then a csv: or json: prefix,
 * then a .csv or .json ending. Add builds each set and gives SQLite queries a lookup over this
 * same list, and OpenAll opens the sets in the order they were added. Errors from creating and
 * opening are raised again with the data source's name in front.
 */
#include "data/uDataSourceFactory.h"

#include "data/uCsvDataSet.h"
#include "data/uJsonDataSet.h"
#include "rtl/Exception.h"

namespace korvel {

namespace {

// Lowers only the ASCII letters of s, so suffix must be given in lower case; "DATA.CSV" matches
// ".csv".
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != suffix[i]) return false;
  }
  return true;
}

// An empty name stands for the report's default data source, as in "=orders.csv".
std::string Describe(const std::string& name) { return name.empty() ? "the default data source" : "data source \"" + name + "\""; }

}  // namespace

// Splits at the first "=", so the source may hold "=" itself: "a=b=c" gives name "a" and source
// "b=c". The name may be empty.
TDataSourceArg ParseDataSourceArg(const std::string& arg) {
  size_t eq = arg.find('=');
  if (eq == std::string::npos) throw Exception("\"" + arg + "\" is not of the form NAME=SOURCE");
  TDataSourceArg result{arg.substr(0, eq), arg.substr(eq + 1)};
  if (result.Source.empty()) throw Exception("\"" + arg + "\" names no source after \"=\"");
  return result;
}

std::unique_ptr<TDataSet> CreateDataSource(const std::string& source, TSqliteDataSet::TMasterLookup lookup) {
  static const std::string kSqlite = "sqlite:";
  // The database file ends at the first colon after the prefix: "sqlite:shop.db:SELECT 1" gives
  // file "shop.db" and SQL "SELECT 1". An empty file name or a blank query is refused.
  if (source.compare(0, kSqlite.size(), kSqlite) == 0) {
    size_t colon = source.find(':', kSqlite.size());
    if (colon == std::string::npos || colon == kSqlite.size())
      throw Exception("\"" + source + "\": expected sqlite:DBFILE:SQL");
    std::string sql = source.substr(colon + 1);
    if (sql.find_first_not_of(" \t\r\n") == std::string::npos)
      throw Exception("\"" + source + "\": the SQL query is empty");
    auto ds = std::make_unique<TSqliteDataSet>();
    ds->DatabaseFile = source.substr(kSqlite.size(), colon - kSqlite.size());
    ds->SQL = sql;
    ds->MasterLookup = std::move(lookup);
    return ds;
  }
  // "csv:" and "json:" name the format of a file whose name does not, such as
  // /dev/stdin.
  std::string file = source;
  // The ending is tested on the whole text, and a csv: or json: prefix then overrides it, so
  // "csv:x.json" reads "x.json" as CSV. Prefixes must match in exact case.
  bool csv = EndsWithNoCase(source, ".csv"), json = EndsWithNoCase(source, ".json");
  for (const char* prefix : {"csv:", "json:"}) {
    const std::string p = prefix;
    if (source.compare(0, p.size(), p) != 0) continue;
    file = source.substr(p.size());
    if (file.empty()) throw Exception("\"" + source + "\": expected a file name after \"" + p + "\"");
    csv = p == "csv:";
    json = !csv;
  }
  if (csv) {
    auto ds = std::make_unique<TCsvDataSet>();
    ds->FileName = file;
    return ds;
  }
  if (json) {
    auto ds = std::make_unique<TJsonDataSet>();
    ds->FileName = file;
    return ds;
  }
  throw Exception("\"" + source +
                  "\" is not a data source: expected FILE.csv, FILE.json, csv:FILE, json:FILE or sqlite:DBFILE:SQL");
}

TDataSet& TDataSourceList::Add(const std::string& name, const std::string& source) {
  if (Find(name)) throw Exception(Describe(name) + " is given twice");
  std::unique_ptr<TDataSet> ds;
  try {
    // The lookup searches the list when the query is checked or run, not now, so it also finds
    // data sources added after this one.
    ds = CreateDataSource(source, [this](const std::string& master) { return Find(master); });
  } catch (const Exception& e) {
    throw Exception(Describe(name) + ": " + e.what());
  }
  // Each data set lives in its own heap block, so the returned reference and the pointers from
  // Find stay valid as FItems grows.
  FItems.push_back(TItem{name, source, std::move(ds)});
  return *FItems.back().Set;
}

void TDataSourceList::OpenAll() {
  for (auto& item : FItems) {
    try {
      item.Set->Open();
    } catch (const Exception& e) {
      throw Exception(Describe(item.Name) + ": " + e.what());
    }
  }
}

// Name and DataSet both reach the items through here, so the index is checked against the count
// before use.
const TDataSourceList::TItem& TDataSourceList::Item(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= FItems.size())
    throw Exception("Data source index " + std::to_string(index) + " is out of range (" +
                    std::to_string(FItems.size()) + " data sources)");
  return FItems[static_cast<size_t>(index)];
}

TDataSet* TDataSourceList::Find(const std::string& name) const {
  for (const auto& item : FItems)
    if (item.Name == name) return item.Set.get();
  return nullptr;
}

}  // namespace korvel
