// The Qt progress overlay driven by real generations of the platform-canvas build:
// its look over the active window, the animation, the blocked input, following the
// window's size, and its removal by the completion step run from the Qt event loop;
// and nothing shown (with the generation still completing) without an application or
// an active window.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include "android/PDFDrawing.h"
#include "engine/WalkTestSupport.h"
#include "engine/droid/uReportEngineDroid.h"
#include "platform/Messages.h"
#include "preview/uQtProgressOverlay.h"
#include "rtl/MainThread.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::AddBand;
using test::AddLabel;
using test::TempDir;

// Headless: the off-screen platform, set before any test creates the application.
const bool kOffscreen = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}();

int gArgc = 1;
char gArg0[] = "test_overlay";
char* gArgv[] = {gArg0, nullptr};

// Runs Step (pumping the Qt events or the main-thread queue) until Done or about ten
// seconds have passed.
bool PumpUntil(const std::function<bool()>& Done, const std::function<void()>& Step) {
  for (int i = 0; i < 1000 && !Done(); ++i) Step();
  return Done();
}
void PumpQt() {
  QApplication::processEvents(QEventLoop::AllEvents, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class QtProgressOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    test::FillNames(Names, {"Ada", "Ben", "Cem"});
    Engine.SetDataSource("Names", &Names);
    Engine.SetPDFDrawing(&Drawing);
    Page = test::NewPage(300, 300);
    AddLabel(*AddBand(*Page, btMasterData, 200, "Names"), "[Name]");
    FPreviousOpen = SetPDFOpenHandler([this](const std::string& F) { Opened = F; });
  }
  void TearDown() override {
    // A failed check must not leave the generation waiting or its completion queued.
    Release = true;
    PumpUntil([this] { return !Opened.empty() || !Message.empty(); }, [] { CheckSynchronize(10); });
    UninstallQtProgressOverlay();
    SetPDFOpenHandler(std::move(FPreviousOpen));
  }

  TempDir Dir;
  TMemDataSet Names;
  TPDFDrawing Drawing;
  TReportEngine Engine;
  std::unique_ptr<TReportPage> Page;
  std::string Opened, Message;
  std::atomic<bool> Release{true};
  TScopedMessageHandler FMessages{[this](const std::string& T) { Message = T; }};

 private:
  TPDFOpenHandler FPreviousOpen;
};

TEST_F(QtProgressOverlay, NothingIsShownWithoutAnApplicationOrAnActiveWindowAndTheGenerationCompletes) {
  EXPECT_EQ(MakeQtProgressOverlay(), nullptr);
  PostToQtMainThread([] { std::abort(); });  // no application: dropped
  InstallQtProgressOverlay();
  Engine.ShowReport(*Page, Dir.File("plain.pdf"));
  EXPECT_TRUE(PumpUntil([this] { return !Opened.empty(); }, [] { CheckSynchronize(10); }));
  EXPECT_EQ(Message, "");
  EXPECT_EQ(Opened, Dir.File("plain.pdf"));
  EXPECT_TRUE(fs::exists(Dir.File("plain.pdf")));

  // An application with a window that is not active (hidden) gets no overlay either.
  QApplication app(gArgc, gArgv);
  QWidget hidden;
  EXPECT_EQ(QApplication::activeWindow(), nullptr);
  EXPECT_EQ(MakeQtProgressOverlay(), nullptr);
}

