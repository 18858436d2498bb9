/*
 * Holds field-type naming and value conversion, the list of field definitions, field accessors and
 * the cursor logic shared by every data set. Open has the subclass prepare its rows through
 * InternalOpen, then builds one TField per definition with an upper-case name index, bumps the
 * generation and resets the cursor. Close clears the fields and bumps the generation again, so
 * bookmarks taken earlier fail BookmarkValid. Navigation keeps FCur, FBof and FEof consistent with
 * InternalRecordCount, and field values are fetched only on request through CurrentValue, which
 * the subclass answers through InternalGetValue.
 */
#include "data/uDataSet.h"

#include <cmath>
#include <limits>
#include <new>

#include "data/uValueText.h"
#include "rtl/AsciiCase.h"
#include "rtl/Exception.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {



struct TTypeNameEntry {
  const char* Name;
  TFieldType Type;
};

// Searched in order by TryFieldTypeFromName after the input is upper-cased, so entries must be
// upper case. Every name FieldTypeName returns, except "Unknown", has an entry here, so those
// names read back to their type.
constexpr TTypeNameEntry kTypeAliases[] = {
    {"STRING", ftString},     {"TEXT", ftString},         {"VARCHAR", ftString},   {"SMALLINT", ftSmallint},
    {"INTEGER", ftInteger},   {"INT", ftInteger},         {"WORD", ftWord},        {"BOOLEAN", ftBoolean},
    {"BOOL", ftBoolean},      {"FLOAT", ftFloat},         {"DOUBLE", ftFloat},     {"REAL", ftFloat},
    {"NUMBER", ftFloat},      {"CURRENCY", ftCurrency},   {"MONEY", ftCurrency},   {"BCD", ftBCD},
    {"DATE", ftDate},         {"TIME", ftTime},           {"DATETIME", ftDateTime}, {"TIMESTAMP", ftDateTime},
    {"AUTOINC", ftAutoInc},   {"LARGEINT", ftLargeint},   {"BIGINT", ftLargeint},  {"INT64", ftLargeint},
    {"FMTBCD", ftFMTBcd},     {"DECIMAL", ftFMTBcd},      {"NUMERIC", ftFMTBcd},   {"LONGWORD", ftLongWord},
    {"SHORTINT", ftShortint}, {"BYTE", ftByte},           {"EXTENDED", ftExtended}, {"SINGLE", ftSingle},
    {"MEMO", ftMemo},         {"BLOB", ftBlob},
};

// Range of the integer kinds, for values converted into them.
bool IntegerRange(TFieldType t, int64_t& lo, int64_t& hi) {
  // Bounds are held in int64_t, so even UINT32_MAX fits; ftAutoInc shares the 32-bit signed range.
  // For non-integer kinds it returns false and leaves lo and hi unset.
  switch (t) {
    case ftSmallint: lo = INT16_MIN; hi = INT16_MAX; return true;
    case ftInteger: case ftAutoInc: lo = INT32_MIN; hi = INT32_MAX; return true;
    case ftWord: lo = 0; hi = UINT16_MAX; return true;
    case ftLargeint: lo = INT64_MIN; hi = INT64_MAX; return true;
    case ftLongWord: lo = 0; hi = UINT32_MAX; return true;
    case ftShortint: lo = INT8_MIN; hi = INT8_MAX; return true;
    case ftByte: lo = 0; hi = UINT8_MAX; return true;
    default: return false;
  }
}

}  // namespace

