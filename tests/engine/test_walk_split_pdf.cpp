// A contract whose terms run over several A4 pages, drawn through the PDF canvas and
// read back with poppler's pdftotext: every word of the terms once and in order, no
// text in the footer area but the footer's, and "Page N of M" right on every page.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "WalkTestSupport.h"
#include "data/uMemDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "pdf/uPdfRptCanvas.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::ProcessResult;
using test::RunProcess;

struct TWord {
  int Page = 0;
  float Top = 0, Bottom = 0;
  std::string Text;
};

// Words of every page as pdftotext -bbox lays them out, page by page in reading order.
std::vector<TWord> ReadWords(const std::string& Pdf) {
  const ProcessResult r = RunProcess({"pdftotext", "-bbox", Pdf, "-"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<TWord> words;
  int page = 0;
  const std::regex word(R"re(<word xMin="[^"]*" yMin="([^"]*)" xMax="[^"]*" yMax="([^"]*)">([^<]*)</word>)re");
  std::istringstream in(r.Out);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (std::regex_search(line, m, word)) words.push_back({page, std::stof(m[1]), std::stof(m[2]), m[3]});
  }
  return words;
}

std::vector<std::string> Tokens(const std::string& Text) {
  std::vector<std::string> out;
  std::istringstream in(Text);
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// A word as written, from pdftotext's XML.
std::string Unescape(std::string S) {
  const std::pair<const char*, const char*> entities[] = {
      {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at; (at = S.find(from)) != std::string::npos;) S.replace(at, std::string(from).size(), to);
  return S;
}

TEST(WalkSplitPdf, ContractTermsRunOverPagesWithEveryWordOnceAndClearOfTheFooter) {
  if (!test::HaveProgram("qpdf") || !test::HaveProgram("pdftotext")) GTEST_SKIP() << "qpdf and poppler-utils needed";
  std::ifstream file("fixtures/terms.txt", std::ios::binary);
  const std::string terms((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(terms.size(), 8000u);

  TMemDataSet items, contract;
  items.AddField("Code", ftString, 10);
  items.AddField("Description", ftString, 60);
  items.AddField("Qty", ftInteger);
  for (int i = 1; i <= 45; ++i)
    items.AppendRecord({"P-" + std::to_string(1000 + i), "Pallet of packaging material, grade " + std::to_string(i), i});
  items.Open();
  contract.AddField("Number", ftString, 20);
  contract.AddField("Terms", ftMemo);
  contract.AppendRecord({"SA-2026-114", terms});
  contract.Open();
  TReportEngine engine;
  engine.SetDataSource("Items", &items);
  engine.SetDataSource("Contract", &contract);

  auto page = test::LoadFixture("terms.json");
  TPdfRptCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  test::TempDir dir;
  const std::string pdf = dir.File("terms.pdf");
  canvas.SaveToFile(pdf);
  const ProcessResult check = RunProcess({"qpdf", "--check", pdf});
  ASSERT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  const ProcessResult npages = RunProcess({"qpdf", "--show-npages", pdf});
  const int pages = std::stoi(npages.Out);
  // 45 items, then about 950 points of terms: a few lines below the items, all of
  // page 2 and part of page 3.
  ASSERT_EQ(pages, 3);

  const std::vector<TWord> words = ReadWords(pdf);
  // Body area: below the 30-point header, above the 24-point footer (36-point margins).
  const float footerTop = 842 - 36 - 24;
  std::vector<std::vector<std::string>> footers(static_cast<size_t>(pages) + 1);
  std::vector<std::string> body;
  for (const TWord& w : words) {
    if (w.Top >= footerTop) {
      footers[static_cast<size_t>(w.Page)].push_back(w.Text);
      continue;
    }
    EXPECT_LE(w.Bottom, footerTop + 0.5f) << "page " << w.Page << ": \"" << w.Text << "\" reaches the footer area";
    if (w.Top >= 36 + 30) body.push_back(Unescape(w.Text));
  }
  for (int p = 1; p <= pages; ++p) {
    const std::vector<std::string> expected = {"Page", std::to_string(p), "of", std::to_string(pages)};
    EXPECT_EQ(footers[static_cast<size_t>(p)], expected) << "page " << p;
  }

  // The terms follow their heading word for word, each once, and the signatures come
  // after the last of them.
  const std::vector<std::string> want = Tokens(terms);
  std::size_t at = 0;
  while (at + 3 <= body.size() && !(body[at] == "Terms" && body[at + 1] == "and" && body[at + 2] == "conditions")) ++at;
  ASSERT_LT(at + 3, body.size()) << "no heading";
  const std::vector<std::string> got(body.begin() + static_cast<std::ptrdiff_t>(at + 3),
                                     body.begin() + static_cast<std::ptrdiff_t>(std::min(body.size(), at + 3 + want.size())));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "word " << i;
  const std::vector<std::string> after(body.begin() + static_cast<std::ptrdiff_t>(at + 3 + want.size()), body.end());
  EXPECT_EQ(after, (std::vector<std::string>{"Signed", "for", "the", "Supplier", "Signed", "for", "the", "Customer"}));
}

}  // namespace
}  // namespace korvel
