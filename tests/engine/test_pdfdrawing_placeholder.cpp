// The desktop library's TPDFDrawing: the component with its version, owned like any
// other component (its drawing operations are in the platform-canvas build).

#include <gtest/gtest.h>

#include "android/PDFDrawing.h"
#include "engine/uReportEngine.h"

namespace korvel {
namespace {

TEST(PDFDrawingPlaceholder, VersionAndAssignment) {
  TComponent owner;
  auto* drawing = new TPDFDrawing(&owner);
  EXPECT_EQ(drawing->Version(), "1.0.0");
  TReportEngine engine(&owner);
  engine.SetPDFDrawing(drawing);
  EXPECT_EQ(engine.PDFDrawing(), drawing);
}

}  // namespace
}  // namespace korvel
