// Pagination controls of bands, end to end: an invoice run numbered "Page N of M" per
// invoice, a listing whose group headers repeat on every page with "(continued)", and
// groups kept together or with their next band. Each report is rendered by both
// back-ends (korvel render and korvel droid) and read back page by page with pdftotext.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

std::string Fixture(const std::string& name) { return SourceDir() + "/tests/apps/paging/" + name; }

// One page's text lines, top to bottom, without blank lines and surrounding spaces.
std::vector<std::string> PageLines(const std::string& pdf, int page) {
  std::istringstream in(RunProcess({"pdftotext", "-layout", "-f", std::to_string(page), "-l", std::to_string(page),
                                    pdf, "-"})
                            .Out);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find_first_not_of(" \f");
    if (a == std::string::npos) continue;
    const size_t b = line.find_last_not_of(' ');
    // Columns far apart read as one line with a run of spaces: keep single spaces.
    std::string text;
    for (size_t i = a; i <= b; ++i)
      if (line[i] != ' ' || text.back() != ' ') text += line[i];
    lines.push_back(text);
  }
  return lines;
}

std::vector<std::string> SortedWords(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& l : lines) {
    std::istringstream in(l);
    std::string w;
    while (in >> w) words.push_back(w);
  }
  std::sort(words.begin(), words.end());
  return words;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class Paging : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"pdftotext", "pdfinfo", "qpdf"})
      if (!HaveProgram(p)) GTEST_SKIP() << p << " is needed";
  }

  // The pages of a report rendered by one back-end, each as its text lines.
  std::vector<std::vector<std::string>> Render(const std::string& command, const std::string& reportJson,
                                               const std::vector<std::string>& data) {
    const std::string report = out.File("report.json");
    WriteFile(report, reportJson);
    const std::string pdf = out.File(command + ".pdf");
    std::vector<std::string> argv = {KorvelBin(), command, report, "-o", pdf};
    for (const std::string& d : data) {
      argv.push_back("--data");
      argv.push_back(d);
    }
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << command << ": " << r.Err;
    EXPECT_EQ(RunProcess({"qpdf", "--check", pdf}).ExitCode, 0);
    const int pages = std::atoi(InfoValue(RunProcess({"pdfinfo", pdf}).Out, "Pages").c_str());
    std::vector<std::vector<std::string>> result;
    for (int p = 1; p <= pages; ++p) result.push_back(PageLines(pdf, p));
    return result;
  }

  // Renders with both back-ends, checks that every page holds the same words in both,
  // and returns the desktop back-end's pages.
  std::vector<std::vector<std::string>> RenderBoth(const std::string& reportJson, const std::vector<std::string>& data) {
    const auto desk = Render("render", reportJson, data);
    const auto droid = Render("droid", reportJson, data);
    EXPECT_EQ(desk.size(), droid.size());
    for (size_t p = 0; p < std::min(desk.size(), droid.size()); ++p)
      EXPECT_EQ(SortedWords(desk[p]), SortedWords(droid[p])) << "page " << p + 1;
    return desk;
  }

  TempDir out;
};

// The invoice run: every invoice starts its own pages, numbered from 1 with its own
// page count, and the page footer's carried total counts that invoice's lines only.
TEST_F(Paging, PageNumbersAndCarriedTotalsRestartForEveryInvoice) {
  const std::string report = ReadFile(Fixture("invoice-run.json"));
  const auto pages = RenderBoth(report, {"Lines=" + Fixture("invoice-lines.csv")});
  // Invoices of 3, 26, 7, 40 and 1 lines; 14 lines fit under an invoice's heading on its
  // first page and 15 on the next ones.
  struct TPage {
    const char* Invoice;
    const char* Footer;
  };
  const std::vector<TPage> expected = {
      {"1001", "Page 1 of 1 carried 6.00"},     // 1+2+3
      {"1002", "Page 1 of 2 carried 105.00"},   // lines 1-14
      {"1002", "Page 2 of 2 carried 351.00"},   // lines 1-26
      {"1003", "Page 1 of 1 carried 28.00"},    // lines 1-7
      {"1004", "Page 1 of 3 carried 105.00"},   // lines 1-14
      {"1004", "Page 2 of 3 carried 435.00"},   // lines 1-29
      {"1004", "Page 3 of 3 carried 820.00"},   // lines 1-40
      {"1005", "Page 1 of 1 carried 1.00"},
  };
  ASSERT_EQ(pages.size(), expected.size());
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    ASSERT_GE(pages[p].size(), 3u);
    // Below the page header: the invoice's heading on its first page, else its next line.
    const std::string first = pages[p][1];
    EXPECT_TRUE(StartsWith(first, std::string("INVOICE ") + expected[p].Invoice) ||
                StartsWith(first, std::string("Item ") + expected[p].Invoice + "-"))
        << first;
    EXPECT_EQ(pages[p].back(), expected[p].Footer);
  }
  // Each invoice's total follows its last line, on the last page of its run.
  EXPECT_EQ(pages[2][pages[2].size() - 2], "Invoice total 351.00");
  EXPECT_EQ(pages[6][pages[6].size() - 2], "Invoice total 820.00");
}

