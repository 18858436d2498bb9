#pragma once

// The designer's main window: the design surface and the preview on tabs, the band
// tree, the element palette, the field list, the property grid, the named history and
// the problems panel in docks around them, and the menus with their keys.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMainWindow>
#include <QMessageBox>

#include "designer/DesignData.h"
#include "designer/DesignDocument.h"

class QLabel;
class QListWidget;
class QScrollArea;
class QTabWidget;
class QTreeWidget;
class QUndoView;
class QVBoxLayout;

namespace korvel {
class TReportEngine;
class TRptPreviewForm;
}

namespace korvel::designer {

class TDesignSurface;
class TPropertyGrid;

class TDesignerWindow : public QMainWindow {
 public:
  explicit TDesignerWindow(TDesignData& Data, QWidget* Parent = nullptr);
  ~TDesignerWindow() override;

  TDesignDocument& Document() { return FDoc; }
  TDesignSurface& Surface() { return *FSurface; }
  TPropertyGrid& Properties() { return *FProps; }
  QListWidget& Problems() { return *FProblems; }
  QTreeWidget& BandTree() { return *FBandTree; }
  QTreeWidget& FieldList() { return *FFields; }
  QTabWidget& Tabs() { return *FTabs; }
  TRptPreviewForm* PreviewForm() const { return FPreviewForm; }

  // ---- Questions the window asks; tests answer them ----
  std::function<std::string()> AskOpenFile;   // "" cancels
  std::function<std::string()> AskSaveFile;   // "" cancels
  std::function<QMessageBox::StandardButton()> AskUnsaved;  // Save, Discard or Cancel
  std::function<std::optional<TNewReportOptions>()> AskNewReport;
  std::function<void(const std::string&)> ShowError;
  std::function<std::optional<std::string>(const std::string& Key, const std::string& Text)> AskExpression;

  // ---- The commands of the menus ----
  bool NewReport();
  bool OpenFile(const std::string& FileName);  // the loader's message on failure
  bool OpenDialog();
  bool Save();
  bool SaveAs();
  // Asks about unsaved changes; false when the user cancels.
  bool MayDiscard();
  void AddBand(TBandType Type);
  void InsertElement(TRptElemType Type);
  void Copy();
  void Cut();
  void Paste();
  void Duplicate();
  void Delete();
  void SelectAll();
  void ShowPreview();
  void RefreshProblems();
  void SelectProblem(int Row);

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildMenus();
  void BuildDocks();
  void DocumentChanged();
  void SelectionChanged();
  void RefreshBandTree();
  void RefreshProperties();
  void RefreshFields();
  void UpdateTitle();
  void AddRecent(const std::string& FileName);
  void RebuildRecentMenu();
  int TargetBand() const;
  void Report(const std::exception& E);

  TDesignData& FData;
  TDesignDocument FDoc;
  TDesignSurface* FSurface = nullptr;
  QScrollArea* FScroll = nullptr;
  QTabWidget* FTabs = nullptr;
  QWidget* FPreviewHost = nullptr;
  QVBoxLayout* FPreviewLayout = nullptr;
  QLabel* FPreviewNote = nullptr;
  TRptPreviewForm* FPreviewForm = nullptr;
  std::unique_ptr<TReportEngine> FPreviewEngine;
  std::unique_ptr<TReportPage> FPreviewPage;
  int FPreviewPages = 0;
  TPropertyGrid* FProps = nullptr;
  QTreeWidget* FBandTree = nullptr;
  QTreeWidget* FFields = nullptr;
  QListWidget* FPalette = nullptr;
  QListWidget* FProblems = nullptr;
  QUndoView* FHistory = nullptr;
  QMenu* FRecentMenu = nullptr;
  QLabel* FZoomLabel = nullptr;
  bool FRefreshQueued = false;
  bool FSyncingTree = false;
};

}  // namespace korvel::designer
