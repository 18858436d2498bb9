// Which data sources a report reads, found without running it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/uReportDataUse.h"
#include "report/uReportDef.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// Turns each use into one comparable line: the quoted name, the Where text, then the file. A file
// that starts with dir is cut to the part after dir and its separator, so with dir "/t" the file
// "/t/sub/lines.json" becomes "sub/lines.json". Any other file, including an empty one, is kept
// whole.
std::vector<std::string> Describe(const std::vector<TDataSourceUse>& uses, const std::string& dir) {
  std::vector<std::string> out;
  for (const TDataSourceUse& u : uses) {
    std::string file = u.File.rfind(dir, 0) == 0 ? u.File.substr(dir.size() + 1) : u.File;
    out.push_back("\"" + u.Name + "\" " + u.Where + " @" + file);
  }
  return out;
}

// A band's dataSource is listed for the MasterData band even when it is empty, but the Title
// band's "NotAData" is not listed. Text gives the name before the dot of a qualified field, also
// inside a function call; [Date] and "plainField" have no dot and give nothing. A Table's
// dataField is taken whole, and the missing subreport adds nothing.
TEST(ReportDataSourceUses, BandsTablesQualifiedNamesAndSubreports) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("sub"));
  WriteFile(dir.File("sub/lines.json"), R"({"version": "2.0", "bands": [
    {"type": "DetailData", "dataSource": "Lines", "elements": [
      {"type": "Subreport", "subReportFile": "../main.json"}]}]})");
  WriteFile(dir.File("main.json"), R"({"version": "2.0", "bands": [
    {"type": "Title", "dataSource": "NotAData", "elements": [
      {"type": "Label", "name": "Head", "text": "For [Customers.name] on [Date], [UPPER(Shop.city)]"}]},
    {"type": "GroupHeader", "groupCondition": "Regions.code", "elements": []},
    {"type": "MasterData", "dataSource": "", "elements": [
      {"type": "Label", "dataField": "Prices.amount"},
      {"type": "Label", "dataField": "plainField"},
      {"type": "Table", "dataField": "Items", "cols": 2, "colFields": ["a", "b"]},
      {"type": "Table", "cols": 1, "rows": 1, "cells": ["[SUM(Totals.value)]"]},
      {"type": "Subreport", "subReportFile": "sub/lines.json"},
      {"type": "Subreport", "subReportFile": "sub/missing.json"}]}]})");
  TReportPage page;
  page.LoadFromFile(dir.File("main.json"));
  EXPECT_EQ(Describe(ReportDataSourceUses(page, dir.File("main.json")), dir.Path()),
            (std::vector<std::string>{
                "\"Customers\" element \"Head\" of band 1 (Title) @main.json",
                "\"Shop\" element \"Head\" of band 1 (Title) @main.json",
                "\"Regions\" band 2 (GroupHeader) @main.json",
                "\"\" band 3 (MasterData) @main.json",
                "\"Prices\" element of band 3 (MasterData) @main.json",
                "\"Items\" element of band 3 (MasterData) @main.json",
                "\"Totals\" element of band 3 (MasterData) @main.json",
                // The subreport, once: it names the main report again, which is not re-read.
                "\"Lines\" band 1 (DetailData) @sub/lines.json",
            }));
}

// With an empty report path, the relative subreport path has no folder to resolve against. Only
// the band's own source is found, and its File stays empty.
TEST(ReportDataSourceUses, PageWithoutAFileFindsRelativeSubreportsNowhere) {
  TReportPage page;
  page.LoadFromString(R"({"version": "2.0", "bands": [
    {"type": "DetailData", "dataSource": "D", "elements": [
      {"type": "Subreport", "subReportFile": "does-not-exist.json"}]}]})");
  const std::vector<TDataSourceUse> uses = ReportDataSourceUses(page, "");
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].Name, "D");
  EXPECT_EQ(uses[0].File, "");
}

}  // namespace
}  // namespace korvel::test
