/*
 * Checks how TReportPage reads and writes its JSON report format through LoadFromString,
 * LoadFromFile, SaveToString and SaveToFile. The tests pin down which layout a document's version
 * selects, the fallback and coercion rules for page, band and element keys, and the exact error
 * texts with their band and element paths. They also cover the line and column of parse errors and
 * the range and finiteness checks on numbers. FullPage and ExpectSamePage form a round trip: a
 * page with every written field changed is saved, loaded again and compared field by field.
 * Unparsable or non-object documents must leave the page as it was, and a refused save must leave
 * the file on disk as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "report/uReportDefJson.h"
#include "report/uReportJsonReader.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

// Lists an object's keys in iteration order. The key-order tests compare these lists with the
// writer's order, which is not alphabetical, so they rely on TJSONValue iterating in document
// order.
std::vector<std::string> KeysOf(const TJSONValue& obj) {
  std::vector<std::string> keys;
  for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Returns the text of the Exception that LoadFromString throws, or an empty string when the load
// succeeds, so an empty result is how the tests assert that a document is accepted. Exceptions of
// other types are not caught here and fail the test.
std::string ErrorOf(TReportPage& page, const std::string& text) {
  try {
    page.LoadFromString(text);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(ReportFile, VersionOnlyKeepsPageSetup) {
  TReportPage p;
  // Set before the load to show that a page field the document does not mention keeps its value,
  // while the band list is still replaced by the document's (here, none).
  p.PageWidth = 300;
  p.AddBand(std::make_unique<TReportBand>());
  p.LoadFromString(R"({"version":"2.0"})");
  EXPECT_TRUE(p.Bands().empty());
  EXPECT_EQ(p.PageWidth, 300);
  EXPECT_EQ(p.LoadedVersion(), "2.0");
}

TEST(ReportFile, OlderSingleBandLayout) {
  TReportPage p;
  // With no version key the top-level "elements" array is read and "bands" is ignored, so both
  // Labels end up in one MasterData band and the Title band is dropped.
  p.LoadFromString(R"({"elements":[{"type":"Label","name":"A"},{"type":"Label","name":"B"}],
                       "bands":[{"type":"Title"}]})");
  ASSERT_EQ(p.Bands().size(), 1u);
  const TReportBand& band = *p.Bands()[0];
  EXPECT_EQ(band.BandType, btMasterData);
  EXPECT_EQ(band.Height, 802.0f);
  ASSERT_EQ(band.Elements().size(), 2u);
  EXPECT_EQ(band.Elements()[1]->Name, "B");
  EXPECT_EQ(p.LoadedVersion(), "1.0");

  // The band height follows the page setup read from the same document.
  p.LoadFromString(R"({"version":"1.0","page":{"height":500,"margin":50}})");
  // Page height 500 less a "margin" of 50 on top and bottom gives 500 - 50 - 50 = 400.
  EXPECT_EQ(p.Bands()[0]->Height, 400.0f);
  // Any other version text takes the band list.
  p.LoadFromString(R"({"version":"","bands":[{"type":"Title"}],"elements":[{}]})");
  // An empty version is neither missing nor "1.0", so the band list wins and the stray "elements"
  // entry is not read.
  EXPECT_EQ(p.Bands()[0]->BandType, btTitle);
}

// Reading the rows: marginTop alone sets all four sides; a side key then overrides only its own
// side (top 15 and left 5 leave bottom and right at 15); "margin" sets all four; marginBottom
// without marginTop leaves every side at 20; and marginTop takes precedence over "margin".
TEST(ReportFile, MarginRules) {
  struct Case {
    const char* doc;
    float top, bottom, left, right;
  } cases[] = {
      {R"({"page":{"marginTop":15}})", 15, 15, 15, 15},
      {R"({"page":{"marginTop":15,"marginLeft":5}})", 15, 15, 5, 15},
      {R"({"page":{"margin":8}})", 8, 8, 8, 8},
      {R"({"page":{"marginBottom":30}})", 20, 20, 20, 20},
      {R"({"page":{"marginTop":1,"margin":8}})", 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // Each case starts from a new page so values from an earlier load cannot leak into the next
    // one.
    TReportPage p;
    p.LoadFromString(c.doc);
    EXPECT_EQ(p.MarginTop, c.top) << c.doc;
    EXPECT_EQ(p.MarginBottom, c.bottom) << c.doc;
    EXPECT_EQ(p.MarginLeft, c.left) << c.doc;
    EXPECT_EQ(p.MarginRight, c.right) << c.doc;
  }
}

// Keys of the wrong type, unknown names and bad colour texts are all replaced by fallbacks here,
// never refused, so the document loads with three elements.
TEST(ReportFile, ElementReaderRules) {
  TReportPage p;
  p.LoadFromString(R"({"version":"2.0","bands":[{"elements":[
      {"type":"Line","left":5,"width":40,"top":7},
      {"fontName":"","fontSize":"12","rows":2.5,"cols":3.5,"name":7,"textColor":"#00FF00","backColor":"#nothex"},
      {"type":"Gauge","cellStyles":[null,{"b":true,"tc":"","ha":"Center"},5]}
  ]}]})");
  ASSERT_EQ(p.Bands().size(), 1u);
  const auto& els = p.Bands()[0]->Elements();
  ASSERT_EQ(els.size(), 3u);
  EXPECT_EQ(els[0]->ElemType, retLine);
  // A Line with no x2 ends at left + width, 5 + 40 = 45, and with no y2 at its own top, 7.
  EXPECT_EQ(els[0]->X2, 45.0f);
  EXPECT_EQ(els[0]->Y2, 7.0f);
  EXPECT_EQ(els[0]->VertAlign, rvaTop);  // a new element has rvaCenter; a missing key reads as Top
  // An empty fontName and a fontSize given as text both fall back, to "Segoe UI" and 10.
  EXPECT_EQ(els[1]->FontName, "Segoe UI");
  EXPECT_EQ(els[1]->FontSize, 10.0f);
  // Row and column counts are rounded to whole numbers: 2.5 reads as 2 and 3.5 as 4, so halves do
  // not always round up.
  EXPECT_EQ(els[1]->Rows, 2);
  EXPECT_EQ(els[1]->Cols, 4);
  // A numeric name is kept as its text, not refused.
  EXPECT_EQ(els[1]->Name, "7");
  // A six-digit colour gains a full alpha byte in front; text that is not hex reads as 0.
  EXPECT_EQ(els[1]->TextColor, 0xFF00FF00u);
  EXPECT_EQ(els[1]->BackColor, 0u);
  // An unknown type name reads as Label.
  EXPECT_EQ(els[2]->ElemType, retLabel);
  ASSERT_EQ(els[2]->CellStyles.size(), 3u);
  // A null entry and a non-object entry (the 5) still take their place in CellStyles, as entries
  // without a style, so the list keeps all three positions.
  EXPECT_FALSE(els[2]->CellStyles[0].HasStyle);
  EXPECT_TRUE(els[2]->CellStyles[1].HasStyle);
  EXPECT_TRUE(els[2]->CellStyles[1].Bold);
  EXPECT_EQ(els[2]->CellStyles[1].TextColor, 0u);  // an empty colour text is read as 0
  EXPECT_EQ(els[2]->CellStyles[1].HAlign, rhaCenter);
  EXPECT_FALSE(els[2]->CellStyles[2].HasStyle);
}

// An element's text direction: written only when given, read back as written, and
// anything but "ltr" or "rtl" reads as "auto".
TEST(ReportFile, TextDirection) {
  TReportPage p;
  p.LoadFromString(R"({"version":"2.0","bands":[{"elements":[
      {"textDirection":"rtl"}, {"textDirection":"ltr"}, {}, {"textDirection":"RTL"}, {"textDirection":2}
  ]}]})");
  const auto& els = p.Bands()[0]->Elements();
  ASSERT_EQ(els.size(), 5u);
  // Matching is exact: "RTL" in capitals and the number 2 both read as auto, without an error.
  const TRptTextDirection expected[] = {rtdRtl, rtdLtr, rtdAuto, rtdAuto, rtdAuto};
  for (std::size_t i = 0; i < els.size(); ++i) EXPECT_EQ(els[i]->TextDirection, expected[i]) << i;
  const TJSONValue doc = TJSONValue::parse(p.SaveToString());
  const TJSONValue& saved = doc["bands"][0]["elements"];
  EXPECT_EQ(saved[0]["textDirection"], "rtl");
  EXPECT_EQ(saved[1]["textDirection"], "ltr");
  // Auto is the unwritten default, so an element without the key saves without it, and reloading
  // gives auto again.
  EXPECT_FALSE(saved[2].contains("textDirection"));
  TReportPage again;
  again.LoadFromString(p.SaveToString());
  EXPECT_EQ(again.Bands()[0]->Elements()[0]->TextDirection, rtdRtl);
  EXPECT_EQ(again.Bands()[0]->Elements()[1]->TextDirection, rtdLtr);
}

// A whole-valued float such as 792.0 is taken for an integer field. A startPageNumber given as
// text is not an error and leaves 1, whereas the same kind of text for "width" fails the load (see
// LoadErrors).
TEST(ReportFile, BandAndPageReaderRules) {
  TReportPage p;
  p.LoadFromString(R"({"page":{"width":612,"height":792.0,"startPageNumber":"5","gridSize":4,
                               "resetPageNumber":false,"printerName":"Lab"},
                       "pdf":{"title":"T","author":null},
                       "visibleDataSources":["A","B"],
                       "dataSources":[{"name":"Orders","fields":["Id","Total"]},{"name":""},7,{"name":"Empty"}],
                       "version":"2.0","bands":[{"type":"GroupHeader","height":"x","groupCondition":null,"autoGrow":true,
                                 "printOnEvenPages":false,"dataSource":"Orders"}]})");
  EXPECT_EQ(p.PageWidth, 612);
  EXPECT_EQ(p.PageHeight, 792);
  EXPECT_EQ(p.StartPageNumber, 1);
  EXPECT_EQ(p.GridSize, 4);
  EXPECT_FALSE(p.ResetPageNumber);
  EXPECT_EQ(p.PrinterName, "Lab");
  EXPECT_EQ(p.PdfTitle, "T");
  // A null PDF author reads as an empty string.
  EXPECT_EQ(p.PdfAuthor, "");
  EXPECT_EQ(p.VisibleDataSources(), (std::vector<std::string>{"A", "B"}));
  // Of the four dataSources entries, the one with an empty name and the bare 7 are skipped, and an
  // entry without "fields" gets an empty list, which leaves two sources.
  ASSERT_EQ(p.DataSources().size(), 2u);
  EXPECT_EQ(p.DataSources().at("Orders"), (std::vector<std::string>{"Id", "Total"}));
  EXPECT_TRUE(p.DataSources().at("Empty").empty());
  ASSERT_EQ(p.Bands().size(), 1u);
  const TReportBand& b = *p.Bands()[0];
  EXPECT_EQ(b.BandType, btGroupHeader);
  // The text "x" is not a height, so the group header keeps 60; a null groupCondition reads as an
  // empty string.
  EXPECT_EQ(b.Height, 60.0f);
  EXPECT_EQ(b.GroupCondition, "");
  EXPECT_TRUE(b.AutoGrow);
  // printOnOddPages is absent from the band and stays true; only the keys that are given change.
  EXPECT_TRUE(b.PrintOnOddPages);
  EXPECT_FALSE(b.PrintOnEvenPages);
  EXPECT_EQ(b.DataSourceName, "Orders");
}

// Each message is matched as a substring and shows where the error is. Bands and elements are
// counted from 1, and a band's type in brackets and an element's name in quotes appear when
// present, as in band 2: element 1 "T1". 2147483648 is one past the int32 maximum and
// 18446744073709551615 is the largest unsigned 64-bit value; both must fail just as text or a
// fraction does.
TEST(ReportFile, LoadErrors) {
  struct Case {
    const char* doc;
    const char* message;  // part of the error text
  } cases[] = {
      {"[1,2]", "must be a JSON object"},
      {R"({"version":"2","bands":{}})", "\"bands\" must be an array"},
      {R"({"version":"2","bands":[5]})", "band 1: a band must be an object"},
      {R"({"version":"2","bands":[{"type":"Title","elements":null}]})", "band 1 (Title): \"elements\" must be an array"},
      {R"({"version":"2","bands":[{},{"elements":[{"name":"T1","cells":"a"}]}]})", "band 2: element 1 \"T1\": \"cells\" must be an array"},
      {R"({"version":"2","bands":[{"elements":[{},{"colWidths":[1,"2"]}]}]})", "element 2: \"colWidths\" must hold only numbers"},
      {R"({"version":"2","bands":[{"elements":[{"rowHeights":null}]}]})", "\"rowHeights\" must be an array"},
      {R"({"version":"2","bands":[{"elements":[{"cellStyles":{}}]}]})", "\"cellStyles\" must be an array"},
      {R"({"version":"2","bands":[{"elements":[{"colFields":1}]}]})", "\"colFields\" must be an array"},
      {R"({"version":"2","bands":[{"elements":[3]}]})", "an element must be an object"},
      {R"({"elements":{}})", "\"elements\" must be an array"},
      {R"({"pdf":[]})", "\"pdf\" must be an object"},
      {R"({"page":null})", "\"page\" must be an object"},
      {R"({"page":{"width":"595"}})", "page \"width\" must be an integer"},
      {R"({"page":{"height":841.5}})", "page \"height\" must be an integer"},
      {R"({"page":{"width":18446744073709551615}})", "page \"width\" must be an integer"},
      {R"({"page":{"width":2147483648}})", "page \"width\" must be an integer"},
      {R"({"page":{"marginTop":true}})", "page \"marginTop\" must be a number"},
      {R"({"page":{"marginTop":5,"marginLeft":null}})", "page \"marginLeft\" must be a number"},
      {R"({"visibleDataSources":"A"})", "\"visibleDataSources\" must be an array"},
      {R"({"dataSources":[{"name":"A","fields":"x"}]})", "\"fields\" must be an array"},
      {R"({"dataSources":[{"name":"A"},{"name":"A"}]})", "Data source \"A\" is listed twice"},
      {R"({"version":"2.0","bands":[{"elements":[{"type":"Table","name":"T","rows":1e9}]}]})",
       "element 1 \"T\": \"rows\" must be at most 1000, not 1000000000"},
      {R"({"version":"2.0","bands":[{"elements":[{},{"type":"Table","cols":1000.6,"dataField":"D"}]}]})",
       "element 2: \"cols\" must be at most 1000, not 1001"},
  };
  // ErrorOf runs a second time only to print the message when it does not match. For "cols" 1000.6
  // the value is rounded to 1001 before the bound is checked, which is why the message quotes 1001
  // rather than the text given.
  for (const Case& c : cases) {
    TReportPage p;
    EXPECT_NE(ErrorOf(p, c.doc).find(c.message), std::string::npos) << c.doc << " gave: " << ErrorOf(p, c.doc);
  }
  // The table bound is inclusive, and only tables have one.
  TReportPage p;
  // Both 1000 rows and 1000 columns load, so the bound is inclusive; rows of 1e9 on a Label pass
  // because only tables are bounded. The empty result means no exception was thrown.
  EXPECT_EQ(ErrorOf(p, R"({"version":"2.0","bands":[{"elements":[{"type":"Table","rows":1000,"cols":1000},
                                                                 {"type":"Label","rows":1e9}]}]})"),
            "");
}

// A huge offending value is quoted as a short excerpt, never whole.
TEST(ReportFile, ErrorsQuoteOnlyAnExcerptOfAHugeValue) {
  // bigArray holds 100000 entries of 1234567, about 800 KB of text, and bigText 200000 letters;
  // either would swamp the message if it were quoted whole.
  std::string bigArray = "[";
  for (int i = 0; i < 100000; ++i) bigArray += i ? ",1234567" : "1234567";
  bigArray += "]";
  const std::string bigText(200000, 'x');
  struct Case {
    std::string doc, message;
  };
  const Case cases[] = {
      {R"({"page":{"width":)" + bigArray + "}}", "page \"width\" must be an integer, not [1234567,1234567"},
      {R"({"page":{"marginTop":)" + bigArray + "}}", "page \"marginTop\" must be a number, not [1234567"},
      {R"({"page":{"width":")" + bigText + R"("}})", "page \"width\" must be an integer, not \"xxxx"},
      {R"({"version":"2.0","bands":[{"type":")" + bigText + R"(","elements":[1]}]})", "band 1 (xxxx"},
      {R"({"version":"2.0","bands":[{"elements":[{"name":)" + bigArray + R"(,"left":1e39}]}]})",
       "element 1 \"[1234567"},
      {R"({"dataSources":[{"name":")" + bigText + R"("},{"name":")" + bigText + R"("}]})", "Data source \"xxxx"},
  };
  // The excerpt may sit in the path rather than after "not": a huge band type, element name or
  // duplicate data-source name is shortened there too. In the element case the non-string name is
  // quoted in the path of the range error that left 1e39 raises.
  for (const Case& c : cases) {
    TReportPage p;
    const std::string error = ErrorOf(p, c.doc);
    EXPECT_NE(error.find(c.message), std::string::npos) << error.substr(0, 200);
    // The cut must be marked with "...", and the whole message must stay under 200 characters.
    EXPECT_NE(error.find("..."), std::string::npos) << error.substr(0, 200);
    EXPECT_LT(error.size(), 200u) << error.substr(0, 200);
  }
}

TEST(ReportFile, InvalidDataLeavesThePageUntouched) {
  TReportPage p;
  p.LoadFromString(R"({"version":"2.0","bands":[{"type":"Title"}],"pdf":{"title":"Keep"}})");
  // Each text fails to parse, "{} {}" because a second value follows the first. Each gives the
  // same fixed message and keeps the Title band and PDF title from the earlier load.
  for (const char* bad : {"", "{", "not json", "{\"bands\":[}", "{} {}"}) {
    EXPECT_EQ(ErrorOf(p, bad), "Invalid report data") << bad;
    ASSERT_EQ(p.Bands().size(), 1u);
    EXPECT_EQ(p.PdfTitle, "Keep");
  }
  // A document of the wrong kind is refused before anything is cleared too.
  EXPECT_NE(ErrorOf(p, "42"), "");
  // 42 parses as JSON but is not an object. It is refused with its own message, and still before
  // the bands are cleared.
  EXPECT_EQ(p.Bands().size(), 1u);
}

// A page whose every written field differs from the defaults.
std::unique_ptr<TReportPage> FullPage() {
  // Every field is set off its default, so a key the writer skips or the reader misreads shows up
  // as a difference after the round trip. The non-ASCII letters in the PDF fields and texts check
  // that UTF-8 survives.
  auto page = std::make_unique<TReportPage>();
  page->PageWidth = 842;
  page->PageHeight = 595;
  page->MarginTop = 10.5f;
  page->MarginBottom = 11.1f;
  page->MarginLeft = 0.1f;
  page->MarginRight = 13;
  page->StartPageNumber = 3;
  page->ResetPageNumber = false;
  page->GridSize = 5;
  page->PrinterName = "Lab printer";
  page->PdfTitle = "Başlık";
  page->PdfAuthor = "Ayşe";
  page->PdfSubject = "Sub";
  page->PdfKeywords = "k1 k2";
  page->PdfCreator = "korvel";
  page->VisibleDataSources() = {"Orders", "Lines"};
  page->DataSources()["Orders"] = {"Id", "Customer"};
  page->DataSources()["Lines"] = {};

  // This band carries every switch off its default, and the band added last keeps all defaults, so
  // both written and omitted keys are read back.
  TReportBand* band = page->AddBand(std::make_unique<TReportBand>());
  band->BandType = btGroupFooter;
  band->Height = 33.3f;
  band->AutoGrow = true;
  band->DataSourceName = "Orders";
  band->GroupCondition = "[Orders.Customer]";
  band->PrintOnFirstPage = false;
  band->PrintOnOddPages = false;
  band->PrintOnEvenPages = false;
  band->ResetPageNumber = band->RepeatOnEveryPage = band->KeepTogether = band->KeepWithNext = true;
  band->MinDetailLines = 4;

  // Sets every key shared by all element kinds to a non-default value. The name is the kind's name
  // plus "1", which lets ExpectSamePage's failure messages point to the element.
  auto common = [](TRptElemType type) {
    auto e = std::make_unique<TReportElement>();
    e->ElemType = type;
    e->Name = std::string(ElemTypeNames[type]) + "1";
    e->Left = 1.25f;
    e->Top = 2.2f;
    e->Width = 100.7f;
    e->Height = 20.01f;
    e->Text = "Toplam: [SUM(Orders.Total)] ğüşıöç";
    e->DataField = "Orders.Total";
    e->ImageFile = "img/logo.png";
    e->WordWrap = true;
    e->FontName = "Liberation Sans";
    e->FontSize = 9.5f;
    e->FontBold = true;
    e->FontItalic = true;
    e->TextColor = 0xFF102030;
    e->BackColor = 0x80FFFFFF;
    e->BorderColor = 0xFF0000FF;
    e->StrokeColor = 0xFF00FF00;
    e->FillColor = 0x7F123456;
    e->HorzAlign = rhaRight;
    e->VertAlign = rvaBottom;
    e->BorderWidth = 0.5f;
    e->StrokeWidth = 2.5f;
    e->CornerX = 3;
    e->CornerY = 4;
    e->Checked = true;
    e->X2 = 300.3f;
    e->Y2 = -4;
    e->BorderTop = false;
    e->BorderLeft = false;
    return e;
  };
  band->AddElement(common(retLabel));
  // The table gives three cell texts for 2 x 4 = 8 cells, one zero column width and a style only
  // on the third cell. The first two styles are written as null, as
  // WriterKeyOrderAndConditionalKeys checks.
  auto table = common(retTable);
  table->Rows = 2;
  table->Cols = 4;
  table->CellTexts = {"a", "", "c"};
  table->HeaderRow = true;
  table->HeaderFill = 0xFFCCCCCC;
  table->HeaderBold = false;
  table->HeaderTextColor = 0xFF333333;
  table->ColWidths = {1, 2.5f, 0, 3};
  table->RowHeights = {0.3f, 0.7f};
  table->CellStyles = {TCellStyle{}, TCellStyle{}, TCellStyle{true, true, true, 0xFFAA0000, 0xFFEEEEEE, rhaCenter}};
  table->ColFields = {"", "Id", "", ""};
  band->AddElement(std::move(table));
  auto sub = common(retSubreport);
  sub->SubReportFile = "sub/lines.json";
  sub->SubReportFlow = true;
  band->AddElement(std::move(sub));
  auto barcode = common(retBarcode);
  barcode->ShowBarcodeText = false;
  band->AddElement(std::move(barcode));
  auto image = common(retImage);
  image->ImageScale = risFit;
  band->AddElement(std::move(image));
  page->AddBand(std::make_unique<TReportBand>());  // an all-defaults band
  return page;
}

// Compares every field the writer saves, and elements through their operator==. The ASSERTs on
// band and element counts end this function before the loops could index past the shorter list.
void ExpectSamePage(const TReportPage& a, const TReportPage& b) {
  EXPECT_EQ(a.PageWidth, b.PageWidth);
  EXPECT_EQ(a.PageHeight, b.PageHeight);
  EXPECT_EQ(a.MarginTop, b.MarginTop);
  EXPECT_EQ(a.MarginBottom, b.MarginBottom);
  EXPECT_EQ(a.MarginLeft, b.MarginLeft);
  EXPECT_EQ(a.MarginRight, b.MarginRight);
  EXPECT_EQ(a.StartPageNumber, b.StartPageNumber);
  EXPECT_EQ(a.ResetPageNumber, b.ResetPageNumber);
  EXPECT_EQ(a.GridSize, b.GridSize);
  EXPECT_EQ(a.PrinterName, b.PrinterName);
  EXPECT_EQ(a.PdfTitle, b.PdfTitle);
  EXPECT_EQ(a.PdfAuthor, b.PdfAuthor);
  EXPECT_EQ(a.PdfSubject, b.PdfSubject);
  EXPECT_EQ(a.PdfKeywords, b.PdfKeywords);
  EXPECT_EQ(a.PdfCreator, b.PdfCreator);
  EXPECT_EQ(a.VisibleDataSources(), b.VisibleDataSources());
  EXPECT_EQ(a.DataSources(), b.DataSources());
  ASSERT_EQ(a.Bands().size(), b.Bands().size());
  for (size_t i = 0; i < a.Bands().size(); ++i) {
    const TReportBand &x = *a.Bands()[i], &y = *b.Bands()[i];
    EXPECT_EQ(x.BandType, y.BandType);
    EXPECT_EQ(x.Height, y.Height);
    EXPECT_EQ(x.AutoGrow, y.AutoGrow);
    EXPECT_EQ(x.DataSourceName, y.DataSourceName);
    EXPECT_EQ(x.GroupCondition, y.GroupCondition);
    EXPECT_EQ(x.PrintOnFirstPage, y.PrintOnFirstPage);
    EXPECT_EQ(x.PrintOnOddPages, y.PrintOnOddPages);
    EXPECT_EQ(x.PrintOnEvenPages, y.PrintOnEvenPages);
    EXPECT_EQ(x.ResetPageNumber, y.ResetPageNumber);
    EXPECT_EQ(x.RepeatOnEveryPage, y.RepeatOnEveryPage);
    EXPECT_EQ(x.KeepTogether, y.KeepTogether);
    EXPECT_EQ(x.KeepWithNext, y.KeepWithNext);
    EXPECT_EQ(x.MinDetailLines, y.MinDetailLines);
    ASSERT_EQ(x.Elements().size(), y.Elements().size());
    for (size_t j = 0; j < x.Elements().size(); ++j)
      EXPECT_TRUE(*x.Elements()[j] == *y.Elements()[j]) << "band " << i << " element " << x.Elements()[j]->Name;
  }
}

// SaveToFile starts the file with the UTF-8 byte-order mark. Loading must give the same page with
// and without it, and the text saved from the reloaded page must equal the original's.
TEST(ReportFile, SaveAndLoadReproduceEveryWrittenField) {
  auto original = FullPage();
  test::TempDir dir;
  const std::string path = dir.File("full.json");
  original->SaveToFile(path);
  const std::string bytes = test::ReadFile(path);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");

  TReportPage loaded;
  loaded.LoadFromFile(path);
  ExpectSamePage(*original, loaded);
  // A file without the byte-order mark loads the same.
  test::WriteFile(path, bytes.substr(3));
  TReportPage again;
  again.LoadFromFile(path);
  ExpectSamePage(*original, again);
  EXPECT_EQ(again.SaveToString(), original->SaveToString());
}

// Keys must come out in a fixed order, and some only when their value is set: the document's pdf,
// visibleDataSources and dataSources keys and the kind-specific element keys.
TEST(ReportFile, WriterKeyOrderAndConditionalKeys) {
  auto page = FullPage();
  const TJSONValue doc = TJSONValue::parse(page->SaveToString());
  EXPECT_EQ(KeysOf(doc), (std::vector<std::string>{"version", "page", "pdf", "bands", "visibleDataSources",
                                                   "dataSources"}));
  EXPECT_EQ(doc["version"], "2.0");
  EXPECT_EQ(KeysOf(doc["page"]),
            (std::vector<std::string>{"width", "height", "marginTop", "marginBottom", "marginLeft", "marginRight",
                                      "startPageNumber", "resetPageNumber", "gridSize", "printerName"}));
  // Integer fields are written as JSON integers, not as floats with a fraction.
  EXPECT_TRUE(doc["page"]["width"].is_number_integer());
  EXPECT_EQ(KeysOf(doc["pdf"]), (std::vector<std::string>{"title", "author", "subject", "keywords", "creator"}));
  const TJSONValue& band = doc["bands"][0];
  EXPECT_EQ(KeysOf(band), (std::vector<std::string>{"type", "height", "dataSource", "groupCondition", "autoGrow",
                                                    "printOnFirstPage", "printOnOddPages", "printOnEvenPages",
                                                    "resetPageNumber", "repeatOnEveryPage", "keepTogether",
                                                    "keepWithNext", "minDetailLines", "elements"}));
  EXPECT_TRUE(band["minDetailLines"].is_number_integer());
  const std::vector<std::string> commonKeys = {
      "type",        "name",        "left",        "top",         "width",     "height",      "text",
      "dataField",   "imageFile",   "wordWrap",    "fontName",    "fontSize",  "fontBold",    "fontItalic",
      "textColor",   "backColor",   "borderColor", "strokeColor", "fillColor", "horzAlign",   "vertAlign",
      "borderWidth", "strokeWidth", "cornerX",     "cornerY",     "checked",   "x2",          "y2",
      "borderTop",   "borderRight", "borderBottom", "borderLeft"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> keys = commonKeys;
    keys.insert(keys.end(), extra.begin(), extra.end());
    return keys;
  };
  const TJSONValue& els = band["elements"];
  EXPECT_EQ(KeysOf(els[0]), commonKeys);
  // Only a table adds the table keys, only a subreport the subreport keys, and so on. Each kind's
  // extra keys follow the common ones.
  EXPECT_EQ(KeysOf(els[1]), with({"rows", "cols", "cells", "headerRow", "headerFill", "headerBold", "headerTextColor",
                                  "colWidths", "rowHeights", "cellStyles", "colFields"}));
  EXPECT_EQ(KeysOf(els[2]), with({"subReportFile", "subReportFlow"}));
  EXPECT_EQ(KeysOf(els[3]), with({"showBarcodeText"}));
  EXPECT_EQ(KeysOf(els[4]), with({"imageScale"}));
  // A cell style without HasStyle is written as null, which keeps its position in the array.
  EXPECT_EQ(els[1]["cellStyles"][0], nullptr);
  EXPECT_EQ(KeysOf(els[1]["cellStyles"][2]), (std::vector<std::string>{"b", "i", "tc", "fl", "ha"}));
  // 1.25 is exact in single precision, so it is written as given.
  EXPECT_EQ(els[0]["left"].dump(), "1.25");
  EXPECT_EQ(els[0]["top"].dump(), "2.2");  // shortest text that reads back to the same value

  // A fresh page and band write only the unconditional keys.
  TReportPage fresh;
  // A new page with one default band and one default element. The counts fix how many keys are
  // always written: 6 for the page, 5 for a band and 28 of the 32 common element keys.
  fresh.AddBand(std::make_unique<TReportBand>())->AddElement(std::make_unique<TReportElement>());
  const TJSONValue small = TJSONValue::parse(fresh.SaveToString());
  // A page without PDF fields or data sources writes none of those three document keys.
  EXPECT_EQ(KeysOf(small), (std::vector<std::string>{"version", "page", "bands"}));
  EXPECT_EQ(KeysOf(small["page"]).size(), 6u);
  EXPECT_EQ(KeysOf(small["bands"][0]).size(), 5u);
  EXPECT_EQ(KeysOf(small["bands"][0]["elements"][0]).size(), 28u);
}

// A Label's Rows is not written. With HeaderRow left unset, the table's header colours are not
// written either, while FullPage's table, which has HeaderRow true, writes them. Reloading
// therefore gives the defaults checked below.
TEST(ReportFile, KindSpecificFieldsAreNotKept) {
  TReportPage p;
  auto* band = p.AddBand(std::make_unique<TReportBand>());
  auto* label = band->AddElement(std::make_unique<TReportElement>());
  label->Rows = 5;
  auto* table = band->AddElement(std::make_unique<TReportElement>());
  table->ElemType = retTable;
  table->HeaderFill = 0xFF000000;
  table->HeaderBold = false;
  table->HeaderTextColor = 0xFFFF0000;
  const TJSONValue doc = TJSONValue::parse(p.SaveToString());
  EXPECT_FALSE(doc["bands"][0]["elements"][0].contains("rows"));
  EXPECT_FALSE(doc["bands"][0]["elements"][1].contains("headerFill"));
  TReportPage q;
  q.LoadFromString(p.SaveToString());
  EXPECT_EQ(q.Bands()[0]->Elements()[0]->Rows, 3);
  EXPECT_EQ(q.Bands()[0]->Elements()[1]->HeaderFill, 0xFFE0E0E0u);
  EXPECT_TRUE(q.Bands()[0]->Elements()[1]->HeaderBold);
  EXPECT_EQ(q.Bands()[0]->Elements()[1]->HeaderTextColor, 0xFF000000u);
}

TEST(ReportFile, FileErrorsNameTheFile) {
  test::TempDir dir;
  TReportPage p;
  try {
    // Each failure must name the file: first a file that does not exist.
    p.LoadFromFile(dir.File("nope.json"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("nope.json"), std::string::npos);
  }
  test::WriteFile(dir.File("bad.json"), "\xEF\xBB\xBF{oops");
  try {
    p.LoadFromFile(dir.File("bad.json"));
    FAIL();
  } catch (const Exception& e) {
    // The byte-order mark is not counted in the position: "{" is column 1, so the stray "o" is
    // column 2.
    EXPECT_EQ(std::string(e.what()), dir.File("bad.json") + ", line 1, column 2: Invalid report data");
  }
  // A folder given as the report is refused by name instead of read.
  try {
    // A directory path fails at open with the system's reason in the message.
    p.LoadFromFile(dir.Path());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.Path() + "\": Is a directory");
  }
}

// A report with one element, for the cases below.
std::string OneElement(const std::string& elementKeys) {
  // Wraps the given keys in a version 2.0 document with one Title band and one element named
  // Price. The keys follow "name", so error paths read band 1 (Title): element 1 "Price". The
  // caller's text is inserted raw and must itself be valid JSON members.
  return R"({"version":"2.0","bands":[{"type":"Title","elements":[{"name":"Price",)" + elementKeys + "}]}]}";
}

// Each message is compared whole. A value beyond the single-precision range is refused instead of
// becoming infinity; the bounds are quoted as 3.4e38 and the value in exponent form, 1e39 as
// 1e+39. Values computed at load time are checked too: x2 defaults to left + width, and 3e38 +
// 3e38 = 6e38. A version 1.0 band is the page height less both margins, and subtracting two
// margins of -3e38 adds 6e38.
TEST(ReportFile, NumbersSinglePrecisionCannotHoldAreLoadErrors) {
  struct Case {
    std::string doc;
    std::string message;  // the whole error text
  } cases[] = {
      {OneElement(R"("left":1e39)"),
       R"(band 1 (Title): element 1 "Price": "left" must be a number between -3.4e38 and 3.4e38, not 1e+39)"},
      {OneElement(R"("fontSize":-1e39)"),
       R"(band 1 (Title): element 1 "Price": "fontSize" must be a number between -3.4e38 and 3.4e38, not -1e+39)"},
      {OneElement(R"("type":"Table","rows":1e300)"),
       R"(band 1 (Title): element 1 "Price": "rows" must be a number between -3.4e38 and 3.4e38, not 1e+300)"},
      {OneElement(R"("type":"Table","colWidths":[1,4e38])"),
       R"(band 1 (Title): element 1 "Price": "colWidths" entry 2 must be a number between -3.4e38 and 3.4e38, not 4e+38)"},
      {R"({"version":"2.0","bands":[{"type":"Summary","height":1e39}]})",
       R"(band 1 (Summary): "height" must be a number between -3.4e38 and 3.4e38, not 1e+39)"},
      {R"({"page":{"marginTop":10,"marginLeft":-1e39}})",
       R"(page "marginLeft" must be a number between -3.4e38 and 3.4e38, not -1e+39)"},
      // Values computed from others at load time: they could not be saved again.
      {OneElement(R"("left":3e38,"width":3e38)"),
       R"(band 1 (Title): element 1 "Price": "left" + "width" (the default of "x2") must be a number between -3.4e38 and 3.4e38)"},
      {R"({"version":"1.0","page":{"marginTop":-3e38,"marginBottom":-3e38}})",
       "the page height less its margins (the band of a version 1.0 report) must be a number between -3.4e38 and "
       "3.4e38"},
  };
  for (const Case& c : cases) {
    TReportPage p;
    EXPECT_EQ(ErrorOf(p, c.doc), c.message) << c.doc;
  }
  // The largest single-precision value (written rounded) still loads, as itself.
  TReportPage p;
  // Both texts round to the largest float, so they load as its positive and negative values
  // instead of being refused.
  p.LoadFromString(OneElement(R"("left":3.4028235e38,"top":-3.40282356e38)"));
  EXPECT_EQ(p.Bands()[0]->Elements()[0]->Left, std::numeric_limits<float>::max());
  EXPECT_EQ(p.Bands()[0]->Elements()[0]->Top, -std::numeric_limits<float>::max());
  // With its own end a line's box may sum beyond the range; it saves and loads again.
  p.LoadFromString(OneElement(R"("left":3e38,"width":3e38,"x2":5)"));
  TReportPage again;
  again.LoadFromString(p.SaveToString());
  EXPECT_EQ(again.Bands()[0]->Elements()[0]->X2, 5.0f);
}

// An infinite or NaN value must stop SaveToFile. The message puts the file path and the band and
// element path before the reason, and the file written earlier must stay byte for byte.
TEST(ReportFile, SavingNeverWritesNullForANumber) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::function<void(TReportPage&)> spoil;
    std::string message;
  } cases[] = {
      {[&](TReportPage& p) { p.Bands()[0]->Elements()[0]->Left = inf; },
       R"(band 1 (Title): element 1 "Price": "left" must be a finite number, not infinity)"},
      {[&](TReportPage& p) { p.Bands()[0]->Elements()[1]->ColWidths = {1, std::nanf("")}; },
       R"(band 1 (Title): element 2: "colWidths" must be a finite number, not NaN)"},
      {[&](TReportPage& p) { p.Bands()[0]->Height = -inf; },
       R"(band 1 (Title): "height" must be a finite number, not -infinity)"},
      {[&](TReportPage& p) { p.MarginBottom = inf; }, R"(page "marginBottom" must be a finite number, not infinity)"},
  };
  test::TempDir dir;
  const std::string path = dir.File("invoice.json");
  // Each case builds a new page with a Title band, a label named Price and an unnamed table, then
  // saves it once to record the good file.
  for (const Case& c : cases) {
    TReportPage page;
    TReportBand* band = page.AddBand(std::make_unique<TReportBand>());
    band->BandType = btTitle;
    band->AddElement(std::make_unique<TReportElement>())->Name = "Price";
    band->AddElement(std::make_unique<TReportElement>())->ElemType = retTable;
    page.SaveToFile(path);
    const std::string good = test::ReadFile(path);
    // The largest finite values are written as numbers that read back the same.
    page.Bands()[0]->Elements()[0]->Width = std::numeric_limits<float>::max();
    page.Bands()[0]->Elements()[0]->X2 = -std::numeric_limits<float>::max();
    TReportPage again;
    again.LoadFromString(page.SaveToString());
    EXPECT_EQ(again.Bands()[0]->Elements()[0]->Width, std::numeric_limits<float>::max());
    EXPECT_EQ(again.Bands()[0]->Elements()[0]->X2, -std::numeric_limits<float>::max());

    // The unnamed table shows as "element 2:" with no quoted name, and the ColWidths message names
    // the key without an entry number.
    c.spoil(page);
    try {
      page.SaveToFile(path);
      ADD_FAILURE() << "saved: " << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), path + ": " + c.message);
    }
    EXPECT_EQ(test::ReadFile(path), good);  // the file on disk is left as it was
  }
}

// Invalid UTF-8 bytes and escapes for unpaired surrogates turn into U+FFFD instead of failing the
// load. The characters around them are kept, and a valid pair after a lone high half still decodes
// to one character.
TEST(ReportFile, MalformedUtf8AndUnpairedSurrogatesReadAsReplacementCharacters) {
  struct Case {
    const char* text;      // the JSON string's content as stored in the file
    const char* expected;  // the element's Text after loading
  } cases[] = {
      {"M\xFCller GmbH", "M\uFFFDller GmbH"},  // Latin-1 from an old editor
      {"\xC0\xAF|\xE2\x82", "\uFFFD\uFFFD|\uFFFD"},
      {R"(x\ud800y)", "x\uFFFDy"},
      {R"(\udc00)", "\uFFFD"},
      {R"(\ud800\u0041)", "\uFFFDA"},
      {R"(\ud800\ud83d\ude00)", "\uFFFD\U0001F600"},
      {R"(\ud83d\ude00)", "\U0001F600"},                  // a pair stays a pair
      {R"(\\ud800 \" \\\ud800)", R"(\ud800 " \)" "\uFFFD"},  // escaped backslashes are no escapes
  };
  for (const Case& c : cases) {
    TReportPage p;
    // The case text goes into the JSON string unchanged, so its backslash escapes are read by the
    // JSON reader.
    p.LoadFromString(OneElement(std::string(R"("text":")") + c.text + "\""));
    EXPECT_EQ(p.Bands()[0]->Elements()[0]->Text, c.expected) << c.text;
  }

  // A letter saved by an editor in Latin-1, names and keys included, loads and saves
  // back as a file that loads again.
  test::TempDir dir;
  const std::string path = dir.File("letter.json");
  // Raw non-UTF-8 bytes appear in a PDF value, an element name, a text and an unknown key, and the
  // load must still succeed.
  test::WriteFile(path, "{\"version\":\"2.0\",\"pdf\":{\"author\":\"J\xFCrgen\"},\"bands\":[{\"type\":\"Title\",\n"
                        "\"elements\":[{\"name\":\"Gr\xFC\xDF" "e\",\"text\":\"Sehr geehrte Frau M\xFCller,\","
                        "\"fontName\":\"Liberation Serif\",\"gr\xF6\xDF" "e\":1}]}]}");
  TReportPage letter;
  letter.LoadFromFile(path);
  EXPECT_EQ(letter.PdfAuthor, "J\uFFFDrgen");
  const TReportElement& greeting = *letter.Bands()[0]->Elements()[0];
  EXPECT_EQ(greeting.Name, "Gr\uFFFD\uFFFDe");
  EXPECT_EQ(greeting.Text, "Sehr geehrte Frau M\uFFFDller,");
  EXPECT_EQ(greeting.FontName, "Liberation Serif");
  // The save writes the replacement characters as valid UTF-8, so the file now reloads to the same
  // text.
  letter.SaveToFile(path);
  TReportPage reloaded;
  reloaded.LoadFromFile(path);
  EXPECT_EQ(reloaded.Bands()[0]->Elements()[0]->Text, greeting.Text);
}

TEST(ReportFile, ParseErrorsGiveLineAndColumnAfterTheFileName) {
  struct Case {
    std::string text;
    std::string where;
  } cases[] = {
      // A trailing comma in a band written by hand.
      {"{\n  \"version\": \"2.0\",\n  \"bands\": [\n    {\"type\": \"Title\", \"height\": 40,}\n  ]\n}\n", "line 4, column 36"},
      // Columns count characters: two-byte letters and a bad byte are one column each.
      {"{\"pdf\": {\"title\": \"\xC4\x9F\xFC\"]}}", "line 1, column 23"},
      // A line break inside a string.
      {"{\"bands\": [{\"type\": \"Ti\ntle\"}]}", "line 1, column 24"},
      {"{\"bands\": [", "line 1, column 12"},
      {"", "line 1, column 1"},
      {"{}\r\n{}", "line 2, column 1"},
      {"{\"page\": {\"width\": 1e400}}", "line 1, column 24"},  // the end of a number too large
  };
  test::TempDir dir;
  const std::string path = dir.File("report.json");
  for (const Case& c : cases) {
    test::WriteFile(path, c.text);
    TReportPage p;
    try {
      p.LoadFromFile(path);
      ADD_FAILURE() << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), path + ", " + c.where + ": Invalid report data") << c.text;
    }
  }
}

TEST(ReportFile, NestingIsBoundedInsteadOfExhaustingTheStack) {
  const int depth = 100000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  TReportPage p;
  // 100000 nested brackets inside an element name must fail with a fixed message at a depth of 512
  // instead of being followed that deep.
  EXPECT_EQ(ErrorOf(p, OneElement(R"("name":)" + deep)), "arrays and objects are nested deeper than 512 levels");
  // Designer settings nested a few levels deep are fine.
  p.LoadFromString(OneElement(R"("designer":{"guides":[[1,2],[3,[4,{"x":[]}]]]})"));
  EXPECT_EQ(p.Bands()[0]->Elements().size(), 1u);
}

TEST(ReportFile, ObjectWithManyKeysLoads) {
  // 40,000 keys in one element (a designer's per-element settings gone wild); the
  // element's own keys come last, "text" twice: the later value counts.
  std::string keys;
  for (int i = 0; i < 40000; ++i) keys += "\"setting" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  TReportPage p;
  // The element's own keys follow the 40000 unknown ones, and "text" appears first and last.
  p.LoadFromString(OneElement(R"("text":"first",)" + keys + R"("left":12.5,"text":"last")"));
  const TReportElement& e = *p.Bands()[0]->Elements()[0];
  EXPECT_EQ(e.Name, "Price");
  EXPECT_EQ(e.Left, 12.5f);
  EXPECT_EQ(e.Text, "last");

  // A repeated key keeps its first place and takes its last value.
  const TJSONValue doc = ParseReportJson(R"({"b":1,"a":2,"b":3,"c":{"x":1,"x":2},"a":4})");
  EXPECT_EQ(doc.dump(), R"({"b":3,"a":4,"c":{"x":2}})");
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The pagination switches of a band: written only when set, so a band without them saves
// as before; read with the boolean rule, and minDetailLines as a whole count of 0 or more.
TEST(ReportFile, PaginationKeysOfBands) {
  // A plain band's saved text must not contain any of the five key names anywhere, which is
  // checked with a plain text search.
  TReportPage plain;
  plain.AddBand(std::make_unique<TReportBand>());
  const std::string saved = plain.SaveToString();
  for (const char* key : {"resetPageNumber", "repeatOnEveryPage", "keepTogether", "keepWithNext", "minDetailLines"})
    EXPECT_EQ(saved.find(key), std::string::npos) << key;

  struct TCase {
    const char* Band;
    bool Reset, Repeat, Together, WithNext;
    int32_t MinLines;
  };
  // Only JSON true counts, so the text "true" and the number 1 both read as false. minDetailLines
  // must be a number: text reads as 0, 2.6 rounds to 3, a negative count is raised to 0 and 1e12
  // is cut to 10000. A table's rows instead fail the load when too large.
  const TCase cases[] = {
      {R"({"resetPageNumber": true, "repeatOnEveryPage": true, "keepTogether": true, "keepWithNext": true,
           "minDetailLines": 3})", true, true, true, true, 3},
      {R"({"resetPageNumber": "true", "keepTogether": 1, "minDetailLines": "3"})", false, false, false, false, 0},
      {R"({"minDetailLines": 2.6})", false, false, false, false, 3},
      {R"({"minDetailLines": -4})", false, false, false, false, 0},
      {R"({"minDetailLines": 1e12})", false, false, false, false, 10000},
  };
  for (const TCase& c : cases) {
    // Names the band text in any failure inside this iteration.
    SCOPED_TRACE(c.Band);
    TReportPage page;
    page.LoadFromString(std::string(R"({"version": "2.0", "bands": [)") + c.Band + "]}");
    ASSERT_EQ(page.Bands().size(), 1u);
    const TReportBand& b = *page.Bands()[0];
    EXPECT_EQ(b.ResetPageNumber, c.Reset);
    EXPECT_EQ(b.RepeatOnEveryPage, c.Repeat);
    EXPECT_EQ(b.KeepTogether, c.Together);
    EXPECT_EQ(b.KeepWithNext, c.WithNext);
    EXPECT_EQ(b.MinDetailLines, c.MinLines);
  }
}

}  // namespace
}  // namespace korvel
