/*
 * Builds the main designer window around one TDesignDocument: a design tab holding the surface, a
 * preview tab, and docks for bands, palette, fields, properties, history and problems. Commands
 * act on the document, and its OnChanged callback makes the surface redraw at once while the
 * trees, property grid and problem list are rebuilt in one deferred pass. Selection flows the
 * other way, from the surface through SelectionChanged into the band tree and property grid. Every
 * dialog and error message is reached through replaceable function members set up in the
 * constructor.
 */
#include "designer/UiMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoView>
#include <QVBoxLayout>

#include "designer/UiDesignSurface.h"
#include "designer/UiExpressionEditor.h"
#include "designer/UiPropertyGrid.h"
#include "engine/uReportEngine.h"
#include "preview/uRptPreviewForm.h"
#include "rtl/Exception.h"
#include "rtl/TBitmap.h"

namespace korvel::designer {

namespace {

constexpr const char* kElementsMime = "application/x-draftsmith-elements";
// Most paths kept in the recent-files list; AddRecent drops the oldest beyond this.
constexpr int kMaxRecent = 8;

// The palette hands out element kinds by drag and drop.
class TPalette : public QListWidget {
 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& Items) const override {
    // Only the first dragged item counts; its kind number travels as decimal text.
    if (Items.isEmpty()) return nullptr;
    auto* m = new QMimeData;
    m->setData(kKindMime, QByteArray::number(Items.front()->data(Qt::UserRole).toInt()));
    return m;
  }
};

// The field list hands out fields.
class TFieldTree : public QTreeWidget {
 protected:
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& Items) const override {
    // Only child items (fields) can be dragged; the parent source item holds the source name, so
    // the data reads source, newline, field, with an empty first line for the unnamed source.
    if (Items.isEmpty() || !Items.front()->parent()) return nullptr;
    auto* m = new QMimeData;
    m->setData(kFieldMime, (Items.front()->parent()->data(0, Qt::UserRole).toString() + "\n" +
                            Items.front()->text(0))
                               .toUtf8());
    return m;
  }
};

