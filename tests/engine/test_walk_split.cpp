// Bands taller than a page, on the recording canvas: where the band is cut, which
// elements go to which page, and that a cut text loses and repeats no line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"

namespace korvel {
namespace {

using test::AddBand;
using test::AddElement;
using test::AddLabel;
using test::TRecordingCanvas;
using Strings = std::vector<std::string>;

// Lines "L01" ... "L<n>", each on its own line (10 points high in 10-point text on the
// recording canvas).
std::string NumberedLines(int First, int Last) {
  std::string s;
  for (int i = First; i <= Last; ++i) {
    char line[8];
    std::snprintf(line, sizeof line, "L%02d", i);
    s += (s.empty() ? "" : "\n") + std::string(line);
  }
  return s;
}

// A page 300 points high: header 20..30, body 30..260, footer 260..280.
std::unique_ptr<TReportPage> PageWithHeaderAndFooter() {
  auto page = test::NewPage(300);
  AddLabel(*AddBand(*page, btPageHeader, 10), "head [PageNo]");
  AddLabel(*AddBand(*page, btPageFooter, 20), "foot [PageNo]");
  return page;
}

TEST(WalkSplit, ABandTallerThanThePageIsCutBetweenLinesAndGoesOnBelowTheHeaders) {
  auto page = PageWithHeaderAndFooter();
  AddLabel(*AddBand(*page, btPageBody, 100), "before");
  TReportBand* band = AddBand(*page, btPageBody, 440);
  band->AutoGrow = true;
  AddLabel(*band, "intro")->Height = 10;
  // 40 lines need 400 points: the band cannot fit on an empty page (230 points).
  TReportElement* text = AddElement(*band, retLabel, 0, 10, 200, 10);
  text->Text = NumberedLines(1, 40);
  text->WordWrap = true;
  // Beside the text, across the first cut: moves whole to the next page.
  TReportElement* box = AddElement(*band, retRectangle, 210, 120, 50, 20);
  box->StrokeColor = 0xFF0000FF;
  AddLabel(*band, "end", 420)->Height = 10;
  AddLabel(*AddBand(*page, btPageBody, 10), "after");

  TReportEngine engine;
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // Page 1: the band starts at 130 and is cut at band position 130.5; twelve lines
  // (10 + 120) fit above it. Page 2 begins at the box (band position 120), so the
  // text goes on 10 points lower; page 3 takes the last six lines and "end" keeps
  // its distance below them; the band ends at its height, 440.
  EXPECT_EQ(canvas.Placed(),
            (Strings{"p1@20:head 1", "p1@30:before", "p1@130:intro", "p1@140:" + NumberedLines(1, 12),
                     "p1@260:foot 1", "p2@20:head 2", "p2@40:" + NumberedLines(13, 34), "p2@260:foot 2",
                     "p3@20:head 3", "p3@30:" + NumberedLines(35, 40), "p3@100:end", "p3@120:after",
                     "p3@260:foot 3"}));
  const std::vector<test::TRecCall> boxes = canvas.Only("StrokeRect");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Page, 2);
  EXPECT_FLOAT_EQ(boxes[0].R.Top, 30);
  EXPECT_FLOAT_EQ(boxes[0].R.Bottom, 50);
  // Each part's box is as high as its lines, so none reaches the footer area.
  for (const std::string& part : {NumberedLines(1, 12), NumberedLines(13, 34)}) {
    const test::TRecCall* call = canvas.FindText(part);
    ASSERT_NE(call, nullptr) << part;
    EXPECT_FLOAT_EQ(call->R.Bottom, 260);
  }
  EXPECT_EQ(TReportEngineRun::Of(engine).CountPages(*page, canvas), 3);
}

// Every kind of text that grows is cut between its lines: all lines print once, in
// order, and no part reaches into the footer area.
TEST(WalkSplit, EveryGrowingTextKindLosesNoLine) {
  struct Case {
    const char* Name;
    TRptElemType Kind;
    bool Wrap;
    std::string Text;
    std::string Joiner;  // what stands between two parts in the text
  };
  std::string words;
  for (int i = 1; i <= 300; ++i) words += (words.empty() ? "w" : " w") + std::to_string(i);
  const Case cases[] = {
      {"wrapped label", retLabel, true, words, " "},
      {"label with line breaks", retLabel, false, NumberedLines(1, 70), "\n"},
      {"edit with line breaks", retEdit, false, NumberedLines(1, 70), "\n"},
      {"wrapped label with empty lines", retLabel, true, NumberedLines(1, 30) + "\n\n\n" + NumberedLines(31, 60),
       "\n"},
  };
  for (const Case& c : cases) {
    auto page = PageWithHeaderAndFooter();
    AddLabel(*AddBand(*page, btPageBody, 50), "before");
    TReportBand* band = AddBand(*page, btSummary, 10);
    band->AutoGrow = true;
    TReportElement* el = AddElement(*band, c.Kind, 0, 0, 200, 10);
    el->Text = c.Text;
    el->WordWrap = c.Wrap;
    TReportEngine engine;
    TRecordingCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);

    std::string joined;
    int lastPage = 0;
    for (const test::TRecCall& call : canvas.Only("DrawText")) {
      const std::string& t = call.Text;
      if (t.rfind("head", 0) == 0 || t.rfind("foot", 0) == 0 || t == "before") continue;
      EXPECT_EQ(call.Page, lastPage + 1) << c.Name << ": one part per page";
      lastPage = call.Page;
      EXPECT_LE(call.R.Bottom, 260.5f) << c.Name << ": " << t;
      EXPECT_GE(call.R.Top, 30.0f) << c.Name << ": " << t;
      joined += (joined.empty() ? "" : c.Joiner) + t;
    }
    EXPECT_GE(lastPage, 2) << c.Name;
    EXPECT_EQ(joined, c.Text) << c.Name;
    EXPECT_EQ(canvas.Pages, lastPage) << c.Name;
    EXPECT_EQ(TReportEngineRun::Of(engine).CountPages(*page, canvas), lastPage) << c.Name;
  }
}

