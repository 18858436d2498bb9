// The installer window, headless: its controls and captions, the detection display,
// the enablement rules of version and platform boxes, the install and uninstall runs
// with their log, the confirmation asked while the IDE runs, and the start without a
// distribution.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include "installer/TrialFixture.h"
#include "installer/uMainTrial.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TrialMachine;

// Qt allows one application object per process, and widgets need it before they are built. It is
// created on the first call and never deleted. argc and argv are static because QApplication keeps
// references to them for its lifetime.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_installer_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// An empty string between blocks shows up as an "" element. An empty log gives a list with one
// empty string.
QStringList LogLines(const TfrmMain& f) { return f.meLog->toPlainText().split('\n'); }

// Answers the next modal message box with Button and returns its text through Text.
// The window processes events while it logs, so the box is waited for.
void AnswerNextMessageBox(QMessageBox::StandardButton Button, QString* Text, int Tries = 500) {
  // Polls by re-arming a 10 ms single-shot timer up to Tries times, about five seconds with the
  // default of 500. The timer fires only while an event loop runs, such as the box's own loop or
  // the window's event processing during a run. Text is captured as a pointer, so the caller's
  // QString must outlive the wait.
  QTimer::singleShot(10, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (Tries > 0) AnswerNextMessageBox(Button, Text, Tries - 1);
      else ADD_FAILURE() << "no message box appeared";
      return;
    }
    *Text = box->text();
    // Clicking the standard button closes the box and hands that button back to the code that
    // opened it.
    box->button(Button)->click();
  });
}

// SetUp runs after m is built, so each test gets a fresh temporary machine and an existing
// application object before any window is made.
class MainTrialTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  TrialMachine m;
};

// Setting the minimum size equal to the maximum fixes the window size. PlatformBox takes a row
// index for versions 11, 12 and 13 in order, as the D12 checks against index 1 show, and its rows
// sit 64 pixels apart.
TEST_F(MainTrialTest, LayoutAndCaptions) {
  TfrmMain f(m.Dist);
  EXPECT_EQ(f.windowTitle(), "Korvel Component - Trial (DCU) Installer");
  EXPECT_EQ(f.size(), QSize(564, 612));
  EXPECT_EQ(f.minimumSize(), f.maximumSize());
  EXPECT_EQ(f.font().pixelSize(), 11);
  EXPECT_EQ(f.lblTitle->text(), "Install the Korvel trial (precompiled DCUs)");
  EXPECT_EQ(f.lblTitle->pos(), QPoint(16, 12));
  EXPECT_GE(f.lblTitle->width(), 312);
  EXPECT_GE(f.lblTitle->width(), f.lblTitle->sizeHint().width());  // never clipped
  EXPECT_TRUE(f.lblTitle->font().bold());
  EXPECT_EQ(f.lblTitle->font().pixelSize(), 16);
  EXPECT_EQ(f.lblSrc->pos(), QPoint(16, 38));
  EXPECT_EQ(f.lblSrc->text(), QString::fromStdString("Files: " + m.Dist));
  EXPECT_EQ(f.gbVers->title(), " Delphi versions ");
  EXPECT_EQ(f.gbVers->geometry(), QRect(16, 60, 532, 224));
  EXPECT_EQ(f.cbD12->geometry(), QRect(16, 88, 500, 17));
  EXPECT_EQ(f.lblD13->pos(), QPoint(40, 172));
  EXPECT_EQ(f.btnInstall->geometry(), QRect(16, 300, 120, 33));
  EXPECT_EQ(f.btnUninstall->geometry(), QRect(148, 300, 120, 33));
  EXPECT_EQ(f.btnRefresh->geometry(), QRect(428, 300, 120, 33));
  EXPECT_EQ(f.btnRefresh->text(), "Refresh");
  EXPECT_EQ(f.meLog->geometry(), QRect(16, 348, 532, 232));
  EXPECT_TRUE(f.meLog->isReadOnly());
  EXPECT_EQ(f.meLog->font().pixelSize(), 11);
  EXPECT_EQ(f.meLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(f.lblStatus->pos(), QPoint(16, 588));
  const int tops[3] = {66, 130, 194};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.PlatformBox(i, tpWin32)->geometry(), QRect(40, tops[i], 150, 17));
    EXPECT_EQ(f.PlatformBox(i, tpAndroid64)->geometry(), QRect(200, tops[i], 150, 17));
    EXPECT_EQ(f.PlatformBox(i, tpWin32)->parentWidget(), f.gbVers);
    EXPECT_EQ(f.PlatformBox(i, tpWin32)->text(), "Windows (Win32)");
    EXPECT_EQ(f.PlatformBox(i, tpAndroid64)->text(), "Android (64-bit)");
  }
}

