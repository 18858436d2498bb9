// The engine's file resolver: every picture and subreport a report names is found
// through it when one is set, and it can refuse a run.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

TEST(FileResolver, FindsEveryPictureAndSubreportAndMayRefuse) {
  auto page = test::NewPage();
  TReportBand& band = *test::AddBand(*page, btTitle, 200);
  for (const char* name : {"logo", "no-picture"}) test::AddElement(band, retImage, 0, 0, 50, 20)->ImageFile = name;
  for (const char* name : {"note", "no-subreport"})
    test::AddElement(band, retSubreport, 0, 40, 200, 20)->SubReportFile = name;
  test::AddElement(band, retImage, 0, 0, 50, 20);  // names no file: the resolver is not asked

  std::vector<std::pair<TRptFileKind, std::string>> asked;
  TReportEngine engine;
  // A report file beside which nothing is looked for: the resolver decides alone.
  engine.SetReportFile("/nowhere/report.json");
  engine.SetFileResolver([&](TRptFileKind kind, const std::string& name) -> std::string {
    asked.emplace_back(kind, name);
    if (name == "logo") return test::SourceDir() + "/examples/images/logo.png";
    if (name == "note") return test::SourceDir() + "/tests/engine/fixtures/sub-note.json";
    return {};
  });
  test::TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  int images = 0;
  for (const auto& c : canvas.Calls) images += c.Op == "DrawImage";
  EXPECT_EQ(images, 1);
  EXPECT_NE(canvas.FindText("title"), nullptr);
  for (const auto& [kind, name] : asked)
    EXPECT_EQ(kind, name == "logo" || name == "no-picture" ? rfkPicture : rfkSubreport) << name;
  EXPECT_EQ(engine.ResolveReportFile(rfkPicture, ""), "");

  // A resolver that raises ends the run with its error.
  engine.SetFileResolver([](TRptFileKind, const std::string& name) -> std::string {
    throw Exception("refused " + name);
  });
  test::TRecordingCanvas refused;
  try {
    TReportEngineRun::Of(engine).RunTwoPasses(*page, refused);
    ADD_FAILURE() << "the run went on";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "refused logo");
  }

  // Without one: a relative subreport beside the report file, as before.
  engine.SetFileResolver({});
  EXPECT_EQ(engine.ResolveReportFile(rfkSubreport, "sub/x.json"), "/nowhere/sub/x.json");
  EXPECT_EQ(engine.ResolveReportFile(rfkSubreport, "/abs/x.json"), "/abs/x.json");
}

}  // namespace
}  // namespace korvel
