// The preview window, looked at headless: controls, zoom limits and labels, the lazy
// band of rendered pages while scrolling, the keys, printing and saving with their
// messages, raster mode, and the engine's Preview opening it modally.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "data/uCsvDataSet.h"
#include "engine/uReportEngine.h"
#include "platform/Messages.h"
#include "preview/QtApp.h"
#include "preview/uRptPreviewForm.h"
#include "preview/uRptPrinter.h"
#include "report/uReportDef.h"
#include "rtl/TBitmap.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::TempDir;

class PreviewFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    form = std::make_unique<TRptPreviewForm>();
    form->resize(800, 644);  // a scroll area of about 800 x 600
    form->show();
  }

  // Vector mode over pages of 300 x 150 points (400 x 200 pixels at zoom 1) whose
  // renderings are counted per page.
  void Vector(int pages) {
    calls.assign(static_cast<size_t>(std::max(pages, 1)), 0);
    form->SetupVector(
        [this](int i, float zoom) {
          ++calls.at(static_cast<size_t>(i));
          zooms.push_back(zoom);
          auto b = std::make_unique<TBitmap>(static_cast<int>(400 * zoom), static_cast<int>(200 * zoom));
          b->Clear(0xFFFFFFFF);
          return b;
        },
        [this] {
          ++prints;
          if (failPrint) throw std::runtime_error("printer on fire");
        },
        [this](const std::string& f) {
          exported.push_back(f);
          if (failExport) throw std::runtime_error("disk full");
        },
        pages, 300, 150);
  }

  void Key(int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    QKeyEvent ev(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(form.get(), &ev);
  }

  std::unique_ptr<TRptPreviewForm> form;
  std::vector<int> calls;
  std::vector<float> zooms;
  int prints = 0;
  bool failPrint = false;
  bool failExport = false;
  std::vector<std::string> exported;
  std::vector<std::string> messages;
  TScopedMessageHandler capture{[this](const std::string& t) { messages.push_back(t); }};
};

TEST_F(PreviewFormTest, ToolbarHasItsButtonsHintsAndLabels) {
  Vector(3);
  EXPECT_EQ(form->windowTitle(), "Report Preview");
  const std::pair<QPushButton*, const char*> buttons[] = {{form->BtnPrint(), "Print (Ctrl+P)"},
                                                           {form->BtnExport(), "Save as PDF (Ctrl+S)"},
                                                           {form->BtnZoomOut(), "Zoom Out"},
                                                           {form->BtnZoomIn(), "Zoom In"},
                                                           {form->BtnClose(), "Close"}};
  for (const auto& [b, hint] : buttons) {
    EXPECT_EQ(b->toolTip().toStdString(), hint);
    EXPECT_TRUE(b->text().isEmpty());
    EXPECT_FALSE(b->icon().isNull()) << hint;
    EXPECT_EQ(b->size(), QSize(40, 28));
  }
  EXPECT_EQ(form->BtnPrint()->x(), 8);
  EXPECT_EQ(form->BtnExport()->x(), 54);
  EXPECT_EQ(form->BtnZoomOut()->x(), 112);
  EXPECT_EQ(form->ZoomLabel()->x(), 156);
  EXPECT_EQ(form->BtnZoomIn()->x(), 212);
  EXPECT_EQ(form->PagesLabel()->x(), 264);
  EXPECT_EQ(form->BtnClose()->x() + 40 + 4, form->BtnClose()->parentWidget()->width());  // at the right end
  EXPECT_EQ(form->ZoomLabel()->text(), "100%");
  EXPECT_EQ(form->PagesLabel()->text(), "3 pages");
}

TEST_F(PreviewFormTest, IconsAreDrawnInTheirColours) {
  const QImage print = TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::Print);
  EXPECT_EQ(print.size(), QSize(20, 20));
  EXPECT_EQ(print.pixel(2, 12), 0xFF505050);   // printer body
  EXPECT_EQ(print.pixel(10, 4), 0xFFFFFFFF);   // paper
  EXPECT_EQ(qAlpha(print.pixel(0, 0)), 0);     // transparent around
  EXPECT_EQ(TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::Export).pixel(10, 5), 0xFF2060B0);
  EXPECT_EQ(TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::Close).pixel(10, 10), 0xFFCC2222);
  const QImage in = TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::ZoomIn);
  const QImage out = TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::ZoomOut);
  EXPECT_GT(qAlpha(in.pixel(7, 5)), 128);  // the vertical bar of the plus
  EXPECT_EQ(qAlpha(out.pixel(7, 5)), 0);
}