// Version 11 ships files but has no registry key, so its row is disabled and unticked.
TEST_F(MainTrialTest, DetectionDisplayAndEnablement) {
  m.Put("dist/D11/Bpl/KorvelLib.bpl", "bpl-11");  // shipped, but Delphi 11 is not installed
  TfrmMain f(m.Dist);
  EXPECT_EQ(f.cbD11->text(), "Delphi 11 Alexandria  (BDS 22.0)");
  EXPECT_EQ(f.cbD13->text(), "Delphi 13 Florence  (BDS 37.0)");
  EXPECT_FALSE(f.cbD11->isEnabled());
  EXPECT_FALSE(f.cbD11->isChecked());
  EXPECT_EQ(f.lblD11->text(), "not installed on this machine");
  EXPECT_EQ(f.lblD12->text(), "ready - component not installed yet");
  EXPECT_TRUE(f.cbD12->isEnabled() && f.cbD12->isChecked());
  EXPECT_TRUE(f.PlatformBox(1, tpWin32)->isEnabled() && f.PlatformBox(1, tpWin32)->isChecked());
  EXPECT_TRUE(f.PlatformBox(1, tpAndroid64)->isEnabled() && f.PlatformBox(1, tpAndroid64)->isChecked());
  // Delphi 13 ships no Android units: that box is neither ticked nor enabled.
  EXPECT_TRUE(f.PlatformBox(2, tpWin32)->isEnabled());
  EXPECT_FALSE(f.PlatformBox(2, tpAndroid64)->isEnabled() || f.PlatformBox(2, tpAndroid64)->isChecked());
  EXPECT_FALSE(f.PlatformBox(0, tpWin32)->isEnabled());
  EXPECT_EQ(f.lblStatus->text(), "Detected 3 supported version(s).");

  // Unticking a version greys out its platforms and keeps their ticks.
  f.PlatformBox(1, tpAndroid64)->click();
  f.cbD12->click();
  EXPECT_FALSE(f.PlatformBox(1, tpWin32)->isEnabled());
  EXPECT_TRUE(f.PlatformBox(1, tpWin32)->isChecked());
  f.cbD12->click();
  EXPECT_TRUE(f.PlatformBox(1, tpWin32)->isEnabled() && f.PlatformBox(1, tpWin32)->isChecked());
  EXPECT_FALSE(f.PlatformBox(1, tpAndroid64)->isChecked());

  // Refresh ticks every eligible version and available platform again.
  f.cbD13->click();
  // Refresh ticks the eligible versions and platforms again, undoing both manual unticks.
  f.btnRefresh->click();
  EXPECT_TRUE(f.cbD13->isChecked());
  EXPECT_TRUE(f.PlatformBox(1, tpAndroid64)->isChecked());
  EXPECT_EQ(LogLines(f).last(), "Detection refreshed.");
}