// The new-report dialog: paper, orientation, unit and margins.
std::optional<TNewReportOptions> AskNewReportDialog(QWidget* Parent) {
  QDialog dialog(Parent);
  dialog.setWindowTitle("New report");
  auto* form = new QFormLayout(&dialog);
  auto* paper = new QComboBox;
  struct TPaper {
    const char* Name;
    double W, H;  // mm
  };
  // Sizes are portrait width and height in millimetres; landscape is left to the Landscape flag
  // and never swaps them here.
  static const TPaper papers[] = {{"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420},
                                  {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};
  for (const TPaper& p : papers) paper->addItem(p.Name);
  auto* orientation = new QComboBox;
  orientation->addItems({"Portrait", "Landscape"});
  auto* unit = new QComboBox;
  unit->addItems({"mm", "inch", "pt"});
  auto spin = [] {
    auto* s = new QDoubleSpinBox;
    // Margins range from 0 to 200 and start at 10, read in whatever unit is chosen, with no
    // conversion.
    s->setRange(0, 200);
    s->setValue(10);
    return s;
  };
  QDoubleSpinBox *top = spin(), *bottom = spin(), *left = spin(), *right = spin();
  form->addRow("Paper", paper);
  form->addRow("Orientation", orientation);
  form->addRow("Unit", unit);
  form->addRow("Top margin", top);
  form->addRow("Bottom margin", bottom);
  form->addRow("Left margin", left);
  form->addRow("Right margin", right);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  TNewReportOptions o;
  // The combo's item order has to match the order of TUnit, since its index is cast straight to
  // the enum.
  o.Unit = static_cast<TUnit>(unit->currentIndex());
  const TPaper& p = papers[paper->currentIndex()];
  // Factor from millimetres to the chosen unit: for inches it is 72/25.4 points per mm over 72
  // points per inch, about 0.0394, so A4's 210 mm becomes about 8.27.
  const double k = PointsPerUnit(TUnit::Millimetre) / PointsPerUnit(o.Unit);
  o.Width = p.W * k;
  o.Height = p.H * k;
  o.Landscape = orientation->currentIndex() == 1;
  o.MarginTop = top->value();
  o.MarginBottom = bottom->value();
  o.MarginLeft = left->value();
  o.MarginRight = right->value();
  return o;
}

}  // namespace

TDesignerWindow::TDesignerWindow(TDesignData& Data, QWidget* Parent) : QMainWindow(Parent), FData(Data) {
  resize(1280, 860);
  // The window starts on a report made with default options, and the change hook is set before any
  // widget exists, so DocumentChanged must cope with FSurface being set only later in the
  // constructor.
  FDoc.NewReport({});
  FDoc.OnChanged = [this] { DocumentChanged(); };

  // Each of these hooks is the only path to its dialog; the commands below call the hooks, so
  // swapping one changes how that question is asked.
  AskOpenFile = [this] {
    return QFileDialog::getOpenFileName(this, "Open report", QString(), "Reports (*.json);;All files (*)").toStdString();
  };
  AskSaveFile = [this] {
    return QFileDialog::getSaveFileName(this, "Save report as", QString::fromStdString(FDoc.FileName()),
                                        "Reports (*.json)")
        .toStdString();
  };
  AskUnsaved = [this] {
    return QMessageBox::question(this, "Draftsmith", "The report has unsaved changes. Save them?",
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  };
  AskNewReport = [this] { return AskNewReportDialog(this); };
  ShowError = [this](const std::string& M) { QMessageBox::critical(this, "Draftsmith", QString::fromStdString(M)); };
  // The property key "text" is an element's text and opens the editor in template mode; any other
  // key edits a single expression.
  AskExpression = [this](const std::string& Key, const std::string& Text) -> std::optional<std::string> {
    TExpressionEditor editor(FData, Text, Key == "text", this);
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.Text();
  };

  FTabs = new QTabWidget;
  FSurface = new TDesignSurface(FDoc);
  FScroll = new QScrollArea;
  FScroll->setWidget(FSurface);
  // The surface keeps the size it chooses for itself, so the scroll area scrolls it rather than
  // stretching it.
  FScroll->setWidgetResizable(false);
  FScroll->setBackgroundRole(QPalette::Dark);
  FTabs->addTab(FScroll, "Design");
  FPreviewHost = new QWidget;
  FPreviewLayout = new QVBoxLayout(FPreviewHost);
  FPreviewLayout->setContentsMargins(0, 0, 0, 0);
  FPreviewNote = new QLabel;
  FPreviewNote->setWordWrap(true);
  FPreviewLayout->addWidget(FPreviewNote);
  FTabs->addTab(FPreviewHost, "Preview");
  // Switching to the preview tab rebuilds the preview from the current document each time.
  connect(FTabs, &QTabWidget::currentChanged, this, [this](int I) {
    if (I == 1) ShowPreview();
  });
  setCentralWidget(FTabs);
  FSurface->OnSelectionChanged = [this] { SelectionChanged(); };

  BuildDocks();
  BuildMenus();
  FZoomLabel = new QLabel;
  statusBar()->addPermanentWidget(FZoomLabel);
  // Runs after the docks and menus exist, because the refresh it queues fills the trees, grid and
  // problem list.
  DocumentChanged();
}

TDesignerWindow::~TDesignerWindow() {
  // Callbacks are cleared first so that nothing torn down below calls back into this
  // half-destroyed window.
  FDoc.OnChanged = nullptr;
  FSurface->OnSelectionChanged = nullptr;
  // The widgets that use the document, the history and the preview's engine go before
  // them (the base class would delete its children only after the members).
  delete FPreviewForm;
  FPreviewForm = nullptr;
  // The undo view is detached from the stack, which the document member owns.
  FHistory->setStack(nullptr);
  // Deletes the tabs with the surface and preview host while FDoc is still alive, as the surface
  // holds a reference to it.
  delete takeCentralWidget();
}

void TDesignerWindow::BuildDocks() {
  // Bands.
  auto* bandBox = new QWidget;
  auto* bandLayout = new QVBoxLayout(bandBox);
  bandLayout->setContentsMargins(2, 2, 2, 2);
  FBandTree = new QTreeWidget;
  FBandTree->setHeaderHidden(true);
  bandLayout->addWidget(FBandTree);
  auto* bandButtons = new QHBoxLayout;
  auto* up = new QPushButton("Up");
  auto* down = new QPushButton("Down");
  auto* remove = new QPushButton("Remove");
  bandButtons->addWidget(up);
  bandButtons->addWidget(down);
  bandButtons->addWidget(remove);
  bandLayout->addLayout(bandButtons);
  connect(up, &QPushButton::clicked, this, [this] {
    // Up needs a band above; the current band then follows the moved band to its new index.
    const int b = FSurface->CurrentBand();
    if (b > 0) {
      FDoc.MoveBand(b, b - 1);
      FSurface->SetCurrentBand(b - 1);
    }
  });
  connect(down, &QPushButton::clicked, this, [this] {
    const int b = FSurface->CurrentBand();
    // Down needs a valid current band with one below it.
    if (b >= 0 && b + 1 < static_cast<int>(FDoc.Page().Bands().size())) {
      FDoc.MoveBand(b, b + 1);
      FSurface->SetCurrentBand(b + 1);
    }
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (FSurface->CurrentBand() >= 0) FDoc.RemoveBand(FSurface->CurrentBand());
  });
  connect(FBandTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Item, QTreeWidgetItem*) {
    // FSyncingTree is set while the window itself rebuilds or reselects the tree, so those changes
    // are not fed back to the surface.
    if (!Item || FSyncingTree) return;
    const int band = Item->data(0, Qt::UserRole).toInt();
    // Band items store -1 as their element, so they make the band current instead of selecting an
    // element.
    const int element = Item->data(0, Qt::UserRole + 1).toInt();
    if (element >= 0)
      FSurface->SetSelection({{band, element}});
    else
      FSurface->SetCurrentBand(band);
  });
  auto* bandDock = new QDockWidget("Bands", this);
  bandDock->setObjectName("bands");
  bandDock->setWidget(bandBox);
  addDockWidget(Qt::LeftDockWidgetArea, bandDock);

  // Palette.
  FPalette = new TPalette;
  FPalette->setDragEnabled(true);
  FPalette->setDragDropMode(QAbstractItemView::DragOnly);
  // The kinds from retLabel to retSubreport are listed by their numeric values, each item keeping
  // its kind in Qt::UserRole.
  for (int k = retLabel; k <= retSubreport; ++k) {
    auto* item = new QListWidgetItem(QString::fromStdString(ElementKindName(static_cast<TRptElemType>(k))), FPalette);
    item->setData(Qt::UserRole, k);
  }
  connect(FPalette, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* I) { InsertElement(static_cast<TRptElemType>(I->data(Qt::UserRole).toInt())); });
  auto* paletteDock = new QDockWidget("Elements", this);
  paletteDock->setObjectName("palette");
  paletteDock->setWidget(FPalette);
  addDockWidget(Qt::LeftDockWidgetArea, paletteDock);

  // Fields.
  FFields = new TFieldTree;
  FFields->setHeaderHidden(true);
  FFields->setDragEnabled(true);
  FFields->setDragDropMode(QAbstractItemView::DragOnly);
  connect(FFields, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* I, int) {
    // Source items are skipped; only a field adds an element.
    if (!I->parent()) return;
    const int band = TargetBand();
    if (band < 0) return;
    try {
      // The field goes onto the target band at position 10, 2, bound to the source name kept on
      // the parent item, and becomes the selection; a failure is shown as an error.
      const TElemRef r = FDoc.AddBoundField(band, I->parent()->data(0, Qt::UserRole).toString().toStdString(),
                                            I->text(0).toStdString(), 10, 2);
      FSurface->SetSelection({r});
    } catch (const std::exception& e) {
      Report(e);
    }
  });
  auto* fieldDock = new QDockWidget("Fields", this);
  fieldDock->setObjectName("fields");
  fieldDock->setWidget(FFields);
  addDockWidget(Qt::LeftDockWidgetArea, fieldDock);

  // Properties.
  FProps = new TPropertyGrid;
  // The grid reports errors and opens the expression editor through the window's hooks, so
  // replacing those also covers the grid.
  FProps->ShowError = [this](const std::string& M) { ShowError(M); };
  FProps->EditExpression = [this](const std::string& K, const std::string& T) { return AskExpression(K, T); };
  auto* propDock = new QDockWidget("Properties", this);
  propDock->setObjectName("properties");
  propDock->setWidget(FProps);
  addDockWidget(Qt::RightDockWidgetArea, propDock);

  // History.
  FHistory = new QUndoView(&FDoc.UndoStack());
  FHistory->setEmptyLabel("(opened)");
  auto* historyDock = new QDockWidget("History", this);
  historyDock->setObjectName("history");
  historyDock->setWidget(FHistory);
  addDockWidget(Qt::RightDockWidgetArea, historyDock);

  // Problems.
  FProblems = new QListWidget;
  connect(FProblems, &QListWidget::itemActivated, this, [this](QListWidgetItem* I) { SelectProblem(FProblems->row(I)); });
  auto* problemDock = new QDockWidget("Problems", this);
  problemDock->setObjectName("problems");
  problemDock->setWidget(FProblems);
  addDockWidget(Qt::BottomDockWidgetArea, problemDock);
  resizeDocks({problemDock}, {110}, Qt::Vertical);
  resizeDocks({bandDock, propDock}, {250, 300}, Qt::Horizontal);
}

