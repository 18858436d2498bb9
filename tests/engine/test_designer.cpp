// Finding the external designer, describing the form's data sources to it and
// starting it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include "data/uCsvDataSet.h"
#include "data/uMemDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uRptDataSet.h"
#include "platform/Messages.h"
#include "platform/ProcessInfo.h"
#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "support/FakeDesigner.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A form: the owner of the engines, data sets and links.
struct TForm {
  // Everything below is created with Form as its owner, so OpenDesigner and link discovery can
  // walk its components. Engine and Other are two engines on the same form, so links bound to
  // Other show which links a given engine ignores.
  TComponent Form;
  TReportEngine* Engine;
  TReportEngine* Other;
  TForm() : Engine(new TReportEngine(&Form)), Other(new TReportEngine(&Form)) {}

  // Creates an in-memory data set of string fields owned by the form. The open flag chooses
  // between live fields and definitions only, which ReadFieldNames treats as separate cases.
  TMemDataSet* AddData(const std::string& name, std::vector<std::string> fields, bool open) {
    auto* ds = new TMemDataSet(&Form);
    ds->SetName(name);
    for (const auto& f : fields) ds->AddField(f, ftString);
    if (open) ds->Open();
    return ds;
  }
  // Creates a link that pairs a data set with an engine. The designer tests rely on an empty
  // dataSetName and on a null engine.
  TRptDataSet* AddLink(const std::string& component, const std::string& dataSetName, TDataSet* ds,
                       TComponent* engine) {
    auto* link = new TRptDataSet(&Form);
    link->SetName(component);
    link->SetDataSetName(dataSetName);
    link->SetDataSet(ds);
    link->SetReportEngine(engine);
    return link;
  }
};

// The search order shown is: the given DesignerExe if it exists, then Draftsmith.exe in the
// program folder, then its Designer subfolder, then Designer folders in the parents, nearest
// first. When none exists, the program folder's path is returned anyway.
TEST(DesignerExePath, SearchesDesignerExeThenProgramFolderThenUpward) {
  TempDir dir;
  const std::string program = dir.File("a/b/bin/");
  fs::create_directories(program);
  const std::string given = dir.File("tools/Draftsmith.exe");
  auto path = [&](const std::string& designerExe) { return TReportEngine::DesignerExePath(designerExe, program); };

  // Nothing anywhere: the program folder's name, which does not exist.
  EXPECT_EQ(path(""), program + "Draftsmith.exe");
  EXPECT_EQ(path(given), program + "Draftsmith.exe");  // a missing DesignerExe is passed over

  test::WriteFakeDesigner(dir.File("Designer/Draftsmith.exe"));  // three folders up
  EXPECT_EQ(path(""), dir.File("Designer/Draftsmith.exe"));
  // From a/b/bin/, two levels up is a, so a/Designer beats the root's Designer.
  test::WriteFakeDesigner(dir.File("a/Designer/Draftsmith.exe"));  // two folders up wins over three
  EXPECT_EQ(path(""), dir.File("a/Designer/Draftsmith.exe"));
  // The program folder without its trailing separator gives the same result.
  EXPECT_EQ(TReportEngine::DesignerExePath("", dir.File("a/b/bin")), dir.File("a/Designer/Draftsmith.exe"));
  test::WriteFakeDesigner(program + "Designer/Draftsmith.exe");
  EXPECT_EQ(path(""), program + "Designer/Draftsmith.exe");
  test::WriteFakeDesigner(program + "Draftsmith.exe");
  EXPECT_EQ(path(""), program + "Draftsmith.exe");
  test::WriteFakeDesigner(given);
  EXPECT_EQ(path(given), given);
}

