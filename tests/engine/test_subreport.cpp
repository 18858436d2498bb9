// Fixed and flowing subreports (paths, offsets, state switching, the nesting bound)
// and data tables continued over pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "data/uMemDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::AddBand;
using test::AddElement;
using test::AddLabel;
using test::TRecordingCanvas;
using Strings = std::vector<std::string>;

// The left edge and text of every text drawn, "x:text".
Strings XTexts(const TRecordingCanvas& canvas) {
  Strings out;
  for (const auto& c : canvas.Calls)
    if (c.Op == "DrawText") out.push_back(std::to_string(static_cast<int>(c.R.Left)) + ":" + c.Text);
  return out;
}

TReportElement* AddSubreport(TReportBand& Band, const std::string& File, bool Flow, float Left, float Top,
                             float Height = 20) {
  TReportElement* e = AddElement(Band, retSubreport, Left, Top, 200, Height);
  e->SubReportFile = File;
  e->SubReportFlow = Flow;
  return e;
}

TEST(Subreport, FixedDrawsBandsOnceUntilItsHeightIsFilled) {
  test::TempDir dir;
  auto sub = test::NewPage();
  AddLabel(*AddBand(*sub, btTitle, 40), "title");
  AddLabel(*AddBand(*sub, btPageBody, 40), "page body is never drawn");
  AddLabel(*AddBand(*sub, btMasterData, 40, "Lines"), "master [Name]");
  AddLabel(*AddBand(*sub, btPageFooter, 40), "footer");
  AddLabel(*AddBand(*sub, btSummary, 40), "summary");
  sub->SaveToFile(dir.File("sub.json"));

  auto page = test::NewPage(842, 595);
  page->MarginLeft = 36;
  page->MarginTop = 200;
  AddSubreport(*AddBand(*page, btPageBody, 120), "sub.json", false, 50, 10, 100);
  TMemDataSet lines;
  test::FillNames(lines, {"a", "b"});
  TReportEngine engine;
  engine.SetDataSource("Lines", &lines);
  engine.SetReportFile(dir.File("report.json"));
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // Three 40-point bands reach 100 points (the last one 20 below the element); no
  // data set is walked, and the elements land at the element's position plus theirs.
  EXPECT_EQ(canvas.Placed(), (Strings{"p1@210:title", "p1@250:master [Name]", "p1@290:footer"}));
  EXPECT_EQ(canvas.FindText("title")->R.Left, 86);
  EXPECT_EQ(canvas.Pages, 1);
}

TEST(Subreport, PathRuleAndUnloadableFiles) {
  // Both subreports below hold a title (drawn by a fixed subreport) and a page body
  // (walked by a flowing one).
  test::TempDir dir;
  test::WriteFile(dir.File("beside.json"), test::ReadFile("fixtures/sub-note.json"));
  test::WriteFile(dir.File("broken.json"), "{ not json");

  struct Case {
    std::string ReportFile, SubFile;
    bool Found;
  };
  const Case cases[] = {
      {dir.File("report.json"), "beside.json", true},
      {"", dir.File("beside.json"), true},
      {"", "beside.json", false},           // relative to the current folder: absent there
      {"", "fixtures/sub-note.json", true},  // the current folder is tests/engine
      {dir.File("report.json"), "fixtures/sub-note.json", false},
      {dir.File("report.json"), "missing.json", false},
      {dir.File("report.json"), "broken.json", false},
      {dir.File("report.json"), "", false},
  };
  for (const Case& c : cases) {
    for (bool flow : {false, true}) {
      auto page = test::NewPage();
      AddSubreport(*AddBand(*page, btPageBody, 20), c.SubFile, flow, 0, 0);
      TReportEngine engine;
      engine.SetReportFile(c.ReportFile);
      TRecordingCanvas canvas;
      TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
      const Strings want = !c.Found ? Strings{} : flow ? Strings{"body"} : Strings{"title"};
      EXPECT_EQ(canvas.Texts(), want) << c.ReportFile << " | " << c.SubFile << " | flow " << flow;
    }
  }
}

