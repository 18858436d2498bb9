#include "report/uReportExtraKeys.h"

#include <algorithm>

namespace korvel {

namespace {

std::string ObjectText(const TJSONValue& obj) {
  return obj.empty() ? std::string() : obj.dump(-1, ' ', false, TJSONValue::error_handler_t::replace);
}

TJSONValue ParseObject(const std::string& text) {
  if (text.empty()) return TJSONValue::object();
  TJSONValue obj = TJSONValue::parse(text, nullptr, /*allow_exceptions=*/false);
  return obj.is_object() ? obj : TJSONValue::object();
}

constexpr std::string_view kDocumentKeyArray[] = {"version", "page", "pdf", "bands", "visibleDataSources",
                                                   "dataSources"};
constexpr std::string_view kOlderDocumentKeyArray[] = {"version",  "page", "pdf", "bands", "visibleDataSources",
                                                        "dataSources", "elements"};
constexpr std::string_view kPageKeyArray[] = {"width",       "height",          "marginTop",       "marginBottom",
                                              "marginLeft",  "marginRight",     "margin",          "startPageNumber",
                                              "resetPageNumber", "gridSize",    "printerName"};
constexpr std::string_view kPdfKeyArray[] = {"title", "author", "subject", "keywords", "creator"};
constexpr std::string_view kBandKeyArray[] = {
    "type",          "height",          "dataSource",        "groupCondition", "autoGrow",
    "printOnFirstPage", "printOnOddPages", "printOnEvenPages", "resetPageNumber", "repeatOnEveryPage",
    "keepTogether",  "keepWithNext",    "minDetailLines",    "elements"};
constexpr std::string_view kElementKeyArray[] = {
    "type",        "name",         "left",          "top",           "width",       "height",
    "text",        "dataField",    "imageFile",     "wordWrap",      "fontName",    "fontSize",
    "fontBold",    "fontItalic",   "textColor",     "backColor",     "borderColor", "strokeColor",
    "fillColor",   "horzAlign",    "vertAlign",     "textDirection", "borderWidth",   "strokeWidth", "cornerX",
    "cornerY",     "checked",      "x2",            "y2",            "borderTop",   "borderRight",
    "borderBottom", "borderLeft",  "rows",          "cols",          "cells",       "headerRow",
    "headerFill",  "headerBold",   "headerTextColor", "colWidths",   "rowHeights",  "cellStyles",
    "colFields",   "subReportFile", "subReportFlow", "showBarcodeText", "imageScale"};

}  // namespace

const TKeyList kDocumentKeys(kDocumentKeyArray);
const TKeyList kOlderDocumentKeys(kOlderDocumentKeyArray);
const TKeyList kPageKeys(kPageKeyArray);
const TKeyList kPdfKeys(kPdfKeyArray);
const TKeyList kBandKeys(kBandKeyArray);
const TKeyList kElementKeys(kElementKeyArray);

TExtraKeys CollectExtraKeys(const TJSONValue& source, TKeyList known) {
  TExtraKeys extra;
  if (!source.is_object()) return extra;
  TJSONValue leading = TJSONValue::object();
  TJSONValue trailing = TJSONValue::object();
  bool seenKnown = false;
  for (auto it = source.begin(); it != source.end(); ++it) {
    if (std::find(known.begin(), known.end(), std::string_view(it.key())) != known.end()) {
      seenKnown = true;
      continue;
    }
    (seenKnown ? trailing : leading)[it.key()] = it.value();
  }
  extra.Leading = ObjectText(leading);
  extra.Trailing = ObjectText(trailing);
  return extra;
}

void ApplyExtraKeys(const TExtraKeys& extra, TJSONValue& target) {
  if (extra.empty()) return;
  if (!extra.Leading.empty()) {
    const TJSONValue leading = ParseObject(extra.Leading);
    TJSONValue merged = TJSONValue::object();
    for (auto it = leading.begin(); it != leading.end(); ++it)
      if (!target.contains(it.key())) merged[it.key()] = it.value();
    for (auto it = target.begin(); it != target.end(); ++it) merged[it.key()] = std::move(it.value());
    target = std::move(merged);
  }
  const TJSONValue trailing = ParseObject(extra.Trailing);
  for (auto it = trailing.begin(); it != trailing.end(); ++it)
    if (!target.contains(it.key())) target[it.key()] = it.value();
}

}  // namespace korvel
