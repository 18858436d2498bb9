#pragma once

// The installer window: finds the distribution, shows the three supported IDE versions
// with their state, lets the user choose versions and target platforms, and runs the
// installation engine, showing its log.

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include "installer/uTrialCore.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvel {

class TfrmMain : public QWidget {
 public:
  // DistRoot as FindDistRoot gives it ("" when no distribution was found).
  explicit TfrmMain(const std::string& DistRoot, QWidget* Parent = nullptr);
  // Looks for the distribution from the program's folder upward.
  explicit TfrmMain(QWidget* Parent = nullptr);
  ~TfrmMain() override;

  // The running-IDE test asked before every install or uninstall (IsIdeRunning unless
  // replaced, e.g. by tests).
  void SetIdeRunningTest(std::function<bool()> Test) { FIdeRunning = std::move(Test); }

  QLabel* lblTitle = nullptr;
  QLabel* lblSrc = nullptr;
  QGroupBox* gbVers = nullptr;
  QCheckBox* cbD11 = nullptr;
  QLabel* lblD11 = nullptr;
  QCheckBox* cbD12 = nullptr;
  QLabel* lblD12 = nullptr;
  QCheckBox* cbD13 = nullptr;
  QLabel* lblD13 = nullptr;
  QPushButton* btnInstall = nullptr;
  QPushButton* btnUninstall = nullptr;
  QPushButton* btnRefresh = nullptr;
  QPlainTextEdit* meLog = nullptr;
  QLabel* lblStatus = nullptr;

  QCheckBox* PlatformBox(int Row, TTrialPlatform Platform) const { return FPlat[Row][Platform]; }

  void btnInstallClick() { ProcessSelected(true); }
  void btnUninstallClick() { ProcessSelected(false); }
  void btnRefreshClick();

 private:
  void FormCreate(const std::string& DistRoot);
  void Log(const std::string& Msg);
  void CreatePlatformBoxes();
  void UpdatePlatformEnabled(int i);
  void VersionBoxClick(int Tag);
  TTrialPlatforms SelectedPlatforms(int i) const;
  // Errors of the detection (an unreadable registry) are shown in a message box.
  void RefreshDetection();
  bool ConfirmIdeNotRunning();
  void ProcessSelected(bool Install);

  std::unique_ptr<TInstallEngine> FEngine;
  TDelphiInfoList FList;
  std::array<QCheckBox*, 3> FCb{};
  std::array<QLabel*, 3> FLbl{};
  std::array<std::array<QCheckBox*, kTrialPlatformCount>, 3> FPlat{};
  std::function<bool()> FIdeRunning = IsIdeRunning;
};

}  // namespace korvel