TEST(Subreport, FlowingSubreportRunsInThePageFlowWithItsOwnTotals) {
  test::TempDir dir;
  auto sub = test::NewPage(2000);
  AddLabel(*AddBand(*sub, btTitle, 10), "sub title");
  AddLabel(*AddBand(*sub, btPageHeader, 10), "sub header");
  AddLabel(*AddBand(*sub, btMasterData, 25, "Lines"), "[Name] [Amount]");
  AddLabel(*AddBand(*sub, btSummary, 25), "lines total [SUM(Amount)]");
  AddLabel(*AddBand(*sub, btPageFooter, 10), "sub footer");
  sub->SaveToFile(dir.File("lines.json"));

  auto page = test::NewPage(150);  // body up to 150 - 20 - 10 = 120
  AddLabel(*AddBand(*page, btPageHeader, 10), "header [PageNo]");
  AddLabel(*AddBand(*page, btMasterData, 20, "Orders"), "order [Name]");
  TReportBand* flowBand = AddBand(*page, btPageBody, 40);
  AddLabel(*flowBand, "caption");
  AddSubreport(*flowBand, "lines.json", true, 30, 20);
  AddLabel(*AddBand(*page, btSummary, 20), "orders total [SUM(Amount)]");
  AddLabel(*AddBand(*page, btPageFooter, 10), "footer [PageNo]");

  TMemDataSet orders, lines;
  orders.AddField("Name", ftString, 10);
  orders.AddField("Amount", ftInteger);
  orders.AppendRecord({"o1", 100});
  orders.Open();
  lines.AddField("Name", ftString, 10);
  lines.AddField("Amount", ftInteger);
  for (int i = 1; i <= 4; ++i) lines.AppendRecord({"l" + std::to_string(i), i});
  lines.Open();
  TReportEngine engine;
  engine.SetDataSource("Orders", &orders);
  engine.SetDataSource("Lines", &lines);
  engine.SetReportFile(dir.File("report.json"));
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // The subreport's rows go on at the body position, shifted by its Left, break pages
  // with the parent's header and footer, and total only their own records; the
  // parent's summary still reads the parent's totals and follows the last row.
  EXPECT_EQ(canvas.Placed(), (Strings{
                                 "p1@20:header 1",
                                 "p1@30:order o1",
                                 "p1@50:caption",
                                 "p1@70:l1 1",
                                 "p1@95:l2 2",
                                 "p1@120:footer 1",
                                 "p2@20:header 2",
                                 "p2@30:l3 3",
                                 "p2@55:l4 4",
                                 "p2@80:lines total 10",
                                 "p2@120:footer 2",
                                 "p3@20:header 3",
                                 "p3@30:orders total 100",
                                 "p3@120:footer 3",
                             }));
  EXPECT_EQ(canvas.FindText("l1 1")->R.Left, 20 + 30);
  EXPECT_EQ(canvas.FindText("caption")->R.Left, 20);
}

TEST(Subreport, OffsetsAddUpThroughNestedSubreports) {
  test::TempDir dir;
  auto inner = test::NewPage();
  AddElement(*AddBand(*inner, btPageBody, 10), retLabel, 5, 0, 50, 10)->Text = "inner body";
  AddElement(*AddBand(*inner, btTitle, 10), retLabel, 5, 0, 50, 10)->Text = "inner title";
  inner->SaveToFile(dir.File("inner.json"));
  auto middle = test::NewPage();
  AddSubreport(*AddBand(*middle, btPageBody, 10), "inner.json", true, 50, 0);
  AddSubreport(*AddBand(*middle, btPageBody, 10), "inner.json", false, 50, 0);
  AddSubreport(*AddBand(*middle, btTitle, 10), "inner.json", false, 50, 0);
  middle->SaveToFile(dir.File("middle.json"));

  auto page = test::NewPage();
  AddSubreport(*AddBand(*page, btPageBody, 10), "middle.json", true, 30, 0);
  AddSubreport(*AddBand(*page, btPageBody, 30), "middle.json", false, 30, 0);
  TReportEngine engine;
  engine.SetReportFile(dir.File("report.json"));
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // Flowing in flowing: 20 + 30 + 50 + 5. Fixed in flowing: the inner element sits
  // at 20 + 30 + 50 and its bands' elements 5 further. The parent's fixed subreport
  // draws the middle's title band once (page bodies are left out), whose fixed
  // subreport puts the inner title at 20 + 30 + 50 + 5 as well.
  EXPECT_EQ(XTexts(canvas), (Strings{"105:inner body", "105:inner title", "105:inner title"}));
}