TEST_F(PreviewFormTest, ZoomStopsAt25And300PerCent) {
  Vector(2);
  for (int i = 0; i < 5; ++i) form->DoBtnZoomOut();
  EXPECT_FLOAT_EQ(form->Zoom(), 0.25f);
  EXPECT_EQ(form->ZoomLabel()->text(), "25%");
  for (int i = 0; i < 20; ++i) form->DoBtnZoomIn();
  EXPECT_FLOAT_EQ(form->Zoom(), 3.0f);
  EXPECT_EQ(form->ZoomLabel()->text(), "300%");
  // Sheets follow the zoom: 300 points at 300 % is 1200 pixels.
  EXPECT_EQ(form->Sheet(0)->width(), 1200);
  EXPECT_FLOAT_EQ(zooms.back(), 3.0f);
}

TEST_F(PreviewFormTest, NoPagesStillShowOneSheet) {
  Vector(0);
  EXPECT_EQ(form->VecPageCount(), 1);
  EXPECT_EQ(form->PagesLabel()->text(), "1 pages");
  EXPECT_TRUE(form->PageRendered(0));
}

TEST_F(PreviewFormTest, OnlyPagesWithinOneStepOfTheViewHoldBitmaps) {
  Vector(20);
  QScrollBar* bar = form->ScrollBox()->verticalScrollBar();
  const int view = form->ScrollBox()->viewport()->height();
  // Sheets are 200 high with 20 between them: a step of 220, sheet i at 20 + 220 i.
  auto near = [&](int i, int y) {
    const int top = 20 + 220 * i;
    return top + 200 >= y - 220 && top <= y + view + 220;
  };
  bar->setValue(0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(form->PageRendered(i), near(i, 0)) << "page " << i;
  EXPECT_EQ(calls[0], 1);
  EXPECT_FALSE(form->SheetImage(0)->pixmap().isNull());

  // Page 0 ends at 220; with the view at 700 the band starts at 480: page 0 is out.
  bar->setValue(700);
  EXPECT_FALSE(form->PageRendered(0));
  EXPECT_TRUE(form->SheetImage(0)->pixmap().isNull());
  EXPECT_TRUE(form->PageRendered(5));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(form->PageRendered(i), near(i, 700)) << "page " << i;

  bar->setValue(0);
  EXPECT_TRUE(form->PageRendered(0));
  EXPECT_EQ(calls[0], 2) << "rendered again when it comes back";
  EXPECT_EQ(calls[19], 0) << "never near the view";
}

TEST_F(PreviewFormTest, KeysPrintSaveZoomAndClose) {
  Vector(2);
  form->SetSaveFileNameProvider([] { return std::string("/tmp/out.pdf"); });
  Key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "P");
  EXPECT_EQ(prints, 0) << "Ctrl+Shift+P does not print";
  Key(Qt::Key_P, Qt::ControlModifier, QString(QChar(0x10)));
  EXPECT_EQ(prints, 1);
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(exported, std::vector<std::string>{"/tmp/out.pdf"});
  Key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+");
  EXPECT_FLOAT_EQ(form->Zoom(), 1.25f);
  Key(Qt::Key_Plus, Qt::KeypadModifier, "+");
  EXPECT_FLOAT_EQ(form->Zoom(), 1.5f);
  Key(Qt::Key_Minus, Qt::KeypadModifier | Qt::AltModifier, "-");
  EXPECT_FLOAT_EQ(form->Zoom(), 1.25f);
  Key(Qt::Key_Minus, Qt::ControlModifier, "-");
  EXPECT_FLOAT_EQ(form->Zoom(), 1.0f);
  Key(Qt::Key_Minus, Qt::NoModifier, "-");
  EXPECT_FLOAT_EQ(form->Zoom(), 1.0f) << "a plain minus does nothing";
  EXPECT_TRUE(form->isVisible());
  Key(Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(PreviewFormTest, SaveAsPdfAsksWithQtsSaveDialog) {
  Vector(1);
  std::string title, suffix, filters;
  bool confirms = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    title = dialog->windowTitle().toStdString();
    suffix = dialog->defaultSuffix().toStdString();
    filters = dialog->nameFilters().join("|").toStdString();
    confirms = dialog->acceptMode() == QFileDialog::AcceptSave &&
               !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    dialog->reject();
  });
  form->DoBtnExport();
  EXPECT_EQ(title, "Save as PDF");
  EXPECT_EQ(suffix, "pdf");
  EXPECT_EQ(filters, "PDF Files (*.pdf)");
  EXPECT_TRUE(confirms);
  EXPECT_TRUE(exported.empty()) << "a cancelled dialog exports nothing";
  EXPECT_TRUE(messages.empty());
}

