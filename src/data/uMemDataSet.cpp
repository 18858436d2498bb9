/*
 * Keeps the records of an in-memory data set in a TRowStore and keeps that store in step with the
 * field definitions. Each change to the stored records first calls BeforeRowsChange. When the set
 * of rows is replaced, or an open set gets its first row, RowsReplaced is called afterwards.
 */
#include "data/uMemDataSet.h"

#include <algorithm>

#include "rtl/Exception.h"

namespace korvel {

void TMemDataSet::AddField(const std::string& name, TFieldType type, int32_t size) {
  if (Active()) throw Exception(DisplayName() + ": fields cannot be added while the data set is open");
  FieldDefs().Add(name, type, size);
}

void TMemDataSet::AppendRecord(const TRow& values) {
  const TFieldDefs& defs = FieldDefs();
  // More values than fields is an error, while fewer are padded with Null. All values are
  // converted before the store is touched, so a failed conversion appends nothing.
  if (static_cast<int>(values.size()) > defs.Count())
    throw Exception(DisplayName() + ": record has " + std::to_string(values.size()) + " values for " +
                    std::to_string(defs.Count()) + " fields");
  TRow row(static_cast<size_t>(defs.Count()), Variant::Null());
  for (size_t i = 0; i < values.size(); ++i) {
    try {
      row[i] = CoerceToFieldType(values[i], defs[static_cast<int>(i)].DataType);
    } catch (const Exception& e) {
      throw Exception(DisplayName() + ", field \"" + defs[static_cast<int>(i)].Name + "\": " + e.what());
    }
  }
  BeforeRowsChange(true);
  bool wasEmpty = FRows.RowCount() == 0;
  // Fields added after rows were stored widen the store, and earlier rows read Null in the new
  // columns.
  if (FRows.ColumnCount() < row.size()) FRows.SetColumnCount(row.size());
  FRows.AppendRow(row);
  // The first record of an open data set becomes the current one.
  if (wasEmpty && Active()) RowsReplaced();
}

void TMemDataSet::EmptyDataSet() {
  BeforeRowsChange(false);
  FRows.Clear();
  RowsReplaced();
}

void TMemDataSet::SetRows(TRowStore rows) {
  BeforeRowsChange(false);
  FRows = std::move(rows);
  RowsReplaced();
}

// The store takes the width of the field count or of the widest row, whichever is larger.
void TMemDataSet::SetRows(const std::vector<TRow>& rows) {
  size_t cols = static_cast<size_t>(FieldDefs().Count());
  for (const TRow& row : rows) cols = std::max(cols, row.size());
  TRowStore store(cols);
  store.Reserve(rows.size());
  for (const TRow& row : rows) store.AppendRow(row);
  SetRows(std::move(store));
}

void TMemDataSet::InternalOpen() {
  // Resizes the store to the field count, adding Null columns or dropping trailing ones.
  FRows.SetColumnCount(static_cast<size_t>(FieldDefs().Count()));
}

Variant TMemDataSet::InternalGetValue(int64_t row, int fieldNo) const {
  return FRows.Get(row, static_cast<size_t>(fieldNo));
}

TMemDataSet::TRow TMemDataSet::Record(int64_t Index) const {
  TRow row(static_cast<size_t>(FieldDefs().Count()), Variant::Null());
  // Outside the records every value is Null. Values are read through InternalGetValue, so an
  // override can supply them.
  if (Index < 0 || Index >= InternalRecordCount()) return row;
  for (size_t c = 0; c < row.size(); ++c) row[c] = InternalGetValue(Index, static_cast<int>(c));
  return row;
}

}  // namespace korvel
