// The preview window, looked at headless: controls, zoom limits and labels, the lazy
// band of rendered pages while scrolling, the keys, printing and saving with their
// messages, raster mode, and the engine's Preview opening it modally.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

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

// Each test gets a fresh, shown form; the callbacks installed by Vector record page renders,
// zooms, prints and exports into the fields, and capture collects every message shown through the
// message handler while the fixture lives.
class PreviewFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    form = std::make_unique<TRptPreviewForm>();
    form->resize(800, 644);  // a scroll area of about 800 x 600
    // Showing the form gives the scroll area a real viewport size, which the scrolling and band
    // tests depend on, and lets Escape be seen hiding it.
    form->show();
  }

  // Vector mode over pages of 300 x 150 points (400 x 200 pixels at zoom 1) whose
  // renderings are counted per page.
  void Vector(int pages) {
    // At least one slot, because Vector(0) still shows one sheet and renders index 0; at() throws
    // for any index the form asks for beyond the page count.
    calls.assign(static_cast<size_t>(std::max(pages, 1)), 0);
    form->SetupVector(
        [this](int i, float zoom) {
          ++calls.at(static_cast<size_t>(i));
          zooms.push_back(zoom);
          // The bitmap follows the zoom: 400 x 200 at zoom 1 and 1200 x 600 at zoom 3, truncated
          // by the casts.
          auto b = std::make_unique<TBitmap>(static_cast<int>(400 * zoom), static_cast<int>(200 * zoom));
          b->Clear(0xFFFFFFFF);
          return b;
        },
        [this] {
          ++prints;
          // The print and export callbacks throw on demand, so tests can check that the form turns
          // exceptions into messages.
          if (failPrint) throw std::runtime_error("printer on fire");
        },
        [this](const std::string& f) {
          exported.push_back(f);
          if (failExport) throw std::runtime_error("disk full");
        },
        pages, 300, 150);
  }

  // Sends a key press to the form synchronously; text is the character the key types, which can
  // differ from the key code, as with Ctrl+P.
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
  // Declared after messages, so the handler is installed when messages already exists and is
  // removed before messages is destroyed.
  TScopedMessageHandler capture{[this](const std::string& t) { messages.push_back(t); }};
};

TEST_F(PreviewFormTest, ToolbarHasItsButtonsHintsAndLabels) {
  Vector(3);
  EXPECT_EQ(form->windowTitle(), "Report Preview");
  // Each button has its tooltip, no label, an icon and a size of 40 x 28.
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
  // Print at 8 and Export 46 further on is a 40-pixel button and a 6-pixel gap; the later gaps are
  // wider.
  EXPECT_EQ(form->BtnPrint()->x(), 8);
  EXPECT_EQ(form->BtnExport()->x(), 54);
  EXPECT_EQ(form->BtnZoomOut()->x(), 112);
  EXPECT_EQ(form->ZoomLabel()->x(), 156);
  EXPECT_EQ(form->BtnZoomIn()->x(), 212);
  EXPECT_EQ(form->PagesLabel()->x(), 264);
  // The Close button ends 4 pixels before the right edge of its parent.
  EXPECT_EQ(form->BtnClose()->x() + 40 + 4, form->BtnClose()->parentWidget()->width());  // at the right end
  EXPECT_EQ(form->ZoomLabel()->text(), "100%");
  EXPECT_EQ(form->PagesLabel()->text(), "3 pages");
}

TEST_F(PreviewFormTest, IconsAreDrawnInTheirColours) {
  // DrawIcon is static, so the icons are checked as 20 x 20 images without any page setup.
  const QImage print = TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::Print);
  EXPECT_EQ(print.size(), QSize(20, 20));
  EXPECT_EQ(print.pixel(2, 12), 0xFF505050);   // printer body
  EXPECT_EQ(print.pixel(10, 4), 0xFFFFFFFF);   // paper
  EXPECT_EQ(qAlpha(print.pixel(0, 0)), 0);     // transparent around
  EXPECT_EQ(TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::Export).pixel(10, 5), 0xFF2060B0);
  EXPECT_EQ(TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::Close).pixel(10, 10), 0xFFCC2222);
  const QImage in = TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::ZoomIn);
  const QImage out = TRptPreviewForm::DrawIcon(TRptPreviewForm::TIcon::ZoomOut);
  // (7, 5) is on the vertical bar of the plus, which the minus lacks, so the zoom-out icon is
  // transparent there.
  EXPECT_GT(qAlpha(in.pixel(7, 5)), 128);  // the vertical bar of the plus
  EXPECT_EQ(qAlpha(out.pixel(7, 5)), 0);
}

