/*
 * Checks font and folder lookup by its results. It covers scoring and picking entries from a
 * Windows-style font registry listing, and finding the documents folder from HOME and the XDG
 * user-dirs file. It also covers finding font files in that folder by a fixed naming rule while
 * refusing names that would leave it, and asking fontconfig for a family's file. The fontconfig
 * cases skip when the expected font packages are not installed, since their answers depend on the
 * machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/DocumentsFolder.h"
#include "platform/FontRegistry.h"
#include "platform/SystemFonts.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::ScopedEnv;
using namespace std::string_literals;

// Each case pairs a registry value name and its data file with a requested family and style. The
// expected scores read as 20 when both style flags match, 15 when one matches and 10 when neither
// does. Family names compare without case or spaces, "Oblique" counts as italic, and the whole
// name before the parenthesis, "&" included, is the family.
TEST(FontRegistry, ScoresValuesByFamilyAndStyle) {
  struct Case {
    const char* value;
    const char* data;
    const char* name;
    bool bold, italic;
    int score;
  } cases[] = {
      {"Arial Bold Italic (TrueType)", "arialbi.ttf", "Arial", true, true, 20},
      {"Arial Bold Italic (TrueType)", "arialbi.ttf", "Arial", false, false, 10},
      {"Arial Bold Italic (TrueType)", "arialbi.ttf", "Arial", true, false, 15},
      {"Arial (TrueType)", "arial.ttf", "Arial", false, false, 20},
      {"Arial (TrueType)", "ARIAL.TTF", "arial", true, false, 15},
      {"Times New Roman (TrueType)", "times.ttf", "Times New Roman", false, false, 20},
      {"Myriad Pro Oblique (OpenType)", "myriad-it.otf", "MyriadPro", false, true, 20},
      {"Cambria & Cambria Math (TrueType)", "cambria.ttc", "Cambria&CambriaMath", false, false, 20},
      {"Arial Black (TrueType)", "ariblk.ttf", "Arial", false, false, -1},
      {"Arial (TrueType)", "arial.fon", "Arial", false, false, -1},
      {"Arial (TrueType)", "", "Arial", false, false, -1},
  };
  // The -1 rows are refused outright: a family with an extra word, a data file with an extension
  // unlike the accepted rows, and empty data. The streamed value and data name the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(ScoreFontRegistryValue(c.value, c.data, c.name, c.bold, c.italic), c.score) << c.value << " " << c.data;
}

// The highest score wins. A family with no entry gives an empty string rather than the nearest
// face.
TEST(FontRegistry, PicksTheBestValueAndJoinsTheFontsFolder) {
  const std::vector<TFontRegistryValue> values = {
      {"Arial (TrueType)", "arial.ttf"},
      {"Arial Bold (TrueType)", "arialbd.ttf"},
      {"Arial Italic (TrueType)", "/opt/fonts/ariali.ttf"},
      {"Arial Bold Italic (TrueType)", "arialbi.ttf"},
      {"Arial Bold (OpenType)", "arialbd2.otf"},  // same score as the earlier bold entry
  };
  EXPECT_EQ(PickFontRegistryFile(values, "/win/Fonts", "Arial", false, false), "/win/Fonts/arial.ttf");
  // The two bold entries score the same, and the earlier one is kept.
  EXPECT_EQ(PickFontRegistryFile(values, "/win/Fonts", "Arial", true, false), "/win/Fonts/arialbd.ttf");
  // An absolute data path is returned as written; only bare file names are joined to the fonts
  // folder.
  EXPECT_EQ(PickFontRegistryFile(values, "/win/Fonts", "Arial", false, true), "/opt/fonts/ariali.ttf");
  EXPECT_EQ(PickFontRegistryFile(values, "/win/Fonts", "Arial", true, true), "/win/Fonts/arialbi.ttf");
  EXPECT_EQ(PickFontRegistryFile(values, "/win/Fonts", "Verdana", false, false), "");
}

// The config folder does not exist yet, so the first lookup falls back to HOME/Documents.
TEST(DocumentsFolder, FollowsUserDirsThenHome) {
  test::TempDir dir;
  ScopedEnv home("HOME", dir.Path().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", dir.File("cfg").c_str());
  EXPECT_EQ(DocumentsFolder(), dir.File("Documents"));
  std::filesystem::create_directories(dir.File("cfg"));
  // Commented lines and other keys are skipped, "$HOME" expands to HOME, and the trailing slash is
  // dropped, giving the Belgeler folder.
  test::WriteFile(dir.File("cfg/user-dirs.dirs"),
                  "# XDG_DOCUMENTS_DIR=\"$HOME/Wrong\"\nXDG_DESKTOP_DIR=\"$HOME/Masaustu\"\n"
                  "XDG_DOCUMENTS_DIR=\"$HOME/Belgeler/\"\n");
  EXPECT_EQ(DocumentsFolder(), dir.File("Belgeler"));
  // An absolute value is taken as written.
  test::WriteFile(dir.File("cfg/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(DocumentsFolder(), "/srv/docs");
  // An unquoted relative value is not used, so the lookup falls back to HOME/Documents again.
  test::WriteFile(dir.File("cfg/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=relative\n");
  EXPECT_EQ(DocumentsFolder(), dir.File("Documents"));
  // A value holding a NUL byte names no folder: the line is passed over.
  test::WriteFile(dir.File("cfg/user-dirs.dirs"),
                  "XDG_DOCUMENTS_DIR=\"/srv/docs\"\nXDG_DOCUMENTS_DIR=\"$HOME/Bel\0geler\"\n"s);
  // The "s" suffix on the written text keeps the NUL and what follows it, where a plain literal
  // would stop at the NUL. The valid line before it still gives the folder.
  EXPECT_EQ(DocumentsFolder(), "/srv/docs");
  ScopedEnv noHome("HOME", nullptr);
  ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
  // With neither HOME nor a config folder there is nothing to build a path from, so the result is
  // empty.
  EXPECT_EQ(DocumentsFolder(), "");
}

// Files are looked up as Family.otf, Family-Bold.otf and Family-BoldItalic.otf inside the given
// folder.
TEST(SystemFonts, DocumentsFolderNamingRule) {
  test::TempDir dir;
  EXPECT_EQ(FindDocumentsFontFile(dir.Path(), "MyFont", true, false), "");
  test::WriteFile(dir.File("MyFont-Bold.otf"), "x");
  test::WriteFile(dir.File("MyFont-BoldItalic.otf"), "x");
  EXPECT_EQ(FindDocumentsFontFile(dir.Path(), "MyFont", true, false), dir.File("MyFont-Bold.otf"));
  EXPECT_EQ(FindDocumentsFontFile(dir.Path(), "MyFont", true, true), dir.File("MyFont-BoldItalic.otf"));
  // A regular or italic request is not served by the bold files.
  EXPECT_EQ(FindDocumentsFontFile(dir.Path(), "MyFont", false, false), "");
  EXPECT_EQ(FindDocumentsFontFile(dir.Path(), "MyFont", false, true), "");
  test::WriteFile(dir.File("MyFont.otf"), "x");
  // Once the plain file exists, an italic request with no italic file falls back to it.
  EXPECT_EQ(FindDocumentsFontFile(dir.Path(), "MyFont", false, true), dir.File("MyFont.otf"));
  // An empty folder name finds nothing.
  EXPECT_EQ(FindDocumentsFontFile("", "MyFont", false, false), "");
}

TEST(SystemFonts, DocumentsFolderLookupStaysInTheFolder) {
  // Every file below exists, but none of these names may reach it from "docs".
  test::TempDir dir;
  std::filesystem::create_directories(dir.File("docs/sub"));
  test::WriteFile(dir.File("Outside.otf"), "x");
  test::WriteFile(dir.File("docs/sub/Inner.otf"), "x");
  test::WriteFile(dir.File("docs/sub/Inner-Bold.otf"), "x");
  test::WriteFile(dir.File("docs/A..B.otf"), "x");
  test::WriteFile(dir.File("docs/Plain.otf"), "x");
  const std::string docs = dir.File("docs");
  // These cover a parent step, "/" and "\" separators, "./", ".." inside a name even when such a
  // file exists, and a NUL. The explicit length keeps the bytes after the NUL, so a lookup cut
  // short at it would have found Plain.otf.
  const std::vector<std::string> names = {"../Outside", "sub/Inner", "sub\\Inner", "./sub/Inner", "A..B", "..",
                                         std::string("Plain\0/../../Outside", 21)};
  for (const std::string& name : names) {
    EXPECT_EQ(FindDocumentsFontFile(docs, name, false, false), "") << name;
    EXPECT_EQ(FindDocumentsFontFile(docs, name, true, false), "") << name;
  }
  // Plain itself is found, so the refusals above come from the names and not from missing files.
  EXPECT_EQ(FindDocumentsFontFile(docs, "Plain", false, false), dir.File("docs/Plain.otf"));
}

TEST(SystemFonts, FontconfigAcceptsOnlyTheFamilyOrItsMetricAliases) {
  const std::string sans = FindSystemFontFile("Liberation Sans", false, false);
  if (sans.empty()) GTEST_SKIP() << "fonts-liberation2 missing";
  // A metric alias resolves to the same file as the family it stands in for.
  EXPECT_EQ(FindSystemFontFile("Arial", false, false), sans);
  EXPECT_EQ(std::filesystem::path(FindSystemFontFile("Liberation Sans", true, false)).filename(),
            "LiberationSans-Bold.ttf");
  EXPECT_EQ(std::filesystem::path(FindSystemFontFile("DejaVu Sans", false, true)).filename(),
            "DejaVuSans-Oblique.ttf");
  // An unknown family gives an empty string instead of whatever fallback face fontconfig would
  // offer.
  EXPECT_EQ(FindSystemFontFile("Korvel No Such Family", false, false), "");
  EXPECT_EQ(FindSystemFontFile("", false, false), "");
}

// Family names written without their spaces (as in PostScript names and file names)
// find the same faces as the names fontconfig lists.
TEST(SystemFonts, FamilyNamesCompareWithoutSpacesOrCase) {
  const std::string dejavu = FindSystemFontFile("DejaVu Sans", false, false);
  const std::string serifBold = FindSystemFontFile("Liberation Serif", true, false);
  if (dejavu.empty() || serifBold.empty()) GTEST_SKIP() << "fonts-dejavu-core or fonts-liberation2 missing";
  EXPECT_EQ(FindSystemFontFile("DejaVuSans", false, false), dejavu);
  EXPECT_EQ(FindSystemFontFile("dejavusans", false, false), dejavu);
  EXPECT_EQ(FindSystemFontFile("LiberationSerif", true, false), serifBold);
  // Doubled inner spaces and a trailing space are ignored as well.
  EXPECT_EQ(FindSystemFontFile("Liberation  Serif ", true, false), serifBold);
  EXPECT_EQ(std::filesystem::path(FindSystemFontFile("LiberationSerif", false, false)).filename(),
            "LiberationSerif-Regular.ttf");
  // Still only that family: another name is not accepted for the fallback face.
  EXPECT_EQ(FindSystemFontFile("DejaVuSansX", false, false), "");
}

}  // namespace
}  // namespace korvel
