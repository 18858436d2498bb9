// Report definition checks: what the loader passes over in silence.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EveryKeyPage.h"
#include "report/uReportDef.h"
#include "report/uReportLint.h"

namespace korvel {
namespace {

std::vector<std::string> Lines(const std::string& json) {
  std::vector<std::string> out;
  for (const TLintWarning& w : LintReportDefinition(json)) out.push_back(w.Where + ": " + w.Message);
  return out;
}

// One element in one band, the element's keys given.
std::string WithElement(const std::string& keys) {
  return R"({"version": "2.0", "bands": [{"type": "Title", "elements": [{"name": "E", )" + keys + "}]}]}";
}

TEST(ReportLint, EachKindOfSilentMistake) {
  const std::string el = "band 1 (Title), element 1 \"E\": ";
  const struct {
    std::string Json;
    std::string Expected;
  } cases[] = {
      {WithElement(R"("heigth": 30)"), el + "unknown key \"heigth\" (did you mean \"height\"?): it is ignored"},
      {WithElement(R"("FontName": "X")"), el + "unknown key \"FontName\" (did you mean \"fontName\"?): it is ignored"},
      {WithElement(R"("autoGrow": true)"),
       el + "unknown key \"autoGrow\" (it is read on bands, not here): it is ignored"},
      {WithElement(R"("designerNote": "mine")"), el + "unknown key \"designerNote\": it is ignored"},
      {WithElement(R"("type": "Barcod")"),
       el + "\"type\" \"Barcod\" is not known (did you mean \"Barcode\"?): it reads as \"Label\""},
      {WithElement(R"("vertAlign": "middle")"), el + "\"vertAlign\" \"middle\" is not known: it reads as \"Top\""},
      {WithElement(R"("textDirection": "RTL")"),
       el + "\"textDirection\" \"RTL\" is not known (did you mean \"rtl\"?): it reads as \"auto\""},
      {WithElement(R"("imageScale": "fit")"),
       el + "\"imageScale\" \"fit\" is not known (did you mean \"Fit\"?): it reads as \"Stretch\""},
      {WithElement(R"("width": "120.5")"),
       el + "\"width\" is the text \"120.5\", not a number: it reads as the default; write 120.5 without quotes"},
      {WithElement(R"("rows": "three")"), el + "\"rows\" is \"three\", not a number: it reads as the default"},
      {WithElement(R"("wordWrap": "false")"),
       el + "\"wordWrap\" is the text \"false\", not true or false: it reads as the default; write false without "
            "quotes"},
      {WithElement(R"("checked": 1)"), el + "\"checked\" is 1, not true or false: it reads as the default"},
      {WithElement(R"("fillColor": "#FFF")"),
       el + "\"fillColor\" \"#FFF\" is not a colour (#AARRGGBB or #RRGGBB): it reads as #00000FFF, which is "
            "transparent"},
      {WithElement(R"("text": {"a": 1})"), el + "\"text\" is {\"a\":1}, not a text: its JSON text is used"},
      {WithElement(R"("type": "Table", "cellStyles": [null, {"ha": "Middle", "b": true}])"),
       "band 1 (Title), element 1 \"E\", cell style 2: \"ha\" \"Middle\" is not known: it reads as \"Left\""},
      {R"({"version": "2.0", "bands": [{"type": "MasterDta"}]})",
       "band 1 (MasterDta): \"type\" \"MasterDta\" is not known (did you mean \"MasterData\"?): it reads as "
       "\"MasterData\""},
      {R"({"version": "2.0", "bands": [{"type": "Summary", "printOnFirstpage": false}]})",
       "band 1 (Summary): unknown key \"printOnFirstpage\" (did you mean \"printOnFirstPage\"?): it is ignored"},
      {R"({"version": "2.0", "page": {"gridSize": "5"}})",
       "page: \"gridSize\" is the text \"5\", not a number: it reads as the default; write 5 without quotes"},
      {R"({"version": "2.0", "page": {"marginLeft": 5}})",
       "page: \"marginLeft\" is read only together with \"marginTop\": it is ignored"},
      {R"({"version": "2.0", "page": {"marginTop": 5, "margin": 9}})",
       "page: \"margin\" is not read when \"marginTop\" is given (the other sides default to marginTop)"},
      {R"({"version": "2.0", "pdf": {"titel": "T"}})",
       "pdf: unknown key \"titel\" (did you mean \"title\"?): it is ignored"},
      {R"({"version": "3.0"})", "version: version \"3.0\" is not known: the file reads as version 2.0"},
      {R"({"$schema": "../docs/report.schema.json", "version": "2.0", "$comment": "x"})",
       "the document: unknown key \"$comment\": it is ignored"},
      {R"({"bands": []})",
       "the document: \"bands\" is not read in a file without \"version\", which reads as version 1.0; add "
       "\"version\": \"2.0\""},
      {R"({"version": "2.0", "elements": []})",
       "the document: a top-level \"elements\" is read only in version 1.0 files"},
      {R"({"version": "2.0", "dataSources": [{"fields": ["a"]}]})",
       "dataSources entry 1: no \"name\": the entry is ignored"},
      {R"({"version": "2.0", "dataSources": [7]})",
       "dataSources entry 1: 7 is not an object with \"name\" and \"fields\": it is ignored"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = Lines(c.Json);
    ASSERT_EQ(lines.size(), 1u) << c.Json << "\n" << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], c.Expected) << c.Json;
  }
}

TEST(ReportLint, WhatTheWriterWritesIsClean) {
  // Every key the writer can emit is known to the checks.
  EXPECT_EQ(Lines(test::PageWithEveryKey()->SaveToString()), std::vector<std::string>{});
}

TEST(ReportLint, NearestName) {
  const std::vector<std::string> keys = {"height", "width", "left", "top", "fontName", "printOnFirstPage"};
  const struct {
    const char* Word;
    const char* Expected;
  } cases[] = {
      {"heigth", "height"}, {"hieght", "height"},  {"Height", "height"}, {"widht", "width"},
      {"lef", "left"},      {"tpo", "top"},        {"fontname", "fontName"}, {"font", ""},
      {"colour", ""},       {"height", ""},        {"printonfirstpage", "printOnFirstPage"},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestName(c.Word, keys), c.Expected) << c.Word;
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The pagination switches of bands: accepted where they act, misspellings named, and a
// switch set on a band kind it does not act on pointed out.
TEST(ReportLint, PaginationSwitchesOfBands) {
  auto band = [](const std::string& type, const std::string& keys) {
    return R"({"version": "2.0", "bands": [{"type": ")" + type + R"(", )" + keys + "}]}";
  };
  const struct {
    std::string Json;
    std::vector<std::string> Expected;
  } cases[] = {
      {band("GroupHeader", R"("resetPageNumber": true, "repeatOnEveryPage": true, "keepTogether": true,
                             "keepWithNext": true, "minDetailLines": 3)"),
       {}},
      {band("MasterData", R"("resetPageNumber": true, "keepWithNext": true)"), {}},
      {band("DetailData", R"("keepWithNext": true, "repeatOnEveryPage": false, "minDetailLines": 0)"), {}},
      {band("GroupHeader", R"("keepTogehter": true)"),
       {"band 1 (GroupHeader): unknown key \"keepTogehter\" (did you mean \"keepTogether\"?): it is ignored"}},
      {band("GroupHeader", R"("repeatOnEveryPages": true)"),
       {"band 1 (GroupHeader): unknown key \"repeatOnEveryPages\" (did you mean \"repeatOnEveryPage\"?): it is "
        "ignored"}},
      {band("GroupHeader", R"("minDetailLines": "3")"),
       {"band 1 (GroupHeader): \"minDetailLines\" is the text \"3\", not a number: it reads as the default; write 3 "
        "without quotes"}},
      {band("MasterData", R"("repeatOnEveryPage": true)"),
       {"band 1 (MasterData): \"repeatOnEveryPage\" acts on GroupHeader bands only: it has no effect here"}},
      {band("GroupFooter", R"("keepWithNext": true, "minDetailLines": 2)"),
       {"band 1 (GroupFooter): \"keepWithNext\" acts on MasterData, DetailData and GroupHeader bands only: it has no "
        "effect here",
        "band 1 (GroupFooter): \"minDetailLines\" acts on GroupHeader bands only: it has no effect here"}},
      {band("PageFooter", R"("resetPageNumber": true)"),
       {"band 1 (PageFooter): \"resetPageNumber\" acts on MasterData and GroupHeader bands only: it has no effect "
        "here"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Json);
    EXPECT_EQ(Lines(c.Json), c.Expected);
  }
}

}  // namespace
}  // namespace korvel
