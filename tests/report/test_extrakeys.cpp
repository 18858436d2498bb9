#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/EveryKeyPage.h"
#include "report/uReportDefJson.h"

namespace korvel {
namespace {

std::vector<std::string> KeysOf(const TJSONValue& obj) {
  std::vector<std::string> keys;
  for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
  return keys;
}

// A file written by another tool: keys the model does not read on every level, some
// before the first key the model reads and some after.
const char* const kForeignFile = R"({
  "$schema": "../docs/report.schema.json",
  "version": "2.0",
  "page": {"x-origin": "tool", "width": 400, "height": 600, "marginTop": 10, "x-guides": [12, 40]},
  "pdf": {"title": "T", "x-lang": "tr"},
  "bands": [
    {"type": "MasterData", "height": 30, "x-collapsed": true,
     "elements": [{"x-id": 7, "type": "Label", "name": "A", "text": "a", "x-note": {"by": "x", "n": [1, 2]}}]}
  ],
  "x-history": ["created", "edited"]
})";

TEST(ReportFileExtraKeys, KeysTheModelDoesNotReadSurviveLoadAndSave) {
  TReportPage page;
  page.LoadFromString(kForeignFile);
  const std::string saved = page.SaveToString();
  const TJSONValue doc = TJSONValue::parse(saved);

  const std::vector<std::string> docKeys = KeysOf(doc);
  ASSERT_FALSE(docKeys.empty());
  EXPECT_EQ(docKeys.front(), "$schema");
  EXPECT_EQ(docKeys.back(), "x-history");
  EXPECT_EQ(doc["$schema"], "../docs/report.schema.json");
  EXPECT_EQ(doc["x-history"], TJSONValue::parse(R"(["created", "edited"])"));

  const std::vector<std::string> pageKeys = KeysOf(doc["page"]);
  EXPECT_EQ(pageKeys.front(), "x-origin");
  EXPECT_EQ(pageKeys.back(), "x-guides");
  EXPECT_EQ(doc["page"]["width"], 400);
  EXPECT_EQ(doc["pdf"]["x-lang"], "tr");
  EXPECT_EQ(doc["bands"][0]["x-collapsed"], true);
  EXPECT_EQ(KeysOf(doc["bands"][0]).back(), "x-collapsed");
  const TJSONValue& element = doc["bands"][0]["elements"][0];
  EXPECT_EQ(KeysOf(element).front(), "x-id");
  EXPECT_EQ(element["x-note"], TJSONValue::parse(R"({"by": "x", "n": [1, 2]})"));

  // Saving what was loaded from the saved text gives the same text again.
  TReportPage again;
  again.LoadFromString(saved);
  EXPECT_EQ(again.SaveToString(), saved);

  // A copy of an element keeps its unread keys; loading a document without them
  // drops the old ones.
  EXPECT_EQ(page.Bands()[0]->Elements()[0]->Clone()->ExtraKeys, page.Bands()[0]->Elements()[0]->ExtraKeys);
  page.LoadFromString(R"({"version": "2.0", "page": {"width": 300}, "bands": []})");
  const TJSONValue plain = TJSONValue::parse(page.SaveToString());
  EXPECT_EQ(KeysOf(plain), (std::vector<std::string>{"version", "page", "bands"}));
  EXPECT_FALSE(plain["page"].contains("x-origin"));
}

// Every key the writer emits must be one the reader takes in: a key missing from the
// reader's list would be kept twice, once in the model and once as an unread key whose
// old value comes back after the model's value was changed to one the writer omits.
TEST(ReportFileExtraKeys, EveryWrittenKeyIsReadByTheModel) {
  const auto page = test::PageWithEveryKey();
  TReportPage loaded;
  loaded.LoadFromString(page->SaveToString());
  EXPECT_TRUE(loaded.DocumentExtraKeys.empty()) << loaded.DocumentExtraKeys.Leading << loaded.DocumentExtraKeys.Trailing;
  EXPECT_TRUE(loaded.PageExtraKeys.empty()) << loaded.PageExtraKeys.Trailing;
  EXPECT_TRUE(loaded.PdfExtraKeys.empty()) << loaded.PdfExtraKeys.Trailing;
  for (const auto& band : loaded.Bands()) {
    EXPECT_TRUE(band->ExtraKeys.empty()) << band->ExtraKeys.Trailing;
    for (const auto& el : band->Elements())
      EXPECT_TRUE(el->ExtraKeys.empty()) << ElemTypeNames[el->ElemType] << ": " << el->ExtraKeys.Leading
                                         << el->ExtraKeys.Trailing;
  }
}

TEST(ReportFileExtraKeys, OlderLayoutElementsAreReadNotKept) {
  TReportPage page;
  page.LoadFromString(R"({"page": {"width": 200, "height": 100, "margin": 5},
                          "elements": [{"type": "Label", "text": "x"}], "x-tool": 1})");
  const TJSONValue doc = TJSONValue::parse(page.SaveToString());
  EXPECT_FALSE(doc.contains("elements"));
  EXPECT_FALSE(doc["page"].contains("margin"));
  EXPECT_EQ(doc["x-tool"], 1);
  EXPECT_EQ(doc["bands"][0]["elements"][0]["text"], "x");
}

}  // namespace
}  // namespace korvel
