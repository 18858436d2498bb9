// The engine's file resolver: every picture and subreport a report names is found
// through it when one is set, and it can refuse a run.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "platform/DocumentsFolder.h"
#include "platform/SystemFonts.h"
#include "rtl/Paths.h"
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

TEST(FileResolver, FontsFontconfigDoesNotListAreAskedForByTheirFileNames) {
  const std::string serif = FindSystemFontFile("DejaVu Serif", false, false);
  if (serif.empty() || !test::HaveProgram("pdffonts")) GTEST_SKIP() << "DejaVu fonts and pdffonts are needed";
  auto page = test::NewPage();
  TReportBand& band = *test::AddBand(*page, btTitle, 200);
  const struct {
    const char* Font;
    bool Bold;
  } labels[] = {{"Custom", false}, {"Custom", true}, {"Unknown", false}, {"Liberation Mono", false}};
  float top = 0;
  for (const auto& l : labels) {
    TReportElement* e = test::AddElement(band, retLabel, 0, top += 25, 300, 20);
    e->Text = "text";
    e->FontName = l.Font;
    e->FontBold = l.Bold;
  }
  // The resolver knows Custom.otf only: the bold face falls back to it, as the
  // documents-folder rule does; Unknown is set in Arial; fontconfig's family is not asked.
  std::vector<std::pair<TRptFileKind, std::string>> asked;
  TReportEngine engine;
  engine.SetFileResolver([&](TRptFileKind kind, const std::string& name) -> std::string {
    asked.emplace_back(kind, name);
    return name == "Custom.otf" ? serif : "";
  });
  std::vector<std::uint8_t> pdf;
  engine.ExportPDF(*page, pdf);
  const std::vector<std::pair<TRptFileKind, std::string>> expected = {
      {rfkFont, "Custom.otf"}, {rfkFont, "Custom-Bold.otf"}, {rfkFont, "Custom.otf"}, {rfkFont, "Unknown.otf"}};
  EXPECT_EQ(asked, expected);
  test::TempDir dir;
  test::WriteFile(dir.File("fonts.pdf"), std::string(pdf.begin(), pdf.end()));
  const std::string fonts = test::RunProcess({"pdffonts", dir.File("fonts.pdf")}).Out;
  for (const char* name : {"DejaVuSerif", "LiberationSans", "LiberationMono"})
    EXPECT_NE(fonts.find(name), std::string::npos) << name << " is missing from\n" << fonts;

  // Without a resolver the file names are looked up in the documents folder.
  engine.SetFileResolver({});
  EXPECT_EQ(engine.ResolveReportFile(rfkFont, "Custom.otf"), CombinePath(DocumentsFolder(), "Custom.otf"));
}

}  // namespace
}  // namespace korvel