const char* FieldTypeName(TFieldType type) {
  switch (type) {
    case ftUnknown: return "Unknown";
    case ftString: return "String";
    case ftSmallint: return "Smallint";
    case ftInteger: return "Integer";
    case ftWord: return "Word";
    case ftBoolean: return "Boolean";
    case ftFloat: return "Float";
    case ftCurrency: return "Currency";
    case ftBCD: return "BCD";
    case ftDate: return "Date";
    case ftTime: return "Time";
    case ftDateTime: return "DateTime";
    case ftAutoInc: return "AutoInc";
    case ftLargeint: return "Largeint";
    case ftFMTBcd: return "FMTBcd";
    case ftLongWord: return "LongWord";
    case ftShortint: return "Shortint";
    case ftByte: return "Byte";
    case ftExtended: return "Extended";
    case ftSingle: return "Single";
    case ftMemo: return "Memo";
    case ftBlob: return "Blob";
  }
  // Reached only for a value outside the listed enumerators, such as a cast from an arbitrary
  // uint8_t.
  return "Unknown";
}

bool TryFieldTypeFromName(const std::string& name, TFieldType& type) {
  std::string up = UpperAscii(name);
  for (const auto& e : kTypeAliases)
    if (up == e.Name) {
      type = e.Type;
      return true;
    }
  return false;
}

Variant CoerceToFieldType(const Variant& value, TFieldType type) {
  // Checked before anything else, so the fail lambda never formats a Null value.
  if (value.IsNullOrEmpty()) return Variant::Null();
  // Declared to return Variant so that `return fail();` compiles in every branch; it always
  // throws.
  auto fail = [&]() -> Variant {
    throw Exception("Value \"" + Excerpt(value.ToString()) + "\" is not a valid " + FieldTypeName(type) + " value");
  };
  // Text going to a non-text type is parsed, and integer results are still range-checked: "70000"
  // parses for ftSmallint but exceeds 32767 and fails.
  if (value.IsString() && type != ftString && type != ftMemo && type != ftBlob && type != ftUnknown) {
    Variant out;
    if (!TryTextToFieldValue(value.StringValue(), type, out)) return fail();
    if (int64_t lo, hi; IntegerRange(type, lo, hi)) {
      int64_t v = out.AsInt64();
      if (v < lo || v > hi) return fail();
    }
    return out;
  }
  int64_t lo, hi;
  if (IntegerRange(type, lo, hi)) {
    double d;
    // Date-times and fractional numbers are rejected: 2.5 fails, while 3.0 becomes 3.
    if (value.IsDateTime() || !value.TryAsDouble(d) || d != std::trunc(d) || d < -9.3e18 || d > 9.3e18) return fail();
    // Integer inputs are taken directly so that large 64-bit values are not rounded through
    // double.
    int64_t v = value.IsInteger() ? value.AsInt64() : static_cast<int64_t>(d);
    if (v < lo || v > hi) return fail();
    return Variant(v);
  }
  switch (type) {
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle: {
      double d;
      if (!value.TryAsDouble(d)) return fail();
      return Variant(d);
    }
    case ftBoolean:
      // Only Booleans and integers convert, with nonzero meaning true; floats and other kinds
      // fail.
      if (value.IsBoolean()) return value;
      if (value.IsInteger()) return Variant(value.AsInt64() != 0);
      return fail();
    case ftDate: case ftTime: case ftDateTime: {
      TDateTime dt;
      // Non-text values are read with the current format settings.
      if (!value.TryAsDateTime(dt, *CurrentFormatSettings())) return fail();
      if (type == ftDate) dt = std::trunc(dt);
      // The fractional part is kept as a positive time of day: -1.25 gives -0.25, then 0.25.
      if (type == ftTime) dt = std::fabs(dt - std::trunc(dt));
      return Variant::FromDateTime(dt);
    }
    case ftString: case ftMemo: case ftBlob:
      // Strings pass unchanged; other kinds are formatted by ToString.
      return value.IsString() ? value : Variant(value.ToString());
    default:
      return value;
  }
}

