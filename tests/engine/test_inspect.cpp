// What a report needs, found without running it: data sources, fonts, pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/uReportInspect.h"
#include "pdf/uPDFFont.h"
#include "report/uReportDef.h"
#include "rtl/PngWriter.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

std::vector<std::string> Describe(const std::vector<TDataSourceUse>& uses, const std::string& dir) {
  std::vector<std::string> out;
  for (const TDataSourceUse& u : uses) {
    // rfind(dir, 0) == 0 is a prefix test, and the + 1 also drops the separator, so with dir
    // "/tmp/x" the file "/tmp/x/sub/lines.json" becomes "sub/lines.json". Any other file,
    // including an empty one, is kept whole.
    std::string file = u.File.rfind(dir, 0) == 0 ? u.File.substr(dir.size() + 1) : u.File;
    out.push_back("\"" + u.Name + "\" " + u.Where + " @" + file);
  }
  return out;
}

// The expected list records what counts as a use. Names come from band data sources, group
// conditions, data fields, table data fields and qualified names in bracketed text, even inside a
// function call. [Date], plainField and the Title band's "NotAData" add nothing. Uses come band by
// band in element order. The missing subreport adds no line and raises nothing.
TEST(ReportDataSourceUses, BandsTablesQualifiedNamesAndSubreports) {
  TempDir dir;
  // The subreport sits one folder down, so its own relative path "../main.json" leads back to the
  // main report and closes a cycle.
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
  // The report's own path is passed so that relative subreport names are resolved beside
  // main.json.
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

// With an empty report path a relative subreport name cannot be resolved, so only the band's own
// use is returned, with an empty File.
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

// A home folder of its own, so that the documents folder is known.
class InspectTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before HOME is pointed at it. They are
  // destroyed in reverse, so both variables are restored before the folder is removed.
  TempDir dir;
  ScopedEnv home{"HOME", dir.Path()};
  // A configuration folder that is never created, so nothing from the real user's configuration
  // can move the documents folder away from dir/Documents.
  ScopedEnv config{"XDG_CONFIG_HOME", dir.File("no-config")};
  std::string Documents() const { return dir.File("Documents"); }
  void SetUp() override { std::filesystem::create_directories(Documents()); }
};

// Seven elements give four faces. The rectangle's font is not counted. B and C differ only in
// letter case and give one entry under B's spelling. The table's header row adds a bold face, and
// only the barcode that shows its text adds Arial. Where names the first element that used a face.
TEST_F(InspectTest, FontsEachFaceOnceWithItsFileOrTheArialFallback) {
  const std::string arial = ResolveFontFile("Arial", false, false);
  // The fallback expectations compare against this file, so without one nothing here can be
  // checked.
  if (arial.empty()) GTEST_SKIP() << "no font for Arial on this machine";
  // A face found by the documents-folder rule.
  std::filesystem::copy_file(SourceDir() + "/tests/pdf/fonts/korvel-test.otf", Documents() + "/KorvelDocFont-Bold.otf");
  TReportPage page;
  page.LoadFromString(R"({"version": "2.0", "bands": [{"type": "Title", "elements": [
    {"type": "Label", "name": "A", "fontName": "KorvelDocFont", "fontBold": true},
    {"type": "Rectangle", "fontName": "Shapes Draw No Text"},
    {"type": "Label", "name": "B", "fontName": "Korvel No Such Face"},
    {"type": "Memo", "name": "C", "fontName": "korvel no such face"},
    {"type": "Table", "name": "T", "fontName": "Korvel No Such Face", "headerRow": true},
    {"type": "Barcode", "name": "Code", "text": "123"},
    {"type": "Barcode", "name": "Bare", "text": "123", "showBarcodeText": false}]}]})");
  const std::vector<TReportFontUse> fonts = ReportFontUses(page, "");
  ASSERT_EQ(fonts.size(), 4u);
  EXPECT_EQ(fonts[0].Name, "KorvelDocFont");
  EXPECT_TRUE(fonts[0].Bold);
  EXPECT_TRUE(fonts[0].Found);
  // The bold face is found as the family name plus "-Bold.otf" in the documents folder.
  EXPECT_EQ(fonts[0].File, Documents() + "/KorvelDocFont-Bold.otf");
  EXPECT_EQ(fonts[0].Where, "element \"A\" of band 1 (Title)");
  EXPECT_EQ(fonts[1].Name, "Korvel No Such Face");
  EXPECT_FALSE(fonts[1].Found);
  // A face that is not found is still listed, with Found false and the Arial file that stands in
  // for it.
  EXPECT_EQ(fonts[1].File, arial);
  // The table's bold header row.
  EXPECT_EQ(fonts[2].Name, "Korvel No Such Face");
  EXPECT_TRUE(fonts[2].Bold);
  EXPECT_EQ(fonts[2].Where, "element \"T\" of band 1 (Title)");
  // The text under a barcode is set in Arial.
  EXPECT_EQ(fonts[3].Name, "Arial");
  EXPECT_EQ(fonts[3].Where, "element \"Code\" of band 1 (Title)");
  EXPECT_EQ(fonts[3].File, arial);
}

// Six elements give four entries, because the image without a file and the label's imageFile are
// skipped. Found means the file exists and Readable that it decodes as a picture. Relative names
// are looked for in the documents folder, while absolute ones are kept as they are.
TEST_F(InspectTest, ImagesFoundMissingOrNoPicture) {
  TPngImage png;
  // A one-pixel picture is enough for a file that decodes.
  png.Width = png.Height = 1;
  png.Pixels = {0};
  WriteFile(Documents() + "/logo.png", EncodePng(png));
  WriteFile(Documents() + "/bad.png", "not a picture");
  WriteFile(dir.File("abs.png"), EncodePng(png));
  TReportPage page;
  page.LoadFromString(R"({"version": "2.0", "bands": [{"type": "Title", "elements": [
    {"type": "Image", "name": "Logo", "imageFile": "logo.png"},
    {"type": "Image", "name": "Bad", "imageFile": "bad.png"},
    {"type": "Image", "name": "Gone", "imageFile": "gone.png"},
    {"type": "Image", "name": "Abs", "imageFile": ")" + dir.File("abs.png") + R"("},
    {"type": "Image", "name": "None"},
    {"type": "Label", "imageFile": "label-ignores.png"}]}]})");
  const std::vector<TReportImageUse> images = ReportImageUses(page, "");
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(images[0].Path, Documents() + "/logo.png");
  EXPECT_TRUE(images[0].Found && images[0].Readable);
  EXPECT_TRUE(images[1].Found);
  EXPECT_FALSE(images[1].Readable);
  EXPECT_FALSE(images[2].Found);
  // A missing file still reports the path where it was looked for.
  EXPECT_EQ(images[2].Path, Documents() + "/gone.png");
  EXPECT_EQ(images[2].Where, "element \"Gone\" of band 1 (Title)");
  EXPECT_EQ(images[3].Path, dir.File("abs.png"));
  EXPECT_TRUE(images[3].Readable);
}

}  // namespace
}  // namespace korvel::test
