// The engine's platform-canvas back-end: argument checks on the caller's thread, the
// generation thread and the completion step on the main thread, page numbering across
// runs and generations, failures and cancellation.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "android/PDFDrawing.h"
#include "engine/WalkTestSupport.h"
#include "engine/droid/uReportEngineDroid.h"
#include "platform/Messages.h"
#include "rtl/MainThread.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::AddBand;
using test::AddLabel;
using test::TempDir;

// Runs one generation to its completion step, recording what it did.
class TGeneration {
 public:
  // Either handler sets Done, so Wait returns after a success (the file is opened) or a failure (a
  // message is shown); each handler also records whether it ran on the main thread.
  TGeneration()
      : FMessages([this](const std::string& T) {
          Message = T;
          MessageOnMain = IsMainThread();
          Done = true;
        }) {
    // SetPDFOpenHandler hands back the handler it replaces; it is kept so the destructor can put
    // it back and one test's handler does not outlive its TGeneration.
    FPrevious = SetPDFOpenHandler([this](const std::string& F) {
      Opened = F;
      OpenOnMain = IsMainThread();
      Done = true;
    });
  }
  ~TGeneration() { SetPDFOpenHandler(std::move(FPrevious)); }

  // The completion step runs on this thread only inside CheckSynchronize, so waiting must keep
  // calling it instead of sleeping; after 600 calls it gives up. ASSERT_TRUE here ends only Wait,
  // not the calling test.
  void Wait() {
    for (int i = 0; i < 600 && !Done; ++i) CheckSynchronize(50);
    ASSERT_TRUE(Done) << "the completion step never ran";
  }

  bool Done = false;
  std::string Message, Opened;
  bool MessageOnMain = false, OpenOnMain = false;

 private:
  TScopedMessageHandler FMessages;
  TPDFOpenHandler FPrevious;
};

// pdfinfo prints "Pages:" among its fields; atoi turns a missing field or failed run into 0, so a
// file that was never written counts as 0 pages instead of throwing.
int PageCount(const std::string& Pdf) {
  return std::atoi(test::InfoValue(test::RunProcess({"pdfinfo", Pdf}).Out, "Pages").c_str());
}

// A report of Records master records, one page each (a page holds one 200-point band),
// showing "Page [PageNo] of [TotalPages]" in the page footer when Total is set.
std::unique_ptr<TReportPage> Pages(bool Total) {
  auto page = test::NewPage(300, 300);
  AddLabel(*AddBand(*page, btMasterData, 200, "Names"), "[Name]");
  TReportBand* footer = AddBand(*page, btPageFooter, 20);
  AddLabel(*footer, Total ? "Page [PageNo] of [TotalPages]" : "Page [PageNo]");
  return page;
}

class DroidEngine : public ::testing::Test {
 protected:
  // Every test gets the three names bound as "Names" and the PDF drawing; tests that need an
  // engine without them build their own.
  void SetUp() override {
    test::FillNames(Names, {"Ada", "Ben", "Cem"});
    Engine.SetDataSource("Names", &Names);
    Engine.SetPDFDrawing(&Drawing);
  }
  TempDir Dir;
  TMemDataSet Names;
  TPDFDrawing Drawing;
  TReportEngine Engine;
};

