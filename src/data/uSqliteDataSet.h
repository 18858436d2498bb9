#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/uMemDataSet.h"
#include "rtl/Export.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvel {

// A data set holding the result of one SQL query over an SQLite database file.
//
// The query may name parameters `:Master.Field`: each is bound, as an SQL parameter,
// to the value of field `Field` in the current record of the data set that
// `MasterLookup` returns for `Master`. The query runs when the data set is opened and
// again every time it is moved to its first record, so a detail data set follows the
// record its master stands on. A master that is not open yet binds Null.
//
// The database is opened read-only; it must be a regular file (a directory, pipe or
// device is refused with an error naming it). Field types come from the declared
// column types (INTEGER, REAL, TEXT, DATE, ...) or, for computed columns, from the
// first value that is not Null. Errors raise Exception naming the database and
// giving SQLite's message.
class KORVEL_EXPORT TSqliteDataSet : public TMemDataSet {
 public:
  using TMasterLookup = std::function<TDataSet*(const std::string& name)>;

  explicit TSqliteDataSet(TComponent* AOwner = nullptr);
  ~TSqliteDataSet() override;

  std::string DatabaseFile;
  std::string SQL;
  TMasterLookup MasterLookup;

  // The `Master.Field` names of the parameters, in the order they appear.
  std::vector<std::string> ParamNames() const;

  std::string DisplayName() const override;

  // The field names the query gives, found by preparing its statement without running
  // it (nothing is read from the tables; the data set stays as it is). Raises as Open
  // does for a database or SQL text that is wrong, and for a parameter whose master
  // data source MasterLookup does not find.
  std::vector<std::string> FieldNamesOfQuery();

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override;

 private:
  struct TParam {
    std::string Master;
    std::string Field;
  };

  void Connect();
  // Rewrites `:Master.Field` into numbered placeholders.
  std::string PrepareText(std::vector<TParam>& params) const;
  // The statement of the query, checked (one statement, columns, only :Master.Field
  // parameters) but not bound; the caller finalizes it.
  sqlite3_stmt* PrepareStatement(std::vector<TParam>& params);
  static std::vector<std::string> ColumnNames(sqlite3_stmt* stmt);
  void Execute(bool defineFields);
  [[noreturn]] void Fail(const std::string& message) const;

  sqlite3* FDb = nullptr;
  std::vector<TParam> FParams;
};

}  // namespace korvel
