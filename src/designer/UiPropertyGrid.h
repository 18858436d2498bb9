#pragma once

// The property grid: one row per key of the selected element's, band's or page's
// saved form, each with an editor that fits its value (check box, number, colour,
// font from the system's list, a list of choices, an expression with its editor, a
// file). An edit calls the setter with the key and the new value.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QTreeWidget>

#include "report/uReportDefJson.h"

namespace korvel::designer {

class TPropertyGrid : public QTreeWidget {
 public:
  using TSetter = std::function<void(const std::string& Key, const TJSONValue& Value)>;
  explicit TPropertyGrid(QWidget* Parent = nullptr);

  // Shows the values (a JSON object); Title names what they belong to.
  void ShowValues(const QString& Title, const TJSONValue& Values, TSetter Setter);
  void Clear();

  // Opens the expression editor on a text ("" keys say which: "text" is a template,
  // "dataField" and "groupCondition" one expression); empty when cancelled.
  std::function<std::optional<std::string>(const std::string& Key, const std::string& Text)> EditExpression;
  // Shows an error of an edit.
  std::function<void(const std::string& Message)> ShowError;

  // The editor of a key (tests set values through it).
  QWidget* Editor(const std::string& Key) const;
  // Sets a key as an edit in the grid does.
  void Apply(const std::string& Key, const TJSONValue& Value);

 private:
  void AddRow(const std::string& Key, const TJSONValue& Value);
  TSetter FSetter;
  std::map<std::string, QWidget*> FEditors;
};

}  // namespace korvel::designer
