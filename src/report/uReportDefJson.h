#pragma once

// The report model together with the complete JSON type of its reading and writing
// functions (TReportElement::SaveToJSON, TReportBand::LoadFromJSON, CellStyleToJSON,
// ...). Kept apart from report/uReportDef.h, which only names the type, so that the
// JSON library's header stays out of the headers applications include.

#include <nlohmann/json.hpp>

#include "report/uReportDef.h"