TEST_F(PreviewFormTest, ZoomStopsAt25And300PerCent) {
  Vector(2);
  // Five steps down and twenty up are more than enough to reach each limit; the extra steps are
  // held there.
  for (int i = 0; i < 5; ++i) form->DoBtnZoomOut();
  EXPECT_FLOAT_EQ(form->Zoom(), 0.25f);
  EXPECT_EQ(form->ZoomLabel()->text(), "25%");
  for (int i = 0; i < 20; ++i) form->DoBtnZoomIn();
  EXPECT_FLOAT_EQ(form->Zoom(), 3.0f);
  EXPECT_EQ(form->ZoomLabel()->text(), "300%");
  // Sheets follow the zoom: 300 points at 300 % is 1200 pixels.
  EXPECT_EQ(form->Sheet(0)->width(), 1200);
  // The last render request came at zoom 3, so the sheets are rendered again at the new zoom.
  EXPECT_FLOAT_EQ(zooms.back(), 3.0f);
}

TEST_F(PreviewFormTest, NoPagesStillShowOneSheet) {
  // With no pages the form still counts one sheet, labels it "1 pages" and renders it.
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
    // A sheet is near when its span from top to top + 200 overlaps the band running one step (220)
    // above the view's top y to one step below its bottom; with y = 700 and a view of 580, page 5
    // (top 1120) is in and page 0 (bottom 220, band from 480) is out.
    const int top = 20 + 220 * i;
    return top + 200 >= y - 220 && top <= y + view + 220;
  };
  bar->setValue(0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(form->PageRendered(i), near(i, 0)) << "page " << i;
  // Page 0 was rendered exactly once; it is not rendered again while it stays in the band.
  EXPECT_EQ(calls[0], 1);
  EXPECT_FALSE(form->SheetImage(0)->pixmap().isNull());

  // Page 0 ends at 220; with the view at 700 the band starts at 480: page 0 is out.
  bar->setValue(700);
  EXPECT_FALSE(form->PageRendered(0));
  // Leaving the band drops the page's pixmap and not just its flag.
  EXPECT_TRUE(form->SheetImage(0)->pixmap().isNull());
  EXPECT_TRUE(form->PageRendered(5));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(form->PageRendered(i), near(i, 700)) << "page " << i;

  bar->setValue(0);
  EXPECT_TRUE(form->PageRendered(0));
  // No copy is kept, so a page coming back into the band is rendered again.
  EXPECT_EQ(calls[0], 2) << "rendered again when it comes back";
  EXPECT_EQ(calls[19], 0) << "never near the view";
}

TEST_F(PreviewFormTest, KeysPrintSaveZoomAndClose) {
  Vector(2);
  // The provider stands in for the save dialog, so Ctrl+S exports to a fixed name without a modal
  // dialog.
  form->SetSaveFileNameProvider([] { return std::string("/tmp/out.pdf"); });
  // Ctrl+Shift+P must not print, so the modifiers have to be exactly Control.
  Key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "P");
  EXPECT_EQ(prints, 0) << "Ctrl+Shift+P does not print";
  // Printing still happens although the text is the control character 0x10 and not "P", so the key
  // code decides.
  Key(Qt::Key_P, Qt::ControlModifier, QString(QChar(0x10)));
  EXPECT_EQ(prints, 1);
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(exported, std::vector<std::string>{"/tmp/out.pdf"});
  // Zoom in with Control or the keypad, even with Shift, and zoom out with the keypad even with
  // Alt, in steps of 0.25 around 100%; a minus without either modifier does nothing.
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
  // Escape hides the form.
  Key(Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(PreviewFormTest, SaveAsPdfAsksWithQtsSaveDialog) {
  Vector(1);
  std::string title, suffix, filters;
  bool confirms = false;
  // DoBtnExport blocks in the dialog's own event loop, and the zero timer fires inside it; the
  // handler reads the settings and rejects. If no file dialog is active the strings stay empty and
  // the checks fail.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    title = dialog->windowTitle().toStdString();
    suffix = dialog->defaultSuffix().toStdString();
    filters = dialog->nameFilters().join("|").toStdString();
    // True only for a save dialog that still asks before overwriting.
    confirms = dialog->acceptMode() == QFileDialog::AcceptSave &&
               !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    dialog->reject();
  });
  form->DoBtnExport();
  EXPECT_EQ(title, "Save as PDF");
  EXPECT_EQ(suffix, "pdf");
  EXPECT_EQ(filters, "PDF Files (*.pdf)");
  EXPECT_TRUE(confirms);
  // A rejected dialog exports nothing and shows no message.
  EXPECT_TRUE(exported.empty()) << "a cancelled dialog exports nothing";
  EXPECT_TRUE(messages.empty());
}

