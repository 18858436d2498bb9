/*
 * Builds the installer window at fixed pixel positions, wires its buttons and version check boxes,
 * and drives TInstallEngine from it. The constructor creates every widget first and calls
 * FormCreate last, because FormCreate indexes the three version rows into FCb and FLbl, creates
 * the platform boxes into FPlat and then runs detection. Detection fills FList and sets each row's
 * text, check state and enabled state. Install and Uninstall both go through ProcessSelected,
 * which works only on rows that are enabled and checked and ends with a fresh detection, so the
 * rows show the new state. The engine's log callback writes into meLog.
 */
#include "installer/uMainTrial.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace korvel {

namespace {

// Fonts are given by their character height in pixels.
QFont PixelFont(const char* Family, int Pixels, bool Bold = false,
                QFont::StyleHint Hint = QFont::SansSerif) {
  // The style hint lets Qt pick a face of the same kind when the named family is absent. Pixel
  // size rather than point size keeps text matched to the fixed pixel layout.
  QFont f(QString::fromLatin1(Family));
  f.setStyleHint(Hint);
  f.setPixelSize(Pixels);
  f.setBold(Bold);
  return f;
}

// Sizes the label to its caption. Labels created with an empty caption are sized again by
// SetCaption once their text is known.
QLabel* MakeLabel(QWidget* Parent, const char* Name, int Left, int Top, const QString& Caption) {
  auto* l = new QLabel(Caption, Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->move(Left, Top);
  l->adjustSize();
  return l;
}

// Labels here sit in no layout, so adjustSize after each text change is what keeps a label as wide
// as its new caption.
void SetCaption(QLabel* Label, const QString& Caption) {
  Label->setText(Caption);
  Label->adjustSize();
}

QCheckBox* MakeCheckBox(QWidget* Parent, const QString& Name, QRect Geometry, const QString& Caption) {
  auto* c = new QCheckBox(Caption, Parent);
  c->setObjectName(Name);
  c->setGeometry(Geometry);
  return c;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, QRect Geometry, const char* Caption) {
  auto* b = new QPushButton(QString::fromLatin1(Caption), Parent);
  b->setObjectName(QString::fromLatin1(Name));
  b->setGeometry(Geometry);
  return b;
}

// Converts UTF-8 std::string text to QString. Every engine-supplied string (paths, product names,
// exception messages) goes through it.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Passes on whatever FindDistRoot finds. An empty result sends FormCreate into its not-found
// branch.
TfrmMain::TfrmMain(QWidget* Parent) : TfrmMain(FindDistRoot(), Parent) {}

TfrmMain::TfrmMain(const std::string& DistRoot, QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Korvel Component - Trial (DCU) Installer"));
  setFixedSize(564, 612);  // single fixed border: not resizable
  setFont(PixelFont("Segoe UI", 11));
  QPalette pal = palette();
  // The background takes the palette's button colour, so the form shows the button face rather
  // than the default window colour.
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);

  lblTitle = MakeLabel(this, "lblTitle", 16, 12, QStringLiteral("Install the Korvel trial (precompiled DCUs)"));
  lblTitle->setFont(PixelFont("Segoe UI", 16, true));
  // 312 x 19 holds the caption in its intended face; a wider replacement face widens
  // the label, as an auto-sized label would.
  lblTitle->resize(std::max(312, lblTitle->sizeHint().width()), std::max(19, lblTitle->sizeHint().height()));
  lblSrc = MakeLabel(this, "lblSrc", 16, 38, QStringLiteral("Files:"));

  gbVers = new QGroupBox(QStringLiteral(" Delphi versions "), this);
  gbVers->setObjectName(QStringLiteral("gbVers"));
  gbVers->setGeometry(16, 60, 532, 224);
  // Rows are 64 pixels apart: each version's check box sits at y 24, 88 and 152, its state label
  // 20 pixels below it, and its platform boxes at kTops (66, 130, 194) in CreatePlatformBoxes.
  cbD11 = MakeCheckBox(gbVers, QStringLiteral("cbD11"), QRect(16, 24, 500, 17), QStringLiteral("Delphi 11"));
  lblD11 = MakeLabel(gbVers, "lblD11", 40, 44, QString());
  cbD12 = MakeCheckBox(gbVers, QStringLiteral("cbD12"), QRect(16, 88, 500, 17), QStringLiteral("Delphi 12"));
  lblD12 = MakeLabel(gbVers, "lblD12", 40, 108, QString());
  cbD13 = MakeCheckBox(gbVers, QStringLiteral("cbD13"), QRect(16, 152, 500, 17), QStringLiteral("Delphi 13"));
  lblD13 = MakeLabel(gbVers, "lblD13", 40, 172, QString());

  btnInstall = MakeButton(this, "btnInstall", QRect(16, 300, 120, 33), "Install");
  btnUninstall = MakeButton(this, "btnUninstall", QRect(148, 300, 120, 33), "Uninstall");
  btnRefresh = MakeButton(this, "btnRefresh", QRect(428, 300, 120, 33), "Refresh");
  connect(btnInstall, &QPushButton::clicked, this, [this] { btnInstallClick(); });
  connect(btnUninstall, &QPushButton::clicked, this, [this] { btnUninstallClick(); });
  connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });

  meLog = new QPlainTextEdit(this);
  meLog->setObjectName(QStringLiteral("meLog"));
  meLog->setGeometry(16, 348, 532, 232);
  meLog->setFont(PixelFont("Consolas", 11, false, QFont::Monospace));
  meLog->setReadOnly(true);
  meLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  lblStatus = MakeLabel(this, "lblStatus", 16, 588, QString());

  // Centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // Runs last so that every widget FormCreate indexes or captions already exists.
  FormCreate(DistRoot);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate(const std::string& DistRoot) {
  // Row i is D11, D12, D13 in that order, the same version-table order in which Detect fills
  // FList, so index i pairs a row with FList[i].
  FCb = {cbD11, cbD12, cbD13};
  FLbl = {lblD11, lblD12, lblD13};
  for (int i = 0; i < 3; ++i) {
    FCb[i]->setProperty("tag", i);
    // Clicks by the user (and click() in code), not programmatic setChecked.
    connect(FCb[i], &QCheckBox::clicked, this, [this, i] { VersionBoxClick(i); });
  }
  CreatePlatformBoxes();
  // The engine logs through this window, so its lines reach meLog before the engine call returns.
  FEngine = std::make_unique<TInstallEngine>(DistRoot, [this](const std::string& line) { Log(line); });
  // An empty root skips detection: FList stays empty, the rows keep their construction captions,
  // and only Refresh stays enabled.
  if (!FEngine->DistRoot().empty()) {
    SetCaption(lblSrc, "Files: " + Q(FEngine->DistRoot()));
    RefreshDetection();
  } else {
    SetCaption(lblSrc, QStringLiteral("Files: NOT FOUND (no D12/Bpl or D13/Bpl next to this exe)"));
    btnInstall->setEnabled(false);
    btnUninstall->setEnabled(false);
    Log("ERROR: could not locate the trial files (Dist root).");
    Log("Keep this installer inside the distribution folder (next to the");
    Log("D12 / D13 sub-folders).");
  }
}

