#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/uDataSet.h"
#include "data/uSqliteDataSet.h"
#include "rtl/Export.h"

namespace korvel {

// Data sources named on a command line as NAME=SOURCE, where SOURCE is
//   FILE.csv                a CSV file with a header row
//   FILE.json               a JSON array of objects
//   csv:FILE, json:FILE     the same for a file named otherwise, e.g. csv:/dev/stdin
//   sqlite:DBFILE:SQL       a query over an SQLite database; the SQL may name
//                           parameters :Master.Field (see TSqliteDataSet)
// CSV and JSON files may be pipes or FIFOs: they are read to their end when the data
// set opens (once; a later Open finds the pipe drained). A directory is refused with
// an error naming it; so is an SQLite database that is not a regular file.

struct TDataSourceArg {
  std::string Name;    // may be empty (the report's default data source)
  std::string Source;
};

// Splits "NAME=SOURCE" at the first "="; raises Exception when there is none or the
// source is empty.
KORVEL_EXPORT TDataSourceArg ParseDataSourceArg(const std::string& arg);

// Creates the data set that SOURCE describes, closed. `lookup` finds the masters of
// an SQLite query's parameters by name. Raises Exception naming the source when the
// text fits none of the forms.
KORVEL_EXPORT std::unique_ptr<TDataSet> CreateDataSource(const std::string& source,
                                                        TSqliteDataSet::TMasterLookup lookup);

// The data sets of a command line, by exact name, in the order they were added. The
// SQLite queries among them find their masters in this list.
class KORVEL_EXPORT TDataSourceList {
 public:
  TDataSourceList() = default;
  TDataSourceList(const TDataSourceList&) = delete;
  TDataSourceList& operator=(const TDataSourceList&) = delete;

  // Creates the data set (closed); raises Exception for a name given twice or a bad
  // source text.
  TDataSet& Add(const std::string& name, const std::string& source);
  // Opens every data set in order; errors name the data source and its source text.
  void OpenAll();

  TDataSet* Find(const std::string& name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // Both raise Exception naming the index and the count when index is not in
  // [0, Count()).
  const std::string& Name(int index) const { return Item(index).Name; }
  TDataSet& DataSet(int index) const { return *Item(index).Set; }

 private:
  struct TItem {
    std::string Name;
    std::string Source;
    std::unique_ptr<TDataSet> Set;
  };
  const TItem& Item(int index) const;
  std::vector<TItem> FItems;
};

}  // namespace korvel
