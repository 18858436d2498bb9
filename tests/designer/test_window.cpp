// The designer's window driven off-screen: a report made from nothing with the mouse
// and keyboard, saved and rendered by korvel; bad input; the preview; every example.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "designer/UiDesignSurface.h"
#include "designer/UiMainWindow.h"
#include "designer/UiPropertyGrid.h"
#include "preview/uRptPreviewForm.h"
#include "support/TestSupport.h"

namespace korvel::designer {
namespace {

namespace fs = std::filesystem;

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_designer";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  // The list of recent files goes to a folder of the test's own.
  static test::TempDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.Path()));
  return *app;
}

// A window whose questions are answered by the test and whose errors are collected.
struct TSession {
  TDesignData Data;
  std::unique_ptr<TDesignerWindow> Window;
  std::vector<std::string> Errors;
  std::string SaveName;

  TSession() {
    App();
    Window = std::make_unique<TDesignerWindow>(Data);
    Window->ShowError = [this](const std::string& M) { Errors.push_back(M); };
    Window->AskSaveFile = [this] { return SaveName; };
    Window->AskUnsaved = [] { return QMessageBox::Cancel; };
    Window->AskNewReport = [] { return std::optional<TNewReportOptions>(TNewReportOptions{}); };
    Window->resize(1200, 800);
    Window->show();
    QApplication::processEvents();
  }
  ~TSession() {
    Window->AskUnsaved = [] { return QMessageBox::Discard; };
  }

  // Triggers the menu command of that text (without its "&").
  void Trigger(const QString& Text) {
    for (QAction* a : Window->findChildren<QAction*>())
      if (a->text().remove('&') == Text) {
        a->trigger();
        QApplication::processEvents();
        return;
      }
    ADD_FAILURE() << "no command " << Text.toStdString();
  }

  void Drop(const char* Format, const QByteArray& Bytes, QPointF At) {
    QMimeData mime;
    mime.setData(Format, Bytes);
    // What the drop event hands on (Qt delivers drops only from a real drag).
    EXPECT_TRUE(Window->Surface().DropData(mime, At));
    QApplication::processEvents();
  }

  // Types into the property grid's text editor of a key, as a user does.
  void TypeProperty(const std::string& Key, const QString& Text) {
    auto* line = qobject_cast<QLineEdit*>(Window->Properties().Editor(Key + ".line"));
    ASSERT_NE(line, nullptr) << Key;
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, Text);
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
  }
};

