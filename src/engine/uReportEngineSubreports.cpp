// Fixed subreports (another definition drawn inside an element), flowing subreports
// (another definition walked in the page flow) and data tables (records of a data
// set as table rows, continued over pages with the header row repeated).

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "draw/uRptCanvas.h"
#include "draw/uRptDraw.h"
#include "engine/uReportEngineRun.h"
#include "rtl/Paths.h"
#include "rtl/ScopeExit.h"

namespace korvel {

namespace {

std::string JoinChain(const std::vector<std::string>& Files) {
  std::string out;
  for (const std::string& f : Files) {
    if (!out.empty()) out += " -> ";
    out += f;
  }
  return out;
}

}  // namespace

bool TReportEngineRun::CvBandHasFlowSubreport(const TReportBand& Band) {
  return std::any_of(Band.Elements().begin(), Band.Elements().end(),
                     [](const auto& el) { return el->ElemType == retSubreport && el->SubReportFlow; });
}

const TReportElement* TReportEngineRun::CvBandDataTable(const TReportBand& Band) {
  for (const auto& el : Band.Elements())
    if (el->ElemType == retTable && !el->DataField.empty() && el->Cols > 0) return el.get();
  return nullptr;
}

std::string TReportEngineRun::CvSubreportPath(const TReportElement& El) const {
  if (El.SubReportFile.empty()) return {};
  std::string Path = E.ResolveReportFile(rfkSubreport, El.SubReportFile);
  if (Path.empty() || !FileExists(Path)) return {};
  return Path;
}

TReportEngineRun::TCvSubreportDef& TReportEngineRun::CvSubreportDef(const std::string& Path) {
  auto [it, added] = FCvSubreports.try_emplace(Path);
  if (added) {
    auto page = std::make_unique<TReportPage>();
    try {
      page->LoadFromFile(Path);
      it->second.Page = std::move(page);
    } catch (const std::exception&) {
      // an unreadable subreport draws nothing
    }
  }
  return it->second;
}

int64_t TReportEngineRun::CvSubreportExpansion(const std::string& Path) {
  TCvSubreportDef& def = CvSubreportDef(Path);
  if (def.Expansion > 0) return def.Expansion;
  if (def.Measuring) return 0;
  int64_t count = 1;
  if (def.Page) {
    def.Measuring = true;
    TScopeExit done([&] { def.Measuring = false; });
    for (const auto& band : def.Page->Bands()) {
      for (const auto& el : band->Elements()) {
        if (el->ElemType != retSubreport) continue;
        const std::string child = CvSubreportPath(*el);
        if (!child.empty()) count += CvSubreportExpansion(child);
        if (count > kMaxSubreportExpansion) break;
      }
      if (count > kMaxSubreportExpansion) break;
    }
  }
  def.Expansion = std::min(count, kMaxSubreportExpansion + 1);
  return def.Expansion;
}

const TReportPage* TReportEngineRun::CvLoadSubreport(const TReportElement& El, std::string& Path) {
  Path = CvSubreportPath(El);
  if (Path.empty()) return nullptr;
  if (FCvSubreportChain.size() >= static_cast<size_t>(kMaxSubreportDepth)) {
    std::vector<std::string> chain;
    if (!E.ReportFile().empty()) chain.push_back(E.ReportFile());
    chain.insert(chain.end(), FCvSubreportChain.begin(), FCvSubreportChain.end());
    chain.push_back(Path);
    throw Exception("ReportEngine: subreports nested more than " + std::to_string(kMaxSubreportDepth) +
                    " levels deep: " + JoinChain(chain));
  }
  return SubreportDefinition(Path);
}

const TReportPage* TReportEngineRun::SubreportDefinition(const std::string& Path) {
  if (CvSubreportExpansion(Path) > kMaxSubreportExpansion)
    throw Exception("ReportEngine: subreport \"" + Path + "\" draws more than " +
                    std::to_string(kMaxSubreportExpansion) +
                    " subreports (its own and those of the files it names, each time one is named)");
  return CvSubreportDef(Path).Page.get();
}

void TReportEngineRun::CvRenderSubreport(const TReportElement& El, float X, float Y) {
  std::string path;
  const TReportPage* const sub = CvLoadSubreport(El, path);
  if (!sub) return;
  const float savedBaseX = FCvBaseX;
  FCvSubreportChain.push_back(path);
  TScopeExit restore([&] {
    FCvBaseX = savedBaseX;
    FCvSubreportChain.pop_back();
  });
  // The renderer places elements at MarginLeft + Left + FCvBaseX; this puts the
  // subreport's elements at X + their Left, however deeply this element is nested.
  FCvBaseX = X - FCvPage->MarginLeft;
  if (FCvRecordBand) {
    CvRenderSubreportRecords(*sub, El, Y);
    return;
  }
  float y = Y;
  for (const auto& band : sub->Bands()) {
    if (band->BandType == btPageBody) continue;
    CvRenderBand(*band, y);
    y += band->Height;
    if (y - Y >= El.Height) break;
  }
}

void TReportEngineRun::CvRenderSubreportFlow(const TReportElement& El) {
  std::string path;
  const TReportPage* const sub = CvLoadSubreport(El, path);
  if (!sub) return;

  const float savedBaseX = FCvBaseX;
  const TReportPage* const savedBandSrc = FCvBandSrc;
  TDataSet* const savedCurrentDS = FCurrentDS;
  TDataSet* const savedMasterDS = FCvMasterDS;
  std::unique_ptr<TAggrDict> savedAggAll = std::move(FAggAll);
  std::vector<std::unique_ptr<TAggrDict>> savedAggGroup = std::move(FAggGroup);
  const TAggrScope savedScope = FAggScope;
  const int savedScopeIdx = FAggScopeIdx;
  const int32_t savedRecordNo = FRecordNo;
  const std::string savedRecordNoVar = E.GetVariable("RecordNo");
  // Page breaks inside the subreport show the report's own page headers and footers
  // with the record and the totals of the report's level (the outermost flowing
  // subreport's parent).
  TCvFlowParent parent{savedCurrentDS, savedMasterDS, &savedAggAll, &savedAggGroup};
  TCvFlowParent* const savedParent = FCvFlowParent;
  if (!FCvFlowParent) FCvFlowParent = &parent;

  FCvBaseX += El.Left;
  FCvBandSrc = sub;
  FAggAll = std::make_unique<TAggrDict>();
  FAggGroup.clear();
  FAggScope = asNone;
  FCvSubreportChain.push_back(path);
  TScopeExit restore([&] {
    FCvSubreportChain.pop_back();
    FCvFlowParent = savedParent;
    FRecordNo = savedRecordNo;
    E.SetVariable("RecordNo", savedRecordNoVar);
    FAggAll = std::move(savedAggAll);  // the subreport's totals go with it
    FAggGroup = std::move(savedAggGroup);
    FAggScope = savedScope;
    FAggScopeIdx = savedScopeIdx;
    FCvMasterDS = savedMasterDS;
    FCurrentDS = savedCurrentDS;
    FCvBandSrc = savedBandSrc;
    FCvBaseX = savedBaseX;
  });
  CvWalkBands(false);
}

void TReportEngineRun::CvRenderDataTable(const TReportElement& El, float OriginX) {
  TDataSet* DS = E.GetDataSource(El.DataField);
  if (!DS || !DS->Active() || El.Cols <= 0) return;
  float r = El.Height / static_cast<float>(std::max(El.Rows, 1));
  if (!(r > 0)) r = 16;
  const float X = OriginX + El.Left + FCvBaseX;
  const TRptFont font = ElementFont(El);
  TRptTableStyle style = TableStyleOf(El);
  style.HeaderRow = true;
  style.RowHeights.clear();
  style.CellStyles.clear();

  const size_t cols = static_cast<size_t>(El.Cols);
  std::vector<std::string> header(cols);
  for (size_t c = 0; c < cols && c < El.CellTexts.size(); ++c) header[c] = El.CellTexts[c];

  auto cellText = [&](size_t c) -> std::string {
    if (c >= El.ColFields.size() || El.ColFields[c].empty()) return {};
    const std::string& f = El.ColFields[c];
    return E.ResolveCellText(f.find('[') == std::string::npos ? "[" + f + "]" : f);
  };

  TDataSet* const savedCurrentDS = FCurrentDS;
  FCurrentDS = DS;
  DS->DisableControls();
  TScopeExit restore([&] {
    DS->EnableControls();
    FCurrentDS = savedCurrentDS;
  });
  DS->First();
  while (!DS->Eof()) {
    if (FCvBodyY + 2 * r > FCvContentMaxY) CvBreakPage();
    // Page headers read the first record of the rows that start a page.
    CvDrawPageHeaders();
    // Rows that fit below the body position, less one for the header; at least one.
    const double fit = std::trunc(static_cast<double>(FCvContentMaxY - FCvBodyY) / r) - 1;
    const int64_t nMax = fit < 1 ? 1 : static_cast<int64_t>(std::min(fit, double{std::numeric_limits<int32_t>::max() - 1}));
    std::vector<std::string> texts = header;
    int64_t n = 0;
    while (n < nMax && !DS->Eof()) {
      for (size_t c = 0; c < cols; ++c) texts.push_back(cellText(c));
      ++n;
      DS->Next();
    }
    const float height = static_cast<float>(n + 1) * r;
    if (!FCvCountOnly && FCvCanvas)
      DrawTable(*FCvCanvas, TRectF(X, FCvBodyY, X + El.Width, FCvBodyY + height), static_cast<int32_t>(n + 1), El.Cols,
                El.StrokeColor, El.FillColor, El.StrokeWidth, texts, font, El.TextColor, El.HorzAlign, El.VertAlign,
                style);
    FCvBodyY += height;
    if (!DS->Eof()) CvBreakPage();
  }
}

}  // namespace korvel
