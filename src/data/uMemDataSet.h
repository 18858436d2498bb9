#pragma once

#include <vector>

#include "data/uDataSet.h"
#include "data/uRowStore.h"
#include "rtl/Export.h"

namespace korvel {

// A data set whose records live in memory, kept compactly by column (TRowStore).
// Define the fields through FieldDefs (or AddField), then append records before or
// after opening; the records stay when the data set is closed.
class KORVEL_EXPORT TMemDataSet : public TDataSet {
 public:
  using TRow = std::vector<Variant>;

  explicit TMemDataSet(TComponent* AOwner = nullptr) : TDataSet(AOwner) {}

  // Adds a field definition; only while closed.
  void AddField(const std::string& name, TFieldType type, int32_t size = 0);
  // Appends a record with one value per field definition (missing trailing values are
  // Null); each value is converted to its field's type, raising Exception naming the
  // field when it does not convert.
  void AppendRecord(const TRow& values);
  // Removes every record.
  void EmptyDataSet();

  // The values of record Index (0-based; every field Null outside the records).
  TRow Record(int64_t Index) const;
  // The records as stored (empty for a data set that reads its records from their
  // source as they are visited, as a CSV file is; Record reads those too).
  const TRowStore& Store() const { return FRows; }

 protected:
  void InternalOpen() override;
  void InternalInitFieldDefs() override {}
  int64_t InternalRecordCount() const override { return FRows.RowCount(); }
  Variant InternalGetValue(int64_t row, int fieldNo) const override;

  // Replaces the records of a loader (values already of their fields' types).
  void SetRows(TRowStore rows);
  void SetRows(const std::vector<TRow>& rows);
  // Called before the stored records change (a record appended, all removed, all
  // replaced) by a data set that may keep its records elsewhere: it moves them into
  // the store first when KeepRecords, else lets them go.
  virtual void BeforeRowsChange(bool KeepRecords) { (void)KeepRecords; }
  TRowStore& Rows() { return FRows; }

 private:
  TRowStore FRows;
};

}  // namespace korvel
