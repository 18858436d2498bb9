// The design-time package: registration, the report engine's component editor, the
// property editor and the search for the designer.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "data/uMemDataSet.h"
#include "design/IDERecorder.h"
#include "design/PDFDrawingRegister.h"
#include "design/PackageResources.h"
#include "engine/uReportEngine.h"
#include "engine/uRptDataSet.h"
#include "platform/Registry.h"
#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "support/FakeDesigner.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// A temporary registry and no KORVEL_DESIGNER for the lifetime of a test.
struct TIsolatedSearch {
  TempDir Dir;
  ScopedEnv Registry{"KORVEL_REGISTRY", Dir.File("config/registry.reg")};
  ScopedEnv Designer{"KORVEL_DESIGNER", nullptr};

  void Remember(const std::string& path) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Korvel", true));
    reg.WriteString("DesignerPath", path);
  }
  std::string Remembered() {
    TRegistry reg;
    return reg.OpenKeyReadOnly("Software\\Korvel") ? reg.ReadString("DesignerPath") : "";
  }
};

TEST(PackageRegistration, RegistersInOrderAndTheModulesRegisterAgain) {
  TIDERecorder ide;
  Register(ide);
  EXPECT_EQ(ide.Log, (std::vector<std::string>{
                         "splash Korvel Components",
                         "editor TReportEngine",
                         "components Korvel TPDFDrawing",
                         "components Korvel TReportEngine",
                         "components Korvel TRptDataSet",
                         "property TComponent TRptDataSet.ReportEngine",
                     }));
  ASSERT_EQ(ide.Splash.size(), 1u);
  EXPECT_EQ(ide.Splash[0].Status, "Korvel");
  EXPECT_EQ(ide.Splash[0].Logo.Width(), 32);
  EXPECT_EQ(ide.Splash[0].Logo.Height(), 35);
  for (const auto& entry : ide.Palette) {
    EXPECT_EQ(entry.Image.Width(), 32) << entry.ClassName;
    EXPECT_EQ(entry.Image.Height(), 32) << entry.ClassName;
  }

  TIDERecorder loaded;
  LoadPackage(loaded);
  std::vector<std::string> palette;
  for (const auto& entry : loaded.Palette) palette.push_back(entry.Page + " " + entry.ClassName);
  EXPECT_EQ(palette, (std::vector<std::string>{"Korvel TPDFDrawing", "Korvel TReportEngine", "Korvel TPDFDrawing",
                                               "Korvel TReportEngine", "Korvel TRptDataSet"}));
}

TEST(PackageRegistration, ImagesAre24BitPngsMatchingTheirSources) {
  for (const std::string& name : PackageResourceNames()) {
    const auto bytes = PackageResource(name);
    const std::string embedded(bytes.begin(), bytes.end());
    EXPECT_EQ(embedded, test::ReadFile(test::SourceDir() + "/src/design/res/" + name + ".png"))
        << name << ": run src/design/res/make_images.py";
    ASSERT_GT(embedded.size(), 26u);
    EXPECT_EQ(embedded.substr(1, 3), "PNG");
    EXPECT_EQ(embedded[24], 8) << name;  // bit depth
    EXPECT_EQ(embedded[25], 2) << name;  // colour type: RGB, no alpha
  }
  EXPECT_THROW(PackageResource("TNOTHING"), Exception);
}

TEST(ReportEngineProperty, ListsTheEnginesOfTheDesignedForm) {
  TIDERecorder ide;
  Register(ide);
  auto editor = ide.CreatePropertyEditor("TRptDataSet", "ReportEngine");
  ASSERT_TRUE(editor);
  std::vector<std::string> values;
  editor->GetValues([&](const std::string& v) { values.push_back(v); });
  EXPECT_TRUE(values.empty());  // no form being designed

  TComponent form;
  (new TReportEngine(&form))->SetName("Invoices");
  (new TMemDataSet(&form))->SetName("Data");
  (new TRptDataSet(&form))->SetName("Link");
  (new TReportEngine(&form))->SetName("Labels");
  ide.Root = &form;
  editor->GetValues([&](const std::string& v) { values.push_back(v); });
  EXPECT_EQ(values, (std::vector<std::string>{"Invoices", "Labels"}));
}

// Library paths that list places in the temporary folder through a macro.
class DesignerSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Ide.ProjectFileName = Root("projects/app/App.dproj");
    Ide.Options = {
        {"LibraryPath", "$(TOOLS)/lib; ;" + Root("plain")},
        {"BrowsingPath", std::nullopt},
        {"LibraryPath_Win32", ""},
        {"LibraryPath_Win64", "  $(NOTHING)  "},
        {"BrowsingPath_Win64", "$(TOOLS)/browse"},
    };
    Ide.Macros = [this](const std::string& text) {
      if (text.starts_with("$(TOOLS)")) return Root("tools") + text.substr(8);
      return std::string();
    };
  }
  std::string Root(const std::string& rel) { return S.Dir.File("tree/" + rel); }

  TIsolatedSearch S;
  TIDERecorder Ide;
};