void TDesignerWindow::BuildMenus() {
  // An empty key sequence leaves the action without a shortcut; the action is returned so callers
  // can adjust it.
  auto add = [this](QMenu* M, const QString& Text, const QKeySequence& Key, std::function<void()> Fn) {
    QAction* a = M->addAction(Text);
    if (!Key.isEmpty()) a->setShortcut(Key);
    connect(a, &QAction::triggered, this, [Fn] { Fn(); });
    return a;
  };
  QMenu* file = menuBar()->addMenu("&File");
  add(file, "&New...", QKeySequence::New, [this] { NewReport(); });
  add(file, "&Open...", QKeySequence::Open, [this] { OpenDialog(); });
  FRecentMenu = file->addMenu("Open &recent");
  add(file, "&Save", QKeySequence::Save, [this] { Save(); });
  add(file, "Save &as...", QKeySequence::SaveAs, [this] { SaveAs(); });
  file->addSeparator();
  add(file, "&Quit", QKeySequence::Quit, [this] { close(); });
  RebuildRecentMenu();

  QMenu* edit = menuBar()->addMenu("&Edit");
  // These actions come from the undo stack, which keeps their enabled state and text in step with
  // the history.
  QAction* undo = FDoc.UndoStack().createUndoAction(this, "&Undo");
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = FDoc.UndoStack().createRedoAction(this, "&Redo");
  redo->setShortcut(QKeySequence::Redo);
  edit->addAction(undo);
  edit->addAction(redo);
  edit->addSeparator();
  add(edit, "Cu&t", QKeySequence::Cut, [this] { Cut(); });
  add(edit, "&Copy", QKeySequence::Copy, [this] { Copy(); });
  add(edit, "&Paste", QKeySequence::Paste, [this] { Paste(); });
  add(edit, "&Duplicate", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { Duplicate(); });
  add(edit, "De&lete", QKeySequence::Delete, [this] { Delete(); });
  add(edit, "Select &all", QKeySequence::SelectAll, [this] { SelectAll(); });

  QMenu* bands = menuBar()->addMenu("&Band");
  // Adds one menu entry for each band kind from btTitle to btGroupFooter, by numeric value.
  for (int t = btTitle; t <= btGroupFooter; ++t)
    add(bands, QString::fromStdString("Add " + BandKindLabel(static_cast<TBandType>(t))), {},
        [this, t] { AddBand(static_cast<TBandType>(t)); });

  QMenu* insert = menuBar()->addMenu("&Insert");
  for (int k = retLabel; k <= retSubreport; ++k)
    add(insert, QString::fromStdString(ElementKindName(static_cast<TRptElemType>(k))), {},
        [this, k] { InsertElement(static_cast<TRptElemType>(k)); });

  QMenu* format = menuBar()->addMenu("F&ormat");
  // Builds one command for each alignment, applied to whatever is selected when it runs.
  auto align = [this](TAlign A) { return [this, A] { FDoc.Align(FSurface->Selection(), A); }; };
  add(format, "Align &left edges", {}, align(TAlign::Left));
  add(format, "Align &right edges", {}, align(TAlign::Right));
  add(format, "Align &top edges", {}, align(TAlign::Top));
  add(format, "Align &bottom edges", {}, align(TAlign::Bottom));
  add(format, "Align centres &horizontally", {}, align(TAlign::HCenter));
  add(format, "Align centres &vertically", {}, align(TAlign::VCenter));
  format->addSeparator();
  add(format, "Distribute horizontally", {}, [this] { FDoc.Distribute(FSurface->Selection(), TDistribute::Horizontal); });
  add(format, "Distribute vertically", {}, [this] { FDoc.Distribute(FSurface->Selection(), TDistribute::Vertical); });
  format->addSeparator();
  add(format, "Bring to &front", QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
      [this] { FSurface->SetSelection(FDoc.BringToFront(FSurface->Selection())); });
  add(format, "Send to &back", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
      [this] { FSurface->SetSelection(FDoc.SendToBack(FSurface->Selection())); });

  QMenu* view = menuBar()->addMenu("&View");
  add(view, "Zoom &in", QKeySequence::ZoomIn, [this] {
    // Each step multiplies or divides by 1.25; from 100 % two steps in give 156 %, as the label
    // rounds 156.25. UpdateTitle refreshes that label.
    FSurface->SetZoom(FSurface->Zoom() * 1.25);
    UpdateTitle();
  });
  add(view, "Zoom &out", QKeySequence::ZoomOut, [this] {
    FSurface->SetZoom(FSurface->Zoom() / 1.25);
    UpdateTitle();
  });
  add(view, "Zoom &100 %", QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
    FSurface->SetZoom(1);
    UpdateTitle();
  });
  // The action's own command does nothing; the toggled signal does the work, and starting checked
  // matches the surface's default of snapping on.
  QAction* snap = add(view, "&Snap to grid", {}, [] {});
  snap->setCheckable(true);
  snap->setChecked(true);
  connect(snap, &QAction::toggled, this, [this](bool On) { FSurface->SetSnapToGrid(On); });
  QMenu* units = view->addMenu("Ruler &unit");
  for (TUnit u : {TUnit::Millimetre, TUnit::Inch, TUnit::Point})
    add(units, UnitSuffix(u), {}, [this, u] { FSurface->SetUnit(u); });
  // Switching to the preview tab already builds a preview, so this builds it a second time.
  add(view, "&Preview", QKeySequence(Qt::Key_F5), [this] { FTabs->setCurrentIndex(1); ShowPreview(); });
  add(view, "&Design", QKeySequence(Qt::Key_F6), [this] { FTabs->setCurrentIndex(0); });
  add(view, "Check &report", QKeySequence(Qt::Key_F7), [this] { RefreshProblems(); });
}

