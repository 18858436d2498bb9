/*
 * Tests for "korvel design", which starts a designer program. Here a fake designer is started
 * instead, and WaitForRecord reads back the record it leaves: its working folder and the arguments
 * it received. The fixture gives each test a temporary registry file through KORVEL_REGISTRY,
 * unsets KORVEL_DESIGNER, and places the fake designer at a path containing a space. The tests
 * cover how the designer is found (--designer, the environment variable, the registry, or a search
 * upward from the program's folder) and the datasources.json file listing the bound sources, which
 * is passed as "/ds:". They also cover errors, refusing a designer in a folder other users can
 * write to, and replacing a symbolic link at the datasources.json path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "rtl/TextFile.h"
#include "support/FakeDesigner.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

// A registry file that remembers Path as the designer.
void RememberDesigner(const std::string& RegistryFile, const std::string& Path) {
  // Writes a registry export with CRLF line ends under the Korvel key. The path is placed between
  // the quotes exactly as given.
  WriteFile(RegistryFile,
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvel]\r\n"
            "\"DesignerPath\"=\"" + Path + "\"\r\n\r\n");
}

// A temporary registry, no KORVEL_DESIGNER, and a fake designer in its own folder.
class DesignCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFakeDesigner(Exe); }
  // A copy of korvel in a folder of its own (the build tree's program folder holds the
  // real designer, which the search finds first), with the library found through
  // LD_LIBRARY_PATH.
  std::string KorvelAlone() {
    // The copy is made once per test and reused on later calls.
    const std::string copy = Dir.File("alone/korvel");
    if (!fs::exists(copy)) {
      fs::create_directories(Dir.File("alone"));
      fs::copy_file(KorvelBin(), copy);
    }
    return copy;
  }
  // The fields are initialised in the order they are declared. Dir comes before Registry, Folder
  // and Exe, all of which build their paths from it.
  ScopedEnv Libraries{"LD_LIBRARY_PATH", (fs::path(KorvelBin()).parent_path().parent_path() / "src").string()};
  TempDir Dir;
  ScopedEnv Registry{"KORVEL_REGISTRY", Dir.File("registry.reg")};
  ScopedEnv Designer{"KORVEL_DESIGNER", nullptr};
  std::string Folder = Dir.File("draft smith");
  std::string Exe = Folder + "/Draftsmith.exe";
};

TEST_F(DesignCommandTest, StartsTheDesignerWithTheBoundCsvAndSqliteSources) {
  const std::string examples = SourceDir() + "/examples";
  const ProcessResult r = RunProcess(
      {KorvelBin(), "design", examples + "/invoice.json", "--designer", Exe, "--data",
       "Sales=" + examples + "/data/sales.csv", "--data",
       "Invoices=sqlite:" + examples + "/data/shop.db:SELECT id, number, customer FROM invoices ORDER BY id",
       "--data=Lines=sqlite:" + examples +
           "/data/shop.db:SELECT item, quantity FROM invoice_lines WHERE invoice_id = :Invoices.id",
       "--data", "=" + examples + "/data/products.json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // The designer runs in its own folder (compared as a physical path). It receives the report
  // first, then "/ds:" with the path of the datasources.json file written in that folder.
  const auto record = WaitForRecord(Exe);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->WorkDir, PhysicalPath(Folder));
  EXPECT_EQ(record->Args,
            (std::vector<std::string>{examples + "/invoice.json", "/ds:" + Folder + "/datasources.json"}));
  const std::string bytes = ReadFile(Folder + "/datasources.json");
  // The file begins with the three UTF-8 byte-order-mark bytes, and the JSON is parsed from just
  // after them.
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // Each source is listed with its name and its field names in binding order, for the CSV, SQLite
  // and JSON sources alike; the SQLite fields match the columns each query selects. The unnamed
  // fourth source appears as "dataset4".
  EXPECT_EQ(nlohmann::json::parse(bytes.substr(3)),
            nlohmann::json::parse(R"([
    {"name": "Sales", "fields": ["customer", "order_date", "item", "quantity", "unit_price", "amount"]},
    {"name": "Invoices", "fields": ["id", "number", "customer"]},
    {"name": "Lines", "fields": ["item", "quantity"]},
    {"name": "dataset4", "fields": ["sku", "name", "ean", "price", "url"]}])"));
}

TEST_F(DesignCommandTest, PreviewAndTheDesignerFromRegistryOrEnvironment) {
  const std::string report = Dir.File("r.json");
  {
    // The inner block limits this ScopedEnv to the first run. Inside it, KORVEL_DESIGNER takes
    // precedence over a registry entry whose program no longer exists.
    ScopedEnv env("KORVEL_DESIGNER", Exe);
    RememberDesigner(Dir.File("registry.reg"), Dir.File("gone/Draftsmith.exe"));  // stale: skipped
    const ProcessResult r = RunProcess({KorvelAlone(), "design", "--preview", report});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto record = WaitForRecord(Exe);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Args, (std::vector<std::string>{report, "/preview"}));
    // The record is removed so that it cannot be mistaken for a record of a later start.
    fs::remove(RecordFile(Exe));
  }
  const std::string other = Dir.File("remembered/Draftsmith.exe");
  WriteFakeDesigner(other);
  RememberDesigner(Dir.File("registry.reg"), other);
  // With KORVEL_DESIGNER unset again, the designer is taken from the registry. With no --data, no
  // datasources.json is written next to that designer.
  const ProcessResult r = RunProcess({KorvelAlone(), "design", report});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto record = WaitForRecord(other);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Args, std::vector<std::string>{report});  // no data sources: no /ds:
  EXPECT_FALSE(fs::exists(Dir.File("remembered/datasources.json")));
}

TEST_F(DesignCommandTest, MissingDesignerAndBadCommandLines) {
  ProcessResult r = RunProcess({KorvelAlone(), "design", Dir.File("r.json")});
  EXPECT_EQ(r.ExitCode, 1);
  const std::string programFolder = fs::path(KorvelAlone()).parent_path().string() + "/";
  // The message ends in "\r\n" and then "\n", and names the folder of the korvel copy as the place
  // to put the designer.
  EXPECT_EQ(r.Err, "Draftsmith.exe not found.\r\nPlace it here: " + programFolder + "\n");
  // A --designer that names no program is an error, never a reason to search elsewhere.
  r = RunProcess({KorvelBin(), "design", Dir.File("r.json"), "--designer", Dir.File("none.exe")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "korvel design: designer \"" + Dir.File("none.exe") + "\" does not exist\n");
  r = RunProcess({KorvelBin(), "design", Dir.File("r.json"), "--designer", Folder});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "korvel design: designer \"" + Folder + "\" is a folder, not a program\n");

  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"design"}, "expects a report file"},
      {{"design", "a.json", "b.json"}, "expects one report file"},
      {{"design", "a.json", "--data", "Sales"}, "NAME=SOURCE"},
      {{"design", "a.json", "--designer"}, "--designer needs a value"},
      {{"design", "--preview", "a.json", "--data", "S=s.csv"}, "--preview takes no --data"},
      {{"design", "a.json", "-o", "x.pdf"}, "unknown option \"-o\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{KorvelBin()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 2) << c.err;
    EXPECT_NE(r.Err.find(c.err), std::string::npos) << r.Err;
  }
  // A data source that cannot be read is an error naming it, and nothing starts.
  r = RunProcess({KorvelBin(), "design", Dir.File("r.json"), "--designer", Exe, "--data",
                  "S=" + Dir.File("missing.csv")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("missing.csv"), std::string::npos) << r.Err;
  // The data source is checked before the designer starts, so after a short wait there is still no
  // record.
  EXPECT_FALSE(WaitForRecord(Exe, 200));
}

// A copy of the korvel program in a folder of its own, loading the libraries of the
// build, so that the designer search starts there.
std::string CopyOfKorvel(const std::string& Folder) {
  fs::create_directories(Folder);
  const std::string copy = Folder + "/korvel";
  // overwrite_existing lets the copy replace an earlier one in the same folder.
  fs::copy_file(KorvelBin(), copy, fs::copy_options::overwrite_existing);
  return copy;
}

TEST_F(DesignCommandTest, SearchPassesOverADesignerOthersCouldHavePlanted) {
  ScopedEnv libs("LD_LIBRARY_PATH", fs::path(KorvelBin()).parent_path().parent_path().string() + "/src");
  const std::string korvel = CopyOfKorvel(Dir.File("app/bin"));
  // The nearer "Designer" folder may be written by anyone; the one above it may not.
  const std::string planted = Dir.File("app/Designer/Draftsmith.exe");
  WriteFakeDesigner(planted);
  // perms::all makes app/Designer writable by every user. The nearer folder in the upward search
  // from app/bin is refused with a warning, and the search goes on to the Designer folder one
  // level higher.
  fs::permissions(Dir.File("app/Designer"), fs::perms::all);
  const std::string safe = Dir.File("Designer/Draftsmith.exe");
  WriteFakeDesigner(safe);
  const std::string report = Dir.File("r.json");
  const ProcessResult r = RunProcess({korvel, "design", "--preview", report});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "korvel design: warning: designer \"" + planted + "\" not run: the folder \"" +
                       Dir.File("app/Designer") + "\" can be written by other users (other users could have put it there)\n");
  // Standard output names the designer that was actually started, which is the one in the folder
  // that other users cannot write to.
  EXPECT_EQ(r.Out, "started " + safe + "\n");
  ASSERT_TRUE(WaitForRecord(safe));
  EXPECT_FALSE(WaitForRecord(planted, 200));
}

TEST_F(DesignCommandTest, APlantedDataSourcesLinkIsReplacedNotWrittenThrough) {
  const std::string victim = Dir.File("victim.txt");
  WriteFile(victim, "keep me");
  // A symbolic link stands where datasources.json will be written. The run must replace the link
  // with a regular file containing the source "S" and leave the file it pointed to unchanged.
  fs::create_symlink(victim, Folder + "/datasources.json");
  const ProcessResult r = RunProcess({KorvelBin(), "design", Dir.File("r.json"), "--designer", Exe, "--data",
                                      "S=" + SourceDir() + "/examples/data/sales.csv"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  ASSERT_TRUE(WaitForRecord(Exe));
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(Folder + "/datasources.json"));
  EXPECT_NE(ReadFile(Folder + "/datasources.json").find("\"S\""), std::string::npos);
}

}  // namespace
}  // namespace korvel::test