TEST(WalkSplit, BandsThatFitOnAnEmptyPageAreNeverCut) {
  // A 200-point text after 100 points of content moves whole to the next page.
  auto page = PageWithHeaderAndFooter();
  AddLabel(*AddBand(*page, btPageBody, 100), "before");
  TReportBand* band = AddBand(*page, btPageBody, 10);
  band->AutoGrow = true;
  TReportElement* text = AddElement(*band, retLabel, 0, 0, 200, 10);
  text->Text = NumberedLines(1, 20);
  text->WordWrap = true;
  TReportEngine engine;
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Placed(), (Strings{"p1@20:head 1", "p1@30:before", "p1@260:foot 1", "p2@20:head 2",
                                      "p2@30:" + NumberedLines(1, 20), "p2@260:foot 2"}));
}

TEST(WalkSplit, WhatCannotFitOnAnEmptyPageIsDrawnWholeAtItsTop) {
  // A picture-sized box taller than the body, then a text: the box prints whole at
  // the top of the first empty page it comes to, the text goes on below it.
  auto page = PageWithHeaderAndFooter();
  AddLabel(*AddBand(*page, btPageBody, 100), "before");
  TReportBand* band = AddBand(*page, btPageBody, 10);
  band->AutoGrow = true;
  TReportElement* box = AddElement(*band, retRectangle, 0, 0, 100, 300);
  box->StrokeColor = 0xFF000000;
  TReportElement* text = AddElement(*band, retLabel, 0, 300, 200, 10);
  text->Text = NumberedLines(1, 5);
  text->WordWrap = true;
  // One 400-point line in a 400-point font: set alone at the top of an empty page.
  TReportElement* big = AddElement(*band, retLabel, 0, 350, 200, 10);
  big->Text = "X\nY";
  big->FontSize = 400;
  TReportEngine engine;
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  const std::vector<test::TRecCall> boxes = canvas.Only("StrokeRect");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Page, 2);
  EXPECT_FLOAT_EQ(boxes[0].R.Top, 30);
  EXPECT_EQ(canvas.Placed(), (Strings{"p1@20:head 1", "p1@30:before", "p1@260:foot 1", "p2@20:head 2",
                                      "p2@260:foot 2", "p3@20:head 3", "p3@30:" + NumberedLines(1, 5),
                                      "p3@260:foot 3", "p4@20:head 4", "p4@30:X", "p4@260:foot 4", "p5@20:head 5",
                                      "p5@30:Y", "p5@260:foot 5"}));
}

}  // namespace
}  // namespace korvel