// ---- Refreshing -----------------------------------------------------------------

void TDesignerWindow::DocumentChanged() {
  // The surface updates at once so that it never paints with a stale selection; the title picks up
  // the modified mark.
  FSurface->DocumentChanged();
  UpdateTitle();
  // The grid and trees are rebuilt after the event that changed the document, so that
  // an editor is never deleted while it reports its own edit.
  if (FRefreshQueued) return;
  FRefreshQueued = true;
  QTimer::singleShot(0, this, [this] {
    FRefreshQueued = false;
    RefreshBandTree();
    RefreshProperties();
    RefreshFields();
    RefreshProblems();
  });
}

void TDesignerWindow::SelectionChanged() {
  RefreshProperties();
  // Mirror the selection in the band tree.
  FSyncingTree = true;
  const auto& sel = FSurface->Selection();
  for (int b = 0; b < FBandTree->topLevelItemCount(); ++b) {
    QTreeWidgetItem* band = FBandTree->topLevelItem(b);
    if (sel.empty() && b == FSurface->CurrentBand()) FBandTree->setCurrentItem(band);
    for (int i = 0; i < band->childCount(); ++i)
      if (!sel.empty() && sel.front() == TElemRef{b, i}) FBandTree->setCurrentItem(band->child(i));
  }
  FSyncingTree = false;
}

