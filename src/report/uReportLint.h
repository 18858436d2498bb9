#pragma once

// Checks a report definition for what the loader passes over in silence: keys it does
// not know (a misspelt "heigth" is ignored and the height keeps its default), names of
// kinds and alignments it does not recognise (they read as the default), numbers and
// switches written as text, colours that are not colours. A document that does not
// load at all is the loader's to report (TReportPage::LoadFromString).

#include <string>
#include <vector>

#include "rtl/Export.h"

namespace korvel {

struct TLintWarning {
  std::string Where;    // "page", "band 2 (MasterData)", "band 2 (MasterData), element 3 \"Total\"", ...
  std::string Message;  // what is wrong and how it reads, with the likely intended key or value
};

// The warnings for one report definition (JSON text), in document order; none for text
// that is not a JSON object.
KORVEL_EXPORT std::vector<TLintWarning> LintReportDefinition(const std::string& AText);
// The same for a file (UTF-8, with or without a byte-order mark); raises Exception
// naming the file when it cannot be read.
KORVEL_EXPORT std::vector<TLintWarning> LintReportFile(const std::string& AFileName);

class TReportPage;
// Loads the file into APage (as TReportPage::LoadFromFile, with its errors) and returns
// the warnings for the same bytes: the file is read once, so a pipe or FIFO works.
KORVEL_EXPORT std::vector<TLintWarning> LoadAndLintReportFile(TReportPage& APage, const std::string& AFileName);

// The candidate nearest to Word when it is near enough to be a likely misspelling (a
// few letters added, dropped, changed or swapped, or only the case differs), else "".
KORVEL_EXPORT std::string NearestName(const std::string& Word, const std::vector<std::string>& Candidates);

}  // namespace korvel