TEST_F(MainTrialTest, InstallAndUninstallRuns) {
  TfrmMain f(m.Dist);
  // Replaces the running-IDE probe, so no confirmation box interrupts the run.
  f.SetIdeRunningTest([] { return false; });
  // Delphi 12 with Win32 only; Delphi 13 unticked.
  f.PlatformBox(1, tpAndroid64)->click();
  f.cbD13->click();
  // While the run logs, the window repaints with its buttons disabled and the hourglass.
  bool busySeen = false;
  // A zero-delay timer fires at the first event processing inside the run, which happens while the
  // window logs, so the busy state can be sampled mid-run.
  QTimer::singleShot(0, [&] {
    busySeen = !f.btnInstall->isEnabled() && !f.btnUninstall->isEnabled() && !f.btnRefresh->isEnabled() &&
               QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor &&
               !f.meLog->toPlainText().isEmpty();
  });
  f.btnInstall->click();
  EXPECT_TRUE(busySeen);
  // No override cursor remains, so every cursor pushed for the run was popped.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  const QString common = QString::fromStdString(m.Common("23.0"));
  // Only version 12 is processed, and with Android unticked the search path count is 1.
  EXPECT_EQ(LogLines(f), (QStringList{
                             "Installing into Delphi 12 Athens (trial / DCU)...",
                             "  BPL copied: " + common + "/Bpl/KorvelLib.bpl",
                             "  Package registered.",
                             "  Search Path updated (1 platform(s)).",
                             "Delphi 12 Athens - INSTALL COMPLETE.",
                             "",
                             "Finished: 1 version(s) processed.",
                             "Restart Delphi for the changes to take effect.",
                         }));
  // The unticked platform's search path keeps the value the fixture wrote.
  EXPECT_EQ(m.ReadValue("23.0\\Library\\Android64", "Search Path"), "$(BDSLIB)/$(Platform)/release");
  // The run ends with a fresh detection and the buttons enabled again.
  EXPECT_EQ(f.lblD12->text(), "installed - component is REGISTERED");
  // The closing refresh ticks version 13 again, which is why the uninstall below unticks it once
  // more.
  EXPECT_TRUE(f.cbD13->isChecked());
  EXPECT_TRUE(f.btnInstall->isEnabled() && f.btnUninstall->isEnabled() && f.btnRefresh->isEnabled());

  f.meLog->clear();
  f.cbD13->click();
  f.btnUninstall->click();
  EXPECT_EQ(LogLines(f), (QStringList{
                             "Uninstalling from Delphi 12 Athens...",
                             "  Package registration removed.",
                             "  Search Path cleaned (1 platform(s)).",
                             "Delphi 12 Athens - UNINSTALL COMPLETE.",
                             "",
                             "Finished: 1 version(s) processed.",
                             "Restart Delphi for the changes to take effect.",
                         }));
  EXPECT_EQ(f.lblD12->text(), "ready - component not installed yet");

  // Nothing ticked.
  f.meLog->clear();
  // Unticking both installed versions leaves nothing eligible. The restart note is still logged.
  f.cbD12->click();
  f.cbD13->click();
  f.btnInstall->click();
  EXPECT_EQ(LogLines(f), (QStringList{"Nothing was processed (no eligible version selected).",
                                      "Restart Delphi for the changes to take effect."}));
}

// Without a Win32 folder, version 13 ships no platform units, yet it stays ticked. The install
// then logs an error and does not count the version.
TEST_F(MainTrialTest, VersionWithoutPlatformStaysTickable) {
  fs::remove_all(m.Dir.File("dist/D13/Win32"));
  TfrmMain f(m.Dist);
  f.SetIdeRunningTest([] { return false; });
  EXPECT_TRUE(f.cbD13->isEnabled() && f.cbD13->isChecked());
  f.cbD12->click();
  f.btnInstall->click();
  EXPECT_EQ(LogLines(f), (QStringList{"Installing into Delphi 13 Florence (trial / DCU)...",
                                      "  ERROR: no platform selected.", "",
                                      "Nothing was processed (no eligible version selected).",
                                      "Restart Delphi for the changes to take effect."}));
}

// Answering No stops the run before anything is logged or copied. Answering Yes lets the same
// click go on and copy the package.
TEST_F(MainTrialTest, RunningIdeAsksFirst) {
  TfrmMain f(m.Dist);
  f.SetIdeRunningTest([] { return true; });
  QString text;
  AnswerNextMessageBox(QMessageBox::No, &text);
  f.btnInstall->click();
  EXPECT_EQ(text,
            "Delphi (bds.exe) is currently running.\n\n"
            "Registry changes only take effect after the IDE is restarted, and an open IDE may overwrite them on "
            "exit.\n\n"
            "It is strongly recommended to close Delphi first. Continue anyway?");
  EXPECT_TRUE(f.meLog->toPlainText().isEmpty());
  EXPECT_FALSE(fs::exists(m.Common("23.0") + "/Bpl/KorvelLib.bpl"));

  AnswerNextMessageBox(QMessageBox::Yes, &text);
  f.btnInstall->click();
  EXPECT_EQ(LogLines(f).last(), "Restart Delphi for the changes to take effect.");
  EXPECT_TRUE(fs::exists(m.Common("23.0") + "/Bpl/KorvelLib.bpl"));
}