// A shop database of invoices with the given numbers of lines, and the data arguments
// that bind them: the invoices as master records, the lines selected per invoice.
std::vector<std::string> InvoiceDatabase(const std::string& db, const std::vector<int>& counts) {
  std::string sql =
      "CREATE TABLE invoices (id INTEGER PRIMARY KEY, number TEXT);"
      "CREATE TABLE lines (invoice_id INTEGER, line_no INTEGER, amount REAL);";
  for (size_t i = 0; i < counts.size(); ++i) {
    const std::string id = std::to_string(i + 1);
    sql += "INSERT INTO invoices VALUES (" + id + ", 'INV-" + id + "');";
    for (int l = 1; l <= counts[i]; ++l)
      sql += "INSERT INTO lines VALUES (" + id + ", " + std::to_string(l) + ", " + std::to_string(l) + ");";
  }
  EXPECT_EQ(RunProcess({"sqlite3", db, sql}).ExitCode, 0);
  return {"Invoices=sqlite:" + db + ":SELECT id, number FROM invoices ORDER BY id",
          "Lines=sqlite:" + db + ":SELECT line_no, amount FROM lines WHERE invoice_id = :Invoices.id ORDER BY line_no"};
}

// The same invoices as master records with their lines as details (SQLite, lines
// selected per invoice): the master band restarts the numbering for every record.
TEST_F(Paging, MasterBandRestartsPageNumbersPerRecord) {
  if (!HaveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is needed";
  const std::vector<std::string> data = InvoiceDatabase(out.File("shop.db"), {2, 12, 5});
  const std::string report = R"({"version": "2.0", "page": {"width": 300, "height": 240, "margin": 20}, "bands": [
    {"type": "MasterData", "height": 30, "dataSource": "Invoices", "resetPageNumber": true, "elements": [
      {"type": "Label", "left": 0, "top": 4, "width": 200, "height": 16, "text": "Invoice [number]"}]},
    {"type": "DetailData", "height": 20, "dataSource": "Lines", "elements": [
      {"type": "Label", "left": 10, "top": 2, "width": 200, "height": 16, "text": "Line [line_no]"}]},
    {"type": "PageFooter", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 2, "width": 260, "height": 16, "text": "Page [PageNo] of [TotalPages]"}]}]})";
  const auto pages = RenderBoth(report, data);
  // 7 lines fit under an invoice's heading.
  const std::vector<std::string> footers = {"Page 1 of 1", "Page 1 of 2", "Page 2 of 2", "Page 1 of 1"};
  ASSERT_EQ(pages.size(), footers.size());
  for (size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(pages[p].back(), footers[p]) << "page " << p + 1;
  EXPECT_EQ(pages[1].front(), "Invoice INV-2");
  EXPECT_EQ(pages[2].front(), "Line 8");
}