void TDesignerWindow::RefreshBandTree() {
  // The tree is rebuilt in full on every document change; the guard keeps the clear and refill
  // from changing the surface's selection.
  FSyncingTree = true;
  FBandTree->clear();
  const auto& bands = FDoc.Page().Bands();
  for (int b = 0; b < static_cast<int>(bands.size()); ++b) {
    // Labels number the bands from 1 and append the bound data source in brackets when there is
    // one.
    QString label = QString("%1 %2").arg(b + 1).arg(QString::fromStdString(BandKindLabel(bands[b]->BandType)));
    if (!bands[b]->DataSourceName.empty()) label += " [" + QString::fromStdString(bands[b]->DataSourceName) + "]";
    auto* item = new QTreeWidgetItem(FBandTree, {label});
    item->setData(0, Qt::UserRole, b);
    item->setData(0, Qt::UserRole + 1, -1);
    for (int i = 0; i < static_cast<int>(bands[b]->Elements().size()); ++i) {
      const TReportElement& e = *bands[b]->Elements()[i];
      auto* child = new QTreeWidgetItem(item, {QString::fromStdString(e.Name + "  (" + ElementKindName(e.ElemType) + ")")});
      child->setData(0, Qt::UserRole, b);
      child->setData(0, Qt::UserRole + 1, i);
    }
  }
  FBandTree->expandAll();
  FSyncingTree = false;
  // Restores the tree's current item and refreshes the grid for the surface's selection.
  SelectionChanged();
}

