/*
 * Builds a dialog for editing either a template text with bracketed expressions or a single
 * expression, with a tree of insertable names beside the editor. Each insertable tree item keeps
 * its insertion text in Qt::UserRole; the source, "Variables" and "Functions" headers carry none,
 * so double-clicking them inserts nothing. Every edit re-runs the checker and the sample
 * evaluation into the two labels below the editor.
 */
#include "designer/UiExpressionEditor.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvel::designer {

TExpressionEditor::TExpressionEditor(const TDesignData& Data, const std::string& Text, bool Template,
                                     QWidget* Parent)
    : QDialog(Parent), FTemplate(Template) {
  setWindowTitle(Template ? "Text with expressions" : "Expression");
  resize(720, 420);
  auto* layout = new QVBoxLayout(this);
  auto* split = new QSplitter;
  FNames = new QTreeWidget;
  FNames->setHeaderLabel("Double-click to insert");
  for (const TDesignSource& s : Data.Sources()) {
    auto* src = new QTreeWidgetItem(FNames, {QString::fromStdString(s.Name.empty() ? "(default data)" : s.Name)});
    for (const std::string& f : s.Fields) {
      auto* item = new QTreeWidgetItem(src, {QString::fromStdString(f)});
      // A field of the unnamed source inserts bare, while a named source qualifies it: source
      // Orders with field Total inserts Orders.Total.
      item->setData(0, Qt::UserRole, QString::fromStdString(s.Name.empty() ? f : s.Name + "." + f));
    }
  }
  auto* vars = new QTreeWidgetItem(FNames, {"Variables"});
  for (const char* v : {"PageNo", "TotalPages", "RecordNo", "Date", "Time", "DateTime"}) {
    auto* item = new QTreeWidgetItem(vars, {v});
    item->setData(0, Qt::UserRole, QString(v));
  }
  auto* funcs = new QTreeWidgetItem(FNames, {"Functions"});
  for (const std::string& f : FunctionSignatures()) {
    auto* item = new QTreeWidgetItem(funcs, {QString::fromStdString(f)});
    // Inserts the signature up to and including its opening parenthesis, so Upper(text) inserts
    // Upper( and the user types the arguments; with no parenthesis, npos + 1 wraps to 0 and the
    // item inserts nothing.
    item->setData(0, Qt::UserRole, QString::fromStdString(f.substr(0, f.find('(') + 1)));
  }
  connect(FNames, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    const QString what = item->data(0, Qt::UserRole).toString();
    if (!what.isEmpty()) Insert(what);
  });
  split->addWidget(FNames);
  FEdit = new QPlainTextEdit(QString::fromStdString(Text));
  split->addWidget(FEdit);
  // Only the editor pane has a stretch factor, so extra width goes to it rather than to the name
  // tree.
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 1);
  FProblems = new QLabel;
  FProblems->setWordWrap(true);
  FProblems->setStyleSheet("color: #B00000;");
  layout->addWidget(FProblems);
  FSample = new QLabel;
  FSample->setWordWrap(true);
  layout->addWidget(FSample);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(FEdit, &QPlainTextEdit::textChanged, this, [this] { Recheck(); });
  // Fills the problem and sample labels for the starting text before the dialog is shown.
  Recheck();
}

std::string TExpressionEditor::Text() const { return FEdit->toPlainText().toStdString(); }
void TExpressionEditor::SetText(const std::string& Text) { FEdit->setPlainText(QString::fromStdString(Text)); }
QString TExpressionEditor::Problems() const { return FProblems->text(); }
QString TExpressionEditor::Sample() const { return FSample->text(); }

void TExpressionEditor::Insert(const QString& What) {
  // In a text, a name goes in brackets unless the cursor is already inside some.
  QString text = What;
  if (FTemplate) {
    // Only the text before the cursor decides: an unclosed '[' there means the cursor sits inside
    // an expression. With no brackets both indexes are -1, so the name is bracketed; before text
    // "Total: [Sum(" has '[' at 7 and no ']', so it goes in bare.
    const QString before = FEdit->toPlainText().left(FEdit->textCursor().position());
    // A function prefix gets its closing parenthesis too, so "Upper(" becomes "[Upper()]".
    if (before.lastIndexOf('[') <= before.lastIndexOf(']')) text = "[" + What + (What.endsWith('(') ? ")]" : "]");
  }
  FEdit->insertPlainText(text);
  FEdit->setFocus();
}

void TExpressionEditor::Recheck() {
  const std::string text = Text();
  QStringList lines;
  for (const std::string& l : DescribeExpressionIssues(text, FTemplate)) lines << QString::fromStdString(l);
  FProblems->setText(lines.join('\n'));
  // A single expression is wrapped in brackets so that it is evaluated the same way as a template.
  const std::string sample = SampleValue(FTemplate ? text : "[" + text + "]");
  FSample->setText("On sample data: " + QString::fromStdString(sample));
}

}  // namespace korvel::designer
