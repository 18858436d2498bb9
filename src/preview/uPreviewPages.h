#pragma once

// Which report of a several-report preview holds a page.

#include <cstddef>
#include <vector>

namespace korvel {

// Starts[i] is the index of report i's first page in the preview (ascending, Starts[0]
// is 0): the last report whose start is at or before Index, searched from the last
// down to the second; the first report takes everything before the second's start.
inline std::size_t ReportOfPreviewPage(const std::vector<int>& Starts, int Index) {
  for (std::size_t i = Starts.size(); i-- > 1;)
    if (Starts[i] <= Index) return i;
  return 0;
}

}  // namespace korvel
