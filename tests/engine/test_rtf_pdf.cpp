// Rich text from a word processor, drawn in a memo through the PDF canvas: the text
// that poppler extracts is the text the writer typed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "pdf/uPdfRptCanvas.h"
#include "report/uReportDef.h"
#include "rtl/TextFile.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

TEST(RichTextPdf, TurkishLetterKeepsItsLetters) {
  if (!test::HaveProgram("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  test::TempDir dir;
  const nlohmann::json report = {
      {"version", "2.0"},
      {"page", {{"width", 420}, {"height", 300}, {"marginTop", 20}, {"marginLeft", 20}}},
      {"bands",
       {{{"type", "PageBody"},
         {"height", 200},
         {"elements",
          {{{"type", "Memo"}, {"left", 0}, {"top", 0}, {"width", 380}, {"height", 200},
            {"fontName", "Liberation Sans"}, {"text", ReadFileBytes("fixtures/letter-1254.rtf")}}}}}}}};
  test::WriteFile(dir.File("letter.json"), report.dump());
  TReportPage page;
  page.LoadFromFile(dir.File("letter.json"));
  TReportEngine engine;
  TPdfRptCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(page, canvas);
  canvas.SaveToFile(dir.File("letter.pdf"));

  const test::ProcessResult r = test::RunProcess({"pdftotext", dir.File("letter.pdf"), "-"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  for (const char* s : {"Sayın Yağmur Öztürk,", "Siparişiniz hazır:", "Üç kutu fıstıklı lokum",
                        "Teşekkürler, toplam 120 €.", "Gönderen: Şeker A.Ş."})
    EXPECT_NE(r.Out.find(s), std::string::npos) << s << "\n" << r.Out;
}

}  // namespace
}  // namespace korvel