// Each change makes the nearer designer one that other users could have put there:
// the search passes over it, says why, and finds the one further up.
TEST(DesignerExePath, PassesOverProgramsOthersCouldHavePut) {
  TempDir dir;
  const std::string program = dir.File("a/b/bin/");
  fs::create_directories(program);
  const std::string far = dir.File("Designer/Draftsmith.exe");
  const std::string near = dir.File("a/Designer/Draftsmith.exe");
  test::WriteFakeDesigner(far);
  test::WriteFakeDesigner(near);
  const std::string nearFolder = dir.File("a/Designer");
  // Owner has full access; group and others may only read and execute. Each undo restores this
  // mode so the near designer passes the checks again.
  const fs::perms safeFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
  // Clears skipped before each search, so every check sees only the reasons from that search.
  auto search = [&](std::vector<std::string>& skipped) {
    skipped.clear();
    return TReportEngine::DesignerExePath("", program, &skipped);
  };
  std::vector<std::string> skipped;
  EXPECT_EQ(search(skipped), near);
  EXPECT_TRUE(skipped.empty());

  // Each case pairs a change that makes the near designer unfit to run with the undo that restores
  // it, plus the reason text the search must report.
  struct Case {
    const char* what;
    std::function<void()> change, undo;
    std::string reason;
  } cases[] = {
      {"folder writable by all", [&] { fs::permissions(nearFolder, fs::perms::all); },
       [&] { fs::permissions(nearFolder, safeFolder); },
       "the folder \"" + nearFolder + "\" can be written by other users"},
      {"folder writable by its group", [&] { fs::permissions(nearFolder, fs::perms::group_write, fs::perm_options::add); },
       [&] { fs::permissions(nearFolder, safeFolder); },
       "the folder \"" + nearFolder + "\" can be written by other users"},
      {"file writable by all", [&] { fs::permissions(near, fs::perms::others_write, fs::perm_options::add); },
       [&] { fs::permissions(near, fs::perms::others_write, fs::perm_options::remove); },
       "the file \"" + near + "\" can be written by other users"},
      {"folder above writable by all", [&] { fs::permissions(dir.File("a"), fs::perms::all); },
       [&] { fs::permissions(dir.File("a"), safeFolder); },
       "the folder \"" + dir.File("a") + "\" can be written by other users"},
      {"a link to a file in a folder writable by all",
       [&] {
         // Replaces the near designer with a link whose target lies in a folder open to all. The
         // reason names the target's folder, not the link's.
         fs::create_directories(dir.File("open"));
         fs::permissions(dir.File("open"), fs::perms::all);
         test::WriteFakeDesigner(dir.File("open/x.exe"));
         fs::remove(near);
         fs::create_symlink(dir.File("open/x.exe"), near);
       },
       [&] {
         fs::remove(near);
         test::WriteFakeDesigner(near);
       },
       "the folder \"" + dir.File("open") + "\" can be written by other users"},
  };
  // Each change must send the search to the far designer with exactly one skipped entry, and each
  // undo must bring the near one back, so no case leaks into the next.
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(search(skipped), far) << c.what;
    EXPECT_EQ(skipped, std::vector<std::string>{"designer \"" + near + "\" not run: " + c.reason +
                                                " (other users could have put it there)"})
        << c.what;
    c.undo();
    EXPECT_EQ(search(skipped), near) << c.what;
  }

  // A folder with the sticky bit (as /tmp) keeps others from replacing what is in it.
  fs::permissions(dir.File("a"), fs::perms::all | fs::perms::sticky_bit);
  // With the sticky bit set, a being writable by all is no longer a reason to skip.
  EXPECT_EQ(search(skipped), near);
  EXPECT_TRUE(skipped.empty());
  // Restores a, so the checks that follow start from the safe mode.
  fs::permissions(dir.File("a"), safeFolder);

  // Another user's folder (only root can make one here).
  if (::geteuid() == 0 && ::chown(nearFolder.c_str(), 65534, 65534) == 0) {
    // The folder now belongs to another uid and is skipped for its owner alone, though its mode is
    // unchanged.
    EXPECT_EQ(search(skipped), far);
    EXPECT_EQ(skipped, std::vector<std::string>{"designer \"" + near + "\" not run: the folder \"" + nearFolder +
                                                "\" belongs to another user (other users could have put it there)"});
  }
  // DesignerExe is the caller's choice and is not examined.
  EXPECT_EQ(TReportEngine::DesignerExePath(dir.File("open/x.exe"), program), dir.File("open/x.exe"));
}

// Open data sets report their fields and closed ones their field definitions. A null pointer, or a
// source that cannot be read, gives an empty list rather than an error.
TEST(ReadFieldNames, FieldsElseFieldDefinitionsElseNothing) {
  TempDir dir;
  TForm f;
  EXPECT_TRUE(TReportEngine::ReadFieldNames(nullptr).empty());
  TMemDataSet* open = f.AddData("Open", {"Id", "Name", "Total"}, true);
  EXPECT_EQ(TReportEngine::ReadFieldNames(open), (std::vector<std::string>{"Id", "Name", "Total"}));
  TMemDataSet* closed = f.AddData("Closed", {"Code", "Qty"}, false);
  EXPECT_EQ(TReportEngine::ReadFieldNames(closed), (std::vector<std::string>{"Code", "Qty"}));

  // A closed data set without definitions reads them from its source.
  test::WriteFile(dir.File("orders.csv"), "OrderNo,Customer,Amount\n1,Ada,10\n");
  TCsvDataSet csv;
  csv.FileName = dir.File("orders.csv");
  // The CSV header row supplies the names, and the data set is left closed afterwards.
  EXPECT_EQ(TReportEngine::ReadFieldNames(&csv), (std::vector<std::string>{"OrderNo", "Customer", "Amount"}));
  EXPECT_FALSE(csv.Active());
  TCsvDataSet missing;
  missing.FileName = dir.File("missing.csv");
  EXPECT_TRUE(TReportEngine::ReadFieldNames(&missing).empty());
}

