#pragma once

// The report model's reading and writing in the JSON object model, inside the library:
// applications read and write reports as text (TReportPage::LoadFromString,
// SaveToString, the files), so that the JSON library is no part of the interface they
// are built against.

#include <nlohmann/json.hpp>

#include "report/uReportDef.h"

namespace korvel {

// The JSON object model used by the report file format; it keeps keys in the order
// they were added, which is the order the writer emits them.
using TJSONValue = nlohmann::ordered_json;

void ElementToJSON(const TReportElement& Element, TJSONValue& Target);
std::unique_ptr<TReportElement> ElementFromJSON(const TJSONValue& Source);
void BandToJSON(const TReportBand& Band, TJSONValue& Target);
std::unique_ptr<TReportBand> BandFromJSON(const TJSONValue& Source);
TJSONValue CellStyleToJSON(const TCellStyle& Style);
TCellStyle CellStyleFromJSON(const TJSONValue& Value);

}  // namespace korvel
