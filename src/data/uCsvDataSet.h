#pragma once

#include <map>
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
// Errors raise Exception naming the file and the line.
class KORVEL_EXPORT TCsvDataSet : public TMemDataSet {
 public:
  explicit TCsvDataSet(TComponent* AOwner = nullptr) : TMemDataSet(AOwner) {}

  std::string FileName;
  TCsvOptions Options;

  // Loads from text already in memory; `sourceName` names it in errors.
  void LoadFromText(std::string_view text, const std::string& sourceName);

  std::string DisplayName() const override;

 protected:
  void InternalOpen() override;
  void InternalInitFieldDefs() override;

 private:
  void LoadFile();
};

}  // namespace korvel
