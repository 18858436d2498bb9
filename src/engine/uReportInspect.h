#pragma once

// What a report needs from its surroundings, found without running it: the data
// sources it reads, the fonts its texts are set in and the pictures it shows, each
// with the place in the report that needs it. Subreports are followed, their files
// found as the engine finds them (beside the report file when relative) and each
// file read once; a missing or unreadable subreport is passed over, as the engine
// draws nothing for it.

#include <string>
#include <vector>

#include "report/uReportDef.h"
#include "rtl/Export.h"

namespace korvel {

// One place where a report reads a data source.
struct TDataSourceUse {
  std::string Name;   // exact name; "" is the engine's DataSource
  std::string Where;  // e.g. "band 2 (DetailData)", "element \"Total\" of band 4 (Summary)"
  std::string File;   // the report or subreport file ("" for a page given without one)
};

// The data sources a report reads, in the order met:
//   - data bands (MasterData, DetailData, SubdetailData) by their dataSource; an empty
//     name there reads the engine's DataSource;
//   - data-bound tables (a Table whose dataField names a data source);
//   - "Source.Field" names in element texts and data fields, table cells and group
//     conditions, as the expression language reads them.
KORVEL_EXPORT std::vector<TDataSourceUse> ReportDataSourceUses(const TReportPage& APage,
                                                               const std::string& AReportFile);

// A font face the report sets text in, and the file it comes from on this machine.
struct TReportFontUse {
  std::string Name;
  bool Bold = false;
  bool Italic = false;
  std::string Where;  // the first element that uses it
  std::string File;   // the file the PDF output loads ("" when not even Arial is found)
  // False when no file of that family was found, so that the text is set in Arial.
  bool Found = false;
};

// Each face once, in the order met: the fonts of labels, edits, check boxes, radio
// buttons, memos and tables (a bold header row in the bold face), and Arial for the
// text under barcodes.
KORVEL_EXPORT std::vector<TReportFontUse> ReportFontUses(const TReportPage& APage, const std::string& AReportFile);

// The characters of an element's texts that its font lacks: those another installed
// face has (font fallback sets them in that face), by face, and those no installed
// face has, which are drawn as the font's missing-glyph box.
struct TReportTextCoverage {
  std::string Where;
  std::string File;      // the report file the element belongs to
  std::string FontFile;  // the file the element's font is read from
  struct TFallback {
    std::string FaceFile;
    std::u32string Chars;  // in the order first met
  };
  std::vector<TFallback> Fallbacks;
  std::u32string Missing;  // in the order first met
};

// Every element whose written texts (not what expressions give) hold characters its
// font lacks. Characters that draw nothing (controls, joiners, bidi marks, variation
// selectors, the soft hyphen) are not looked for.
KORVEL_EXPORT std::vector<TReportTextCoverage> ReportTextCoverage(const TReportPage& APage,
                                                                  const std::string& AReportFile);

// A picture an Image element shows.
struct TReportImageUse {
  std::string ImageFile;  // as written in the report
  std::string Path;       // where it is looked for (a relative name in the documents folder)
  std::string Where;
  std::string File;
  bool Found = false;     // the file exists
  bool Readable = false;  // and reads as a picture (PNG or JPEG)
  std::string Problem;    // why a file that was found does not read, e.g. "not a PNG or JPEG picture"
};

KORVEL_EXPORT std::vector<TReportImageUse> ReportImageUses(const TReportPage& APage, const std::string& AReportFile);

// A file that drawing the report reads besides the report file itself: the picture of
// an Image element or the definition of a subreport, named whether it exists or not,
// and the font files its texts may be set in (each face's fontconfig file, its
// documents-folder file and the file the PDF output loads for it; those found).
struct TReportFileUse {
  std::string Path;   // where it is read, found as the engine finds it
  std::string What;   // "picture", "subreport" or "font"
  std::string Where;
  std::string File;   // the report or subreport file that names it
};

KORVEL_EXPORT std::vector<TReportFileUse> ReportFileUses(const TReportPage& APage, const std::string& AReportFile);

}  // namespace korvel
