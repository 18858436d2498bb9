#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "data/uMemDataSet.h"
#include "rtl/Export.h"

namespace korvel {

struct TCsvOptions {
  char Delimiter = ',';
  // Types of columns by header name (exact); the other columns are inferred from
  // their values (or are strings when InferTypes is off).
  std::map<std::string, TFieldType> ColumnTypes;
  bool InferTypes = true;
};

// A data set read from a CSV file: RFC 4180 quoting (fields in double quotes may hold
// delimiters, line breaks and doubled quotes), a header row with the field names,
// UTF-8 with or without a byte-order mark, CRLF or LF line ends. Blank lines are
// skipped. An empty unquoted cell is Null; a quoted empty cell is an empty string in
// a string column and Null elsewhere.
//
// Without declared types a column is Integer, Largeint, Float, Boolean, Date or
// DateTime when all its non-empty cells read as such (culture-independent: "."
// decimals, ISO dates), else String. The file is read again at every Open.
//
// The records of a regular file are not kept in memory: Open reads the file twice (the
// types, then every value checked) and keeps where every 64th record starts; the
// records are read from the file again as they are visited, so memory does not grow
// with the file. Records added with AppendRecord move the file's records into memory
// first. Text given to LoadFromText (and a pipe, which is read whole) is kept as rows.
//
// Errors raise Exception naming the file and the line.
class KORVEL_EXPORT TCsvDataSet : public TMemDataSet {
 public:
  explicit TCsvDataSet(TComponent* AOwner = nullptr);
  ~TCsvDataSet() override;

  std::string FileName;
  TCsvOptions Options;

  // Loads from text already in memory; `sourceName` names it in errors.
  void LoadFromText(std::string_view text, const std::string& sourceName);

  std::string DisplayName() const override;

 protected:
  void InternalOpen() override;
  void InternalInitFieldDefs() override;
  int64_t InternalRecordCount() const override;
  Variant InternalGetValue(int64_t row, int fieldNo) const override;
  void BeforeRowsChange(bool KeepRecords) override;

 private:
  void LoadFile();

  struct TFileRows;
  std::unique_ptr<TFileRows> FFileRows;  // the records of a regular file, read as visited
};

}  // namespace korvel