TEST(Subreport, SelfIncludingDefinitionsEndWithAnErrorNamingTheFiles) {
  for (bool flow : {false, true}) {
    test::TempDir dir;
    auto self = test::NewPage();
    // Fixed subreports draw every band but page bodies; flowing ones walk page bodies.
    AddSubreport(*AddBand(*self, flow ? btPageBody : btTitle, 10), "self.json", flow, 0, 0);
    self->SaveToFile(dir.File("self.json"));
    auto page = test::NewPage();
    AddSubreport(*AddBand(*page, btPageBody, 10), "self.json", flow, 0, 0);
    TReportEngine engine;
    engine.SetReportFile(dir.File("top.json"));
    TRecordingCanvas canvas;
    try {
      TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
      FAIL() << "no error, flow " << flow;
    } catch (const EReportCancelled&) {
      FAIL() << "wrong error";
    } catch (const Exception& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind("ReportEngine: subreports nested more than 32 levels deep: " + dir.File("top.json") +
                              " -> " + dir.File("self.json") + " -> ",
                          0),
                0u)
          << msg;
      size_t arrows = 0;
      for (size_t at = msg.find(" -> "); at != std::string::npos; at = msg.find(" -> ", at + 1)) ++arrows;
      EXPECT_EQ(arrows, 33u);  // the report, 32 nested files and the one refused
    }
    // The engine is usable again afterwards.
    auto plain = test::NewPage();
    AddLabel(*AddBand(*plain, btPageBody, 10), "after");
    TRecordingCanvas again;
    TReportEngineRun::Of(engine).RunTwoPasses(*plain, again);
    EXPECT_EQ(XTexts(again), (Strings{"20:after"}));
  }
}

// Files f0 .. f<Levels-1>, each naming the next Fanout times; the last draws "leaf".
// One drawing of f0 draws Fanout^(Levels-1) leaves.
TEST(Subreport, FanningOutFilesAreBounded) {
  struct Case {
    int Levels, Fanout;
    size_t Leaves;  // 0: refused
  };
  const Case cases[] = {{3, 2, 4}, {5, 3, 81}, {14, 2, 0}};
  for (const Case& c : cases) {
    test::TempDir dir;
    for (int level = 0; level < c.Levels; ++level) {
      auto file = test::NewPage();
      TReportBand& band = *AddBand(*file, btTitle, 10);
      if (level == c.Levels - 1) AddLabel(band, "leaf");
      for (int k = 0; level < c.Levels - 1 && k < c.Fanout; ++k)
        AddSubreport(band, "f" + std::to_string(level + 1) + ".json", false, 0, 0);
      file->SaveToFile(dir.File("f" + std::to_string(level) + ".json"));
    }
    auto page = test::NewPage();
    AddSubreport(*AddBand(*page, btPageBody, 20), "f0.json", false, 0, 0);
    TReportEngine engine;
    engine.SetReportFile(dir.File("top.json"));
    TRecordingCanvas canvas;
    try {
      TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
      EXPECT_EQ(canvas.Texts(), Strings(c.Leaves, "leaf")) << c.Levels << "x" << c.Fanout;
    } catch (const Exception& e) {
      EXPECT_EQ(c.Leaves, 0u) << e.what();
      EXPECT_EQ(std::string(e.what()), "ReportEngine: subreport \"" + dir.File("f0.json") +
                                           "\" draws more than 10000 subreports (its own and those of the files it "
                                           "names, each time one is named)");
    }
  }
}

