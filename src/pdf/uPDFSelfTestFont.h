#pragma once

#include <string>

#include "rtl/Export.h"

namespace korvel {

// Writes a one-page document that shows four lines of text in the given font file.
KORVEL_EXPORT void PDFFontSelfTest(const std::string& FontFile, const std::string& FileName);

}  // namespace korvel