// Output starts with a UTF-8 byte order mark and uses two-space indentation. Quotes and
// backslashes in field names are escaped; non-ASCII names are written as they are.
TEST(WriteDataSourcesJson, WritesNamesAndFieldsInOrder) {
  TempDir dir;
  TForm f;
  TMemDataSet* a = f.AddData("A", {"Id", "Ad \"soyad\""}, true);
  TMemDataSet* b = f.AddData("B", {"Tutar\\TL"}, false);
  const std::string json = dir.File("datasources.json");
  // The null data set still gets an entry, with an empty field list. The empty name is replaced by
  // "dataset" plus the entry's one-based position, here 3.
  TReportEngine::WriteDataSourcesJson({a, nullptr, b}, {"Müşteri", "Lines", ""}, json);
  EXPECT_EQ(test::ReadFile(json),
            "\xEF\xBB\xBF"
            "[\n"
            "  {\n"
            "    \"name\": \"Müşteri\",\n"
            "    \"fields\": [\n"
            "      \"Id\",\n"
            "      \"Ad \\\"soyad\\\"\"\n"
            "    ]\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"Lines\",\n"
            "    \"fields\": []\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"dataset3\",\n"
            "    \"fields\": [\n"
            "      \"Tutar\\\\TL\"\n"
            "    ]\n"
            "  }\n"
            "]");
  // Empty lists write an empty array after the mark.
  TReportEngine::WriteDataSourcesJson({}, {}, json);
  EXPECT_EQ(test::ReadFile(json), "\xEF\xBB\xBF[]");
  // A link put in the file's place is replaced, and what it pointed to is left alone.
  test::WriteFile(dir.File("other.txt"), "other");
  fs::remove(json);
  fs::create_symlink(dir.File("other.txt"), json);
  TReportEngine::WriteDataSourcesJson({}, {}, json);
  EXPECT_EQ(test::ReadFile(dir.File("other.txt")), "other");
  EXPECT_FALSE(fs::is_symlink(json));
  EXPECT_EQ(test::ReadFile(json), "\xEF\xBB\xBF[]");
  // One data set but no names: the two lists differ in size, and the call throws.
  EXPECT_THROW(TReportEngine::WriteDataSourcesJson({a}, {}, json), Exception);
}

// The quoted report path comes first, then /ds: with the quoted data-sources path, joined by one
// space. An empty path drops its part.
TEST(DesignerParameters, QuotedReportThenDataSourcesOption) {
  EXPECT_EQ(TReportEngine::DesignerParameters("/r/a b.json", "/d/datasources.json"),
            "\"/r/a b.json\" /ds:\"/d/datasources.json\"");
  EXPECT_EQ(TReportEngine::DesignerParameters("", "/d/datasources.json"), "/ds:\"/d/datasources.json\"");
  EXPECT_EQ(TReportEngine::DesignerParameters("/r/a.json", ""), "\"/r/a.json\"");
  EXPECT_EQ(TReportEngine::DesignerParameters("", ""), "");
}

// Each test gets a fake designer, set as the engine's DesignerExe, in a folder whose name contains
// a space. Messages the engine shows are collected in Messages through a scoped handler.
class OpenDesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Exe = Dir.File("draft smith/Draftsmith.exe");
    test::WriteFakeDesigner(Exe);
    Folder = Dir.File("draft smith");
    F.Engine->SetDesignerExe(Exe);
  }
  // Declared first, so it is destroyed last, after the message handler and F's engines and data
  // sets.
  TempDir Dir;
  std::string Exe, Folder;
  TForm F;
  std::vector<std::string> Messages;
  TScopedMessageHandler Handler{[this](const std::string& t) { Messages.push_back(t); }};
};

// Listed links are those bound to this engine or to none, with or without a data set; LinkForeign,
// bound to Other, is left out. The name is DataSetName, else the component name (LinkOrders). A
// link without a data set gets an empty field list.
TEST_F(OpenDesignerTest, ListsOnlyThisEnginesLinksAndStartsWithReportAndDataSources) {
  TMemDataSet* customers = F.AddData("Customers", {"Id", "Name"}, true);
  TMemDataSet* orders = F.AddData("Orders", {"No", "Date"}, false);
  TMemDataSet* foreign = F.AddData("Foreign", {"X"}, true);
  F.AddLink("LinkCustomers", "Musteriler", customers, F.Engine);
  F.AddLink("LinkForeign", "Foreign", foreign, F.Other);
  F.AddLink("LinkOrders", "", orders, nullptr);  // unbound, no DataSetName
  F.AddLink("LinkEmpty", "Empty", nullptr, nullptr);

  ASSERT_TRUE(F.Engine->OpenDesigner("/reports/my report.json", &F.Form));
  // The fake designer records its arguments and working folder. The working folder is the
  // designer's own, and datasources.json is written beside it.
  const auto record = test::WaitForRecord(Exe);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->WorkDir, test::PhysicalPath(Folder));
  // The report path, which contains a space, arrives as one argument without quotes.
  EXPECT_EQ(record->Args,
            (std::vector<std::string>{"/reports/my report.json", "/ds:" + Folder + "/datasources.json"}));
  const auto json = nlohmann::json::parse(ReadUtf8TextFile(Folder + "/datasources.json"));
  EXPECT_EQ(json, nlohmann::json::parse(R"([
    {"name": "Musteriler", "fields": ["Id", "Name"]},
    {"name": "LinkOrders", "fields": ["No", "Date"]},
    {"name": "Empty", "fields": []}])"));
  EXPECT_TRUE(Messages.empty());
}

