// Qt shapes complex scripts by itself (HarfBuzz inside Qt); the screen canvas must
// measure such text as the PDF canvas does, which takes HarfBuzz's advances from the
// same font file. hb-shape gives those advances here.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "preview/uFmxRptCanvas.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::HaveProgram;
using test::ProcessResult;
using test::RunProcess;

// Width in points of the text shaped by hb-shape, at Size points.
double HbShapeWidth(const std::string& file, int unitsPerEm, const std::string& text, float size) {
  const ProcessResult r = RunProcess({"hb-shape", "--no-glyph-names", "--no-clusters", file, text});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  long units = 0;
  static const std::regex advance(R"(\+(-?[0-9]+))");
  for (auto m = std::sregex_iterator(r.Out.begin(), r.Out.end(), advance); m != std::sregex_iterator(); ++m)
    units += std::stol((*m)[1]);
  return static_cast<double>(units) * size / unitsPerEm;
}

TEST(FmxCanvasShaping, MeasuresShapedTextAsTheFontShapesIt) {
  struct TCase {
    const char* Family;
    std::string File;
    int UnitsPerEm;
    std::string Text;
  };
  const std::string noto = "/usr/share/fonts/truetype/noto/";
  const std::vector<TCase> cases = {
      {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 2048, "مرحبا بالعالم"},
      {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 2048, "שלום עולם"},
      {"Noto Sans Arabic", noto + "NotoSansArabic-Regular.ttf", 1000, "مرحبا بالعالم"},
      {"Noto Sans Devanagari", noto + "NotoSansDevanagari-Regular.ttf", 1000, "नमस्ते दुनिया"},
  };
  if (!HaveProgram("hb-shape")) GTEST_SKIP() << "hb-shape missing";
  TFmxRptCanvas canvas(nullptr, 1, 0, 595, 842);
  for (const TCase& c : cases) {
    if (!std::ifstream(c.File)) GTEST_SKIP() << c.File << " missing";
    const float size = 12;
    const double expected = HbShapeWidth(c.File, c.UnitsPerEm, c.Text, size);
    const float measured = canvas.MeasureText(c.Text, RptFont(c.Family, size, false, false)).cx;
    // Qt keeps advances to 1/64 of a pixel (here a point) per glyph.
    EXPECT_NEAR(measured, expected, 0.25) << c.Family << ": " << c.Text;
  }
}

}  // namespace
}  // namespace korvel