void TDesignerWindow::RefreshProperties() {
  // A copy, because the setter below keeps applying to the elements selected when the grid was
  // filled.
  const std::vector<TElemRef> sel = FSurface->Selection();
  if (!sel.empty() && FDoc.IsValid(sel.front())) {
    const TReportElement& e = FDoc.Element(sel.front());
    // The grid is fed from the element's saved JSON form, with the first selected element's values
    // standing for the whole selection.
    TJSONValue values = TJSONValue::parse(ElementToJSONText(e));
    // Keys the file leaves out at their defaults, so that they can be set too.
    auto ensure = [&](const char* K, const TJSONValue& V) {
      if (!values.contains(K)) values[K] = V;
    };
    // Border keys default to true when the saved form omits them.
    for (const char* k : {"borderTop", "borderRight", "borderBottom", "borderLeft"}) ensure(k, true);
    if (e.ElemType == retBarcode) ensure("showBarcodeText", e.ShowBarcodeText);
    if (e.ElemType == retImage) ensure("imageScale", ImageScaleToStr(e.ImageScale));
    if (e.ElemType == retSubreport) {
      ensure("subReportFile", e.SubReportFile);
      ensure("subReportFlow", e.SubReportFlow);
    }
    if (e.ElemType == retTable) {
      ensure("headerRow", e.HeaderRow);
      ensure("headerFill", AlphaColorToHex(e.HeaderFill));
      ensure("headerBold", e.HeaderBold);
      ensure("headerTextColor", AlphaColorToHex(e.HeaderTextColor));
      ensure("cells", e.CellTexts);
      ensure("colFields", e.ColFields);
    }
    const QString title = sel.size() == 1 ? QString::fromStdString(e.Name)
                                          : QString("%1 elements").arg(sel.size());
    FProps->ShowValues(title, values, [this, sel](const std::string& K, const TJSONValue& V) {
      FDoc.SetElementValue(sel, K, V);
    });
  } else if (const int b = FSurface->CurrentBand(); b >= 0 && b < static_cast<int>(FDoc.Page().Bands().size())) {
    TJSONValue values = FDoc.BandValues(b);
    for (const char* k : {"autoGrow", "printOnFirstPage", "printOnOddPages", "printOnEvenPages", "resetPageNumber",
                          "repeatOnEveryPage", "keepTogether", "keepWithNext"}) {
      // The printOn keys default to true and the others to false, so a missing printOnOddPages
      // shows checked and a missing keepTogether unchecked.
      if (!values.contains(k)) values[k] = std::string(k).rfind("printOn", 0) == 0;
    }
    if (!values.contains("minDetailLines")) values["minDetailLines"] = 0;
    FProps->ShowValues(QString("Band %1").arg(b + 1), values,
                       [this, b](const std::string& K, const TJSONValue& V) { FDoc.SetBandValue(b, K, V); });
  } else {
    TJSONValue values = FDoc.PageValues();
    const TJSONValue pdf = FDoc.PageValues(true);
    // PDF settings share the grid under a "pdf." prefix; the setter below strips those four
    // characters and passes true so they land in the PDF settings again.
    for (auto it = pdf.begin(); it != pdf.end(); ++it) values["pdf." + it.key()] = it.value();
    if (!values.contains("gridSize")) values["gridSize"] = FDoc.Page().GridSize;
    if (!values.contains("startPageNumber")) values["startPageNumber"] = FDoc.Page().StartPageNumber;
    FProps->ShowValues("Page", values, [this](const std::string& K, const TJSONValue& V) {
      if (K.rfind("pdf.", 0) == 0)
        FDoc.SetPageValue(K.substr(4), V, true);
      else
        FDoc.SetPageValue(K, V);
    });
  }
}

void TDesignerWindow::RefreshFields() {
  FFields->clear();
  for (const TDesignSource& s : FData.Sources()) {
    // Items keep the real source name, empty for the default data, even though the label reads
    // "(default data)".
    auto* src = new QTreeWidgetItem(FFields, {QString::fromStdString(s.Name.empty() ? "(default data)" : s.Name)});
    src->setData(0, Qt::UserRole, QString::fromStdString(s.Name));
    for (const std::string& f : s.Fields) new QTreeWidgetItem(src, {QString::fromStdString(f)});
  }
  FFields->expandAll();
}

void TDesignerWindow::RefreshProblems() {
  FProblems->clear();
  try {
    // Problems carry band and element numbers from 1, with 0 meaning none; SelectProblem shifts
    // them down by one.
    for (const TDesignProblem& p : CheckDesign(FDoc.Page(), FDoc.FileName(), FData)) {
      auto* item = new QListWidgetItem(QString::fromStdString(p.Text), FProblems);
      item->setData(Qt::UserRole, p.Band);
      item->setData(Qt::UserRole + 1, p.Element);
    }
  } catch (const std::exception& e) {
    // A checker failure becomes one plain item with no data; it reads as 0 and selects nothing.
    new QListWidgetItem(QString::fromUtf8(e.what()), FProblems);
  }
}

void TDesignerWindow::SelectProblem(int Row) {
  QListWidgetItem* item = FProblems->item(Row);
  if (!item) return;
  // A problem with band 0 gives -1 here, so only the tab changes.
  const int band = item->data(Qt::UserRole).toInt() - 1;
  const int element = item->data(Qt::UserRole + 1).toInt() - 1;
  FTabs->setCurrentIndex(0);
  // The element is checked again because the document may have changed since the list was built.
  if (element >= 0 && FDoc.IsValid({band, element}))
    FSurface->SetSelection({{band, element}});
  else if (band >= 0)
    FSurface->SetCurrentBand(band);
}