// The bare engine has no PDF drawing, so all four forms with an output fail on that first, even
// with an empty template list; the fixture's engine has one, so its list checks are reached.
TEST_F(DroidEngine, ChecksRaiseInTheCallersThreadInTheirOrder) {
  TReportEngine bare;
  auto expectMessage = [](auto&& Call, const std::string& Message) {
    try {
      Call();
      ADD_FAILURE() << "no error for " << Message;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), Message);
    }
  };
  const std::string noDrawing = "ReportEngine: PDFDrawing component not assigned.";
  TReportPage page;
  expectMessage([&] { bare.ShowReport(Dir.File("a.json"), Dir.File("a.pdf")); }, noDrawing);
  expectMessage([&] { bare.ShowReport(page, Dir.File("a.pdf")); }, noDrawing);
  expectMessage([&] { bare.ShowReports(std::vector<std::string>{}, Dir.File("a.pdf")); }, noDrawing);
  expectMessage([&] { bare.ShowReports(std::vector<TReportPage*>{}, Dir.File("a.pdf")); }, noDrawing);
  // The parameterless forms test ReportFile first.
  expectMessage([&] { bare.ShowReport(); }, "ReportEngine: ReportFile property is empty.");
  // With one string argument the call uses ReportFile as the template, and its empty-ReportFile
  // message is the longer one.
  expectMessage([&] { bare.ShowReport(Dir.File("a.pdf")); },
                "ReportEngine: ReportFile property is empty. Create a .frp file with Designer and assign it to "
                "ReportFile.");
  expectMessage([&] { Engine.ShowReports(std::vector<std::string>{}, Dir.File("a.pdf")); },
                "ReportEngine: Template list is empty for ShowReports.");
  expectMessage([&] { Engine.ShowReports(std::vector<TReportPage*>{nullptr}, Dir.File("a.pdf")); },
                "ReportEngine: APage not assigned.");
  EXPECT_FALSE(CheckSynchronize());  // nothing was started
}