TEST_F(PreviewFormTest, PrintAndSaveReportTheirOutcome) {
  Vector(2);
  // Captured by reference: clearing name later makes the provider return an empty name, which the
  // form treats as a cancelled dialog.
  std::string name = "/tmp/report.pdf";
  form->SetSaveFileNameProvider([&] { return name; });
  // Export succeeds, print succeeds, print fails, export fails, export is cancelled; the
  // successful vector print shows no message, and only the failing export adds a second call to
  // the export callback.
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
  // Two red and blue 100 x 50 bitmaps; the 300 x 150 passed next is the page size in points.
  TBitmap a(100, 50), b(100, 50);
  a.Clear(0xFFFF0000);
  b.Clear(0xFF0000FF);
  form->SetupRaster({&a, &b}, 300, 150);
  EXPECT_FALSE(form->VectorMode());
  EXPECT_EQ(form->PagesLabel()->text(), "2 pages");
  // 100 + 40 wide, 2 * (50 + 20) + 20 high.
  EXPECT_EQ(form->DisplayImage()->size(), QSize(140, 160));
  // The pixel checks use the zoom 1 layout: red rows 20 to 69, blue rows 90 to 139, and the grey
  // margin at (5, 5).
  form->ApplyZoom(2);
  EXPECT_EQ(form->DisplayImage()->size(), QSize(280, 320));
  const QImage shown = form->DisplayImage()->pixmap().toImage();
  EXPECT_EQ(shown.pixel(70, 45), 0xFFFF0000);
  EXPECT_EQ(shown.pixel(70, 115), 0xFF0000FF);
  EXPECT_EQ(shown.pixel(5, 5), 0xFF686868);

  // In raster mode the export writes a real PDF, which qpdf must accept.
  form->SetSaveFileNameProvider([&] { return dir.File("raster.pdf"); });
  form->DoBtnExport();
  const test::ProcessResult check = test::RunProcess({"qpdf", "--check", dir.File("raster.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;

  // Printing goes into a PDF file so its pages can be counted; the empty name afterwards turns
  // that off again.
  SetPrinterOutputFile(dir.File("printed.pdf"));
  form->DoBtnPrint();
  SetPrinterOutputFile("");
  EXPECT_EQ(test::InfoValue(test::RunProcess({"pdfinfo", dir.File("printed.pdf")}).Out, "Pages"), "2");
  // The raster print reports its page count, unlike the vector print, which reports only failures.
  EXPECT_EQ(messages, (std::vector<std::string>{"PDF saved:\r\n" + dir.File("raster.pdf"),
                                                "2 page(s) sent to printer."}));
}

// Keys sent where they go in the running window: to the page area, which has the focus.
void AreaKey(TRptPreviewForm& form, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // Unlike Key, this sends no text and goes to the scroll area.
  QKeyEvent ev(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(form.ScrollBox(), &ev);
}

TEST_F(PreviewFormTest, KeysMoveThroughTheDocumentAndTheIndicatorFollows) {
  // 490 pages, so Ctrl+End has to jump a long way and only sheets near the end get rendered.
  Vector(490);
  QScrollBar* bar = form->ScrollBox()->verticalScrollBar();
  // StrongFocus lets the page area take the focus by both Tab and click.
  EXPECT_EQ(form->ScrollBox()->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(form->PageIndicator()->text(), "Page 1 of 490");
  // Sheets are 200 high, 220 apart: page i starts at 20 + 220 i.
  struct Step {
    int Key;
    Qt::KeyboardModifiers Mods;
    int Page;      // the current page after the key, from 0
    // Scroll values follow from the layout: PageDown from the top shows page 0 whole and puts page
    // 1's top (240) 20 below the view's top, at 220; Down moves one line of 40 pixels, from 220 to
    // 260.
    int ScrollY;   // -1: not checked
  } steps[] = {
      {Qt::Key_PageDown, Qt::NoModifier, 1, 220},          // the page is in view whole: the next one
      {Qt::Key_PageDown, Qt::NoModifier, 2, 440},
      {Qt::Key_PageUp, Qt::NoModifier, 1, 220},
      {Qt::Key_Down, Qt::NoModifier, 1, 260},               // a line
      {Qt::Key_Up, Qt::NoModifier, 1, 220},
      {Qt::Key_End, Qt::ControlModifier, 489, -1},          // the last page
      {Qt::Key_Home, Qt::ControlModifier, 0, 0},            // the first page
  };
  for (const Step& s : steps) {
    AreaKey(*form, s.Key, s.Mods);
    EXPECT_EQ(form->CurrentPage(), s.Page) << "key " << s.Key;
    if (s.ScrollY >= 0) {
      EXPECT_EQ(bar->value(), s.ScrollY) << "key " << s.Key;
    }
  }
  AreaKey(*form, Qt::Key_End, Qt::ControlModifier);
  // Ctrl+End scrolls to the maximum, renders the last page and drops the first.
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(form->PageIndicator()->text(), "Page 490 of 490");
  EXPECT_TRUE(form->PageRendered(489));
  EXPECT_FALSE(form->PageRendered(0));

  // Scrolling by hand moves the indicator with the view.
  bar->setValue(20 + 220 * 7);
  // A scroll of 20 + 220 * 7 puts the top of index 7 at the view's top, so the indicator shows
  // page 8.
  EXPECT_EQ(form->PageIndicator()->text(), "Page 8 of 490");

  // Ctrl+G asks for the page.
  QString label;
  // The handler reads the prompt, enters 300 and accepts; page index 299 then sits 20 below the
  // view's top, at 20 + 220 * 299 - 20 = 220 * 299.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    label = dialog->labelText();
    dialog->setIntValue(300);
    dialog->accept();
  });
  AreaKey(*form, Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(label, "Page (1-490):");
  EXPECT_EQ(form->CurrentPage(), 299);
  EXPECT_EQ(bar->value(), 220 * 299);
  EXPECT_EQ(form->PageIndicator()->text(), "Page 300 of 490");
  // Keys the window had before still reach it through the page area.
  AreaKey(*form, Qt::Key_P, Qt::ControlModifier);
  // The first print in this test: Ctrl+P still works when sent to the page area.
  EXPECT_EQ(prints, 1);
}

TEST_F(PreviewFormTest, PageKeysGoAScreenAtATimeThroughATallPage) {
  Vector(3);
  // At zoom 3 a page is taller than the view, so PageDown moves within it first.
  form->ApplyZoom(3);  // sheets of 600 high in a view of about 580
  QScrollBar* bar = form->ScrollBox()->verticalScrollBar();
  const int view = form->ScrollBox()->viewport()->height();
  form->GoToPage(0);
  AreaKey(*form, Qt::Key_PageDown);
  EXPECT_EQ(form->CurrentPage(), 0);
  // The move is 90% of the view, but never past where page 0's bottom margin meets the view's
  // bottom: with a view of 580, min(522, 60) is 60.
  EXPECT_EQ(bar->value(), std::min(view * 9 / 10, 20 + 600 + 20 - view)) << "the rest of page 1 first";
  AreaKey(*form, Qt::Key_PageDown);
  EXPECT_EQ(form->CurrentPage(), 1);
  AreaKey(*form, Qt::Key_End);  // the bottom of the current page
  // End puts the current page's bottom, plus its 20-pixel margin, at the view's bottom, and Home
  // puts its top 20 below the view's top.
  EXPECT_EQ(bar->value(), form->PageRect(1).bottom() + 1 + 20 - view);
  AreaKey(*form, Qt::Key_Home);
  EXPECT_EQ(bar->value(), form->PageRect(1).top() - 20);
}

TEST_F(PreviewFormTest, ZoomKeepsThePageAndTheSpotInView) {
  Vector(40);
  form->GoToPage(7);
  QScrollBar* bar = form->ScrollBox()->verticalScrollBar();
  // GoToPage puts index 7's top 20 below the view's top; 100 more brings the spot at view top + 20
  // to the middle of that 200-pixel page.
  bar->setValue(bar->value() + 100);  // the view's top 20 below it: 100 pixels into page 8
  ASSERT_EQ(form->CurrentPage(), 7);
  for (float z : {1.5f, 3.0f, 0.25f, 1.0f}) {
    // Each zoom keeps the current page and the spot's share of its height, within 1.5 pixels of
    // rounding.
    form->ApplyZoom(z);
    EXPECT_EQ(form->CurrentPage(), 7) << z;
    EXPECT_EQ(form->PageIndicator()->text(), "Page 8 of 40") << z;
    // The spot at the top of the view stays half-way down page 8.
    const QRect r = form->PageRect(7);
    const int spot = bar->value() + 20;
    EXPECT_NEAR(spot - r.top(), 0.5 * r.height(), 1.5) << z;
    EXPECT_TRUE(form->PageRendered(7)) << z;
  }

  // Ctrl with the wheel zooms around the pointer: the point under it stays there.
  const QPointF at(300, 70);  // on page 8
  // before is the point under the pointer in content coordinates, and fy is how far down the
  // current page it lies.
  const QPointF before(form->ScrollBox()->horizontalScrollBar()->value() + at.x(), bar->value() + at.y());
  const QRect r0 = form->PageRect(form->CurrentPage());
  const double fy = (before.y() - r0.top()) / r0.height();
  // An angle delta of 240, two notches of 120, with Control takes the zoom from 1.0 to 1.5.
  QWheelEvent wheel(at, form->ScrollBox()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  // Sent to the viewport, which is where the scroll area receives wheel events.
  QApplication::sendEvent(form->ScrollBox()->viewport(), &wheel);
  EXPECT_FLOAT_EQ(form->Zoom(), 1.5f);
  const QRect r1 = form->PageRect(7);
  // After the zoom the same share of the page's height lies under the pointer.
  EXPECT_NEAR(bar->value() + at.y() - r1.top(), fy * r1.height(), 1.5);
}

TEST_F(PreviewFormTest, FitWidthAndFitPage) {
  // A portrait page, a landscape one and a small one.
  form->SetupVector([](int, float) { return std::make_unique<TBitmap>(10, 10); }, nullptr, nullptr,
                    {{300, 600}, {900, 300}, {100, 100}});
  const QSize view = form->ScrollBox()->viewport()->size();
  // The widest page, 900 points, is 1200 pixels at zoom 1, so Fit Width sets the zoom to (view
  // width - 40) / 1200: a view 780 wide gives 740 / 1200, shown as "62%".
  form->DoBtnFitWidth();
  // The widest page takes the width, with the margins beside it.
  EXPECT_NEAR(form->PageRect(1).width(), view.width() - 40, 1);
  EXPECT_EQ(form->ZoomLabel()->text(), QString::asprintf("%d%%", static_cast<int>(std::lround(
                                                               (view.width() - 40) / 1200.0 * 100))));
  form->GoToPage(0);
  // Fit Page makes the 600-point page fill the view's height less 40 and keeps it current, with
  // its top 20 below the view's top.
  form->DoBtnFitPage();
  EXPECT_EQ(form->CurrentPage(), 0);
  const QRect r = form->PageRect(0);
  EXPECT_NEAR(r.height(), view.height() - 40, 1) << "the tall page fits the height";
  EXPECT_EQ(form->ScrollBox()->verticalScrollBar()->value(), r.top() - 20);
  EXPECT_EQ(form->BtnFitPage()->toolTip(), "Fit Page (Ctrl+0)");
  EXPECT_EQ(form->BtnFitWidth()->toolTip(), "Fit Width (Ctrl+2)");
  // Ctrl+1 sets the zoom back to 100%.
  AreaKey(*form, Qt::Key_1, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(form->Zoom(), 1.0f);
}

TEST_F(PreviewFormTest, EverySheetHasItsOwnPageSize) {
  form->SetupVector(
      [](int i, float z) {
        // Each bitmap has its own page's size: landscape for index 0 and portrait for index 1.
        return std::make_unique<TBitmap>(static_cast<int>((i == 0 ? 400 : 200) * z),
                                         static_cast<int>((i == 0 ? 200 : 400) * z));
      },
      nullptr, nullptr, {{300, 150}, {150, 300}});
  EXPECT_EQ(form->Sheet(0)->size(), QSize(400, 200));
  EXPECT_EQ(form->Sheet(1)->size(), QSize(200, 400));
  // Sheets of different widths share a centre line; the second one starts below the first's
  // 20-pixel margin, 200-pixel height and 20-pixel gap.
  EXPECT_EQ(form->Sheet(0)->geometry().center().x(), form->Sheet(1)->geometry().center().x());
  EXPECT_EQ(form->Sheet(1)->y(), 20 + 200 + 20);
  form->ApplyZoom(2);
  EXPECT_EQ(form->Sheet(1)->size(), QSize(400, 800));
}

TEST(PreviewFormShow, NoPagesMeansAMessageAndNoWindowAndNoProcNoWindow) {
  std::vector<std::string> messages;
  TScopedMessageHandler capture([&](const std::string& t) { messages.push_back(t); });
  // Neither call opens a window; only the empty page list posts a message, and the null render
  // callback with 3 pages posts none.
  TRptPreviewForm::ShowPreview(nullptr, {}, 595, 842);
  TRptPreviewForm::ShowPreviewVector(nullptr, nullptr, nullptr, nullptr, 3, 595, 842);
  EXPECT_EQ(messages, std::vector<std::string>{"No pages to preview."});
}

// A report of pages Width x 200 points over the data source Source: three 50-point
// item bands to a page.
std::string ItemsReport(int Width, const std::string& Source, int Height = 200) {
  // Builds the JSON by splicing in the width, height and source; with 200 points and a margin of
  // 10, 180 points are left, so three 50-point bands fit on a page.
  return R"({"version": "2.0", "page": {"width": )" + std::to_string(Width) + R"(, "height": )" +
         std::to_string(Height) + R"(, "margin": 10},
    "bands": [{"type": "MasterData", "height": 50, "dataSource": ")" + Source + R"(", "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 100, "height": 20, "text": "Item [name]"}]}]})";
}

class EnginePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    // Row counts 5, 2 and 7 give 2, 1 and 3 pages at three to a page.
    const std::pair<const char*, int> sources[] = {{"A", 5}, {"B", 2}, {"C", 7}};
    for (size_t i = 0; i < 3; ++i) {
      std::string csv = "name\n";
      // Rows are the source name followed by a number: A1, A2 and so on.
      for (int r = 1; r <= sources[i].second; ++r) csv += sources[i].first + std::to_string(r) + "\n";
      test::WriteFile(dir.File(std::string(sources[i].first) + ".csv"), csv);
      data[i].FileName = dir.File(std::string(sources[i].first) + ".csv");
      // The data sets are fixture members, so the pointers handed to the engine stay valid for the
      // whole test.
      data[i].Open();
      engine.SetDataSource(sources[i].first, &data[i]);
    }
  }
  // Runs Check on the modal window as soon as it shows, then closes it.
  void WhenShown(std::function<void(TRptPreviewForm&)> Check) {
    // engine.Preview blocks in the modal window's event loop, where the zero timer fires; closing
    // the form ends that loop. If no preview form is modal, shown stays false and the test fails.
    // Check is copied, as the timer outlives the call.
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
    // 300 points at 96/72 pixels per point is 400 pixels.
    EXPECT_EQ(form.SheetImage(0)->pixmap().width(), 400);  // 300 points at 96 pixels per inch
    form.SetSaveFileNameProvider([&] { return dir.File("saved.pdf"); });
    form.DoBtnExport();
    SetPrinterOutputFile(dir.File("printed.pdf"));
    form.DoBtnPrint();
    SetPrinterOutputFile("");
  });
  engine.Preview(dir.File("c.json"));
  EXPECT_TRUE(shown);
  // Only the save shows a message; the successful print is silent.
  EXPECT_EQ(messages, std::vector<std::string>{"PDF saved:\r\n" + dir.File("saved.pdf")});
  for (const char* pdf : {"saved.pdf", "printed.pdf"}) {
    const test::ProcessResult text = test::RunProcess({"pdftotext", dir.File(pdf), "-"});
    EXPECT_NE(text.Out.find("Item C7"), std::string::npos) << pdf << ": " << text.Out;
    // Both files hold 3 pages and the last item, C7.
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
    // Scrolling to the bottom brings the last three sheets into the band.
    form.ScrollBox()->verticalScrollBar()->setValue(form.ScrollBox()->verticalScrollBar()->maximum());
    for (int i : {3, 4, 5}) ASSERT_TRUE(form.PageRendered(i)) << i;
    // Index 3 is the first page of the third report: its bitmap is 400 points wide.
    EXPECT_EQ(form.SheetImage(3)->pixmap().width(), 533);
    form.ScrollBox()->verticalScrollBar()->setValue(0);
    // The first report's 300 points give 400 pixels, and the second's 200 points give 266.7, shown
    // as 267.
    EXPECT_EQ(form.SheetImage(1)->pixmap().width(), 400);
    EXPECT_EQ(form.SheetImage(2)->pixmap().width(), 267);
  });
  engine.Preview(std::vector<std::string>{dir.File("a.json"), dir.File("b.json"), dir.File("c.json")});
  EXPECT_TRUE(shown);
}

TEST_F(EnginePreviewTest, LandscapeAndPortraitReportsKeepTheirSheets) {
  // Source B's two rows make one page per report: 400 x 200 points is 533 x 267 pixels, and 200 x
  // 400 is the reverse.
  test::WriteFile(dir.File("wide.json"), ItemsReport(400, "B", 200));
  test::WriteFile(dir.File("tall.json"), ItemsReport(200, "B", 400));
  WhenShown([&](TRptPreviewForm& form) {
    ASSERT_EQ(form.VecPageCount(), 2);
    EXPECT_EQ(form.Sheet(0)->size(), QSize(533, 267));
    EXPECT_EQ(form.Sheet(1)->size(), QSize(267, 533));
    ASSERT_TRUE(form.PageRendered(1));
    const QPixmap tall = form.SheetImage(1)->pixmap();
    EXPECT_EQ(tall.size(), QSize(267, 533)) << "drawn at its own size, not stretched";
  });
  engine.Preview(std::vector<std::string>{dir.File("wide.json"), dir.File("tall.json")});
  EXPECT_TRUE(shown);
}

// Pages numbered from 5: the footer shows the last page number as the total.
std::string NumberedReport(const std::string& Total) {
  return R"({"version": "2.0", "page": {"width": 300, "height": 200, "margin": 10, "startPageNumber": 5},
    "bands": [{"type": "MasterData", "height": 50, "dataSource": "C", "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 100, "height": 20, "text": "Item [name]"}]},
     {"type": "PageFooter", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 20, "text": "Page [PageNo] of )" +
         Total + R"("}]}]})";
}

TEST_F(EnginePreviewTest, PagesShowTheTotalThePdfShows) {
  // Seven items, three to a page: pages 5, 6 and 7.
  test::WriteFile(dir.File("n.json"), NumberedReport("[TotalPages]"));
  test::WriteFile(dir.File("seven.json"), NumberedReport("7"));
  TReportPage literal;
  literal.LoadFromFile(dir.File("seven.json"));
  engine.SetReportFile(dir.File("seven.json"));
  // The second page of the report with the literal total, rendered at zoom 1, is the picture both
  // previews must match.
  const QImage expected = BitmapToImage(*engine.RenderPreviewPage(literal, 1, 7, 1.0f));
  // First a single report, then the same report twice in one preview; sheet 1 must read "of 7"
  // even with six sheets shown, so the total stays per report.
  for (bool several : {false, true}) {
    // Reset, so each run must show its own window.
    shown = false;
    WhenShown([&](TRptPreviewForm& form) {
      ASSERT_TRUE(form.PageRendered(1));
      // The pixmap is converted to RGBA8888 so the pixel-exact comparison with the expected image
      // is made in the same layout.
      EXPECT_TRUE(form.SheetImage(1)->pixmap().toImage().convertToFormat(QImage::Format_RGBA8888) == expected)
          << "page 6 shows \"Page 6 of 7\"" << (several ? " (several reports)" : "");
    });
    if (several)
      engine.Preview(std::vector<std::string>{dir.File("n.json"), dir.File("n.json")});
    else
      engine.Preview(dir.File("n.json"));
    EXPECT_TRUE(shown);
  }
}

}  // namespace
}  // namespace korvel