// A plain file at the common folder path makes folder creation fail. The error box names that
// path, the log stops after the header line, and the buttons and cursor are restored.
TEST_F(MainTrialTest, EngineErrorIsReportedAndButtonsComeBack) {
  // The target folder cannot be made: a file stands where a folder must be.
  fs::remove_all(m.Common("23.0"));
  m.Put("public/Documents/Embarcadero/Studio/23.0", "not a folder");
  TfrmMain f(m.Dist);
  f.SetIdeRunningTest([] { return false; });
  f.cbD13->click();
  QString text;
  AnswerNextMessageBox(QMessageBox::Ok, &text);
  f.btnInstall->click();
  EXPECT_NE(text.indexOf(QString::fromStdString(m.Common("23.0"))), -1) << text.toStdString();
  EXPECT_EQ(LogLines(f).last(), "Installing into Delphi 12 Athens (trial / DCU)...");
  EXPECT_TRUE(f.btnInstall->isEnabled() && f.btnUninstall->isEnabled() && f.btnRefresh->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// With no distribution, only Refresh stays usable. Captions lack the BDS version until a refresh,
// and after it the versions stay disabled because no files are shipped.
TEST_F(MainTrialTest, WithoutDistribution) {
  TfrmMain f("");
  EXPECT_EQ(f.lblSrc->text(), "Files: NOT FOUND (no D12/Bpl or D13/Bpl next to this exe)");
  EXPECT_FALSE(f.btnInstall->isEnabled());
  EXPECT_FALSE(f.btnUninstall->isEnabled());
  EXPECT_TRUE(f.btnRefresh->isEnabled());
  EXPECT_EQ(f.cbD12->text(), "Delphi 12");
  EXPECT_EQ(LogLines(f), (QStringList{"ERROR: could not locate the trial files (Dist root).",
                                      "Keep this installer inside the distribution folder (next to the",
                                      "D12 / D13 sub-folders)."}));
  f.btnRefresh->click();
  EXPECT_EQ(f.cbD12->text(), "Delphi 12 Athens  (BDS 23.0)");
  EXPECT_FALSE(f.cbD12->isEnabled());
  EXPECT_EQ(f.lblD12->text(), "no trial files shipped for this version");
  EXPECT_FALSE(f.btnInstall->isEnabled());
  EXPECT_FALSE(f.btnUninstall->isEnabled());
}

TEST_F(MainTrialTest, UnreadableRegistryIsReportedNotFatal) {
  // An unterminated section header makes the registry file unreadable.
  test::WriteFile(m.Dir.File("registry.reg"), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\n");
  QString text;
  AnswerNextMessageBox(QMessageBox::Ok, &text);
  TfrmMain f(m.Dist);
  // Gives a pending timer or a deferred box the chance to run before the text is checked.
  QApplication::processEvents();
  EXPECT_NE(text.indexOf(QString::fromStdString(m.Dir.File("registry.reg"))), -1) << text.toStdString();
  EXPECT_EQ(f.cbD12->text(), "Delphi 12");
  EXPECT_FALSE(f.PlatformBox(1, tpWin32)->isEnabled());
  // Nothing eligible was shown, so nothing is processed.
  f.SetIdeRunningTest([] { return false; });
  // The closing refresh after the run reads the broken registry again and fails, so a second
  // answer is queued.
  AnswerNextMessageBox(QMessageBox::Ok, &text);  // the refresh after the run fails again
  f.btnInstall->click();
  EXPECT_TRUE(f.meLog->toPlainText().startsWith("Nothing was processed (no eligible version selected)."));
}

}  // namespace
}  // namespace korvel