// Colour channels of a pixel of Image within 3 of the expected ones.
::testing::AssertionResult PixelNear(const QImage& Image, QPoint P, QColor Want) {
  const QColor c = Image.pixelColor(P);
  if (std::abs(c.red() - Want.red()) <= 3 && std::abs(c.green() - Want.green()) <= 3 &&
      std::abs(c.blue() - Want.blue()) <= 3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << P.x() << ", " << P.y() << ") is " << c.name().toStdString()
                                       << ", want " << Want.name().toStdString();
}

TEST_F(QtProgressOverlay, CoversTheActiveWindowWhileTheGenerationRunsAndGoesWithItsCompletion) {
  QApplication app(gArgc, gArgv);
  QWidget window;
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, Qt::white);
  window.setPalette(pal);
  window.resize(600, 400);
  auto* button = new QPushButton("Go", &window);
  button->setGeometry(20, 20, 100, 30);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  auto* edit = new QLineEdit(&window);
  edit->setGeometry(20, 60, 200, 30);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == &window; }, PumpQt));
  edit->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == edit; }, PumpQt));

  auto click = [&] {
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &release);
  };
  auto type = [&](QWidget* To) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(To, &key);
  };

  // The first page waits until the checks below are done.
  Release = false;
  Engine.SetOnBeforePage([this](TComponent*, int, int, bool&) {
    while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  InstallQtProgressOverlay();
  const std::string pdf = Dir.File("overlay.pdf");
  Engine.ShowReport(*Page, pdf);

  auto* overlay = window.findChild<QWidget*>(ProgressOverlayName);
  ASSERT_NE(overlay, nullptr);
  PumpQt();
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->geometry(), window.rect());
  auto* box = overlay->findChild<QWidget*>(ProgressBoxName);
  auto* indicator = overlay->findChild<QWidget*>(ProgressIndicatorName);
  auto* label = overlay->findChild<QLabel*>(ProgressLabelName);
  ASSERT_TRUE(box && indicator && label);
  EXPECT_EQ(box->size(), QSize(220, 130));
  EXPECT_EQ(box->geometry().center(), overlay->rect().center());
  EXPECT_EQ(indicator->height(), 72);
  EXPECT_TRUE(box->rect().contains(indicator->geometry()));
  EXPECT_EQ(label->text(), "Generating PDF...");
  EXPECT_EQ(label->font().pixelSize(), 13);
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_TRUE(box->rect().contains(label->geometry()));

  // White under #BB000000 is #444444; the box is white, its corners rounded off.
  const QImage shot = window.grab().toImage();
  const QPoint b = box->mapTo(&window, QPoint(0, 0));
  const QColor dimmed(0x44, 0x44, 0x44);
  EXPECT_TRUE(PixelNear(shot, QPoint(5, 5), dimmed));
  EXPECT_TRUE(PixelNear(shot, QPoint(590, 390), dimmed));
  EXPECT_TRUE(PixelNear(shot, b + QPoint(1, 1), dimmed));
  EXPECT_TRUE(PixelNear(shot, b + QPoint(218, 128), dimmed));
  EXPECT_TRUE(PixelNear(shot, b + QPoint(-2, 65), dimmed));
  EXPECT_TRUE(PixelNear(shot, b + QPoint(110, 65), Qt::white));
  EXPECT_TRUE(PixelNear(shot, b + QPoint(16, 2), Qt::white));
  EXPECT_TRUE(PixelNear(shot, b + QPoint(10, 65), Qt::white));
  EXPECT_TRUE(PixelNear(shot, b + QPoint(210, 120), Qt::white));

  // The indicator moves.
  const QImage before = indicator->grab().toImage();
  for (int i = 0; i < 20; ++i) PumpQt();
  EXPECT_NE(indicator->grab().toImage(), before);

  // Input meant for the window's controls is swallowed.
  click();
  type(edit);
  type(overlay);  // does not reach the window either
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(edit->text(), "");

  // The layer follows the window's size.
  window.resize(700, 500);
  PumpQt();
  EXPECT_EQ(overlay->geometry(), window.rect());
  EXPECT_EQ(box->geometry().center(), overlay->rect().center());

  // The completion step runs from the Qt event loop and removes the overlay.
  Release = true;
  ASSERT_TRUE(PumpUntil([this] { return !Opened.empty() || !Message.empty(); }, PumpQt));
  EXPECT_EQ(Message, "");
  EXPECT_EQ(Opened, pdf);
  EXPECT_EQ(window.findChild<QWidget*>(ProgressOverlayName), nullptr);
  PumpQt();
  EXPECT_EQ(QApplication::focusWidget(), edit);
  click();
  type(edit);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit->text(), "a");
}

}  // namespace
}  // namespace korvel
