#pragma once

// The expression editor: the text with the data sources and their fields, the
// variables and the built-in functions (with their arguments) to insert, the problems
// of the text as it is typed (with their character) and its value on sample data.

#include <QDialog>

#include "designer/DesignData.h"

class QLabel;
class QPlainTextEdit;
class QTreeWidget;

namespace korvel::designer {

class TExpressionEditor : public QDialog {
 public:
  // Template: a text with [expressions] in it (an element's text); else a single
  // expression (a data field, a group condition).
  TExpressionEditor(const TDesignData& Data, const std::string& Text, bool Template, QWidget* Parent = nullptr);

  std::string Text() const;
  void SetText(const std::string& Text);
  // What the checker says now ("" when the text reads cleanly) and the sample value.
  QString Problems() const;
  QString Sample() const;
  // Inserts a name, a field or a function call at the cursor.
  void Insert(const QString& What);

 private:
  void Recheck();
  bool FTemplate;
  QPlainTextEdit* FEdit;
  QTreeWidget* FNames;
  QLabel* FProblems;
  QLabel* FSample;
};

}  // namespace korvel::designer