void TDesignerWindow::UpdateTitle() {
  const std::string name = FDoc.FileName().empty() ? "Untitled" : QFileInfo(QString::fromStdString(FDoc.FileName())).fileName().toStdString();
  setWindowTitle(QString::fromStdString(name) + (FDoc.Modified() ? " *" : "") + " - Draftsmith");
  if (FZoomLabel) FZoomLabel->setText(QString("%1 %").arg(std::lround(FSurface->Zoom() * 100)));
}

// ---- Commands -------------------------------------------------------------------

void TDesignerWindow::Report(const std::exception& E) { ShowError(E.what()); }

int TDesignerWindow::TargetBand() const {
  // The band chosen is the first selected element's band, then the current band, then the first
  // band, and -1 only when the page has no bands.
  if (!FSurface->Selection().empty()) return FSurface->Selection().front().Band;
  if (FSurface->CurrentBand() >= 0) return FSurface->CurrentBand();
  return FDoc.Page().Bands().empty() ? -1 : 0;
}

bool TDesignerWindow::MayDiscard() {
  if (!FDoc.Modified()) return true;
  switch (AskUnsaved()) {
    // Choosing Save discards only when the save succeeds, so a cancelled or failed save keeps the
    // report.
    case QMessageBox::Save: return Save();
    case QMessageBox::Discard: return true;
    default: return false;
  }
}

bool TDesignerWindow::NewReport() {
  if (!MayDiscard()) return false;
  const std::optional<TNewReportOptions> o = AskNewReport();
  if (!o) return false;
  try {
    // The surface's ruler unit follows the new report's unit and the old selection is dropped.
    FDoc.NewReport(*o);
    FSurface->SetUnit(o->Unit);
    FSurface->SetSelection({});
    return true;
  } catch (const std::exception& e) {
    Report(e);
    return false;
  }
}

bool TDesignerWindow::OpenFile(const std::string& FileName) {
  try {
    // Asks nothing about unsaved changes; its callers do that first. A file enters the recent list
    // only when it opened.
    FDoc.Open(FileName);
  } catch (const std::exception& e) {
    Report(e);
    return false;
  }
  FSurface->SetSelection({});
  AddRecent(FileName);
  return true;
}

bool TDesignerWindow::OpenDialog() {
  if (!MayDiscard()) return false;
  const std::string f = AskOpenFile();
  return !f.empty() && OpenFile(f);
}

bool TDesignerWindow::Save() {
  // A report never saved goes through Save as to get a name.
  if (FDoc.FileName().empty()) return SaveAs();
  try {
    FDoc.Save();
  } catch (const std::exception& e) {
    Report(e);
    return false;
  }
  UpdateTitle();
  return true;
}

bool TDesignerWindow::SaveAs() {
  std::string f = AskSaveFile();
  if (f.empty()) return false;
  // A name without a suffix gets .json: "report" becomes "report.json", while "report.v2" already
  // has one and stays.
  if (QFileInfo(QString::fromStdString(f)).suffix().isEmpty()) f += ".json";
  try {
    FDoc.SaveAs(f);
  } catch (const std::exception& e) {
    Report(e);
    return false;
  }
  AddRecent(f);
  UpdateTitle();
  return true;
}

void TDesignerWindow::AddRecent(const std::string& FileName) {
  QSettings settings("Korvel", "Draftsmith");
  QStringList list = settings.value("recent").toStringList();
  // Absolute paths let the same file opened two ways collapse to one entry, moved to the front;
  // the list then keeps the newest eight.
  const QString path = QFileInfo(QString::fromStdString(FileName)).absoluteFilePath();
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > kMaxRecent) list.removeLast();
  settings.setValue("recent", list);
  RebuildRecentMenu();
}

void TDesignerWindow::RebuildRecentMenu() {
  if (!FRecentMenu) return;
  FRecentMenu->clear();
  QSettings settings("Korvel", "Draftsmith");
  for (const QString& f : settings.value("recent").toStringList()) {
    QAction* a = FRecentMenu->addAction(f);
    connect(a, &QAction::triggered, this, [this, f] {
      if (MayDiscard()) OpenFile(f.toStdString());
    });
  }
  // An empty list leaves the submenu disabled rather than empty.
  FRecentMenu->setEnabled(!FRecentMenu->isEmpty());
}

void TDesignerWindow::AddBand(TBandType Type) {
  try {
    const int current = FSurface->CurrentBand();
    // The new band goes after the current band, or with -1 when none is current; its index becomes
    // the current band.
    const int at = FDoc.AddBand(Type, current >= 0 ? current + 1 : -1);
    FSurface->SetCurrentBand(at);
  } catch (const std::exception& e) {
    Report(e);
  }
}

