#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtl/Export.h"
#include "rtl/TComponent.h"
#include "rtl/Variant.h"

namespace korvel {

// Data types of fields. The numeric kinds mirror those of common data-access layers so
// that code that treats some of them specially (the report totals count only small
// integer, integer, word, float, currency, BCD, auto-increment, large integer and FMT
// BCD) can tell them apart.
enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,   // 16-bit signed
  ftInteger,    // 32-bit signed
  ftWord,       // 16-bit unsigned
  ftBoolean,
  ftFloat,      // double
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftAutoInc,
  ftLargeint,   // 64-bit signed
  ftFMTBcd,
  ftLongWord,   // 32-bit unsigned
  ftShortint,   // 8-bit signed
  ftByte,       // 8-bit unsigned
  ftExtended,
  ftSingle,
  ftMemo,
  ftBlob,
};

// "String", "Integer", ...: the name without the "ft" prefix.
KORVEL_EXPORT const char* FieldTypeName(TFieldType type);
// Reads a type name as written by FieldTypeName or a common alias ("int", "text",
// "double", "bool", "real", "bigint", "decimal", ...), ignoring ASCII case.
KORVEL_EXPORT bool TryFieldTypeFromName(const std::string& name, TFieldType& type);

// Converts a value to the Variant kind that fields of `type` hold: integers for the
// integer kinds, doubles for the floating and decimal kinds, Booleans, date-times for
// dates and times, text for strings, memos and blobs. Null and Empty become Null.
// Text is read culture-independently first ("." decimals, ISO dates), then with the
// current format settings. Raises Exception when the value does not convert.
KORVEL_EXPORT Variant CoerceToFieldType(const Variant& value, TFieldType type);

class TDataSet;

// Description of one column of a data set, known before it is opened.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;  // characters for strings, 0 otherwise
};

// The column descriptions of a data set. `Update` reads them from the data set's
// source (file, query) without opening it.
class KORVEL_EXPORT TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet& owner) : FDataSet(owner) {}

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raise Exception naming the index and the count when index is not in [0, Count()).
  const TFieldDef& operator[](int index) const;
  // A definition to change in place; its Name stays as it was added.
  TFieldDef& operator[](int index);
  const std::vector<TFieldDef>& Items() const { return FItems; }

  // Appends a definition; raises Exception for an empty or duplicate name (names are
  // compared ignoring ASCII case, as FindField does).
  TFieldDef& Add(const std::string& name, TFieldType type, int32_t size = 0);
  void Clear() {
    FItems.clear();
    FIndex.clear();
  }
  // Index of the definition of that name (ASCII case ignored), or -1.
  int IndexOf(const std::string& name) const;

  // Reads the definitions from the data set's source.
  void Update();

 private:
  TDataSet& FDataSet;
  std::vector<TFieldDef> FItems;
  std::unordered_map<std::string, int> FIndex;  // name in upper case -> index
};

// One column of an open data set; its value is that of the current record.
class KORVEL_EXPORT TField {
 public:
  TField(TDataSet& dataSet, int fieldNo, const TFieldDef& def)
      : FDataSet(dataSet), FFieldNo(fieldNo), FFieldName(def.Name), FDataType(def.DataType), FSize(def.Size) {}

  TDataSet& DataSet() const { return FDataSet; }
  const std::string& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  int32_t Size() const { return FSize; }
  int Index() const { return FFieldNo; }

  // The current record's value; Null when it has none or the data set is empty.
  Variant Value() const;
  bool IsNull() const { return Value().IsNullOrEmpty(); }
  // Text of the value with the current format settings ("" for Null): dates as short
  // date, times as long time, date-times as short date plus long time.
  std::string AsString() const;
  // Conversions; raise Exception for Null or a value that does not convert.
  double AsFloat() const;
  int64_t AsLargeInt() const;
  int32_t AsInteger() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;

 private:
  friend class TDataSet;
  TDataSet& FDataSet;
  int FFieldNo;
  std::string FFieldName;
  TFieldType FDataType;
  int32_t FSize;
};

// A position in a data set, valid until the data set is closed or its rows are
// replaced (a query run again).
struct TBookmark {
  int64_t Row = -1;
  uint64_t Generation = 0;
  bool Assigned() const { return Row >= 0; }
};

// The contract between data and reports: a cursor over records with typed fields.
//
// Navigation follows the usual rules: after Open and First the first record is
// current and Bof is true; Next on the last record sets Eof and stays there; Prior on
// the first sets Bof; Last makes the last record current and sets Eof. An empty data
// set has Bof and Eof both true. Navigating a closed data set raises Exception.
class KORVEL_EXPORT TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner = nullptr);
  ~TDataSet() override;

  bool Active() const { return FActive; }
  void SetActive(bool value);
  void Open();
  void Close();

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() const;
  // Number of records (0 when closed).
  int64_t RecordCount() const;
  // 1-based number of the current record; 0 when closed or empty.
  int64_t RecNo() const;
  // Makes record `recNo` (1-based) current, as GotoBookmark does; raises Exception
  // naming the data set when it is closed or has no such record.
  void SetRecNo(int64_t recNo);

  TBookmark GetBookmark() const;
  bool BookmarkValid(const TBookmark& bookmark) const;
  // Raises Exception for a bookmark that no longer fits this data set.
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark = TBookmark{}; }

  // Nested; no data-aware controls exist here, the count is kept for callers that
  // bracket their moves.
  void DisableControls() { ++FDisableCount; }
  void EnableControls() {
    if (FDisableCount > 0) --FDisableCount;
  }
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // Fields exist while the data set is open, one per field definition.
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField& Fields(int index) const;
  // The field of that name (ASCII case ignored), or nullptr.
  TField* FindField(const std::string& name) const;
  // As FindField; raises Exception naming the data set when there is none.
  TField& FieldByName(const std::string& name) const;

  TFieldDefs& FieldDefs() { return FFieldDefs; }
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }

  // How error messages name this data set: the source's description when there is
  // one (a file name, a query), else the component name.
  virtual std::string DisplayName() const;

 protected:
  // Prepares the rows and makes sure FieldDefs describes them.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() {}
  // Fills FieldDefs from the source.
  virtual void InternalInitFieldDefs() = 0;
  virtual int64_t InternalRecordCount() const = 0;
  // Value of field definition `fieldNo` in record `row` (0-based, both in range).
  virtual Variant InternalGetValue(int64_t row, int fieldNo) const = 0;
  // Runs before First positions on the first record (a query may run again).
  virtual void InternalFirst() {}

  // To be called when the rows were replaced: old bookmarks stop being valid and the
  // cursor returns to the first record.
  void RowsReplaced();
  void CheckActive() const;
  // Field definitions changed while open (a type learnt from data).
  void SetFieldType(int fieldNo, TFieldType type);

 private:
  friend class TField;
  friend class TFieldDefs;
  Variant CurrentValue(int fieldNo) const;
  void ResetCursor();

  TFieldDefs FFieldDefs;
  std::vector<std::unique_ptr<TField>> FFields;
  std::unordered_map<std::string, TField*> FFieldIndex;  // name in upper case -> field
  bool FActive = false;
  bool FBof = true;
  bool FEof = true;
  int64_t FCur = 0;
  uint64_t FGeneration = 1;
  int FDisableCount = 0;
};

}  // namespace korvel
