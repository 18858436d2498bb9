/*
 * Tests how fonts are cached, named and located. TPDFFontManager keeps one font per key from
 * KeyOf, and gives each new key the next resource name and object number in the order it is first
 * asked for. A font whose file is missing or won't load falls back to whatever the resolver
 * returns for Arial, stored under the requested key. EmitAll then writes each cached font into the
 * writer. ResolveFontFile tries system fonts first, then the Documents folder under HOME, and
 * falls back to Arial last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "PdfFontTestSupport.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::ScopedEnv;

using namespace fonttest;

// The cases show the key format: the lowercased name, "|", then the bold flag and the italic flag,
// each written as -1 for true and 0 for false, so bold upright Arial gives "arial|-10".
TEST(PDFFontManager, KeyOf) {
  struct Case {
    const char* name;
    bool bold, italic;
    const char* key;
  } cases[] = {
      {"Arial", true, false, "arial|-10"}, {"Arial", false, false, "arial|00"},  {"ARIAL", false, true, "arial|0-1"},
      {"Arial", true, true, "arial|-1-1"}, {"Times New", false, false, "times new|00"},
  };
  for (const Case& c : cases) EXPECT_EQ(TPDFFontManager::KeyOf(c.name, c.bold, c.italic), c.key) << c.name;
}

// Fonts come from the fixtures through a resolver the test controls.
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "arial" points at the OTF fixture, so a font that fell back reports IsCFF, which tells it
    // apart from the TrueType "korvel".
    Files = {{"korvel", Fixture("korvel-test.ttf")}, {"arial", Fixture("korvel-test.otf")},
             {"broken", Dir.File("broken.ttf")}};
    // The first 300 bytes of a valid font give a file that exists but cannot be loaded.
    test::WriteFile(Dir.File("broken.ttf"), FixtureBytes("korvel-test.ttf").substr(0, 300));
    // The name is lowercased so "KORVEL" and "Korvel" find the same file; an unknown name returns
    // an empty path, and Calls counts every resolution so cache hits can be seen.
    Manager.SetResolver([this](const std::string& name, bool bold, bool) -> std::string {
      ++Calls;
      std::string key = name;
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Bold Korvel gets a different file, so the bold entry is a separate font.
      if (bold && key == "korvel") return Fixture("upem0.ttf");
      auto it = Files.find(key);
      return it == Files.end() ? std::string() : it->second;
    });
  }

  test::TempDir Dir;
  TPDFVectorWriter Writer;
  // Declared after Writer, so Writer is constructed first and Manager can keep its reference.
  TPDFFontManager Manager{Writer};
  std::map<std::string, std::string> Files;
  int Calls = 0;
};

TEST_F(ManagerTest, OneEntryPerFamilyAndStyleWithResourceNamesInOrder) {
  std::string res;
  int obj = 0;
  TPDFFont& a = Manager.GetFont("Korvel", false, false, res, obj);
  EXPECT_EQ(res, "/F0");
  EXPECT_EQ(obj, 3);
  EXPECT_EQ(a.ObjNum(), 3);
  EXPECT_FALSE(a.IsCFF());
  TPDFFont& b = Manager.GetFont("KORVEL", false, false, res, obj);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(res, "/F0");
  EXPECT_EQ(obj, 3);
  TPDFFont& bold = Manager.GetFont("Korvel", true, false, res, obj);
  EXPECT_NE(&bold, &a);
  EXPECT_EQ(res, "/F1");
  EXPECT_EQ(obj, 4);
  // One call for "Korvel" and one for bold "Korvel"; "KORVEL" has the same lowercased key and
  // never reaches the resolver.
  EXPECT_EQ(Calls, 2);  // the second request for the same key was served from the cache
}

TEST_F(ManagerTest, MissingOrBrokenFontsFallBackToArialUnderTheirOwnKey) {
  std::string res;
  int obj = 0;
  TPDFFont& missing = Manager.GetFont("NoSuchFont", false, false, res, obj);
  EXPECT_TRUE(missing.IsCFF());  // the fixture that plays Arial here
  EXPECT_EQ(res, "/F0");
  // Broken's file exists but fails to load, so it also falls back; its key "broken|-1-1" keeps it
  // apart from NoSuchFont's entry.
  TPDFFont& broken = Manager.GetFont("Broken", true, true, res, obj);
  EXPECT_TRUE(broken.IsCFF());
  EXPECT_NE(&broken, &missing);
  EXPECT_EQ(res, "/F1");
  EXPECT_EQ(Manager.Count(), 2u);
}

TEST_F(ManagerTest, ArialMissingOrBrokenRaises) {
  std::string res;
  int obj = 0;
  Files.erase("arial");
  // With no Arial entry the fallback resolves to an empty path, so GetFont has nothing left to
  // load.
  EXPECT_THROW(Manager.GetFont("Nope", false, false, res, obj), Exception);
  Files["arial"] = Dir.File("broken.ttf");
  try {
    Manager.GetFont("Nope", false, false, res, obj);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // When the fallback file itself is damaged, the error names that file.
    EXPECT_NE(std::string(e.what()).find("broken.ttf"), std::string::npos) << e.what();
  }
  // Neither failed request left an entry in the cache.
  EXPECT_EQ(Manager.Count(), 0u);
}

TEST_F(ManagerTest, EmitAllWritesEveryFontOnceAtItsReservedNumber) {
  if (!HavePdfTools()) GTEST_SKIP() << "PDF tools missing";
  std::string r0, r1;
  int o0 = 0, o1 = 0;
  double adv = 0;
  const std::string a = Manager.GetFont("Korvel", false, false, r0, o0).EncodeText("AB", adv);
  const std::string b = Manager.GetFont("Arial", false, false, r1, o1).EncodeText("BA", adv);
  const int content = Writer.AddContentStream("BT " + r0 + " 20 Tf 40 700 Td <" + a + "> Tj ET\nBT " + r1 +
                                              " 20 Tf 40 600 Td <" + b + "> Tj ET\n");
  Writer.AddPage(595, 842, content,
                 "<< /Font << " + r0 + " " + std::to_string(o0) + " 0 R " + r1 + " " + std::to_string(o1) +
                     " 0 R >> >>");
  Manager.EmitAll();
  // The second EmitAll must not write anything again; exactly two Type0 dictionaries prove it.
  Manager.EmitAll();
  Writer.SaveToFile(Dir.File("two.pdf"));
  const std::string pdf = test::ReadFile(Dir.File("two.pdf"));
  std::size_t type0 = 0;
  // Each search restarts one byte past the previous match, so every occurrence is counted once.
  for (std::size_t p = pdf.find("/Subtype /Type0"); p != std::string::npos; p = pdf.find("/Subtype /Type0", p + 1))
    ++type0;
  EXPECT_EQ(type0, 2u);
  ExpectQpdfClean(Dir.File("two.pdf"));  // no reserved object left unwritten
  const std::string text = test::RunProcess({"pdftotext", Dir.File("two.pdf"), "-"}).Out;
  // The two runs sit on different baselines, so pdftotext puts them on separate lines.
  EXPECT_EQ(text.substr(0, 7), "AB\n\nBA\n");
}

// Environment variables changed for one test and restored afterwards.
TEST(ResolveFontFile, SystemFontsDocumentsFolderThenArial) {
  const std::string arial = FindSystemFontFile("Arial", false, false);
  // On a machine without an Arial substitute the resolution checks below can't hold, so the test
  // is skipped.
  if (arial.empty()) GTEST_SKIP() << "no face for Arial (fonts-liberation2 missing)";
  EXPECT_EQ(std::filesystem::path(arial).filename(), "LiberationSans-Regular.ttf");
  EXPECT_EQ(std::filesystem::path(ResolveFontFile("Arial", true, true)).filename(), "LiberationSans-BoldItalic.ttf");
  EXPECT_EQ(std::filesystem::path(ResolveFontFile("Times New Roman", false, false)).filename(),
            "LiberationSerif-Regular.ttf");
  EXPECT_EQ(std::filesystem::path(ResolveFontFile("dejavu sans", true, false)).filename(), "DejaVuSans-Bold.ttf");
  // Names written without their spaces find the family too, not the Arial fallback.
  EXPECT_EQ(std::filesystem::path(ResolveFontFile("DejaVuSans", false, false)).filename(), "DejaVuSans.ttf");
  EXPECT_EQ(std::filesystem::path(ResolveFontFile("LiberationSerif", true, false)).filename(),
            "LiberationSerif-Bold.ttf");

  test::TempDir home;
  // Pointing HOME at a temporary directory makes the Documents folder the one created below.
  ScopedEnv h("HOME", home.Path());
  ScopedEnv x("XDG_CONFIG_HOME", home.File("config"));
  std::filesystem::create_directories(home.File("Documents"));
  // A family fontconfig does not know comes from the documents folder ...
  EXPECT_EQ(FindSystemFontFile("KorvelDocFont", true, false), "");
  EXPECT_EQ(ResolveFontFile("KorvelDocFont", true, false), arial);
  test::WriteFile(home.File("Documents/KorvelDocFont-Bold.otf"), FixtureBytes("korvel-test.otf"));
  EXPECT_EQ(ResolveFontFile("KorvelDocFont", true, false), home.File("Documents/KorvelDocFont-Bold.otf"));
  // A regular request ignores the -Bold file.
  EXPECT_EQ(ResolveFontFile("KorvelDocFont", false, false), arial);  // looks for KorvelDocFont.otf only
  test::WriteFile(home.File("Documents/KorvelDocFont.otf"), FixtureBytes("korvel-test.otf"));
  // An italic request is served by the plain file.
  EXPECT_EQ(ResolveFontFile("KorvelDocFont", false, true), home.File("Documents/KorvelDocFont.otf"));
  // A name that is a path does not reach files outside the documents folder.
  test::WriteFile(home.File("KorvelOutside.otf"), FixtureBytes("korvel-test.otf"));
  // A ".." in the name can't reach outside Documents, so the Arial fallback is used.
  EXPECT_EQ(ResolveFontFile("../KorvelOutside", false, false), arial);
  // ... and the manager loads it from there.
  TPDFVectorWriter w;
  TPDFFontManager m(w);
  std::string res;
  int obj = 0;
  EXPECT_TRUE(m.GetFont("KorvelDocFont", true, false, res, obj).IsCFF());
  // The fallback font's BaseFont comes from the system's Arial substitute.
  EXPECT_EQ(m.GetFont("NoSuchFamilyAnywhere", false, false, res, obj).BaseFont(), "LiberationSans");
}

}  // namespace
}  // namespace korvel