// ---- TFieldDefs ----

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int32_t size) {
  if (name.empty()) throw Exception(FDataSet.DisplayName() + ": a field needs a name");
  // The duplicate check runs before push_back, so a failed Add leaves FItems and FIndex unchanged.
  // Adding "Name" after "NAME" fails because keys are upper-cased.
  if (!FIndex.emplace(UpperAscii(name), static_cast<int>(FItems.size())).second)
    throw Exception(FDataSet.DisplayName() + ": duplicate field name \"" + Excerpt(name) + "\"");
  FItems.push_back(TFieldDef{name, type, size});
  return FItems.back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
  auto it = FIndex.find(UpperAscii(name));
  return it == FIndex.end() ? -1 : it->second;
}

// Delegates to the owning data set, which refills the definitions from its source.
void TFieldDefs::Update() { FDataSet.InternalInitFieldDefs(); }

const TFieldDef& TFieldDefs::operator[](int index) const {
  if (index < 0 || static_cast<size_t>(index) >= FItems.size())
    throw Exception(FDataSet.DisplayName() + ": field definition index " + std::to_string(index) +
                    " is out of range (" + std::to_string(FItems.size()) + " field definitions)");
  return FItems[static_cast<size_t>(index)];
}

TFieldDef& TFieldDefs::operator[](int index) {
  // Reuses the const overload so both share its bounds check and message.
  return const_cast<TFieldDef&>(static_cast<const TFieldDefs&>(*this)[index]);
}

// ---- TField ----

Variant TField::Value() const { return FDataSet.CurrentValue(FFieldNo); }

std::string TField::AsString() const {
  Variant v = Value();
  if (v.IsNullOrEmpty()) return "";
  auto settings = CurrentFormatSettings();
  // Times use LongTimeFormat explicitly; every other kind goes through ToString with the same
  // settings.
  if (FDataType == ftTime && v.IsDateTime()) return FormatDateTime(settings->LongTimeFormat, v.AsDateTime(*settings), *settings);
  return v.ToString(*settings);
}

double TField::AsFloat() const { return Value().AsDouble(); }
int64_t TField::AsLargeInt() const { return Value().AsInt64(); }
int32_t TField::AsInteger() const { return Value().AsInt32(); }
bool TField::AsBoolean() const { return Value().AsBoolean(); }
TDateTime TField::AsDateTime() const { return Value().AsDateTime(); }

// ---- TDataSet ----

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFieldDefs(*this) {}

TDataSet::~TDataSet() = default;

std::string TDataSet::DisplayName() const { return Name().empty() ? std::string("data set") : Name(); }

void TDataSet::SetActive(bool value) {
  if (value) Open();
  else Close();
}

void TDataSet::Open() {
  if (FActive) return;
  // A bad_alloc from InternalOpen becomes an Exception naming the data set. Any exception leaves
  // FActive false, so Open can be retried.
  try {
    InternalOpen();
  } catch (const std::bad_alloc&) {
    throw Exception(DisplayName() + ": not enough memory to hold its records");
  }
  FFields.clear();
  FFieldIndex.clear();
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    // Fields are built after InternalOpen because it may fill or change FieldDefs. FFieldIndex
    // holds raw pointers into FFields, so the two are always cleared together.
    FFields.push_back(std::make_unique<TField>(*this, i, FFieldDefs[i]));
    FFieldIndex.emplace(UpperAscii(FFields.back()->FieldName()), FFields.back().get());
  }
  FActive = true;
  // Invalidates bookmarks from any earlier opening.
  ++FGeneration;
  ResetCursor();
}

void TDataSet::Close() {
  if (!FActive) return;
  // Cleared before InternalClose, so the data set counts as closed even if the subclass throws.
  FActive = false;
  FFields.clear();
  FFieldIndex.clear();
  ++FGeneration;
  FBof = FEof = true;
  FCur = 0;
  InternalClose();
}

void TDataSet::CheckActive() const {
  if (!FActive) throw Exception(DisplayName() + ": Cannot perform this operation on a closed dataset");
}

void TDataSet::ResetCursor() {
  FCur = 0;
  FBof = true;
  // Bof is always true here; Eof is true only when there are no records.
  FEof = InternalRecordCount() == 0;
}