// An invoice total printed by a detail band without data after the lines: with 7 lines
// the page is full and the total would stand alone at the top of the next page; the
// lines' keepWithNext takes the last line over with it.
TEST_F(Paging, DetailLinesKeepTheInvoiceTotalCompany) {
  if (!HaveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is needed";
  const std::vector<std::string> data = InvoiceDatabase(out.File("shop.db"), {7, 3});
  auto report = [](const std::string& keys) {
    return R"({"version": "2.0", "page": {"width": 300, "height": 240, "margin": 20}, "bands": [
      {"type": "MasterData", "height": 30, "dataSource": "Invoices", "elements": [
        {"type": "Label", "left": 0, "top": 4, "width": 200, "height": 16, "text": "Invoice [number]"}]},
      {"type": "DetailData", "height": 20, "dataSource": "Lines", )" + keys + R"( "elements": [
        {"type": "Label", "left": 10, "top": 2, "width": 200, "height": 16, "text": "Line [line_no]"}]},
      {"type": "DetailData", "height": 20, "elements": [
        {"type": "Label", "left": 10, "top": 2, "width": 200, "height": 16, "text": "Invoice total"}]},
      {"type": "PageFooter", "height": 20, "elements": [
        {"type": "Label", "left": 0, "top": 2, "width": 260, "height": 16, "text": "Page [PageNo]"}]}]})";
  };
  const auto before = Render("render", report(""), data);
  ASSERT_GE(before.size(), 2u);
  EXPECT_EQ(before[1].front(), "Invoice total");  // the fault: the total alone at the top

  const auto pages = RenderBoth(report(R"("keepWithNext": true,)"), data);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].size(), 1u + 6u + 1u);  // heading, lines 1-6, footer
  EXPECT_EQ(pages[1], (std::vector<std::string>{"Line 7", "Invoice total", "Page 2"}));
  EXPECT_EQ(pages[2].front(), "Invoice INV-2");  // the next invoice starts its own page
}

// Regions of 7, 22, 4, 8 and 30 members in a listing with 11 bands of 20 points to a
// page: groups split over pages, and some would leave their heading at a page's foot.
std::string Regions(const std::string& headerKeys = "", const std::string& masterKeys = "") {
  std::string json = ReadFile(Fixture("regions.json"));
  auto add = [&](const std::string& anchor, const std::string& keys) {
    if (keys.empty()) return;
    const size_t at = json.find(anchor);
    json.insert(at + anchor.size(), " " + keys + ",");
  };
  add(R"("groupCondition": "region",)", headerKeys);
  add(R"("dataSource": "Members",)", masterKeys);
  return json;
}

const std::vector<std::string> kMembers = {"Members=" + Fixture("regions.csv")};

TEST_F(Paging, RepeatedGroupHeadersSayContinued) {
  // Without the switch a region's heading prints once, where the region starts.
  const auto plain = RenderBoth(Regions(), kMembers);
  int headings = 0;
  for (const auto& page : plain)
    for (const std::string& l : page) {
      headings += StartsWith(l, "Region ");
      EXPECT_EQ(l.find("continued"), std::string::npos) << l;
    }
  EXPECT_EQ(headings, 5);

  const auto pages = RenderBoth(Regions(R"("repeatOnEveryPage": true)"), kMembers);
  ASSERT_GT(pages.size(), 2u);
  std::map<std::string, int> firsts, continued;
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto& page = pages[p];
    ASSERT_GE(page.size(), 3u);
    // Every page after the first begins, below the page header, with the heading of
    // the region it continues or starts.
    if (p > 0) {
      EXPECT_TRUE(StartsWith(page[1], "Region ")) << "page " << p + 1 << ": " << page[1];
    }
    for (size_t i = 0; i < page.size(); ++i) {
      if (!StartsWith(page[i], "Region ")) continue;
      const std::string region = page[i].substr(7, page[i].find(' ', 7) - 7);
      const bool cont = page[i].find("(continued)") != std::string::npos;
      (cont ? continued : firsts)[region]++;
      // A repeated heading stands at the top, under the page header, and a region
      // continues there: a member or its total follows.
      if (cont) {
        EXPECT_EQ(i, 1u) << "page " << p + 1;
        ASSERT_LT(i + 1, page.size());
        EXPECT_FALSE(StartsWith(page[i + 1], "Page ")) << "page " << p + 1;
      }
    }
  }
  EXPECT_EQ(firsts.size(), 5u);
  for (const auto& [region, n] : firsts) EXPECT_EQ(n, 1) << region;
  EXPECT_GE(continued["South"], 1);
  EXPECT_GE(continued["Central"], 2);
  EXPECT_EQ(continued.count("North"), 0u);
}

// Where a region's heading, members and total land, page by page.
struct TPlacement {
  std::map<std::string, std::vector<size_t>> Pages;  // region -> pages holding its heading, members or total
  std::vector<std::string> FirstBody;                // first line below the page header, per page
  std::vector<std::string> LastBody;                 // last line above the page footer, per page
  std::map<std::string, std::pair<size_t, size_t>> Heading;  // region -> (page, members after it on that page)
};

