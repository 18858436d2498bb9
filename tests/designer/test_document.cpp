// The designed document and its commands, without a window.

#include <gtest/gtest.h>

#include <filesystem>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "designer/DesignDocument.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel::designer {
namespace {

namespace fs = std::filesystem;

}  // namespace
}  // namespace korvel::designer

namespace korvel::test {
// Files this process writes may not grow beyond Bytes while the object lives, as on
// a full disk (writes beyond it fail instead of raising SIGXFSZ).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    limit.rlim_cur = Bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    signal(SIGXFSZ, FOldHandler);
  }

 private:
  rlimit FOld{};
  sighandler_t FOldHandler;
};
}  // namespace korvel::test

namespace korvel::designer {
namespace {

TDesignDocument& WithBand(TDesignDocument& doc) {
  doc.NewReport({});
  doc.AddBand(btMasterData);
  return doc;
}

// Each edit, then undo back to the start and redo to the end: every state on the way
// comes back exactly, and the history names the steps.
TEST(DesignDocument, EveryEditUndoesAndRedoes) {
  TDesignDocument doc;
  doc.NewReport({});
  std::vector<std::string> states{doc.Snapshot()};
  auto step = [&](const std::function<void()>& edit) {
    edit();
    states.push_back(doc.Snapshot());
    ASSERT_NE(states[states.size() - 2], states.back()) << "the edit changed nothing";
  };
  step([&] { doc.AddBand(btMasterData); });
  step([&] { doc.AddBand(btPageHeader, 0); });
  step([&] { doc.SetBandValue(1, "dataSource", "Orders"); });
  step([&] { doc.AddElement(1, retLabel, 5, 2); });
  step([&] { doc.AddElement(1, retBarcode, 200, 2); });
  step([&] { doc.AddBoundField(1, "Orders", "amount", 300, 2); });
  step([&] { doc.AddBoundField(1, "Customers", "name", 300, 20); });
  step([&] { doc.MoveElements({{1, 0}, {1, 1}}, 10, 5); });
  step([&] { doc.SetElementBounds({1, 1}, 0, 0, 90, 30); });
  step([&] { doc.SetElementValue({{1, 0}}, "fontSize", 14); });
  step([&] { doc.Align({{1, 2}, {1, 0}}, TAlign::Left); });
  step([&] { doc.BringToFront({{1, 0}}); });
  step([&] { doc.Duplicate({{1, 0}}); });
  step([&] { doc.MoveBand(0, 1); });
  step([&] { doc.RemoveElements({{0, 4}}); });
  step([&] { doc.RemoveBand(1); });

  const TReportElement& field = *doc.Page().Bands()[0]->Elements()[1];
  EXPECT_EQ(field.DataField, "amount");  // the band walks Orders: the field alone
  EXPECT_EQ(doc.Page().Bands()[0]->Elements()[2]->DataField, "Customers.name");

  QUndoStack& undo = doc.UndoStack();
  ASSERT_EQ(undo.count(), static_cast<int>(states.size()) - 1);
  EXPECT_EQ(undo.text(0).toStdString(), "Add Master Data band");
  EXPECT_EQ(undo.text(9).toStdString(), "Set fontSize");
  for (int i = undo.count() - 1; i >= 0; --i) {
    undo.undo();
    EXPECT_EQ(doc.Snapshot(), states[i]) << "after undoing " << undo.text(i).toStdString();
  }
  EXPECT_FALSE(doc.Modified());
  for (int i = 1; i < static_cast<int>(states.size()); ++i) {
    undo.redo();
    EXPECT_EQ(doc.Snapshot(), states[i]);
  }
}

TEST(DesignDocument, ElementEditsFollowTheFileRules) {
  TDesignDocument doc;
  WithBand(doc);
  const TElemRef line = doc.AddElement(0, retLine, 10, 10);
  doc.MoveElements({line}, 5, 7);
  const TReportElement& l = doc.Element(line);
  EXPECT_EQ(l.Left, 15);
  EXPECT_EQ(l.X2, 15 + l.Width);  // both ends move
  EXPECT_EQ(l.Y2, 17);

  // A value the loader refuses changes nothing and names the element.
  const std::string before = doc.Snapshot();
  try {
    doc.SetElementValue({line}, "fontSize", 1e300);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(l.Name), std::string::npos) << e.what();
  }
  EXPECT_EQ(doc.Snapshot(), before);
  EXPECT_EQ(doc.UndoStack().count(), 3);  // band, line, move

  // Arrow-key moves of the same elements are one step; a move of others is another.
  const TElemRef label = doc.AddElement(0, retLabel, 0, 0);
  for (int i = 0; i < 5; ++i) doc.MoveElements({label}, 1, 0, /*Merge=*/true);
  doc.MoveElements({line}, 1, 0, true);
  EXPECT_EQ(doc.Element(label).Left, 5);
  EXPECT_EQ(doc.UndoStack().count(), 6);  // + label, its moves, the line's move