// Log pumps events, so queued input can run during an operation; ProcessSelected disables the
// three buttons for the duration, so a click arriving here cannot start a second run.
void TfrmMain::Log(const std::string& Msg) {
  meLog->appendPlainText(Q(Msg));
  meLog->ensureCursorVisible();
  // Each line shows at once, also during a long operation.
  QCoreApplication::processEvents();
}

// One box per version row and platform, named cbPlat<row>_<platform>, with columns 160 pixels
// apart; for example Android64 (1) in row 2 sits at x 200, y 194. All boxes start disabled until
// UpdatePlatformEnabled allows them.
void TfrmMain::CreatePlatformBoxes() {
  static const int kTops[3] = {66, 130, 194};
  for (int i = 0; i < 3; ++i)
    for (TTrialPlatform p : kTrialPlatforms) {
      QCheckBox* box = MakeCheckBox(gbVers, QStringLiteral("cbPlat%1_%2").arg(i).arg(static_cast<int>(p)),
                                    QRect(40 + 160 * p, kTops[i], 150, 17),
                                    QString::fromLatin1(kPlatformTable[p].Caption));
      box->setEnabled(false);
      FPlat[i][p] = box;
    }
}

// A platform box is usable only when its version row is enabled and checked and detection found
// that platform available. The bounds test covers an FList shorter than three, as after a skipped
// or failed detection.
void TfrmMain::UpdatePlatformEnabled(int i) {
  if (i < 0 || i >= static_cast<int>(FList.size()) || i >= 3) return;
  const bool on = FCb[i]->isEnabled() && FCb[i]->isChecked();
  for (TTrialPlatform p : kTrialPlatforms) FPlat[i][p]->setEnabled(on && FList[i]->Available.Contains(p));
}

void TfrmMain::VersionBoxClick(int Tag) { UpdatePlatformEnabled(Tag); }