// 100 records "n0".."n99" with Amount = index.
void FillNumbered(TMemDataSet& Ds, int Count) {
  Ds.AddField("Name", ftString, 10);
  Ds.AddField("Amount", ftInteger);
  for (int i = 0; i < Count; ++i) Ds.AppendRecord({"n" + std::to_string(i), i});
  Ds.Open();
}

TReportElement* AddDataTable(TReportBand& Band, float Left, float Top, int Rows, float Height) {
  TReportElement* t = AddElement(Band, retTable, Left, Top, 300, Height);
  t->DataField = "Items";
  t->Rows = Rows;
  t->Cols = 3;
  t->CellTexts = {"Name", "Amount"};
  t->ColFields = {"Name", "Total: [Amount]"};
  return t;
}

TEST(Subreport, DataTableRepeatsItsHeaderOnEveryPage) {
  TMemDataSet items;
  FillNumbered(items, 100);
  auto page = test::NewPage(300);  // body up to 280
  AddLabel(*AddBand(*page, btTitle, 60), "title");
  TReportBand* band = AddBand(*page, btPageBody, 20);
  AddDataTable(*band, 10, 0, 1, 20);  // 20-point rows
  AddLabel(*AddBand(*page, btSummary, 20), "sum [SUM(Amount)] count [COUNT()]");
  TReportEngine engine;
  engine.SetDataSource("Items", &items);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);

  // Page 1 has room for 10 rows below 80: the header and 9 records. Later pages hold
  // the header and 12 records (260 points); the last page 7 records and the summary.
  ASSERT_EQ(canvas.Pages, 9);
  Strings page1 = {"title", "Name", "Amount"};
  for (int i = 0; i < 9; ++i) {
    page1.push_back("n" + std::to_string(i));
    page1.push_back("Total: " + std::to_string(i));
  }
  EXPECT_EQ(canvas.Texts(1), page1);
  const Strings page2 = canvas.Texts(2);
  ASSERT_EQ(page2.size(), 2u + 24u);
  EXPECT_EQ((Strings{page2[0], page2[1], page2[2]}), (Strings{"Name", "Amount", "n9"}));
  const Strings last = canvas.Texts(9);
  EXPECT_EQ((Strings{last[0], last[1], last[2]}), (Strings{"Name", "Amount", "n93"}));
  // Data-table records are not totalled.
  EXPECT_EQ(last.back(), "sum 0 count 0");
  EXPECT_EQ(canvas.FindText("sum 0 count 0")->R.Top, 20 + 8 * 20);
  // Columns start at the margin plus the table's Left.
  EXPECT_EQ(canvas.FindText("n0")->R.Left, 20 + 10 + 2);
  EXPECT_FALSE(items.ControlsDisabled());
}

TEST(Subreport, DataTableRowHeightAndOwnBandElements) {
  struct Case {
    int Rows;
    float Height;
    float Row;
  };
  for (const Case& c : {Case{0, 20, 20}, Case{0, 0, 16}, Case{4, 40, 10}}) {
    TMemDataSet items;
    FillNumbered(items, 2);
    auto page = test::NewPage(400);
    TReportBand* band = AddBand(*page, btPageBody, 20);
    AddLabel(*band, "above the table");
    AddDataTable(*band, 0, 15, c.Rows, c.Height);
    AddLabel(*AddBand(*page, btPageBody, 10), "after");
    TReportEngine engine;
    engine.SetDataSource("Items", &items);
    TRecordingCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    EXPECT_EQ(canvas.Texts().front(), "above the table");
    // The table starts at the element's Top; header and two records follow.
    EXPECT_FLOAT_EQ(canvas.FindText("after")->R.Top, 20 + 15 + 3 * c.Row) << c.Rows << " " << c.Height;
  }
}

}  // namespace
}  // namespace korvel