TEST_F(PreviewFormTest, PrintAndSaveReportTheirOutcome) {
  Vector(2);
  std::string name = "/tmp/report.pdf";
  form->SetSaveFileNameProvider([&] { return name; });
  form->DoBtnExport();
  form->DoBtnPrint();
  failPrint = true;
  failExport = true;
  form->DoBtnPrint();
  form->DoBtnExport();
  name.clear();  // the user cancels the dialog
  form->DoBtnExport();
  EXPECT_EQ(messages, (std::vector<std::string>{"PDF saved:\r\n/tmp/report.pdf", "Print error: printer on fire",
                                                "PDF export error: disk full"}));
  EXPECT_EQ(exported.size(), 2u);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(PreviewFormTest, RasterModeComposesSavesAndPrintsThePagesItWasGiven) {
  TempDir dir;
  TBitmap a(100, 50), b(100, 50);
  a.Clear(0xFFFF0000);
  b.Clear(0xFF0000FF);
  form->SetupRaster({&a, &b}, 300, 150);
  EXPECT_FALSE(form->VectorMode());
  EXPECT_EQ(form->PagesLabel()->text(), "2 pages");
  // 100 + 40 wide, 2 * (50 + 20) + 20 high.
  EXPECT_EQ(form->DisplayImage()->size(), QSize(140, 160));
  form->ApplyZoom(2);
  EXPECT_EQ(form->DisplayImage()->size(), QSize(280, 320));
  const QImage shown = form->DisplayImage()->pixmap().toImage();
  EXPECT_EQ(shown.pixel(70, 45), 0xFFFF0000);
  EXPECT_EQ(shown.pixel(70, 115), 0xFF0000FF);
  EXPECT_EQ(shown.pixel(5, 5), 0xFF686868);

  form->SetSaveFileNameProvider([&] { return dir.File("raster.pdf"); });
  form->DoBtnExport();
  const test::ProcessResult check = test::RunProcess({"qpdf", "--check", dir.File("raster.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;

  SetPrinterOutputFile(dir.File("printed.pdf"));
  form->DoBtnPrint();
  SetPrinterOutputFile("");
  EXPECT_EQ(test::InfoValue(test::RunProcess({"pdfinfo", dir.File("printed.pdf")}).Out, "Pages"), "2");
  EXPECT_EQ(messages, (std::vector<std::string>{"PDF saved:\r\n" + dir.File("raster.pdf"),
                                                "2 page(s) sent to printer."}));
}

TEST(PreviewFormShow, NoPagesMeansAMessageAndNoWindowAndNoProcNoWindow) {
  std::vector<std::string> messages;
  TScopedMessageHandler capture([&](const std::string& t) { messages.push_back(t); });
  TRptPreviewForm::ShowPreview(nullptr, {}, 595, 842);
  TRptPreviewForm::ShowPreviewVector(nullptr, nullptr, nullptr, nullptr, 3, 595, 842);
  EXPECT_EQ(messages, std::vector<std::string>{"No pages to preview."});
}

// A report of pages Width x 200 points over the data source Source: three 50-point
// item bands to a page.
std::string ItemsReport(int Width, const std::string& Source) {
  return R"({"version": "2.0", "page": {"width": )" + std::to_string(Width) + R"(, "height": 200, "margin": 10},
    "bands": [{"type": "MasterData", "height": 50, "dataSource": ")" + Source + R"(", "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 100, "height": 20, "text": "Item [name]"}]}]})";
}

class EnginePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    const std::pair<const char*, int> sources[] = {{"A", 5}, {"B", 2}, {"C", 7}};
    for (size_t i = 0; i < 3; ++i) {
      std::string csv = "name\n";
      for (int r = 1; r <= sources[i].second; ++r) csv += sources[i].first + std::to_string(r) + "\n";
      test::WriteFile(dir.File(std::string(sources[i].first) + ".csv"), csv);
      data[i].FileName = dir.File(std::string(sources[i].first) + ".csv");
      data[i].Open();
      engine.SetDataSource(sources[i].first, &data[i]);
    }
  }
  // Runs Check on the modal window as soon as it shows, then closes it.
  void WhenShown(std::function<void(TRptPreviewForm&)> Check) {
    QTimer::singleShot(0, [this, Check] {
      auto* form = dynamic_cast<TRptPreviewForm*>(QApplication::activeModalWidget());
      if (form == nullptr) return;
      shown = true;
      Check(*form);
      form->close();
    });
  }

  TempDir dir;
  TCsvDataSet data[3];
  TReportEngine engine;
  bool shown = false;
};

TEST_F(EnginePreviewTest, OneReportPrintsAndSavesThroughTheEngine) {
  test::WriteFile(dir.File("c.json"), ItemsReport(300, "C"));
  std::vector<std::string> messages;
  TScopedMessageHandler capture([&](const std::string& t) { messages.push_back(t); });
  WhenShown([&](TRptPreviewForm& form) {
    EXPECT_EQ(form.PagesLabel()->text(), "3 pages");
    EXPECT_TRUE(form.PageRendered(0));
    EXPECT_EQ(form.SheetImage(0)->pixmap().width(), 400);  // 300 points at 96 pixels per inch
    form.SetSaveFileNameProvider([&] { return dir.File("saved.pdf"); });
    form.DoBtnExport();
    SetPrinterOutputFile(dir.File("printed.pdf"));
    form.DoBtnPrint();
    SetPrinterOutputFile("");
  });
  engine.Preview(dir.File("c.json"));
  EXPECT_TRUE(shown);
  EXPECT_EQ(messages, std::vector<std::string>{"PDF saved:\r\n" + dir.File("saved.pdf")});
  for (const char* pdf : {"saved.pdf", "printed.pdf"}) {
    const test::ProcessResult text = test::RunProcess({"pdftotext", dir.File(pdf), "-"});
    EXPECT_NE(text.Out.find("Item C7"), std::string::npos) << pdf << ": " << text.Out;
    EXPECT_EQ(test::InfoValue(test::RunProcess({"pdfinfo", dir.File(pdf)}).Out, "Pages"), "3") << pdf;
  }
}

TEST_F(EnginePreviewTest, SeveralReportsShowTheirPagesOneAfterAnother) {
  // 2, 1 and 3 pages on sheets 300, 200 and 400 points wide.
  test::WriteFile(dir.File("a.json"), ItemsReport(300, "A"));
  test::WriteFile(dir.File("b.json"), ItemsReport(200, "B"));
  test::WriteFile(dir.File("c.json"), ItemsReport(400, "C"));
  WhenShown([&](TRptPreviewForm& form) {
    EXPECT_EQ(form.PagesLabel()->text(), "6 pages");
    form.ScrollBox()->verticalScrollBar()->setValue(form.ScrollBox()->verticalScrollBar()->maximum());
    for (int i : {3, 4, 5}) ASSERT_TRUE(form.PageRendered(i)) << i;
    // Index 3 is the first page of the third report: its bitmap is 400 points wide.
    EXPECT_EQ(form.SheetImage(3)->pixmap().width(), 533);
    form.ScrollBox()->verticalScrollBar()->setValue(0);
    EXPECT_EQ(form.SheetImage(1)->pixmap().width(), 400);
    EXPECT_EQ(form.SheetImage(2)->pixmap().width(), 267);
  });
  engine.Preview(std::vector<std::string>{dir.File("a.json"), dir.File("b.json"), dir.File("c.json")});
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace korvel
