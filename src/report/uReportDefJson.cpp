// The report definition's JSON file format: reader rules, writer key order, the
// older single-band layout of version "1.0".

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "report/uReportDefJson.h"
#include "report/uReportExtraKeys.h"
#include "report/uReportJsonReader.h"
#include "rtl/Exception.h"
#include "rtl/JsonDom.h"
#include "rtl/TextFile.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

// Text of a value: a string's content, the JSON spelling of anything else; null is "".
std::string TextOf(const TJSONValue& v) {
  if (v.is_string()) return v.get_ref<const std::string&>();
  if (v.is_null()) return {};
  return v.dump();
}

const TJSONValue* Find(const TJSONValue& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// String rule: present, not null and non-empty text, else the default.
std::string ReadString(const TJSONValue& obj, const char* key, const char* def) {
  const TJSONValue* v = Find(obj, key);
  if (!v || v->is_null()) return def;
  std::string text = TextOf(*v);
  return text.empty() ? std::string(def) : text;
}

// Magnitudes from here on round to infinity in single precision (half an ulp above
// the largest single value).
constexpr double kSingleOverflow = 0x1.ffffffp127;

// A JSON number as a single-precision value. A number that single precision cannot
// hold is an error: it would load as infinity, which no file can store.
float ToSingle(const TJSONValue& v, const std::string& what) {
  const double value = v.get<double>();
  if (!(std::fabs(value) < kSingleOverflow))
    throw Exception(what + " must be a number between -3.4e38 and 3.4e38, not " + JsonExcerpt(v));
  // Rounds to the nearest float. A tiny magnitude such as 1e-50 comes out as 0 rather than as an
  // error.
  return static_cast<float>(value);
}

// A default computed from other values (a line's end from its box): it must be a
// number a file can store again, so a sum that overflows is an error naming `what`.
float RequireFinite(float value, const std::string& what) {
  // Each operand can pass ToSingle while their sum cannot: for example, left 3e38 plus width 1e38
  // gives infinity, and that sum is rejected here.
  if (!std::isfinite(value)) throw Exception(what + " must be a number between -3.4e38 and 3.4e38");
  return value;
}

// Number rule: a JSON number, else the default.
float ReadNumber(const TJSONValue& obj, const char* key, float def) {
  const TJSONValue* v = Find(obj, key);
  // A value of the wrong kind, such as the string "12", quietly yields the default. Only a number
  // out of float range throws, and its message names the quoted key.
  return v && v->is_number() ? ToSingle(*v, std::string("\"") + key + "\"") : def;
}

// Boolean rule: a JSON boolean, else the default.
bool ReadBool(const TJSONValue& obj, const char* key, bool def) {
  const TJSONValue* v = Find(obj, key);
  // Only a true JSON boolean counts; the string "true" or the number 1 yields the default.
  return v && v->is_boolean() ? v->get<bool>() : def;
}

TAlphaColor ReadColor(const TJSONValue& obj, const char* key, const char* def) {
  // Null, absent or empty text gives `def`, so an empty string never reaches HexToAlphaColor.
  return HexToAlphaColor(ReadString(obj, key, def));
}

// Saturating conversion: NaN gives 0, values beyond either int32 bound give that bound (for
// example, 3e9 gives 2147483647), and everything else is truncated toward zero by the cast.
std::int32_t ClampToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// Number rule, then rounded to the nearest integer with halves to even.
std::int32_t ReadRounded(const TJSONValue& obj, const char* key, std::int32_t def) {
  // Goes through float first, so a large count loses precision before rounding (16777217 reads as
  // 16777216). nearbyint under the default rounding mode rounds halves to even: 2.5 gives 2, and
  // 3.5 gives 4.
  const float value = ReadNumber(obj, key, static_cast<float>(def));
  return ClampToInt32(std::nearbyint(static_cast<double>(value)));
}

// A table's row and column counts: a table drawn in one element never comes near
// these, and beyond them the drawing would take gigabytes.
constexpr std::int32_t kMaxTableRows = 1000;
constexpr std::int32_t kMaxTableCols = 1000;

// Checks only the upper bound; a negative or zero count passes.
void RequireAtMost(std::int32_t value, std::int32_t limit, const char* key) {
  if (value > limit)
    throw Exception(std::string("\"") + key + "\" must be at most " + std::to_string(limit) + ", not " +
                    std::to_string(value));
}

// Returns the same reference so callers can check and iterate in one expression.
const TJSONValue& RequireArray(const TJSONValue& v, const char* key) {
  if (!v.is_array()) throw Exception(std::string("\"") + key + "\" must be an array");
  return v;
}

const TJSONValue& RequireObject(const TJSONValue& v, const char* what) {
  if (!v.is_object()) throw Exception(std::string(what) + " must be an object");
  return v;
}

// Every entry must be a number, so unlike ReadNumber a wrong kind throws instead of defaulting.
// The message carries a 1-based position, for example "\"colWidths\" entry 3".
std::vector<float> ReadNumberArray(const TJSONValue& v, const char* key) {
  std::vector<float> result;
  for (const TJSONValue& entry : RequireArray(v, key)) {
    if (!entry.is_number()) throw Exception(std::string("\"") + key + "\" must hold only numbers");
    result.push_back(ToSingle(entry, std::string("\"") + key + "\" entry " + std::to_string(result.size() + 1)));
  }
  return result;
}

std::vector<std::string> ReadTextArray(const TJSONValue& v, const char* key) {
  std::vector<std::string> result;
  // Any entry kind is accepted: null gives "", and numbers and booleans give their JSON spelling.
  for (const TJSONValue& entry : RequireArray(v, key)) result.push_back(TextOf(entry));
  return result;
}

// A single-precision value as the shortest decimal that reads back to it. JSON has
// no infinity or NaN (they would be written as null), so such a value is an error
// naming the key.
TJSONValue SingleToJSON(float value, const char* key) {
  if (!std::isfinite(value))
    throw Exception(std::string("\"") + key + "\" must be a finite number, not " +
                    (std::isnan(value) ? "NaN" : value > 0 ? "infinity" : "-infinity"));
  // to_chars without a precision writes the shortest decimal that reads back to the same float,
  // and 64 bytes holds far more than any float needs.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  *res.ptr = '\0';
  // strtod needs the terminator written above. Parsing the short decimal as a double stores 0.1,
  // not the float's exact 0.100000001490116; ToSingle's cast on load turns 0.1 back into the same
  // float.
  return std::strtod(buf, nullptr);
}

TJSONValue SingleArrayToJSON(const std::vector<float>& values, const char* key) {
  TJSONValue arr = TJSONValue::array();
  for (float v : values) arr.push_back(SingleToJSON(v, key));
  return arr;
}

// Integral JSON number for the page's size keys; anything else fails the load.
std::int32_t RequireInteger(const TJSONValue& v, const char* key) {
  // Checked in order unsigned, signed, float, so each value is read as the kind the parser stored.
  if (v.is_number_unsigned()) {
    // Read as unsigned: 18446744073709551615 as a signed number would be -1.
    const auto value = v.get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return static_cast<std::int32_t>(value);
  } else if (v.is_number_integer()) {
    const auto value = v.get<std::int64_t>();
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(value);
  } else if (v.is_number_float()) {
    const double value = v.get<double>();
    // A float-stored number passes only when it is whole: 842.0 gives 842, while 842.5 falls
    // through to the error.
    if (std::trunc(value) == value && std::fabs(value) <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(value);
  }
  throw Exception(std::string("page \"") + key + "\" must be an integer, not " + JsonExcerpt(v));
}

float RequireNumber(const TJSONValue& v, const char* key) {
  if (!v.is_number()) throw Exception(std::string("page \"") + key + "\" must be a number, not " + JsonExcerpt(v));
  return ToSingle(v, std::string("page \"") + key + "\"");
}

std::string ElementLabel(size_t index, const std::string& name) {
  // The index is 0-based and the label is 1-based; the name is added only when non-empty,
  // shortened by Excerpt.
  std::string label = "element " + std::to_string(index + 1);
  if (!name.empty()) label += " \"" + Excerpt(name) + "\"";
  return label;
}

std::string ElementLabel(size_t index, const TJSONValue& entry) {
  // An entry that is not an object has no name to read, so only its position is shown.
  return ElementLabel(index, entry.is_object() ? ReadString(entry, "name", "") : std::string());
}

std::string BandLabel(size_t index, const std::string& type) {
  return "band " + std::to_string(index + 1) + " (" + Excerpt(type) + ")";
}

std::string BandLabel(size_t index, const TJSONValue& entry) {
  const TJSONValue* type = entry.is_object() ? Find(entry, "type") : nullptr;
  // A present "type" of any kind is shown as its text; if it is absent, or the entry is not an
  // object, only the position is shown.
  return type ? BandLabel(index, TextOf(*type)) : "band " + std::to_string(index + 1);
}

// Loads every entry of an element array into the band, naming the element at fault.
void LoadElements(const TJSONValue& array, TReportBand& band) {
  // The index advances only after a successful add. A failure throws out of the loop, so the label
  // always matches the failing entry's position, as in "element 3 \"Total\": \"width\" must be …".
  size_t index = 0;
  for (const TJSONValue& entry : RequireArray(array, "elements")) {
    try {
      band.AddElement(ElementFromJSON(entry));
    } catch (const Exception& e) {
      throw Exception(ElementLabel(index, entry) + ": " + e.what());
    }
    ++index;
  }
}

}  // namespace

// ---- cell styles ----------------------------------------------------------------

TJSONValue CellStyleToJSON(const TCellStyle& style) {
  // Unstyled cells become null, so a "cellStyles" array keeps each style at its cell's position.
  if (!style.HasStyle) return nullptr;
  TJSONValue obj = TJSONValue::object();
  obj["b"] = style.Bold;
  obj["i"] = style.Italic;
  obj["tc"] = AlphaColorToHex(style.TextColor);
  obj["fl"] = AlphaColorToHex(style.Fill);
  obj["ha"] = HorzAlignToStr(style.HAlign);
  return obj;
}

TCellStyle CellStyleFromJSON(const TJSONValue& value) {
  TCellStyle style;  // HasStyle false, black text, no fill, left
  // Null or any other non-object, including the null that CellStyleToJSON writes, loads as the
  // unstyled default.
  if (!value.is_object()) return style;
  style.HasStyle = true;
  style.Bold = ReadBool(value, "b", false);
  style.Italic = ReadBool(value, "i", false);
  // Any non-null value is taken as text here, an empty one included.
  auto text = [&](const char* key, const char* def) {
    const TJSONValue* v = Find(value, key);
    return v && !v->is_null() ? TextOf(*v) : std::string(def);
  };
  style.TextColor = HexToAlphaColor(text("tc", "#FF000000"));
  style.Fill = HexToAlphaColor(text("fl", "#00000000"));
  style.HAlign = StrToHorzAlign(text("ha", "Left"));
  return style;
}

// ---- elements -------------------------------------------------------------------

void ElementToJSON(const TReportElement& E, TJSONValue& t) {
  // A type past retSubreport is written under retLabel's name, which keeps the index within the
  // range the writer uses.
  t["type"] = ElemTypeNames[E.ElemType <= retSubreport ? E.ElemType : retLabel];
  t["name"] = E.Name;
  // SingleToJSON throws on infinity or NaN; BandToJSON adds the element label to that message.
  t["left"] = SingleToJSON(E.Left, "left");
  t["top"] = SingleToJSON(E.Top, "top");
  t["width"] = SingleToJSON(E.Width, "width");
  t["height"] = SingleToJSON(E.Height, "height");
  t["text"] = E.Text;
  t["dataField"] = E.DataField;
  t["imageFile"] = E.ImageFile;
  t["wordWrap"] = E.WordWrap;
  t["fontName"] = E.FontName;
  t["fontSize"] = SingleToJSON(E.FontSize, "fontSize");
  t["fontBold"] = E.FontBold;
  t["fontItalic"] = E.FontItalic;
  t["textColor"] = AlphaColorToHex(E.TextColor);
  t["backColor"] = AlphaColorToHex(E.BackColor);
  t["borderColor"] = AlphaColorToHex(E.BorderColor);
  t["strokeColor"] = AlphaColorToHex(E.StrokeColor);
  t["fillColor"] = AlphaColorToHex(E.FillColor);
  t["horzAlign"] = HorzAlignToStr(E.HorzAlign);
  t["vertAlign"] = VertAlignToStr(E.VertAlign);
  // The key is omitted for rtdAuto, and ElementFromJSON defaults to rtdAuto's name, so omitting it
  // loses nothing.
  if (E.TextDirection != rtdAuto) t["textDirection"] = TextDirectionToStr(E.TextDirection);
  t["borderWidth"] = SingleToJSON(E.BorderWidth, "borderWidth");
  t["strokeWidth"] = SingleToJSON(E.StrokeWidth, "strokeWidth");
  t["cornerX"] = SingleToJSON(E.CornerX, "cornerX");
  t["cornerY"] = SingleToJSON(E.CornerY, "cornerY");
  t["checked"] = E.Checked;
  t["x2"] = SingleToJSON(E.X2, "x2");
  t["y2"] = SingleToJSON(E.Y2, "y2");
  // All four keys are written only when at least one side is off; the reader defaults each side to
  // true, so a fully bordered element needs none of them.
  if (!(E.BorderTop && E.BorderRight && E.BorderBottom && E.BorderLeft)) {
    t["borderTop"] = E.BorderTop;
    t["borderRight"] = E.BorderRight;
    t["borderBottom"] = E.BorderBottom;
    t["borderLeft"] = E.BorderLeft;
  }
  // Table keys are written only for tables, although the reader reads "rows" and "cols" for every
  // type, defaulting each to 3.
  if (E.ElemType == retTable) {
    t["rows"] = E.Rows;
    t["cols"] = E.Cols;
    if (!E.CellTexts.empty()) t["cells"] = E.CellTexts;
    if (E.HeaderRow) {
      t["headerRow"] = true;
      t["headerFill"] = AlphaColorToHex(E.HeaderFill);
      t["headerBold"] = E.HeaderBold;
      t["headerTextColor"] = AlphaColorToHex(E.HeaderTextColor);
    }
    if (!E.ColWidths.empty()) t["colWidths"] = SingleArrayToJSON(E.ColWidths, "colWidths");
    if (!E.RowHeights.empty()) t["rowHeights"] = SingleArrayToJSON(E.RowHeights, "rowHeights");
    bool anyStyle = false;
    // The whole array is written if any one cell is styled, with null entries for unstyled cells.
    for (const TCellStyle& s : E.CellStyles) anyStyle = anyStyle || s.HasStyle;
    if (anyStyle) {
      TJSONValue styles = TJSONValue::array();
      for (const TCellStyle& s : E.CellStyles) styles.push_back(CellStyleToJSON(s));
      t["cellStyles"] = std::move(styles);
    }
    bool anyField = false;
    // Same rule for column fields: written only when at least one is non-empty, and then all of
    // them, in order.
    for (const std::string& f : E.ColFields) anyField = anyField || !f.empty();
    if (anyField) t["colFields"] = E.ColFields;
  }
  if (E.ElemType == retSubreport) {
    if (!E.SubReportFile.empty()) t["subReportFile"] = E.SubReportFile;
    if (E.SubReportFlow) t["subReportFlow"] = true;
  }
  // These two keys are written only when they differ from the reader's defaults (true and
  // "Stretch").
  if (E.ElemType == retBarcode && !E.ShowBarcodeText) t["showBarcodeText"] = false;
  if (E.ElemType == retImage && E.ImageScale != risStretch) t["imageScale"] = ImageScaleToStr(E.ImageScale);
  // Re-adds the keys that CollectExtraKeys gathered when this element was loaded.
  ApplyExtraKeys(E.ExtraKeys, t);
}

std::unique_ptr<TReportElement> ElementFromJSON(const TJSONValue& s) {
  RequireObject(s, "an element");
  auto e = std::make_unique<TReportElement>();
  // A missing, null or empty "type" gives "Label"; what ElemTypeFromStr does with an unknown name
  // is up to that function.
  e->ElemType = ElemTypeFromStr(ReadString(s, "type", "Label"));
  e->Name = ReadString(s, "name", "");
  e->Left = ReadNumber(s, "left", 10);
  e->Top = ReadNumber(s, "top", 10);
  e->Width = ReadNumber(s, "width", 150);
  e->Height = ReadNumber(s, "height", 25);
  e->Text = ReadString(s, "text", "");
  e->DataField = ReadString(s, "dataField", "");
  e->ImageFile = ReadString(s, "imageFile", "");
  e->WordWrap = ReadBool(s, "wordWrap", false);
  e->FontName = ReadString(s, "fontName", "Segoe UI");
  e->FontSize = ReadNumber(s, "fontSize", 10);
  e->FontBold = ReadBool(s, "fontBold", false);
  e->FontItalic = ReadBool(s, "fontItalic", false);
  e->TextColor = ReadColor(s, "textColor", "#FF000000");
  e->BackColor = ReadColor(s, "backColor", "#00000000");
  e->BorderColor = ReadColor(s, "borderColor", "#FF000000");
  e->StrokeColor = ReadColor(s, "strokeColor", "#FF000000");
  e->FillColor = ReadColor(s, "fillColor", "#00000000");
  e->HorzAlign = StrToHorzAlign(ReadString(s, "horzAlign", "Left"));
  e->VertAlign = StrToVertAlign(ReadString(s, "vertAlign", "Top"));
  // The default is rtdAuto's own spelling, which matches the writer's omission of the key for
  // rtdAuto.
  e->TextDirection = StrToTextDirection(ReadString(s, "textDirection", TextDirectionToStr(rtdAuto).c_str()));
  e->BorderWidth = ReadNumber(s, "borderWidth", 1);
  e->StrokeWidth = ReadNumber(s, "strokeWidth", 1);
  e->CornerX = ReadNumber(s, "cornerX", 5);
  e->CornerY = ReadNumber(s, "cornerY", 5);
  e->Checked = ReadBool(s, "checked", false);
  // Only a numeric "x2" is used. Otherwise the line ends at the box's right edge: left 10 and
  // width 150 give 160, and the sum must stay finite.
  const TJSONValue* x2 = Find(s, "x2");
  e->X2 = x2 && x2->is_number() ? ToSingle(*x2, "\"x2\"")
                                : RequireFinite(e->Left + e->Width, "\"left\" + \"width\" (the default of \"x2\")");
  // Top has already been read, so a missing "y2" gives a horizontal line at the box's top.
  e->Y2 = ReadNumber(s, "y2", e->Top);
  e->BorderTop = ReadBool(s, "borderTop", true);
  e->BorderRight = ReadBool(s, "borderRight", true);
  e->BorderBottom = ReadBool(s, "borderBottom", true);
  e->BorderLeft = ReadBool(s, "borderLeft", true);
  // Halves go to even: "rows": 2.5 gives 2; 1000.4 gives 1000 and passes; 1000.6 gives 1001 and
  // fails the limit below, which is checked only for tables.
  e->Rows = ReadRounded(s, "rows", 3);
  e->Cols = ReadRounded(s, "cols", 3);
  if (e->ElemType == retTable) {
    RequireAtMost(e->Rows, kMaxTableRows, "rows");
    RequireAtMost(e->Cols, kMaxTableCols, "cols");
  }
  // When present, the value must be an array, or the load fails; when absent, the list stays
  // empty.
  if (const TJSONValue* v = Find(s, "cells")) e->CellTexts = ReadTextArray(*v, "cells");
  e->HeaderRow = ReadBool(s, "headerRow", false);
  e->HeaderFill = ReadColor(s, "headerFill", "#FFE0E0E0");
  e->HeaderBold = ReadBool(s, "headerBold", true);
  e->HeaderTextColor = ReadColor(s, "headerTextColor", "#FF000000");
  if (const TJSONValue* v = Find(s, "colWidths")) e->ColWidths = ReadNumberArray(*v, "colWidths");
  if (const TJSONValue* v = Find(s, "rowHeights")) e->RowHeights = ReadNumberArray(*v, "rowHeights");
  // Each entry becomes one style in order; non-object entries load as unstyled.
  if (const TJSONValue* v = Find(s, "cellStyles")) {
    for (const TJSONValue& entry : RequireArray(*v, "cellStyles")) e->CellStyles.push_back(CellStyleFromJSON(entry));
  }
  if (const TJSONValue* v = Find(s, "colFields")) e->ColFields = ReadTextArray(*v, "colFields");
  e->SubReportFile = ReadString(s, "subReportFile", "");
  e->SubReportFlow = ReadBool(s, "subReportFlow", false);
  e->ShowBarcodeText = ReadBool(s, "showBarcodeText", true);
  e->ImageScale = StrToImageScale(ReadString(s, "imageScale", "Stretch"));
  // Gathers the keys not in kElementKeys so that ElementToJSON can write them back.
  e->ExtraKeys = CollectExtraKeys(s, kElementKeys);
  return e;
}

// ---- bands ----------------------------------------------------------------------

void BandToJSON(const TReportBand& B, TJSONValue& t) {
  // The same clamp as for elements: a type past btGroupFooter is written as master data.
  t["type"] = BandTypeNames[B.BandType <= btGroupFooter ? B.BandType : btMasterData];
  t["height"] = SingleToJSON(B.Height, "height");
  t["dataSource"] = B.DataSourceName;
  t["groupCondition"] = B.GroupCondition;
  // Each flag is written only when it differs from the default BandFromJSON uses when the key is
  // absent.
  if (B.AutoGrow) t["autoGrow"] = true;
  if (!B.PrintOnFirstPage) t["printOnFirstPage"] = false;
  if (!B.PrintOnOddPages) t["printOnOddPages"] = false;
  if (!B.PrintOnEvenPages) t["printOnEvenPages"] = false;
  if (B.ResetPageNumber) t["resetPageNumber"] = true;
  if (B.RepeatOnEveryPage) t["repeatOnEveryPage"] = true;
  if (B.KeepTogether) t["keepTogether"] = true;
  if (B.KeepWithNext) t["keepWithNext"] = true;
  if (B.MinDetailLines > 0) t["minDetailLines"] = B.MinDetailLines;
  TJSONValue elements = TJSONValue::array();
  // The index passed to ElementLabel is elements.size(), which equals the failing element's
  // position because entries are pushed only after they succeed.
  for (const auto& element : B.Elements()) {
    TJSONValue obj = TJSONValue::object();
    try {
      ElementToJSON(*element, obj);
    } catch (const Exception& e) {
      throw Exception(ElementLabel(elements.size(), element->Name) + ": " + e.what());
    }
    elements.push_back(std::move(obj));
  }
  t["elements"] = std::move(elements);
  ApplyExtraKeys(B.ExtraKeys, t);
}

std::unique_ptr<TReportBand> BandFromJSON(const TJSONValue& s) {
  RequireObject(s, "a band");
  auto band = std::make_unique<TReportBand>();
  // Without a "type" key the band keeps the BandType it was constructed with; a present value of
  // any kind is turned to text.
  if (const TJSONValue* v = Find(s, "type")) band->BandType = BandTypeFromStr(TextOf(*v));
  band->Height = ReadNumber(s, "height", 60);
  // A present null "dataSource" becomes "" here, while a null "groupCondition" below leaves the
  // field unchanged.
  if (const TJSONValue* v = Find(s, "dataSource")) band->DataSourceName = TextOf(*v);
  if (const TJSONValue* v = Find(s, "groupCondition"); v && !v->is_null()) band->GroupCondition = TextOf(*v);
  band->AutoGrow = ReadBool(s, "autoGrow", false);
  band->PrintOnFirstPage = ReadBool(s, "printOnFirstPage", true);
  band->PrintOnOddPages = ReadBool(s, "printOnOddPages", true);
  band->PrintOnEvenPages = ReadBool(s, "printOnEvenPages", true);
  band->ResetPageNumber = ReadBool(s, "resetPageNumber", false);
  band->RepeatOnEveryPage = ReadBool(s, "repeatOnEveryPage", false);
  band->KeepTogether = ReadBool(s, "keepTogether", false);
  band->KeepWithNext = ReadBool(s, "keepWithNext", false);
  // A count of records: whole, not below 0, and no more than any page could hold.
  band->MinDetailLines = static_cast<int32_t>(std::clamp(std::round(ReadNumber(s, "minDetailLines", 0)), 0.0f, 10000.0f));
  // Elements are added after the band's own fields; any failure is labeled by LoadElements.
  if (const TJSONValue* v = Find(s, "elements")) LoadElements(*v, *band);
  band->ExtraKeys = CollectExtraKeys(s, kBandKeys);
  return band;
}

// ---- page -----------------------------------------------------------------------

std::string TReportPage::SaveToString() const {
  TJSONValue doc = TJSONValue::object();
  // Always "2.0". On load, a missing version means "1.0" and its single-band layout.
  doc["version"] = "2.0";

  TJSONValue& page = doc["page"] = TJSONValue::object();
  // Width and height are integers, which LoadFromString requires through RequireInteger.
  page["width"] = PageWidth;
  page["height"] = PageHeight;
  try {
    page["marginTop"] = SingleToJSON(MarginTop, "marginTop");
    page["marginBottom"] = SingleToJSON(MarginBottom, "marginBottom");
    page["marginLeft"] = SingleToJSON(MarginLeft, "marginLeft");
    page["marginRight"] = SingleToJSON(MarginRight, "marginRight");
  } catch (const Exception& e) {
    // Prefixes the message, giving for example "page \"marginTop\" must be a finite number, not
    // infinity".
    throw Exception(std::string("page ") + e.what());
  }
  // These keys are written only when they differ from 1, true, 10 and "".
  if (StartPageNumber != 1) page["startPageNumber"] = StartPageNumber;
  if (!ResetPageNumber) page["resetPageNumber"] = false;
  if (GridSize != 10) page["gridSize"] = GridSize;
  if (!PrinterName.empty()) page["printerName"] = PrinterName;
  ApplyExtraKeys(PageExtraKeys, page);

  // The "pdf" object is written only when some field or extra key would go in it.
  if (!(PdfTitle.empty() && PdfAuthor.empty() && PdfSubject.empty() && PdfKeywords.empty() && PdfCreator.empty() &&
        PdfExtraKeys.empty())) {
    TJSONValue& pdf = doc["pdf"] = TJSONValue::object();
    if (!PdfTitle.empty()) pdf["title"] = PdfTitle;
    if (!PdfAuthor.empty()) pdf["author"] = PdfAuthor;
    if (!PdfSubject.empty()) pdf["subject"] = PdfSubject;
    if (!PdfKeywords.empty()) pdf["keywords"] = PdfKeywords;
    if (!PdfCreator.empty()) pdf["creator"] = PdfCreator;
    ApplyExtraKeys(PdfExtraKeys, pdf);
  }

  TJSONValue bands = TJSONValue::array();
  for (const auto& band : FBands) {
    TJSONValue obj = TJSONValue::object();
    try {
      BandToJSON(*band, obj);
    } catch (const Exception& e) {
      // Uses the same clamped type name that BandToJSON writes, so the label matches the saved
      // file.
      const TBandType type = band->BandType <= btGroupFooter ? band->BandType : btMasterData;
      throw Exception(BandLabel(bands.size(), std::string(BandTypeNames[type])) + ": " + e.what());
    }
    bands.push_back(std::move(obj));
  }
  doc["bands"] = std::move(bands);

  if (!FVisibleDataSources.empty()) doc["visibleDataSources"] = FVisibleDataSources;
  if (!FDataSources.empty()) {
    TJSONValue sources = TJSONValue::array();
    // Each data source is written as {name, fields}, in the container's iteration order.
    for (const auto& [name, fields] : FDataSources) {
      TJSONValue entry = TJSONValue::object();
      entry["name"] = name;
      entry["fields"] = fields;
      sources.push_back(std::move(entry));
    }
    doc["dataSources"] = std::move(sources);
  }
  ApplyExtraKeys(DocumentExtraKeys, doc);
  // Invalid UTF-8 set by a program is replaced rather than failing the save.
  return doc.dump(2, ' ', false, TJSONValue::error_handler_t::replace);
}

void TReportPage::LoadFromString(const std::string& text) {
  TJSONValue doc = ParseReportJson(text);
  // Constructed right after parsing, so the tree is released by this guard on every exit,
  // including the throws below.
  const TJsonDomRelease release(doc);  // freed without needing memory, also when it ran out
  // Checked before Clear, so a document that is not an object leaves the page as it was. An error
  // after Clear leaves whatever has been read so far.
  if (!doc.is_object()) throw Exception("A report definition must be a JSON object, not " + std::string(doc.type_name()));

  Clear();

  const TJSONValue* version = Find(doc, "version");
  // A missing version gives "1.0". Any present value is kept as text, so the number 2 gives "2"
  // and takes the "bands" path.
  FLoadedVersion = version ? TextOf(*version) : "1.0";
  // The list of known document keys depends on the layout; keys outside it are kept for
  // SaveToString to write back.
  DocumentExtraKeys = CollectExtraKeys(doc, FLoadedVersion == "1.0" ? kOlderDocumentKeys : kDocumentKeys);

  if (const TJSONValue* v = Find(doc, "pdf")) {
    RequireObject(*v, "\"pdf\"");
    // An absent key gives a null default, whose text is "".
    PdfTitle = TextOf(v->value("title", TJSONValue()));
    PdfAuthor = TextOf(v->value("author", TJSONValue()));
    PdfSubject = TextOf(v->value("subject", TJSONValue()));
    PdfKeywords = TextOf(v->value("keywords", TJSONValue()));
    PdfCreator = TextOf(v->value("creator", TJSONValue()));
    PdfExtraKeys = CollectExtraKeys(*v, kPdfKeys);
  }

  if (const TJSONValue* v = Find(doc, "visibleDataSources")) {
    for (const TJSONValue& entry : RequireArray(*v, "visibleDataSources")) FVisibleDataSources.push_back(TextOf(entry));
  }

  if (const TJSONValue* v = Find(doc, "dataSources")) {
    for (const TJSONValue& entry : RequireArray(*v, "dataSources")) {
      // Entries that are not objects, or that have no name or an empty one, are skipped without
      // error; a repeated name fails the load.
      if (!entry.is_object()) continue;
      const TJSONValue* name = Find(entry, "name");
      const std::string nameText = name ? TextOf(*name) : std::string();
      if (nameText.empty()) continue;
      std::vector<std::string> fields;
      if (const TJSONValue* f = Find(entry, "fields")) fields = ReadTextArray(*f, "fields");
      if (!FDataSources.emplace(nameText, std::move(fields)).second)
        throw Exception("Data source \"" + Excerpt(nameText) + "\" is listed twice in \"dataSources\"");
    }
  }

  if (const TJSONValue* v = Find(doc, "page")) {
    const TJSONValue& page = RequireObject(*v, "\"page\"");
    PageExtraKeys = CollectExtraKeys(page, kPageKeys);
    // Keys present here must hold integral numbers; absent keys leave the values set by Clear.
    if (const TJSONValue* w = Find(page, "width")) PageWidth = RequireInteger(*w, "width");
    if (const TJSONValue* h = Find(page, "height")) PageHeight = RequireInteger(*h, "height");
    // With "marginTop" present, each missing side copies it: {"marginTop": 20, "marginLeft": 15}
    // gives bottom 20, left 15 and right 20. Only without it is a single "margin" read.
    if (const TJSONValue* top = Find(page, "marginTop")) {
      MarginTop = RequireNumber(*top, "marginTop");
      auto side = [&](const char* key) {
        const TJSONValue* m = Find(page, key);
        return m ? RequireNumber(*m, key) : MarginTop;
      };
      MarginBottom = side("marginBottom");
      MarginLeft = side("marginLeft");
      MarginRight = side("marginRight");
    } else if (const TJSONValue* m = Find(page, "margin")) {
      SetMargin(RequireNumber(*m, "margin"));
    }
    // These keys are truncated rather than rounded (2.9 gives 2, -1.5 gives -1); a non-number is
    // ignored.
    if (const TJSONValue* n = Find(page, "startPageNumber"); n && n->is_number())
      StartPageNumber = ClampToInt32(std::trunc(n->get<double>()));
    if (const TJSONValue* r = Find(page, "resetPageNumber"); r && r->is_boolean()) ResetPageNumber = r->get<bool>();
    if (const TJSONValue* g = Find(page, "gridSize"); g && g->is_number())
      GridSize = ClampToInt32(std::trunc(g->get<double>()));
    if (const TJSONValue* p = Find(page, "printerName")) PrinterName = TextOf(*p);
  }

  // The older layout has one master-data band filling the page between its top and bottom margins
  // (1123 - 20 - 20 = 1083), holding the top-level "elements". Any "bands" key is not read in this
  // layout.
  if (FLoadedVersion == "1.0") {
    auto band = std::make_unique<TReportBand>();
    band->BandType = btMasterData;
    band->Height = RequireFinite(static_cast<float>(PageHeight) - MarginTop - MarginBottom,
                                 "the page height less its margins (the band of a version 1.0 report)");
    // The band is handed to the page first; its elements are then loaded through the pointer that
    // AddBand returns.
    TReportBand* added = AddBand(std::move(band));
    if (const TJSONValue* v = Find(doc, "elements")) LoadElements(*v, *added);
  } else if (const TJSONValue* v = Find(doc, "bands")) {
    size_t index = 0;
    // Each band entry is labeled by its 1-based position and type when it fails, as elements are.
    for (const TJSONValue& entry : RequireArray(*v, "bands")) {
      try {
        AddBand(BandFromJSON(entry));
      } catch (const Exception& e) {
        throw Exception(BandLabel(index, entry) + ": " + e.what());
      }
      ++index;
    }
  }
}

void TReportPage::SaveToFile(const std::string& fileName) const {
  std::string text;
  try {
    // The whole text is built before the file is opened, so an error while building it never
    // touches an existing file; the message gains the file name.
    text = SaveToString();
  } catch (const Exception& e) {
    throw Exception(fileName + ": " + e.what());
  }
  // Written as UTF-8 with a byte order mark.
  WriteUtf8TextFile(fileName, text, /*withBom=*/true);
}

void TReportPage::LoadFromFile(const std::string& fileName) { LoadFromText(ReadUtf8TextFile(fileName), fileName); }

void TReportPage::LoadFromText(const std::string& text, const std::string& fileName) {
  try {
    LoadFromString(text);
  } catch (const EReportParseError& e) {
    throw EReportParseError(fileName + ", line " + std::to_string(e.Line()) + ", column " +
                                std::to_string(e.Column()) + ": " + e.what(),
                            e.Line(), e.Column());
  } catch (const Exception& e) {
    throw Exception(fileName + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw Exception(fileName + ": not enough memory to load the report definition");
  }
}

namespace {
TJSONValue ParsePart(const std::string& Text, const char* NotAPart) {
  // With exceptions disabled, bad syntax yields a discarded value, which gets the same single
  // message as a non-object and carries no position.
  TJSONValue v = TJSONValue::parse(Text, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded() || !v.is_object()) throw Exception(NotAPart);
  return v;
}
}  // namespace

std::string ElementToJSONText(const TReportElement& Element) {
  TJSONValue t = TJSONValue::object();
  ElementToJSON(Element, t);
  // An indent of -1 gives compact single-line text; invalid UTF-8 is replaced, as in SaveToString.
  return t.dump(-1, ' ', false, TJSONValue::error_handler_t::replace);
}

std::unique_ptr<TReportElement> ElementFromJSONText(const std::string& Text) {
  // The element must be one JSON object; the element rules of ElementFromJSON apply to it
  // unchanged.
  return ElementFromJSON(ParsePart(Text, "not the JSON text of a report element"));
}

std::string BandToJSONText(const TReportBand& Band) {
  TJSONValue t = TJSONValue::object();
  BandToJSON(Band, t);
  return t.dump(-1, ' ', false, TJSONValue::error_handler_t::replace);
}

std::unique_ptr<TReportBand> BandFromJSONText(const std::string& Text) {
  // The band must be one JSON object; its elements are loaded and labeled as in a full document.
  return BandFromJSON(ParsePart(Text, "not the JSON text of a report band"));
}

}  // namespace korvel