TEST_F(DesignerSearchTest, CandidatesInOrder) {
  S.Remember(Root("stale/Draftsmith.exe"));
  ScopedEnv env("KORVEL_DESIGNER", Root("env/Draftsmith.exe"));
  EXPECT_EQ(DraftsmithCandidates(&Ide, Root("bpl/pkg/KorvelLib.bpl")),
            (std::vector<std::string>{
                Root("stale/Draftsmith.exe"),
                Root("env/Draftsmith.exe"),
                Root("bpl/pkg/Draftsmith.exe"),
                Root("bpl/Draftsmith.exe"),
                Root("projects/app/Draftsmith.exe"),
                Root("projects/app/Designer/Draftsmith.exe"),
                Root("projects/Designer/Draftsmith.exe"),
                Root("projects/Draftsmith.exe"),
                Root("tools/lib/Draftsmith.exe"),
                Root("tools/lib/Designer/Draftsmith.exe"),
                Root("plain/Draftsmith.exe"),
                Root("plain/Designer/Draftsmith.exe"),
                "$(NOTHING)/Draftsmith.exe",  // no expansion: the entry as written
                "$(NOTHING)/Designer/Draftsmith.exe",
                Root("tools/browse/Draftsmith.exe"),
                Root("tools/browse/Designer/Draftsmith.exe"),
            }));
  // Without IDE services only the registry, the environment and the package count.
  EXPECT_EQ(DraftsmithCandidates(nullptr, Root("bpl/pkg/KorvelLib.bpl")).size(), 4u);
}

TEST_F(DesignerSearchTest, FirstExistingCandidateWinsAndAStaleValueIsSkipped) {
  S.Remember(Root("stale/Draftsmith.exe"));
  const std::string package = Root("bpl/pkg/KorvelLib.bpl");
  // Placed from the last candidate to the first: each new one takes over.
  const std::vector<std::string> places = {
      Root("tools/browse/Designer/Draftsmith.exe"), Root("plain/Draftsmith.exe"),
      Root("tools/lib/Designer/Draftsmith.exe"),    Root("projects/Draftsmith.exe"),
      Root("projects/Designer/Draftsmith.exe"),     Root("projects/app/Designer/Draftsmith.exe"),
      Root("projects/app/Draftsmith.exe"),          Root("bpl/Draftsmith.exe"),
      Root("bpl/pkg/Draftsmith.exe"),
  };
  for (const std::string& place : places) {
    test::WriteFakeDesigner(place);
    EXPECT_EQ(FindDraftsmithExe(&Ide, package), place);
  }
  test::WriteFakeDesigner(Root("env/Draftsmith.exe"));
  ScopedEnv env("KORVEL_DESIGNER", Root("env/Draftsmith.exe"));
  EXPECT_EQ(FindDraftsmithExe(&Ide, package), Root("env/Draftsmith.exe"));
  test::WriteFakeDesigner(Root("stale/Draftsmith.exe"));
  EXPECT_EQ(FindDraftsmithExe(&Ide, package), Root("stale/Draftsmith.exe"));
  EXPECT_TRUE(Ide.Dialogs.empty());
}

TEST_F(DesignerSearchTest, OptionsThatFailAreSkipped) {
  struct TFailingIDE : TIDERecorder {
    std::optional<std::string> EnvironmentOption(const std::string& Name) override {
      if (Name == "LibraryPath") throw Exception("option not available");
      return TIDERecorder::EnvironmentOption(Name);
    }
  } ide;
  ide.Options = Ide.Options;
  ide.Macros = Ide.Macros;
  const auto candidates = DraftsmithCandidates(&ide, "");
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0], "$(NOTHING)/Draftsmith.exe");
}

TEST_F(DesignerSearchTest, TheFileDialogIsLastAndItsChoiceIsRemembered) {
  S.Remember(Root("stale/Draftsmith.exe"));
  EXPECT_EQ(FindDraftsmithExe(&Ide, ""), "");  // cancelled
  ASSERT_EQ(Ide.Dialogs.size(), 1u);
  EXPECT_EQ(Ide.Dialogs[0].Title, "Draftsmith.exe konumunu secin");
  EXPECT_EQ(Ide.Dialogs[0].Filter, "Draftsmith.exe|Draftsmith.exe");
  EXPECT_EQ(Ide.Dialogs[0].FileName, "Draftsmith.exe");
  EXPECT_TRUE(Ide.Dialogs[0].PathMustExist);
  EXPECT_TRUE(Ide.Dialogs[0].FileMustExist);
  EXPECT_EQ(S.Remembered(), Root("stale/Draftsmith.exe"));

  const std::string picked = Root("picked/Draftsmith.exe");
  Ide.FileDialog = [&](const TOpenFileDialogOptions&, std::string& file) {
    file = picked;
    return true;
  };
  EXPECT_EQ(FindDraftsmithExe(&Ide, ""), "");  // a file that does not exist is not taken
  EXPECT_EQ(S.Remembered(), Root("stale/Draftsmith.exe"));
  test::WriteFakeDesigner(picked);
  EXPECT_EQ(FindDraftsmithExe(&Ide, ""), picked);
  EXPECT_EQ(S.Remembered(), picked);
  Ide.FileDialog = nullptr;
  EXPECT_EQ(FindDraftsmithExe(&Ide, ""), picked);  // found in the registry now
  EXPECT_EQ(Ide.Dialogs.size(), 3u);
}

