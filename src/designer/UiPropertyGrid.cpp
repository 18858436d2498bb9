/*
 * Shows the members of a JSON object as rows of a two-column tree, each with an editor widget
 * chosen from the value's type and its key, and sends every edit through the one setter handed to
 * ShowValues. ShowValues drops the old rows and setter, stores the title as a widget property that
 * AddRow reads back to pick band or element type names, and then adds one row per member. Editors
 * are kept by key, and text rows also under key plus ".line", so Editor can find them. Apply calls
 * the setter and passes any exception's message to ShowError rather than letting it escape.
 */
#include "designer/UiPropertyGrid.h"

#include <cmath>
#include <set>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include "report/uReportDef.h"

namespace korvel::designer {

namespace {

// The key must be longer than five characters, so "Color" alone, "Fill" or "xFill" don't count,
// while "backColor" and "bandFill" do.
bool IsColorKey(const std::string& Key) {
  return Key.size() > 5 && (Key.compare(Key.size() - 5, 5, "Color") == 0 || Key.compare(Key.size() - 4, 4, "Fill") == 0);
}

std::vector<std::string> ChoicesOf(const std::string& Key, const std::string& Title) {
  std::vector<std::string> c;
  // The rfind at position 0 is a prefix test: a title starting with "Band" offers band type names,
  // and any other title offers element type names.
  if (Key == "type" && Title.rfind("Band", 0) == 0) {
    for (const char* n : BandTypeNames) c.push_back(n);
  } else if (Key == "type") {
    for (const char* n : ElemTypeNames) c.push_back(n);
  } else if (Key == "horzAlign") {
    c = {"Left", "Center", "Right"};
  } else if (Key == "vertAlign") {
    c = {"Top", "Center", "Bottom"};
  } else if (Key == "imageScale") {
    c = {"Stretch", "Fit", "Center", "Tile"};
  }
  return c;
}

bool IsExpressionKey(const std::string& Key) {
  return Key == "text" || Key == "dataField" || Key == "groupCondition";
}

bool IsFileKey(const std::string& Key) { return Key == "imageFile" || Key == "subReportFile"; }

// The shifts read the packed colour as alpha, red, green and blue from the top byte down, so
// 0x80FF0000 becomes rgba(255,0,0,128).
QString ColorStyle(const std::string& Hex) {
  const TAlphaColor c = HexToAlphaColor(Hex);
  return QString("background-color: rgba(%1,%2,%3,%4); text-align: left; padding-left: 4px;")
      .arg((c >> 16) & 0xFF)
      .arg((c >> 8) & 0xFF)
      .arg(c & 0xFF)
      .arg((c >> 24) & 0xFF);
}

}  // namespace

TPropertyGrid::TPropertyGrid(QWidget* Parent) : QTreeWidget(Parent) {
  setColumnCount(2);
  setHeaderLabels({"Property", "Value"});
  setRootIsDecorated(false);
  setIndentation(0);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header()->setStretchLastSection(true);
  setSelectionMode(QAbstractItemView::NoSelection);
}

void TPropertyGrid::Clear() {
  clear();
  FEditors.clear();
  // With the setter gone, Apply ignores any edit until ShowValues supplies a new one.
  FSetter = nullptr;
}

QWidget* TPropertyGrid::Editor(const std::string& Key) const {
  auto it = FEditors.find(Key);
  return it == FEditors.end() ? nullptr : it->second;
}

void TPropertyGrid::Apply(const std::string& Key, const TJSONValue& Value) {
  // An edit that arrives with no setter does nothing.
  if (!FSetter) return;
  try {
    FSetter(Key, Value);
  } catch (const std::exception& e) {
    if (ShowError) ShowError(e.what());
  }
}

void TPropertyGrid::ShowValues(const QString& Title, const TJSONValue& Values, TSetter Setter) {
  Clear();
  FSetter = std::move(Setter);
  setHeaderLabels({Title, "Value"});
  setProperty("title", Title);
  // A value that isn't an object leaves the grid with only its title.
  if (!Values.is_object()) return;
  for (auto it = Values.begin(); it != Values.end(); ++it) AddRow(it.key(), it.value());
}

void TPropertyGrid::AddRow(const std::string& Key, const TJSONValue& Value) {
  auto* item = new QTreeWidgetItem(this, {QString::fromStdString(Key), QString()});
  QWidget* editor = nullptr;
  const std::string title = property("title").toString().toStdString();
  const std::vector<std::string> choices = ChoicesOf(Key, title);

  // The order of these checks decides the editor: a string "horzAlign" gets the combo box, but a
  // numeric one falls through to the spin box.
  if (Value.is_boolean()) {
    auto* box = new QCheckBox;
    box->setChecked(Value.get<bool>());
    connect(box, &QCheckBox::toggled, this, [this, Key](bool on) { Apply(Key, on); });
    editor = box;
  } else if (!choices.empty() && Value.is_string()) {
    auto* combo = new QComboBox;
    for (const std::string& c : choices) combo->addItem(QString::fromStdString(c));
    combo->setCurrentText(QString::fromStdString(Value.get<std::string>()));
    // The activated signal fires only on a user's choice, so setting the initial text above
    // doesn't call the setter.
    connect(combo, &QComboBox::activated, this,
            [this, Key, combo](int) { Apply(Key, combo->currentText().toStdString()); });
    editor = combo;
  } else if (Key == "fontName" && Value.is_string()) {
    auto* combo = new QFontComboBox;
    combo->setEditable(true);
    combo->setCurrentText(QString::fromStdString(Value.get<std::string>()));
    connect(combo, &QComboBox::activated, this,
            [this, Key, combo](int) { Apply(Key, combo->currentText().toStdString()); });
    editor = combo;
  } else if (IsColorKey(Key) && Value.is_string()) {
    auto* button = new QPushButton(QString::fromStdString(Value.get<std::string>()));
    button->setStyleSheet(ColorStyle(Value.get<std::string>()));
    connect(button, &QPushButton::clicked, this, [this, Key, button] {
      // The starting colour comes from the button's text, which holds the hex string the row was
      // built with.
      const TAlphaColor c = HexToAlphaColor(button->text().toStdString());
      const QColor chosen = QColorDialog::getColor(QColor::fromRgba(c), this, QString::fromStdString(Key),
                                                   QColorDialog::ShowAlphaChannel);
      if (chosen.isValid()) Apply(Key, AlphaColorToHex(chosen.rgba()));
    });
    editor = button;
  } else if (Value.is_number()) {
    auto* spin = new QDoubleSpinBox;
    // Counts like "rows" are treated as whole even when stored as doubles, so 2.6 typed in is
    // shown with no decimals and sent as the integer 3.
    const bool whole = Value.is_number_integer() || Key == "rows" || Key == "cols" || Key == "minDetailLines";
    spin->setDecimals(whole ? 0 : 2);
    spin->setRange(-100000, 100000);
    // Without keyboard tracking, typing "120" sends one value when editing finishes instead of 1,
    // 12 and 120.
    spin->setKeyboardTracking(false);
    // The value is set before the signal is connected, so filling the row doesn't write it back.
    spin->setValue(Value.get<double>());
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, Key, whole](double v) {
      if (whole)
        Apply(Key, static_cast<std::int64_t>(std::llround(v)));
      else
        Apply(Key, v);
    });
    editor = spin;
  } else {
    // Text (with the expression editor or a file chooser where it fits) or JSON.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* line = new QLineEdit(Value.is_string() ? QString::fromStdString(Value.get<std::string>())
                                                 : QString::fromStdString(Value.dump()));
    line->setObjectName(QString::fromStdString(Key));
    row->addWidget(line, 1);
    const bool text = Value.is_string();
    connect(line, &QLineEdit::editingFinished, this, [this, Key, line, text] {
      // The editingFinished signal also fires when focus leaves an untouched line; the modified
      // flag filters that out, and clearing it stops a second signal from sending the same text
      // again.
      if (!line->isModified()) return;
      line->setModified(false);
      const std::string s = line->text().toStdString();
      if (text) {
        Apply(Key, s);
      } else {
        // With exceptions off, bad input gives a discarded value instead of throwing, so arrays,
        // objects or null shown as dumped text can be edited and checked here.
        const TJSONValue v = TJSONValue::parse(s, nullptr, false);
        if (v.is_discarded()) {
          if (ShowError) ShowError(Key + ": not a JSON value: " + s);
        } else {
          Apply(Key, v);
        }
      }
    });
    if (IsExpressionKey(Key) || IsFileKey(Key)) {
      auto* more = new QPushButton("...");
      more->setFixedWidth(26);
      row->addWidget(more);
      connect(more, &QPushButton::clicked, this, [this, Key, line] {
        if (IsFileKey(Key)) {
          const QString f = QFileDialog::getOpenFileName(this, QString::fromStdString(Key), line->text());
          if (!f.isEmpty()) Apply(Key, f.toStdString());
        } else if (EditExpression) {
          // An empty optional means the expression editor was cancelled, and nothing is applied.
          if (auto v = EditExpression(Key, line->text().toStdString())) Apply(Key, *v);
        }
      });
    }
    editor = box;
    // The line edit is also stored on its own, since the editor under the plain key is its
    // container.
    FEditors[Key + ".line"] = line;
  }
  setItemWidget(item, 1, editor);
  FEditors[Key] = editor;
}

}  // namespace korvel::designer
