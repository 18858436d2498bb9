#pragma once

// The records of an in-memory data set, kept by column: one 8-byte payload per cell
// (the integer, the bits of the double or date-time, the Boolean, or where a text
// starts in the column's text area), a kind byte per cell only in a column whose cells
// are not all of one kind, and texts stored once per column while they repeat (up to
// kMaxShared distinct texts a column are looked up before a text is added again).
// Null cells cost 8 bytes; a Variant per cell would cost 56 and a heap block per text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtl/Export.h"
#include "rtl/RunBudget.h"
#include "rtl/Variant.h"

namespace korvel {

class KORVEL_EXPORT TRowStore {
 public:
  // Distinct texts of a column looked up for sharing; past that, a text is stored
  // again unless it is one of those.
  static constexpr std::size_t kMaxShared = 4096;

  TRowStore() = default;
  explicit TRowStore(std::size_t Columns) { SetColumnCount(Columns); }

  std::size_t ColumnCount() const { return FColumns.size(); }
  std::int64_t RowCount() const { return FRows; }
  // Adds or removes columns; added columns are Null in every existing row.
  void SetColumnCount(std::size_t Columns);
  void Reserve(std::size_t Rows);

  // Appends a row of Count values (values past ColumnCount are ignored, missing ones
  // are Null).
  void AppendRow(const Variant* Values, std::size_t Count);
  void AppendRow(const std::vector<Variant>& Values) { AppendRow(Values.data(), Values.size()); }
  // Value at Row and Column; Null outside the store.
  Variant Get(std::int64_t Row, std::size_t Column) const;
  void Clear();

  // Bytes held for the cells (payloads, kinds, texts, look-up tables): for tests and
  // diagnostics.
  std::size_t MemoryBytes() const;

  // The store holds its bytes against the memory limit of the run budget installed
  // when it grows (TBudgetCharge); Name says whose rows they are in the limit's
  // message, e.g. "the data of \"orders.csv\"".
  void SetBudgetName(std::string Name) { FBudgetName = std::move(Name); }

 private:
  struct TColumn {
    // The kind of every cell while they all have one (Empty: no row yet).
    TVarKind Uniform = TVarKind::Empty;
    bool Mixed = false;
    std::vector<TVarKind> Kinds;  // per cell, once Mixed
    std::vector<std::uint64_t> Payload;
    // Texts, each a variable-length size followed by its bytes.
    std::string Text;
    // Hash of a shared text -> where it starts in Text.
    std::unordered_map<std::size_t, std::uint64_t> Shared;
  };
  void Append(TColumn& C, const Variant& V);
  std::uint64_t StoreText(TColumn& C, std::string_view S);
  static std::string_view TextAt(const TColumn& C, std::uint64_t Start);
  static std::size_t ColumnBytes(const TColumn& C);
  // Charges the budget for FBytes plus Extra bytes about to be allocated.
  void Charge(std::uint64_t Extra = 0);

  std::vector<TColumn> FColumns;
  std::int64_t FRows = 0;
  std::size_t FBytes = 0;  // MemoryBytes() and the columns themselves, kept up to date
  std::string FBudgetName;
  TBudgetCharge FCharge;
};

}  // namespace korvel
