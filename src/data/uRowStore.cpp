/*
 * Keeps rows column by column: an 8-byte payload per cell, a per-cell kind vector only once a
 * column's kinds differ, and texts in a per-column area, each after its length and shared through
 * a hash table while that table has room. FBytes tracks the bytes held and is updated by each
 * change. Charge reports FBytes, plus any bytes about to be allocated, to the run budget, so a
 * growing store can be stopped at the memory limit.
 */
#include "data/uRowStore.h"

#include <bit>
#include <functional>

namespace korvel {

void TRowStore::SetColumnCount(std::size_t Columns) {
  const std::size_t old = FColumns.size();
  if (Columns > old) {
    std::uint64_t extra = 0;
    // Charges, before resizing, each new column's own size plus a zero payload per existing row:
    // adding 2 columns to 1000 rows charges 2 × (sizeof(TColumn) + 8000) bytes. An overflowing
    // product saturates at UINT64_MAX.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(Columns - old),
                               sizeof(TColumn) + static_cast<std::uint64_t>(FRows) * sizeof(std::uint64_t), &extra))
      extra = UINT64_MAX;
    Charge(extra);
  }
  FColumns.resize(Columns);
  for (std::size_t c = old; c < Columns; ++c) {
    TColumn& col = FColumns[c];
    // A column added to existing rows is Null in those rows and turns Mixed at its first non-null
    // value. With no rows yet it stays Empty, so its first value sets its kind.
    col.Uniform = FRows > 0 ? TVarKind::Null : TVarKind::Empty;
    col.Payload.assign(static_cast<std::size_t>(FRows), 0);
  }
  FBytes = MemoryBytes() + FColumns.capacity() * sizeof(TColumn);
  Charge();
}

void TRowStore::Reserve(std::size_t Rows) {
  // Charged before the allocation: a row count read from the input can be huge.
  std::uint64_t extra = 0;
  // Adds up how far each column's payload must grow past its current capacity; any overflow
  // saturates, so the charge fails instead of wrapping.
  for (const TColumn& col : FColumns)
    if (Rows > col.Payload.capacity()) {
      std::uint64_t bytes = 0;
      if (__builtin_mul_overflow(static_cast<std::uint64_t>(Rows - col.Payload.capacity()), sizeof(std::uint64_t),
                                 &bytes) ||
          __builtin_add_overflow(extra, bytes, &extra))
        extra = UINT64_MAX;
    }
  Charge(extra);
  for (TColumn& col : FColumns) col.Payload.reserve(Rows);
  FBytes = MemoryBytes() + FColumns.capacity() * sizeof(TColumn);
  Charge();
}

void TRowStore::Clear() {
  // Keeps the column count but drops every cell, text and kind.
  FColumns.assign(FColumns.size(), TColumn{});
  FRows = 0;
  FBytes = MemoryBytes() + FColumns.capacity() * sizeof(TColumn);
  Charge();
}

void TRowStore::Charge(std::uint64_t Extra) {
  // Skips the budget while nothing has been charged and no budget is installed. Otherwise it sets
  // the charge to FBytes plus Extra, capped at UINT64_MAX.
  if (FCharge.Bytes() == 0 && !BudgetInstalled()) return;
  const std::uint64_t total = FBytes + Extra < FBytes ? UINT64_MAX : FBytes + Extra;
  FCharge.Set(total, FBudgetName.empty() ? "the rows of a data set" : FBudgetName.c_str());
}

std::uint64_t TRowStore::StoreText(TColumn& C, std::string_view S) {
  const std::size_t hash = std::hash<std::string_view>{}(S);
  const auto found = C.Shared.find(hash);
  // Reuses the earlier copy only when the hash matches and the stored text is equal. On a hash
  // collision the text is stored again and the table keeps its entry for the first text.
  if (found != C.Shared.end() && TextAt(C, found->second) == S) return found->second;
  const std::uint64_t start = C.Text.size();
  // The size in 7-bit groups, low group first, the high bit set on all but the last.
  std::uint64_t size = S.size();
  // For a size of 300 this writes 0xAC and then 0x02: the low 7 bits (44) with the high bit set,
  // then 2.
  do {
    const auto group = static_cast<unsigned char>(size & 0x7F);
    size >>= 7;
    C.Text += static_cast<char>(size ? (group | 0x80) : group);
  } while (size);
  C.Text.append(S);
  // Only new hashes are added, and only while the table holds fewer than kMaxShared entries.
  if (found == C.Shared.end() && C.Shared.size() < kMaxShared) C.Shared.emplace(hash, start);
  return start;
}