  // Names stay unique.
  EXPECT_EQ(doc.Element(label).Name, "Label1");
  EXPECT_EQ(doc.Element(doc.AddElement(0, retLabel, 0, 0)).Name, "Label2");
}

TEST(DesignDocument, DistributeAndRestack) {
  TDesignDocument doc;
  WithBand(doc);
  for (float x : {0.f, 30.f, 200.f}) doc.AddElement(0, retRectangle, x, 0);  // width 100 each
  doc.SetElementBounds({0, 1}, 30, 0, 20, 50);
  doc.Distribute({{0, 0}, {0, 1}, {0, 2}}, TDistribute::Horizontal);
  // Span 0..300 holds 220 points of boxes: gaps of 40.
  EXPECT_FLOAT_EQ(doc.Element({0, 1}).Left, 140);
  EXPECT_FLOAT_EQ(doc.Element({0, 2}).Left, 200);

  const std::string name = doc.Element({0, 0}).Name;
  EXPECT_EQ(doc.BringToFront({{0, 0}}), (std::vector<TElemRef>{{0, 2}}));
  EXPECT_EQ(doc.Element({0, 2}).Name, name);
  EXPECT_EQ(doc.SendToBack({{0, 2}}), (std::vector<TElemRef>{{0, 0}}));
  EXPECT_EQ(doc.Element({0, 0}).Name, name);
}

// Copy and paste go through text, so they also work between two documents.
TEST(DesignDocument, CopyAndPasteBetweenDocuments) {
  TDesignDocument a, b;
  WithBand(a);
  WithBand(b);
  a.AddElement(0, retQRCode, 10, 10);
  a.SetElementValue({{0, 0}}, "text", "hello");
  b.AddElement(0, retLabel, 0, 0);
  b.SetElementValue({{0, 0}}, "name", "QRCode1");  // the name is taken in b

  const std::string clip = a.CopyElements({{0, 0}});
  const std::vector<TElemRef> pasted = b.PasteElements(clip, 0, 10);
  ASSERT_EQ(pasted.size(), 1u);
  const TReportElement& e = b.Element(pasted[0]);
  EXPECT_EQ(e.ElemType, retQRCode);
  EXPECT_EQ(e.Text, "hello");
  EXPECT_EQ(e.Left, 20);
  EXPECT_EQ(e.Name, "QRCode2");
  EXPECT_EQ(b.UndoStack().undoText().toStdString(), "Paste QRCode1");

  EXPECT_THROW(b.PasteElements("not elements", 0, 0), Exception);
  EXPECT_THROW(b.PasteElements("[]", 0, 0), Exception);
}

// Every example opens and saves as the library saves it, and loads again unchanged.
TEST(DesignDocument, ExamplesRoundTrip) {
  test::TempDir dir;
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(test::SourceDir() + "/examples")) {
    if (entry.path().extension() != ".json") continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    TDesignDocument doc;
    doc.Open(entry.path().string());
    const std::string copy = dir.File(entry.path().filename().string());
    doc.SaveAs(copy);
    TReportPage library;
    library.LoadFromFile(entry.path().string());
    const std::string libraryCopy = dir.File("library.json");
    library.SaveToFile(libraryCopy);
    EXPECT_EQ(test::ReadFile(copy), test::ReadFile(libraryCopy));
    TDesignDocument again;
    again.Open(copy);
    EXPECT_EQ(again.Snapshot(), doc.Snapshot());
  }
  EXPECT_GT(seen, 0);
}

TEST(DesignDocument, BadInputChangesNothing) {
  test::TempDir dir;
  TDesignDocument doc;
  WithBand(doc);
  doc.AddElement(0, retLabel, 0, 0);
  const std::string before = doc.Snapshot();

  const std::string broken = dir.File("broken.json");
  test::WriteFile(broken, R"({"version": "2.0", "bands": [{"type": "MasterData", "height": "x", "elements": 5}]})");
  try {
    doc.Open(broken);
    FAIL() << "opened";
  } catch (const Exception& e) {
    std::string expected;
    try {
      TReportPage p;
      p.LoadFromFile(broken);
    } catch (const Exception& l) {
      expected = l.what();
    }
    EXPECT_EQ(e.what(), expected);
  }
  EXPECT_EQ(doc.Snapshot(), before);
  EXPECT_TRUE(doc.Modified());

  // A save that cannot be written keeps the old file: into a folder nobody may write
  // to, and (for a user who may write anywhere) onto a disk that takes no more bytes.
  const std::string locked = dir.File("locked");
  fs::create_directory(locked);
  const std::string file = locked + "/report.json";
  test::WriteFile(file, "old");
  chmod(locked.c_str(), 0555);
  chmod(file.c_str(), 0444);
  const bool mayWriteAnywhere = access(locked.c_str(), W_OK) == 0;
  if (mayWriteAnywhere) {
    chmod(locked.c_str(), 0755);
    test::TFileSizeLimit limit(16);
    EXPECT_THROW(doc.SaveAs(file), Exception);
  } else {
    EXPECT_THROW(doc.SaveAs(file), Exception);
    chmod(locked.c_str(), 0755);
  }
  EXPECT_EQ(test::ReadFile(file), "old");
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(doc.FileName(), "");
}

}  // namespace
}  // namespace korvel::designer