void TDesignerWindow::InsertElement(TRptElemType Type) {
  const int band = TargetBand();
  // Elements only live on bands, so with no band the user is told instead.
  if (band < 0) {
    ShowError("Add a band first: elements are placed on bands.");
    return;
  }
  try {
    // The new element goes at position 10, 2 on the target band and becomes the sole selection.
    FSurface->SetSelection({FDoc.AddElement(band, Type, 10, 2)});
  } catch (const std::exception& e) {
    Report(e);
  }
}

void TDesignerWindow::Copy() {
  if (FSurface->Selection().empty()) return;
  const std::string text = FDoc.CopyElements(FSurface->Selection());
  auto* mime = new QMimeData;
  // The custom format carries the elements; the same text as plain text lets them be pasted as
  // text elsewhere.
  mime->setData(kElementsMime, QByteArray::fromStdString(text));
  mime->setText(QString::fromStdString(text));
  QApplication::clipboard()->setMimeData(mime);
}

void TDesignerWindow::Cut() {
  // Copy and Delete each do nothing on an empty selection.
  Copy();
  Delete();
}

void TDesignerWindow::Paste() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime) return;
  const std::string text =
      mime->hasFormat(kElementsMime) ? mime->data(kElementsMime).toStdString() : mime->text().toStdString();
  const int band = TargetBand();
  if (band < 0 || text.empty()) return;
  try {
    FSurface->SetSelection(FDoc.PasteElements(text, band, 10));
  } catch (const std::exception& e) {
    Report(e);
  }
}

void TDesignerWindow::Duplicate() { FSurface->SetSelection(FDoc.Duplicate(FSurface->Selection())); }

void TDesignerWindow::Delete() {
  if (!FSurface->Selection().empty()) {
    // The selection is cleared afterwards because its indexes no longer name the same elements.
    FDoc.RemoveElements(FSurface->Selection());
    FSurface->SetSelection({});
  }
}

void TDesignerWindow::SelectAll() {
  std::vector<TElemRef> all;
  const auto& bands = FDoc.Page().Bands();
  // Collects every element of every band, in band then element order.
  for (int b = 0; b < static_cast<int>(bands.size()); ++b)
    for (int i = 0; i < static_cast<int>(bands[b]->Elements().size()); ++i) all.push_back({b, i});
  FSurface->SetSelection(all);
}

void TDesignerWindow::ShowPreview() {
  // The old form goes before the engine and page it renders from, since its callbacks use them.
  if (FPreviewForm) {
    FPreviewLayout->removeWidget(FPreviewForm);
    delete FPreviewForm;
    FPreviewForm = nullptr;
  }
  FPreviewEngine.reset();
  FPreviewPage.reset();
  try {
    FPreviewPage = std::make_unique<TReportPage>();
    // The preview runs on a fresh page loaded from the document's snapshot, so unsaved edits show
    // without touching the document.
    FPreviewPage->LoadFromString(FDoc.Snapshot());
    FPreviewEngine = std::make_unique<TReportEngine>();
    FPreviewEngine->SetReportFile(FDoc.FileName());
    FData.Bind(*FPreviewEngine);
    // The page count is worked out once here and handed to every render and to the form.
    FPreviewPages = FPreviewEngine->CountPreviewPages(*FPreviewPage);
  } catch (const std::exception& e) {
    // On failure the reason stays in the note and no preview form is built.
    FPreviewNote->setText(QString("The report does not run: ") + QString::fromUtf8(e.what()));
    FPreviewNote->show();
    return;
  }
  // The note shows only when the preview runs on sample rows instead of real data.
  FPreviewNote->setText(FData.HasRealData() ? QString() : QString("Sample rows made from the field names."));
  FPreviewNote->setVisible(!FPreviewNote->text().isEmpty());
  FPreviewForm = new TRptPreviewForm(FPreviewHost);
  // Clearing the window flags keeps the preview embedded in the host instead of opening as its own
  // window.
  FPreviewForm->setWindowFlags(Qt::Widget);
  FPreviewForm->SetupVector(
      [this](int Index, float Zoom) { return FPreviewEngine->RenderPreviewPage(*FPreviewPage, Index, FPreviewPages, Zoom); },
      nullptr,
      [this](const std::string& File) { FPreviewEngine->ExportPDF(*FPreviewPage, File); }, FPreviewPages,
      static_cast<float>(FPreviewPage->PageWidth), static_cast<float>(FPreviewPage->PageHeight));
  FPreviewLayout->addWidget(FPreviewForm, 1);
  FPreviewForm->show();
}

void TDesignerWindow::closeEvent(QCloseEvent* Event) {
  // Closing is refused when the user cancels or a save fails.
  if (MayDiscard())
    Event->accept();
  else
    Event->ignore();
}

}  // namespace korvel::designer
