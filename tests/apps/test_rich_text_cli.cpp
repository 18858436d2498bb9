// A letter whose body is rich text, rendered by korvel: the paragraphs wrap inside
// the memo, every word is printed once, in order and inside the box, and runs in
// other fonts keep the spaces around them.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// The memo's box on the page: margins 40, memo at (0, 0), 300 x 330 points.
constexpr double kBoxLeft = 40, kBoxTop = 40, kBoxRight = 340, kBoxBottom = 370;

// RTF and the words a reader should find in it, in order.
const char* const kBody =
    R"({\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Sans;}})"
    R"({\\colortbl;\\red0\\green128\\blue128;}\\f0\\fs22 Dear customer,\\par\\par )"
    R"(We are glad to tell you that your order of twelve boxes of coffee and four sets of tea glasses )"
    R"(has been \\b shipped\\b0  today. It was shown to \\b ACME Trading Ltd.\\b0  before it left our )"
    R"(warehouse in {\\i Izmir}, and it will reach you within \\i three working days\\i0 . The tracking )"
    R"(number {\\cf1 KV-TRK-558210} lets you follow it on its way; {\\f1\\fs28 larger words} sit on )"
    R"(the same lines as the others.\\par Tesekk\\'fcrler - thank you for shopping with us.\\par Kind regards})";

const char* const kWords =
    "Dear customer, We are glad to tell you that your order of twelve boxes of coffee and four sets of tea "
    "glasses has been shipped today. It was shown to ACME Trading Ltd. before it left our warehouse in Izmir, "
    "and it will reach you within three working days. The tracking number KV-TRK-558210 lets you follow it on "
    "its way; larger words sit on the same lines as the others. Tesekk\xC3\xBCrler - thank you for shopping "
    "with us. Kind regards";

struct Word {
  std::string Text;
  double XMin, YMin, XMax, YMax;
};

std::vector<Word> BboxWords(const std::string& pdf) {
  const std::string xml = RunProcess({"pdftotext", "-bbox", pdf, "-"}).Out;
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  std::vector<Word> out;
  for (auto m = std::sregex_iterator(xml.begin(), xml.end(), word); m != std::sregex_iterator(); ++m)
    out.push_back({(*m)[5], std::stod((*m)[1]), std::stod((*m)[2]), std::stod((*m)[3]), std::stod((*m)[4])});
  return out;
}

TEST(RichTextCli, LetterParagraphsWrapInsideTheMemoAndKeepEveryWord) {
  if (!HaveProgram("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  TempDir dir;
  const std::string report = std::string(R"({"version": "2.0",
    "page": {"width": 420, "height": 420, "marginTop": 40, "marginLeft": 40, "marginRight": 40, "marginBottom": 40},
    "bands": [{"type": "PageBody", "height": 330, "elements": [
      {"type": "Memo", "left": 0, "top": 0, "width": 300, "height": 330, "fontName": "Liberation Serif",
       "fontSize": 11, "text": ")") + kBody + R"("}]}]})";
  WriteFile(dir.File("letter.json"), report);
  const std::string pdf = dir.File("letter.pdf");
  const ProcessResult r = RunProcess({KorvelBin(), "render", dir.File("letter.json"), "-o", pdf});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;

  const std::vector<Word> words = BboxWords(pdf);
  std::vector<std::string> got, expected;
  for (const Word& w : words) got.push_back(w.Text);
  std::istringstream in(kWords);
  for (std::string w; in >> w;) expected.push_back(w);
  // None lost, none merged with its neighbour: the spaces on both sides of the bold
  // and italic runs are printed.
  EXPECT_EQ(got, expected);

  std::set<double> lines;
  for (const Word& w : words) {
    EXPECT_GE(w.XMin, kBoxLeft + 2 - 0.01) << w.Text;
    EXPECT_LE(w.XMax, kBoxRight - 2 + 0.01) << w.Text;
    EXPECT_GE(w.YMin, kBoxTop) << w.Text;
    EXPECT_LE(w.YMax, kBoxBottom) << w.Text;
    lines.insert(w.YMax);
  }
  EXPECT_GE(lines.size(), 8u) << "the paragraph wraps";

  // The bold run is one line with the words around it in the page's reading order.
  const std::string text = RunProcess({"pdftotext", "-layout", pdf, "-"}).Out;
  EXPECT_NE(text.find("ACME Trading"), std::string::npos) << text;
}

}  // namespace
}  // namespace korvel::test