// Only enabled and checked boxes count, so a checked box in a row that is switched off is left
// out. The set may be empty, which Install rejects.
TTrialPlatforms TfrmMain::SelectedPlatforms(int i) const {
  TTrialPlatforms set;
  for (TTrialPlatform p : kTrialPlatforms)
    if (FPlat[i][p]->isEnabled() && FPlat[i][p]->isChecked()) set.Include(p);
  return set;
}

// Detect clears FList and then appends row by row, so after a fault the loop below updates only
// the rows detected before it, and later rows keep their previous display.
void TfrmMain::RefreshDetection() {
  try {
    FEngine->Detect(FList);
  } catch (const std::exception& e) {
    // An unreadable registry: say so and show what was detected before the fault.
    QMessageBox::critical(this, windowTitle(), Q(e.what()));
  }
  for (int i = 0; i < 3 && i < static_cast<int>(FList.size()); ++i) {
    const TDelphiInfo& info = *FList[i];
    FCb[i]->setText(Q(info.Product + "  (BDS " + info.BdsVer + ")"));
    // Each refresh pre-checks every eligible row again, which drops whatever the user had
    // unchecked before.
    const bool eligible = info.Installed && info.HasFiles;
    FCb[i]->setEnabled(eligible);
    FCb[i]->setChecked(eligible);
    // The order sets precedence: not installed outranks missing files, which outranks the
    // registered state.
    const char* state = !info.Installed      ? "not installed on this machine"
                        : !info.HasFiles     ? "no trial files shipped for this version"
                        : info.BplRegistered ? "installed - component is REGISTERED"
                                             : "ready - component not installed yet";
    SetCaption(FLbl[i], QString::fromLatin1(state));
    // Every available platform is pre-checked. UpdatePlatformEnabled then decides which of them
    // the user can change.
    for (TTrialPlatform p : kTrialPlatforms) FPlat[i][p]->setChecked(info.Available.Contains(p));
    UpdatePlatformEnabled(i);
  }
  // Counts the FList entries, which is three after a full detection whatever is installed.
  SetCaption(lblStatus, QStringLiteral("Detected %1 supported version(s).").arg(FList.size()));
}

// With no test set, or when the test finds no IDE, the run goes ahead without asking. Otherwise
// only an explicit Yes goes ahead, and No is the default button.
bool TfrmMain::ConfirmIdeNotRunning() {
  if (!FIdeRunning || !FIdeRunning()) return true;
  const QString text = QStringLiteral(
      "Delphi (bds.exe) is currently running.\n\n"
      "Registry changes only take effect after the IDE is restarted, and an open IDE may "
      "overwrite them on exit.\n\n"
      "It is strongly recommended to close Delphi first. Continue anyway?");
  return QMessageBox::warning(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

// Counts the rows whose engine call returns true. An exception stops the loop at that row and
// skips the summary and the refresh, while rows already processed keep their changes.
void TfrmMain::ProcessSelected(bool Install) {
  if (!ConfirmIdeNotRunning()) return;
  btnInstall->setEnabled(false);
  btnUninstall->setEnabled(false);
  btnRefresh->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int n = 0;
  std::string error;
  try {
    for (int i = 0; i < 3 && i < static_cast<int>(FList.size()); ++i) {
      if (!FCb[i]->isEnabled() || !FCb[i]->isChecked()) continue;
      const TDelphiInfo& info = *FList[i];
      // Uninstall ignores the platform boxes; the engine cleans every platform's search path.
      if (Install ? FEngine->Install(info, SelectedPlatforms(i)) : FEngine->Uninstall(info)) ++n;
      Log("");
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The cursor and buttons are restored before any message box, on both the normal and the error
  // path.
  QApplication::restoreOverrideCursor();
  btnInstall->setEnabled(true);
  btnUninstall->setEnabled(true);
  btnRefresh->setEnabled(true);
  if (!error.empty()) {
    // The error ends the run; it is reported as the program reports any error.
    QMessageBox::critical(this, windowTitle(), Q(error));
    return;
  }
  // Rows that failed have already logged their own ERROR line and add nothing to n, so the
  // "Nothing was processed" line also appears when every selected row failed.
  if (n > 0)
    Log("Finished: " + std::to_string(n) + " version(s) processed.");
  else
    Log("Nothing was processed (no eligible version selected).");
  Log("Restart Delphi for the changes to take effect.");
  RefreshDetection();
}

void TfrmMain::btnRefreshClick() {
  RefreshDetection();
  Log("Detection refreshed.");
}

}  // namespace korvel
