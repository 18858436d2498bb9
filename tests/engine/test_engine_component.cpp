/*
 * Checks the engine as a component: its DPI defaults and limits, exact-case variables and named
 * data sources, and data sources taken from TRptDataSet links that share its owner. It also covers
 * filling system variables, forgetting freed components and raising events. TReportEngineRun::Of
 * gives access to run state such as the aggregate scope, the current data set and whether page
 * events fire.
 */
#include <gtest/gtest.h>

#include "data/uMemDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "engine/uRptDataSet.h"
#include "rtl/DateTime.h"

namespace korvel {
namespace {

TEST(ReportEngine, ConstructionDefaultsAndDpiClamping) {
  TReportEngine engine;
  EXPECT_EQ(engine.PreviewDPI(), 150);
  EXPECT_EQ(engine.PrintDPI(), 200);
  EXPECT_EQ(engine.ExportDPI(), 150);
  EXPECT_EQ(engine.DataSource(), nullptr);
  EXPECT_EQ(TReportEngineRun::Of(engine).AggScope(), asNone);
  // Each DPI setter clamps to 72..600: 50, 71 and -5 become 72, while 601 and INT32_MAX become
  // 600.
  const std::pair<int32_t, int32_t> cases[] = {{50, 72}, {71, 72}, {72, 72}, {300, 300},
                                               {600, 600}, {601, 600}, {-5, 72}, {INT32_MAX, 600}};
  for (auto [in, out] : cases) {
    engine.SetPreviewDPI(in);
    engine.SetPrintDPI(in);
    engine.SetExportDPI(in);
    EXPECT_EQ(engine.PreviewDPI(), out) << in;
    EXPECT_EQ(engine.PrintDPI(), out) << in;
    EXPECT_EQ(engine.ExportDPI(), out) << in;
  }
}

TEST(ReportEngine, VariablesAndNamedSourcesMatchExactly) {
  TReportEngine engine;
  TMemDataSet a, b, deflt;
  engine.SetVariable("Name", "x");
  EXPECT_EQ(engine.GetVariable("Name"), "x");
  // Variable lookup is case-sensitive, so a differently cased name reads as empty.
  EXPECT_EQ(engine.GetVariable("name"), "");
  engine.SetVariable("Name", "y");
  EXPECT_EQ(engine.GetVariable("Name"), "y");
  engine.ClearVariables();
  EXPECT_TRUE(engine.Variables().empty());

  engine.SetDataSource("Orders", &a);
  engine.SetDataSource("", &b);  // a named entry with the empty key...
  engine.SetDataSource(&deflt);
  EXPECT_EQ(engine.GetDataSource(""), &deflt);  // ...never hides the DataSource property
  EXPECT_EQ(engine.GetDataSource("Orders"), &a);
  // Named sources are case-sensitive too.
  EXPECT_EQ(engine.GetDataSource("orders"), nullptr);
  engine.SetDataSource("Orders", &b);
  EXPECT_EQ(engine.GetDataSource("Orders"), &b);
  engine.ClearDataSources();
  EXPECT_EQ(engine.GetDataSource("Orders"), nullptr);
  // ClearDataSources drops the named entries but keeps the DataSource property.
  EXPECT_EQ(engine.GetDataSource(""), &deflt);
}

// Discovery walks the owner's components in order and takes links that have a data set and are
// bound to this engine or to none. The first link for a name wins, and a missing DataSetName falls
// back to the component name. Names the application set beforehand are kept.
TEST(ReportEngine, AutoDiscoverTakesLinksOfThisEngineInComponentOrder) {
  TComponent form;
  auto* engine = new TReportEngine(&form);
  auto* other = new TReportEngine(&form);
  auto* ds1 = new TMemDataSet(&form);
  auto* ds2 = new TMemDataSet(&form);
  auto* ds3 = new TMemDataSet(&form);
  auto* preset = new TMemDataSet(&form);
  auto link = [&](const char* name, const char* dsName, TDataSet* ds, TComponent* eng) {
    auto* l = new TRptDataSet(&form);
    l->SetName(name);
    l->SetDataSetName(dsName);
    l->SetDataSet(ds);
    l->SetReportEngine(eng);
    return l;
  };
  link("L1", "Orders", ds1, engine);
  link("L2", "Orders", ds2, nullptr);     // same name later in the order: ignored
  link("L3", "Lines", nullptr, engine);   // no data set: ignored
  link("L4", "Lines", ds3, other);        // another engine: ignored
  link("Customers", "", ds3, nullptr);    // no DataSetName: the component name
  link("L6", "Preset", ds2, engine);      // set by the application first: kept
  engine->SetDataSource("Preset", preset);

  engine->AutoDiscoverDataSources();
  EXPECT_EQ(engine->GetDataSource("Orders"), ds1);
  // L3 had no data set and L4 belongs to the other engine, so Lines stays unset.
  EXPECT_EQ(engine->GetDataSource("Lines"), nullptr);
  EXPECT_EQ(engine->GetDataSource("Customers"), ds3);
  EXPECT_EQ(engine->GetDataSource("Preset"), preset);
  // The three entries are Orders, Customers and Preset.
  EXPECT_EQ(engine->NamedDataSources().size(), 3u);

  TReportEngine orphan;  // no owner: nothing to discover
  orphan.AutoDiscoverDataSources();
  EXPECT_TRUE(orphan.NamedDataSources().empty());
}

TEST(ReportEngine, InjectSystemVariablesKeepsExistingValues) {
  TReportEngine engine;
  engine.SetVariable("Date", "any text");
  engine.InjectSystemVariables();
  EXPECT_EQ(engine.GetVariable("Date"), "any text");
  EXPECT_EQ(engine.GetVariable("PageNo"), "1");
  EXPECT_EQ(engine.GetVariable("TotalPages"), "?");
  // Time and DateTime are checked only by length, 5 and 16 characters. DateTime is also checked by
  // its leading date in dd.mm.yyyy form.
  EXPECT_EQ(engine.GetVariable("Time").size(), 5u);
  EXPECT_EQ(engine.GetVariable("DateTime").size(), 16u);
  const std::string today = FormatDateTime("dd.mm.yyyy", Now());
  EXPECT_EQ(engine.GetVariable("DateTime").substr(0, 10), today);
  // Values set before injection win over the system ones, PageNo included.
  engine.SetVariable("PageNo", "7");
  engine.InjectSystemVariables();
  EXPECT_EQ(engine.GetVariable("PageNo"), "7");
}

// Freeing a data set clears every reference the link and the engine hold to it, whether or not it
// shares their owner; their other references are kept.
TEST(ReportEngine, LinksAndEngineForgetFreedComponents) {
  TComponent formA, formB;
  auto* engine = new TReportEngine(&formA);
  auto* link = new TRptDataSet(&formA);
  auto* sameForm = new TMemDataSet(&formA);
  auto* otherForm = new TMemDataSet(&formB);

  link->SetDataSet(otherForm);
  link->SetReportEngine(engine);
  engine->SetDataSource(otherForm);
  engine->SetDataSource("X", otherForm);
  engine->SetDataSource("Y", sameForm);
  TReportEngineRun::Of(*engine).SetCurrentDS(otherForm);
  // otherForm belongs to formB, yet the link, the DataSource property, entry X and the current
  // data set all drop it, while Y is untouched.
  delete otherForm;
  EXPECT_EQ(link->DataSet(), nullptr);
  EXPECT_EQ(engine->DataSource(), nullptr);
  EXPECT_EQ(engine->GetDataSource("X"), nullptr);
  EXPECT_EQ(TReportEngineRun::Of(*engine).CurrentDS(), nullptr);
  EXPECT_EQ(engine->GetDataSource("Y"), sameForm);

  link->SetDataSet(sameForm);
  delete sameForm;  // same owner: the owner passes the notice on
  EXPECT_EQ(link->DataSet(), nullptr);
  EXPECT_EQ(engine->GetDataSource("Y"), nullptr);

  // Deleting the engine clears the link's reference to it.
  delete engine;
  EXPECT_EQ(link->ReportEngine(), nullptr);

  // A link replaced by another data set no longer reacts to the old one.
  auto* first = new TMemDataSet(&formB);
  auto* second = new TMemDataSet(&formB);
  link->SetDataSet(first);
  link->SetDataSet(second);
  delete first;
  EXPECT_EQ(link->DataSet(), second);
}

// Raisers with no handler assigned do nothing, and DoBeforePage then reports no cancel. An
// assigned OnBeforePage returns its cancel flag. CheckBeforePage turns that flag into
// EReportCancelled, but only after SetFireEvents(true).
TEST(ReportEngine, EventRaisersAndCancellation) {
  TReportEngine engine;
  // Unassigned handlers do nothing.
  engine.DoBeforeRender();
  engine.DoAfterRender();
  engine.DoPageRendered(1, 2);
  EXPECT_FALSE(engine.DoBeforePage(1, 2));

  std::vector<std::string> log;
  // The handler receives the engine as its sender.
  engine.SetOnBeforeRender([&](TComponent* s) { log.push_back(s == &engine ? "before" : "?"); });
  engine.SetOnAfterRender([&](TComponent*) { log.push_back("after"); });
  engine.SetOnPageRendered([&](TComponent*, int p, int t) { log.push_back("page " + std::to_string(p) + "/" + std::to_string(t)); });
  engine.SetOnBeforePage([&](TComponent*, int p, int, bool& cancel) { cancel = p == 3; });
  engine.DoBeforeRender();
  engine.DoPageRendered(2, 5);
  engine.DoAfterRender();
  EXPECT_EQ(log, (std::vector<std::string>{"before", "page 2/5", "after"}));
  EXPECT_FALSE(engine.DoBeforePage(2, 5));
  EXPECT_TRUE(engine.DoBeforePage(3, 5));

  TReportEngineRun::Of(engine).CheckBeforePage(3, 5);  // page events fire only during a drawing pass
  TReportEngineRun::Of(engine).SetFireEvents(true);
  TReportEngineRun::Of(engine).CheckBeforePage(2, 5);
  try {
    TReportEngineRun::Of(engine).CheckBeforePage(3, 5);
    FAIL() << "not cancelled";
  } catch (const EReportCancelled& e) {
    // The exception carries a fixed message, checked word for word.
    EXPECT_STREQ(e.what(), "Rapor kullanici tarafindan durduruldu");
  }
}

}  // namespace
}  // namespace korvel