TEST(DesignerWindow, ReportFromNothingRendersWithKorvel) {
  test::TempDir dir;
  const std::string csv = dir.File("sales.csv");
  test::WriteFile(csv, "product,amount\nTea,3\nCoffee,4\n");
  TSession s;
  s.Data.AddData("Sales", csv);
  TDesignerWindow& w = *s.Window;
  TDesignDocument& doc = w.Document();
  TDesignSurface& surface = w.Surface();

  s.Trigger("New...");
  s.Trigger("Add Master Data");
  ASSERT_EQ(doc.Page().Bands().size(), 1u);
  // The band walks Sales: set through the property grid.
  s.TypeProperty("dataSource", "Sales");
  EXPECT_EQ(doc.Page().Bands()[0]->DataSourceName, "Sales");

  // A field from the field list and a barcode from the palette, dropped on the band.
  const QRectF band = surface.BandRect(0);
  s.Drop(kFieldMime, "Sales\nproduct", band.topLeft() + QPointF(80, 4));
  s.Drop(kKindMime, QByteArray::number(retBarcode), band.topLeft() + QPointF(400, 4));
  ASSERT_EQ(doc.Page().Bands()[0]->Elements().size(), 2u);
  EXPECT_EQ(doc.Element({0, 0}).DataField, "product");
  EXPECT_EQ(doc.Element({0, 1}).ElemType, retBarcode);
  EXPECT_EQ(surface.Selection(), (std::vector<TElemRef>{{0, 1}}));
  s.TypeProperty("dataField", "amount");

  // The field moved with the mouse snaps to the grid; arrow keys move it by a point,
  // with Shift by the grid.
  const QRectF box = surface.ElementRect({0, 0});
  const float left = doc.Element({0, 0}).Left;
  QTest::mousePress(&surface, Qt::LeftButton, {}, box.center().toPoint());
  QTest::mouseMove(&surface, (box.center() + QPointF(20, 0)).toPoint());
  QTest::mouseMove(&surface, (box.center() + QPointF(41, 0)).toPoint());
  QTest::mouseRelease(&surface, Qt::LeftButton, {}, (box.center() + QPointF(41, 0)).toPoint());
  EXPECT_FLOAT_EQ(doc.Element({0, 0}).Left, std::round((left + 41 / surface.Scale()) / 10) * 10);
  EXPECT_EQ(doc.UndoStack().undoText().toStdString(), "Move " + doc.Element({0, 0}).Name);
  const float moved = doc.Element({0, 0}).Left;
  QTest::keyClick(&surface, Qt::Key_Right);
  QTest::keyClick(&surface, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_FLOAT_EQ(doc.Element({0, 0}).Left, moved + 11);
  QTest::keyClick(&surface, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(doc.Element({0, 0}).Left, moved);

  // A summary band with a total, through the Insert menu and the property grid.
  s.Trigger("Add Summary");
  s.Trigger("Label");
  s.TypeProperty("text", "Total: [SUM(amount)]");
  ASSERT_EQ(doc.Page().Bands().size(), 2u);
  EXPECT_EQ(doc.Page().Bands()[1]->Elements().at(0)->Text, "Total: [SUM(amount)]");

  // Saved with Ctrl+S (asks for a name the first time), rendered by korvel.
  s.SaveName = dir.File("made.json");
  QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
  QApplication::processEvents();
  ASSERT_TRUE(fs::exists(s.SaveName)) << (s.Errors.empty() ? "" : s.Errors.front());
  EXPECT_FALSE(doc.Modified());
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();

  const std::string pdf = dir.File("made.pdf");
  const auto render = test::RunProcess({test::KorvelBin(), "render", s.SaveName, "-o", pdf, "--data", "Sales=" + csv});
  ASSERT_EQ(render.ExitCode, 0) << render.Err;
  if (!test::HaveProgram("pdftotext")) GTEST_SKIP() << "no pdftotext";
  const auto text = test::RunProcess({"pdftotext", "-layout", pdf, "-"});
  EXPECT_NE(text.Out.find("Tea"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("Coffee"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("Total: 7"), std::string::npos) << text.Out;
}

TEST(DesignerWindow, BadInputKeepsTheReportAndTheFile) {
  test::TempDir dir;
  TSession s;
  TDesignerWindow& w = *s.Window;
  const std::string good = test::SourceDir() + "/examples/invoice.json";
  ASSERT_TRUE(w.OpenFile(good));
  const std::string before = w.Document().Snapshot();

  const std::string broken = dir.File("broken.json");
  test::WriteFile(broken, "{\"version\": \"2.0\",\n \"bands\": [}");
  EXPECT_FALSE(w.OpenFile(broken));
  ASSERT_EQ(s.Errors.size(), 1u);
  std::string loader;
  try {
    TReportPage p;
    p.LoadFromFile(broken);
  } catch (const std::exception& e) {
    loader = e.what();
  }
  EXPECT_EQ(s.Errors[0], loader);
  EXPECT_EQ(w.Document().Snapshot(), before);
  EXPECT_EQ(w.Document().FileName(), good);

  // Unsaved changes are asked about on close; Cancel keeps the window open.
  w.Document().AddBand(btSummary);
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());

  // A save into a folder that is not there reports the error and keeps the changes.
  s.SaveName = dir.File("missing/folder/report.json");
  EXPECT_FALSE(w.SaveAs());
  EXPECT_EQ(s.Errors.size(), 2u);
  EXPECT_TRUE(w.Document().Modified());
  EXPECT_EQ(w.Document().FileName(), good);
}

// The preview runs the engine over sample rows made from the described fields.
TEST(DesignerWindow, PreviewOverSampleRows) {
  TSession s;
  s.Data.Describe({{"Items", {"name", "price"}}});
  TDesignerWindow& w = *s.Window;
  TDesignDocument& doc = w.Document();
  doc.AddBand(btMasterData);
  doc.SetBandValue(0, "dataSource", "Items");
  doc.AddBoundField(0, "Items", "name", 0, 0);
  w.Tabs().setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_NE(w.PreviewForm(), nullptr);
  EXPECT_EQ(w.PreviewForm()->VecPageCount(), 1);
  if (const char* shots = std::getenv("DRAFTSMITH_SCREENSHOTS")) w.grab().save(QString(shots) + "/preview.png");

  // The problems panel has the checker's warnings; double-clicking one selects the
  // element at fault.
  doc.AddElement(0, retLabel, 0, 30);
  doc.SetElementValue({{0, 1}}, "text", "[UNKNOWNFN(1)]");
  w.RefreshProblems();
  int row = -1;
  for (int i = 0; i < w.Problems().count(); ++i)
    if (w.Problems().item(i)->text().contains("UNKNOWNFN")) row = i;
  ASSERT_GE(row, 0);
  w.SelectProblem(row);
  EXPECT_EQ(w.Surface().Selection(), (std::vector<TElemRef>{{0, 1}}));
}

// Every example opens and draws; with DRAFTSMITH_SCREENSHOTS set to a folder the
// window is saved there as a picture per example.
TEST(DesignerWindow, EveryExampleOpensAndDraws) {
  TSession s;
  const char* shots = std::getenv("DRAFTSMITH_SCREENSHOTS");
  for (const auto& entry : fs::directory_iterator(test::SourceDir() + "/examples")) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ASSERT_TRUE(s.Window->OpenFile(entry.path().string()));
    QApplication::processEvents();
    const QImage image = s.Window->Surface().grab().toImage();
    // Something besides paper and background is drawn inside the first band.
    const QRect band = s.Window->Surface().BandRect(0).toRect();
    int inked = 0;
    for (int y = band.top(); y < band.bottom(); y += 2)
      for (int x = band.left(); x < band.right(); x += 2)
        if (qGray(image.pixel(x, y)) < 160) ++inked;
    EXPECT_GT(inked, 0);
    if (shots) s.Window->grab().save(QString(shots) + "/" + QString::fromStdString(entry.path().stem().string()) + ".png");
  }
  if (shots) {
    // The preview of an example over its own data (the --data lines of its .args file).
    std::istringstream args(test::ReadFile(test::SourceDir() + "/examples/sales-listing.args"));
    std::string line;
    while (std::getline(args, line))
      if (line != "--data" && line.find('=') != std::string::npos) {
        std::string source = line.substr(line.find('=') + 1);
        if (source.rfind("examples/", 0) == 0) source = test::SourceDir() + "/" + source;
        s.Data.AddData(line.substr(0, line.find('=')), source);
      }
    ASSERT_TRUE(s.Window->OpenFile(test::SourceDir() + "/examples/sales-listing.json"));
    s.Window->Tabs().setCurrentIndex(1);
    QApplication::processEvents();
    s.Window->grab().save(QString(shots) + "/preview-sales-listing.png");
  }
}

}  // namespace
}  // namespace korvel::designer