// With StartPageNumber 5 and three pages the numbers are 5, 6, 7 and TotalPages is the last
// number, 5 + 3 - 1 = 7, not the count 3.
TEST_F(DroidEngine, StartPageNumberWithResetGivesNumbersAndTotalOfTheLastPage) {
  auto page = Pages(true);
  page->StartPageNumber = 5;
  std::vector<std::pair<int, int>> rendered, before;
  // Atomic because the callback runs on the generation thread while the test thread reads it.
  std::atomic<int> onMain{0};
  Engine.SetOnPageRendered([&](TComponent*, int N, int T) {
    rendered.push_back({N, T});
    onMain += IsMainThread();
  });
  Engine.SetOnBeforePage([&](TComponent*, int N, int T, bool&) { before.push_back({N, T}); });
  TGeneration g;
  const std::string pdf = Dir.File("five.pdf");
  Engine.ShowReport(*page, pdf);
  // ShowReport returns before the generation ends; the results below are only read after Wait.
  g.Wait();
  EXPECT_EQ(g.Message, "");
  EXPECT_EQ(g.Opened, pdf);
  EXPECT_TRUE(g.OpenOnMain);
  EXPECT_EQ(onMain, 0);  // events fire on the generation thread
  // No events from the counting pass.
  EXPECT_EQ(rendered, (std::vector<std::pair<int, int>>{{5, 7}, {6, 7}, {7, 7}}));
  EXPECT_EQ(before, (std::vector<std::pair<int, int>>{{5, 7}, {6, 7}, {7, 7}}));
  // The file holds three pages while its footers read 5 to 7.
  ASSERT_EQ(PageCount(pdf), 3);
  const std::string text = test::RunProcess({"pdftotext", pdf, "-"}).Out;
  for (const char* s : {"Page 5 of 7", "Page 6 of 7", "Page 7 of 7", "Ada", "Ben", "Cem"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

// With ResetPageNumber false the engine keeps its page counter between ShowReport calls, so the
// second run numbers its three pages 4, 5, 6.
TEST_F(DroidEngine, WithoutResetASecondGenerationContinuesTheNumbers) {
  auto page = Pages(false);
  page->ResetPageNumber = false;
  std::vector<int> numbers;
  Engine.SetOnPageRendered([&](TComponent*, int N, int) { numbers.push_back(N); });
  // A new TGeneration per run installs fresh handlers and starts Done at false; reusing one would
  // let the first run's Done end the second Wait at once.
  for (const char* name : {"one.pdf", "two.pdf"}) {
    TGeneration g;
    Engine.ShowReport(*page, Dir.File(name));
    g.Wait();
    EXPECT_EQ(g.Message, "");
  }
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_NE(test::RunProcess({"pdftotext", Dir.File("two.pdf"), "-"}).Out.find("Page 6"), std::string::npos);
}

TEST_F(DroidEngine, AFailedGenerationLeavesNoPagesForTheNext) {
  auto good = Pages(false);
  // Fails while drawing, after the first report's pages are in the document.
  auto bad = test::NewPage(300, 300);
  TReportElement* img = test::AddElement(*AddBand(*bad, btTitle, 50), retImage, 0, 0, 50, 50);
  // A file named as a PNG whose content is not an image, so loading fails while drawing.
  test::WriteFile(Dir.File("broken.png"), "not a picture");
  img->ImageFile = Dir.File("broken.png");
  {
    TGeneration g;
    Engine.ShowReports(std::vector<TReportPage*>{good.get(), bad.get()}, Dir.File("failed.pdf"));
    g.Wait();
    // rfind with position 0 only matches at the start, so this checks a prefix.
    EXPECT_EQ(g.Message.rfind("PDF error: ", 0), 0u) << g.Message;
    EXPECT_NE(g.Message.find("broken.png"), std::string::npos) << g.Message;
    EXPECT_TRUE(g.MessageOnMain);
    EXPECT_EQ(g.Opened, "");
    EXPECT_FALSE(fs::exists(Dir.File("failed.pdf")));
  }
  TGeneration g;
  Engine.ShowReport(*good, Dir.File("next.pdf"));
  g.Wait();
  EXPECT_EQ(g.Message, "");
  EXPECT_EQ(PageCount(Dir.File("next.pdf")), 3);
}

// Files that each name the next twice, 14 deep, would draw 2^13 leaves through 16,383
// subreports: the generation stops with the error naming the first file.
TEST_F(DroidEngine, FanningOutSubreportsStopWithAnErrorNamingTheFile) {
  constexpr int kLevels = 14;
  for (int level = 0; level < kLevels; ++level) {
    auto file = test::NewPage(300, 300);
    TReportBand& band = *AddBand(*file, btTitle, 10);
    if (level == kLevels - 1) AddLabel(band, "leaf");
    // The loop condition keeps the leaf level from naming a further file; every other level names
    // the next one twice.
    for (int k = 0; level < kLevels - 1 && k < 2; ++k)
      test::AddElement(band, retSubreport, 0, 0, 100, 10)->SubReportFile = Dir.File("f" + std::to_string(level + 1) + ".json");
    file->SaveToFile(Dir.File("f" + std::to_string(level) + ".json"));
  }
  auto page = test::NewPage(300, 300);
  // f0 is named once from the page, so f13 is reached 2^13 = 8192 times and the subreport count
  // passes 10000 before the walk ends.
  test::AddElement(*AddBand(*page, btPageBody, 20), retSubreport, 0, 0, 100, 20)->SubReportFile = Dir.File("f0.json");
  TGeneration g;
  Engine.ShowReport(*page, Dir.File("fan.pdf"));
  g.Wait();
  // The error names f0.json, the file named from the page, not the deeper file during which the
  // limit was crossed.
  EXPECT_EQ(g.Message, "PDF error: ReportEngine: subreport \"" + Dir.File("f0.json") +
                           "\" draws more than 10000 subreports (its own and those of the files it names, each "
                           "time one is named)");
  EXPECT_FALSE(fs::exists(Dir.File("fan.pdf")));
}

TEST_F(DroidEngine, AnOutputFileThatCannotBeCreatedIsReportedAndDiscardsTheDocument) {
  auto page = Pages(false);
  {
    TGeneration g;
    // The folder does not exist, so the output file cannot be created.
    Engine.ShowReport(*page, Dir.File("no/such/folder/out.pdf"));
    g.Wait();
    EXPECT_EQ(g.Message.rfind("PDF error: Cannot create file ", 0), 0u) << g.Message;
    EXPECT_NE(g.Message.find("no/such/folder/out.pdf"), std::string::npos) << g.Message;
  }
  TGeneration g;
  Engine.ShowReport(*page, Dir.File("out.pdf"));
  g.Wait();
  EXPECT_EQ(g.Message, "");
  EXPECT_EQ(PageCount(Dir.File("out.pdf")), 3);
  for (const auto& e : fs::directory_iterator(Dir.Path()))  // no temporary file left behind
    EXPECT_EQ(e.path().filename().string().find(".pdf."), std::string::npos) << e.path();
}

// latest.pdf is a relative link to real/out.pdf; writing through it must leave the link, replace
// the target's content, keep its mode and leave no other file in real.
TEST_F(DroidEngine, OutputThroughALinkReplacesTheFileItNamesAndKeepsItsMode) {
  auto page = Pages(false);
  fs::create_directory(Dir.File("real"));
  test::WriteFile(Dir.File("real/out.pdf"), "earlier file");
  // Owner read and write plus group read: the mode the rewritten file must still have.
  fs::permissions(Dir.File("real/out.pdf"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real/out.pdf", Dir.File("latest.pdf"));
  TGeneration g;
  Engine.ShowReport(*page, Dir.File("latest.pdf"));
  g.Wait();
  EXPECT_EQ(g.Message, "");
  EXPECT_TRUE(fs::is_symlink(Dir.File("latest.pdf")));
  EXPECT_EQ(PageCount(Dir.File("real/out.pdf")), 3);
  EXPECT_EQ(fs::status(Dir.File("real/out.pdf")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Exactly one entry in real shows that no temporary file was left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.File("real")), fs::directory_iterator()), 1);
}

// Setting Cancel on page 2 stops the generation; the earlier keep.pdf must be left as it was.
TEST_F(DroidEngine, CancelEndsTheGenerationWithoutAFile) {
  auto page = Pages(false);
  Engine.SetOnBeforePage([](TComponent*, int N, int, bool& Cancel) { Cancel = N == 2; });
  test::WriteFile(Dir.File("keep.pdf"), "earlier file");
  TGeneration g;
  Engine.ShowReport(*page, Dir.File("keep.pdf"));
  g.Wait();
  // The cancel message is compared exactly as the engine produces it.
  EXPECT_EQ(g.Message, "PDF error: Rapor kullanici tarafindan durduruldu");
  EXPECT_EQ(g.Opened, "");
  EXPECT_EQ(test::ReadFile(Dir.File("keep.pdf")), "earlier file");
}

// HOME and XDG_CONFIG_HOME point into the temporary folder, so the default output folder resolves
// to its Documents and no real user folder is touched.
TEST_F(DroidEngine, DefaultOutputGoesToTheDocumentsFolderAndTheOverlayComesAndGoes) {
  test::ScopedEnv home("HOME", Dir.Path());
  test::ScopedEnv config("XDG_CONFIG_HOME", Dir.File("config"));
  fs::create_directories(Dir.File("Documents"));
  fs::create_directories(Dir.File("reports"));
  Pages(false)->SaveToFile(Dir.File("reports/Invoice.json"));

  // The overlay logs on creation and destruction whether it was on the main thread; the factory is
  // global, so the previous one is restored after Wait.
  struct TOverlay : IProgressOverlay {
    std::vector<std::string>& Log;
    explicit TOverlay(std::vector<std::string>& L) : Log(L) { Log.push_back(IsMainThread() ? "shown" : "shown off main"); }
    ~TOverlay() override { Log.push_back(IsMainThread() ? "removed" : "removed off main"); }
  };
  std::vector<std::string> log;
  TProgressOverlayFactory previous =
      SetProgressOverlayFactory([&] { return std::make_unique<TOverlay>(log); });
  TGeneration g;
  // An empty output name makes the engine use Documents with the template's base name and .pdf;
  // ReportFile is already the template path right after the call, before Wait.
  Engine.ShowReport(Dir.File("reports/Invoice.json"), "");
  EXPECT_EQ(Engine.ReportFile(), Dir.File("reports/Invoice.json"));
  g.Wait();
  SetProgressOverlayFactory(std::move(previous));
  EXPECT_EQ(g.Message, "");
  EXPECT_EQ(g.Opened, Dir.File("Documents/Invoice.pdf"));
  EXPECT_EQ(PageCount(Dir.File("Documents/Invoice.pdf")), 3);
  // One overlay shown and removed, both on the main thread.
  EXPECT_EQ(log, (std::vector<std::string>{"shown", "removed"}));
}

}  // namespace
}  // namespace korvel