TPlacement Place(const std::vector<std::vector<std::string>>& pages) {
  TPlacement r;
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto& page = pages[p];
    std::vector<std::string> body(page.begin() + 1, page.end() - 1);  // without page header and footer
    r.FirstBody.push_back(body.empty() ? "" : body.front());
    r.LastBody.push_back(body.empty() ? "" : body.back());
    for (size_t i = 0; i < body.size(); ++i) {
      const std::string& l = body[i];
      std::string region;
      if (StartsWith(l, "Region ")) {
        region = l.substr(7, l.find(' ', 7) - 7);
        size_t members = 0;
        for (size_t j = i + 1; j < body.size() && body[j].find(" total ") == std::string::npos &&
                               !StartsWith(body[j], "Region ");
             ++j)
          ++members;
        r.Heading[region] = {p, members};
      } else if (l.find(" total ") != std::string::npos) {
        region = l.substr(0, l.find(' '));
      } else {
        // A member: its code starts with the region's initial (C01, N02 ...).
        for (const char* name : {"North", "South", "East", "West", "Central"})
          if (l[0] == name[0]) region = name;
      }
      auto& list = r.Pages[region];
      if (list.empty() || list.back() != p) list.push_back(p);
    }
  }
  return r;
}

TEST_F(Paging, KeepSwitchesMoveBandsThatWouldBeSplitOrLeftAlone) {
  const std::map<std::string, int> sizes = {{"North", 7}, {"South", 22}, {"East", 4}, {"West", 8}, {"Central", 30}};
  // Whether a placement keeps the rule of one switch; the same fixture without the
  // switch must break it, so each case shows the fault it mends.
  struct TCase {
    const char* Name;
    std::string HeaderKeys, MasterKeys;
    std::function<bool(const TPlacement&)> Holds;
  };
  const std::vector<TCase> cases = {
      {"keepTogether: every region that fits on a page is on one page",
       R"("keepTogether": true)", "",
       [&](const TPlacement& r) {
         for (const auto& [region, n] : sizes)
           if (n <= 8 && r.Pages.at(region).size() != 1) return false;
         return true;
       }},
      {"keepWithNext on the heading: no page ends with a heading", R"("keepWithNext": true)", "",
       [](const TPlacement& r) {
         return std::none_of(r.LastBody.begin(), r.LastBody.end(),
                             [](const std::string& l) { return StartsWith(l, "Region "); });
       }},
      {"minDetailLines 3: three members (or the whole region) under every heading", R"("minDetailLines": 3)", "",
       [&](const TPlacement& r) {
         for (const auto& [region, at] : r.Heading)
           if (at.second < std::min<size_t>(3, static_cast<size_t>(sizes.at(region)))) return false;
         return true;
       }},
      {"keepWithNext on the members: no total at the top of a page", "", R"("keepWithNext": true)",
       [](const TPlacement& r) {
         return std::none_of(r.FirstBody.begin(), r.FirstBody.end(),
                             [](const std::string& l) { return l.find(" total ") != std::string::npos; });
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto before = Render("render", Regions(), kMembers);
    std::string shown;
    for (const auto& page : before) {
      for (const std::string& l : page) shown += l + "|";
      shown += "\n";
    }
    EXPECT_FALSE(c.Holds(Place(before))) << "the fixture does not show the fault:\n" << shown;
    const auto pages = RenderBoth(Regions(c.HeaderKeys, c.MasterKeys), kMembers);
    EXPECT_TRUE(c.Holds(Place(pages)));
    // Nothing is lost or repeated: every member prints once.
    int members = 0;
    for (const auto& page : pages)
      for (const std::string& l : page) members += l.size() > 1 && l.size() < 12 && std::isdigit(l[1]) && l[0] != 'P';
    EXPECT_EQ(members, 71);
    // "Page N of M" counts the pages as they came out.
    for (size_t p = 0; p < pages.size(); ++p)
      EXPECT_EQ(pages[p].back(), "Page " + std::to_string(p + 1) + " of " + std::to_string(pages.size()));
  }
}

}  // namespace
}  // namespace korvel::test