std::string_view TRowStore::TextAt(const TColumn& C, std::uint64_t Start) {
  std::uint64_t size = 0;
  int shift = 0;
  std::size_t p = static_cast<std::size_t>(Start);
  for (;;) {
    // Reads size groups until one lacks the high bit, then returns the bytes that follow.
    const auto b = static_cast<unsigned char>(C.Text[p++]);
    size |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
    shift += 7;
  }
  return std::string_view(C.Text).substr(p, static_cast<std::size_t>(size));
}

void TRowStore::Append(TColumn& C, const Variant& V) {
  const TVarKind kind = V.Kind();
  std::uint64_t payload = 0;
  switch (kind) {
    case TVarKind::Int32:
    case TVarKind::Int64: payload = static_cast<std::uint64_t>(V.AsInt64()); break;
    case TVarKind::Boolean: payload = V.AsBoolean() ? 1 : 0; break;
    case TVarKind::Double: payload = std::bit_cast<std::uint64_t>(V.AsDouble()); break;
    case TVarKind::DateTime: payload = std::bit_cast<std::uint64_t>(V.AsDateTime()); break;
    case TVarKind::String: payload = StoreText(C, V.StringValue()); break;
    case TVarKind::Empty:
    case TVarKind::Null: break;
  }
  if (!C.Mixed) {
    // A fresh column takes the kind of its first value. The first value of a different kind turns
    // the column Mixed and fills Kinds with the old uniform kind for every earlier row.
    if (C.Payload.empty() && C.Uniform == TVarKind::Empty) C.Uniform = kind;
    if (kind != C.Uniform) {
      C.Mixed = true;
      C.Kinds.reserve(C.Payload.capacity());
      C.Kinds.assign(C.Payload.size(), C.Uniform);
    }
  }
  if (C.Mixed) C.Kinds.push_back(kind);
  C.Payload.push_back(payload);
}

void TRowStore::AppendRow(const Variant* Values, std::size_t Count) {
  static const Variant kNull = Variant::Null();
  for (std::size_t c = 0; c < FColumns.size(); ++c) {
    TColumn& col = FColumns[c];
    const std::size_t before = ColumnBytes(col);
    Append(col, c < Count ? Values[c] : kNull);
    // Updates FBytes by each column's change in size instead of recounting all columns.
    FBytes = FBytes - before + ColumnBytes(col);
  }
  ++FRows;
  // Charged after the row: growth is geometric, so the store passes the limit by less
  // than it held before the last growth.
  if (FBytes != FCharge.Bytes()) Charge();
}

Variant TRowStore::Get(std::int64_t Row, std::size_t Column) const {
  if (Row < 0 || Row >= FRows || Column >= FColumns.size()) return Variant::Null();
  const TColumn& col = FColumns[Column];
  const auto r = static_cast<std::size_t>(Row);
  const TVarKind kind = col.Mixed ? col.Kinds[r] : col.Uniform;
  const std::uint64_t payload = col.Payload[r];
  switch (kind) {
    // Int32 values were stored widened to int64 and are narrowed back here.
    case TVarKind::Int32: return Variant(static_cast<std::int32_t>(static_cast<std::int64_t>(payload)));
    case TVarKind::Int64: return Variant(static_cast<std::int64_t>(payload));
    case TVarKind::Boolean: return Variant(payload != 0);
    case TVarKind::Double: return Variant(std::bit_cast<double>(payload));
    case TVarKind::DateTime: return Variant::FromDateTime(std::bit_cast<double>(payload));
    case TVarKind::String: return Variant(TextAt(col, payload));
    case TVarKind::Empty: return Variant();
    case TVarKind::Null: break;
  }
  return Variant::Null();
}

std::size_t TRowStore::ColumnBytes(const TColumn& C) {
  // Estimates the hash table as a key, a value and two pointers per entry, plus one pointer per
  // bucket.
  return C.Payload.capacity() * sizeof(std::uint64_t) + C.Kinds.capacity() + C.Text.capacity() +
         C.Shared.size() * (sizeof(std::size_t) + sizeof(std::uint64_t) + 2 * sizeof(void*)) +
         C.Shared.bucket_count() * sizeof(void*);
}

std::size_t TRowStore::MemoryBytes() const {
  std::size_t bytes = 0;
  for (const TColumn& col : FColumns) bytes += ColumnBytes(col);
  return bytes;
}

}  // namespace korvel