// One unbound link and one link on this engine are enough to produce the /ds option alone when no
// report is given.
TEST_F(OpenDesignerTest, ParametersWithoutReportOrDataSets) {
  F.AddLink("Link1", "", F.AddData("D1", {"A"}, true), nullptr);
  F.AddLink("Link2", "", F.AddData("D2", {"B"}, true), F.Engine);
  ASSERT_TRUE(F.Engine->OpenDesigner("", &F.Form));
  auto record = test::WaitForRecord(Exe);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Args, std::vector<std::string>{"/ds:" + Folder + "/datasources.json"});

  // No owner (or no links for this engine) and no report file: no file, no parameters.
  fs::remove(test::RecordFile(Exe));
  fs::remove(Folder + "/datasources.json");
  TComponent emptyForm;
  ASSERT_TRUE(F.Engine->OpenDesigner("", &emptyForm));
  record = test::WaitForRecord(Exe);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->Args.empty());
  EXPECT_FALSE(fs::exists(Folder + "/datasources.json"));

  fs::remove(test::RecordFile(Exe));
  // A null owner leaves no links to list, so only the report path is passed.
  ASSERT_TRUE(F.Engine->OpenDesigner("/r.json", nullptr));
  record = test::WaitForRecord(Exe);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Args, std::vector<std::string>{"/r.json"});
  EXPECT_FALSE(fs::exists(Folder + "/datasources.json"));
}

TEST_F(OpenDesignerTest, PreviewStartsWithReportAndPreviewOption) {
  // Preview needs a report: an empty path returns false.
  EXPECT_FALSE(F.Engine->OpenPreview(""));
  ASSERT_TRUE(F.Engine->OpenPreview("/reports/r.json"));
  const auto record = test::WaitForRecord(Exe);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Args, (std::vector<std::string>{"/reports/r.json", "/preview"}));
  EXPECT_EQ(record->WorkDir, test::PhysicalPath(Folder));
}

// A missing designer is reported through the message handler, once per call, naming the program
// folder as the place to put it, and both calls return false.
TEST_F(OpenDesignerTest, MissingDesignerShowsWhereToPlaceIt) {
  F.Engine->SetDesignerExe(Dir.File("nowhere/Draftsmith.exe"));
  F.AddLink("Link1", "", F.AddData("D1", {"A"}, true), nullptr);
  EXPECT_FALSE(F.Engine->OpenDesigner("/r.json", &F.Form));
  EXPECT_FALSE(F.Engine->OpenPreview("/r.json"));
  const std::string expected = std::string("Draftsmith.exe not found.\r\nPlace it here: ") + ProgramFolder();
  EXPECT_EQ(Messages, (std::vector<std::string>{expected, expected}));
}

TEST_F(OpenDesignerTest, UnwritableDataSourcesFileStopsBeforeStarting) {
  F.AddLink("Link1", "", F.AddData("D1", {"A"}, true), nullptr);
  // A folder at the file's path makes the write fail. The exception must name the file, and the
  // designer must not be started.
  fs::create_directories(Folder + "/datasources.json");  // a folder where the file must go
  try {
    F.Engine->OpenDesigner("/r.json", &F.Form);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("datasources.json"), std::string::npos) << e.what();
  }
  // A short wait that must find no record.
  EXPECT_FALSE(test::WaitForRecord(Exe, 300));
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The file exists but cannot be executed. OpenDesigner throws an exception naming the path instead
// of returning as if the designer had started.
TEST(OpenDesigner, ADesignerThatCannotStartIsAnErrorNamingIt) {
  test::TempDir dir;
  const std::string exe = dir.File("Draftsmith.exe");
  test::WriteFile(exe, "not a program");  // exists, but cannot be executed
  fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_write);
  TReportEngine engine;
  engine.SetDesignerExe(exe);
  try {
    engine.OpenDesigner("/r.json", nullptr);
    FAIL() << "reported as started";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(exe), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace korvel