void TDataSet::RowsReplaced() {
  ++FGeneration;
  if (FActive) ResetCursor();
}

void TDataSet::SetFieldType(int fieldNo, TFieldType type) {
  FFieldDefs[fieldNo].DataType = type;
  // Only the definition changes while closed, because no fields exist then.
  if (fieldNo < FieldCount()) FFields[static_cast<size_t>(fieldNo)]->FDataType = type;
}

void TDataSet::First() {
  CheckActive();
  InternalFirst();
  ResetCursor();
}

void TDataSet::Next() {
  CheckActive();
  if (FEof) return;
  FBof = false;
  // On the last record FCur stays put and only Eof is set: with 3 records and FCur at 2, Next sets
  // Eof.
  if (FCur + 1 < InternalRecordCount()) ++FCur;
  else FEof = true;
}

void TDataSet::Prior() {
  CheckActive();
  if (FBof) return;
  // An empty set keeps Bof and Eof both true.
  if (InternalRecordCount() == 0) {
    FBof = true;
    return;
  }
  FEof = false;
  // At the first record FCur stays at 0 and Bof is set.
  if (FCur > 0) --FCur;
  else FBof = true;
}

void TDataSet::Last() {
  CheckActive();
  int64_t n = InternalRecordCount();
  if (n == 0) {
    FBof = FEof = true;
    FCur = 0;
    return;
  }
  // The last record is current with Eof set, so a following Next changes nothing.
  FCur = n - 1;
  FBof = false;
  FEof = true;
}

bool TDataSet::IsEmpty() const { return !FActive || InternalRecordCount() == 0; }

int64_t TDataSet::RecordCount() const { return FActive ? InternalRecordCount() : 0; }

// Converts the 0-based FCur to a 1-based number: FCur 0 gives 1.
int64_t TDataSet::RecNo() const { return IsEmpty() ? 0 : FCur + 1; }

void TDataSet::SetRecNo(int64_t recNo) {
  CheckActive();
  const int64_t n = InternalRecordCount();
  if (recNo < 1 || recNo > n)
    throw Exception(DisplayName() + ": record " + std::to_string(recNo) + " not found (the data set has " +
                    std::to_string(n) + ")");
  FCur = recNo - 1;
  // An explicit position clears both flags, unlike ResetCursor.
  FBof = FEof = false;
}

TBookmark TDataSet::GetBookmark() const {
  // An empty or closed set gives an unassigned bookmark (Row -1).
  if (IsEmpty()) return TBookmark{};
  return TBookmark{FCur, FGeneration};
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  // A bookmark is valid only if it was taken in the same generation and its row is still below the
  // current record count.
  return FActive && bookmark.Assigned() && bookmark.Generation == FGeneration && bookmark.Row < InternalRecordCount();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckActive();
  if (!BookmarkValid(bookmark)) throw Exception(DisplayName() + ": Bookmark not found");
  FCur = bookmark.Row;
  FBof = FEof = false;
}

TField& TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount())
    throw Exception(DisplayName() + ": field index out of range (" + std::to_string(index) + ")");
  return *FFields[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(const std::string& name) const {
  auto it = FFieldIndex.find(UpperAscii(name));
  return it == FFieldIndex.end() ? nullptr : it->second;
}

TField& TDataSet::FieldByName(const std::string& name) const {
  TField* f = FindField(name);
  if (!f) throw Exception(DisplayName() + ": Field '" + name + "' not found");
  return *f;
}

Variant TDataSet::CurrentValue(int fieldNo) const {
  if (!FActive || InternalRecordCount() == 0) return Variant::Null();
  Variant v = InternalGetValue(FCur, fieldNo);
  // Empty is reported as Null, so callers see only one kind of missing value.
  return v.IsEmpty() ? Variant::Null() : v;
}

}  // namespace korvel