// A form being designed with two engines and three links.
class DesignReportVerbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Exe = S.Dir.File("designer dir/Draftsmith.exe");
    test::WriteFakeDesigner(Exe);
    Register(Ide);
    Engine = new TReportEngine(&Form);
    Engine->SetName("Engine1");
    Other = new TReportEngine(&Form);
    Other->SetName("Engine2");
  }
  TMemDataSet* Data(const std::string& name, const std::vector<std::string>& fields) {
    auto* ds = new TMemDataSet(&Form);
    ds->SetName(name);
    for (const auto& f : fields) ds->AddField(f, ftString);
    ds->Open();
    return ds;
  }
  void Link(const std::string& name, const std::string& dataSetName, TDataSet* ds, TComponent* engine) {
    auto* link = new TRptDataSet(&Form);
    link->SetName(name);
    link->SetDataSetName(dataSetName);
    link->SetDataSet(ds);
    link->SetReportEngine(engine);
  }
  void Execute(TReportEngine* engine) {
    auto editor = Ide.CreateComponentEditor("TReportEngine", engine);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->GetVerbCount(), 1);
    EXPECT_EQ(editor->GetVerb(0), "Design Report...");
    EXPECT_EQ(editor->GetVerb(3), "Design Report...");
    editor->ExecuteVerb(1);  // only verb 0 acts
    editor->ExecuteVerb(0);
  }

  TIsolatedSearch S;
  TIDERecorder Ide;
  TComponent Form;
  TReportEngine* Engine = nullptr;
  TReportEngine* Other = nullptr;
  std::string Exe;
};

TEST_F(DesignReportVerbTest, StartsTheDesignerWithThisEnginesDataSets) {
  S.Remember(Exe);
  Link("Link1", "Customers", Data("Cust", {"Id", "Name"}), Engine);
  Link("Link2", "Foreign", Data("For", {"X"}), Other);
  Link("LinkOrders", "", Data("Ord", {"No", "Amount"}), nullptr);
  Engine->SetReportFile("/reports/sales report.json");
  Execute(Engine);

  const auto record = test::WaitForRecord(Exe);
  ASSERT_TRUE(record);
  const std::string folder = S.Dir.File("designer dir");
  EXPECT_EQ(record->WorkDir, test::PhysicalPath(folder));
  EXPECT_EQ(record->Args,
            (std::vector<std::string>{"/reports/sales report.json", "/ds:" + folder + "/datasources.json"}));
  EXPECT_EQ(nlohmann::json::parse(ReadUtf8TextFile(folder + "/datasources.json")), nlohmann::json::parse(R"([
    {"name": "Customers", "fields": ["Id", "Name"]},
    {"name": "LinkOrders", "fields": ["No", "Amount"]}])"));
  EXPECT_TRUE(Ide.MessageBoxes.empty());
}

TEST_F(DesignReportVerbTest, NoDataSetsAndNoReportStartsWithoutParameters) {
  ScopedEnv env("KORVEL_DESIGNER", Exe);
  Link("Link2", "Foreign", Data("For", {"X"}), Other);
  Execute(Engine);
  const auto record = test::WaitForRecord(Exe);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->Args.empty());
  EXPECT_FALSE(fs::exists(S.Dir.File("designer dir/datasources.json")));
}

TEST_F(DesignReportVerbTest, NotFoundShowsTheInstructions) {
  Execute(Engine);
  EXPECT_EQ(Ide.Dialogs.size(), 1u);
  EXPECT_EQ(Ide.MessageBoxes,
            std::vector<std::string>{"Draftsmith.exe bulunamadi.\r\n\r\n"
                                     "Lutfen exe dosyasinin yolunu manuel olarak ayarlayin:\r\n"
                                     "  - Bu menuyu tekrar tiklayin > dosya secim penceresi cikar\r\n"
                                     "  - VEYA registry: HKCU\\Software\\Korvel\\DesignerPath\r\n"
                                     "  - VEYA env var: KORVEL_DESIGNER"});
  EXPECT_FALSE(test::WaitForRecord(Exe, 200));
}

TEST_F(DesignReportVerbTest, AnUnwritableDesignerFolderReachesTheCallerAndStartsNothing) {
  S.Remember(Exe);
  Link("Link1", "", Data("D", {"A"}), nullptr);
  fs::create_directories(S.Dir.File("designer dir/datasources.json"));  // cannot become a file
  auto editor = Ide.CreateComponentEditor("TReportEngine", Engine);
  EXPECT_THROW(editor->ExecuteVerb(0), Exception);
  EXPECT_FALSE(test::WaitForRecord(Exe, 300));
}

}  // namespace
}  // namespace korvel
