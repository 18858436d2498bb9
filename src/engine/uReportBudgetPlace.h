#pragma once

// Names the element or band a run is working on, for a time limit reached deep inside
// it (in the expression evaluator, for example): "element 2 \"Total\" (Label) of band 3
// (MasterData), laying out page 1 of report "r.json"".

#include <string>

#include "report/uReportDef.h"
#include "rtl/RunBudget.h"

namespace korvel {

struct TReportBudgetPlace {
  const std::string* Page = nullptr;       // "drawing page 3 of report ...", or null
  const TReportPage* Report = nullptr;     // numbers the band when it is one of these
  const TReportBand* Band = nullptr;
  const TReportElement* Element = nullptr;  // null for the band's own expressions

  static std::string Describe(const void* Context);
};

// Installs a TReportBudgetPlace for the scope (the place is kept by value).
class TReportBudgetPlaceScope {
 public:
  TReportBudgetPlaceScope(const std::string* Page, const TReportPage* Report, const TReportBand* Band,
                          const TReportElement* Element = nullptr) noexcept
      : FPlace{Page, Report, Band, Element}, FScope(&TReportBudgetPlace::Describe, &FPlace) {}

 private:
  TReportBudgetPlace FPlace;
  TBudgetPlace FScope;
};

}  // namespace korvel
