#pragma once

#include <string>

#include "data/uDataSet.h"
#include "rtl/Export.h"
#include "rtl/TComponent.h"

namespace korvel {

// Names a data set for the reports of a form without code: the engine collects these
// links when a run starts, and the designer tools list them. `ReportEngine` is a plain
// component so that the link does not need the engine; the engine compares it by
// identity. Both references are cleared when the component they point to is freed.
class KORVEL_EXPORT TRptDataSet : public TComponent {
 public:
  explicit TRptDataSet(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

  TComponent* ReportEngine() const { return FReportEngine; }
  void SetReportEngine(TComponent* Value);

  const std::string& DataSetName() const { return FDataSetName; }
  void SetDataSetName(const std::string& Value) { FDataSetName = Value; }

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TDataSet* FDataSet = nullptr;
  std::string FDataSetName;
  TComponent* FReportEngine = nullptr;
};

}  // namespace korvel
