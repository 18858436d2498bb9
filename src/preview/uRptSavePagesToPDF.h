#pragma once

// A PDF of page pictures: every page is one full-page JPEG image, as the preview
// window saves the pages it was handed as bitmaps.

#include <string>
#include <vector>

namespace korvel {

class TBitmap;

// Writes FileName with one page per bitmap, in order. Every page gets the media box
// PageWidthPt x PageHeightPt (points), whatever its bitmap's pixel size; the picture
// is stretched over the whole page. The document is built in memory and the file is
// created only when it is complete, so a failure (which raises Exception naming the
// file) leaves no partial file. An empty list writes nothing at all.
void RptSavePagesToPDF(const std::vector<const TBitmap*>& Pages, const std::string& FileName, float PageWidthPt,
                       float PageHeightPt);

// A number as the page geometry of that document writes it: at most two decimals, no
// trailing zeros, a full stop as separator (595.276 -> "595.28", 595 -> "595").
std::string FormatPdfNumber(float Value);

}  // namespace korvel
