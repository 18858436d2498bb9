/*
 * Lists every place a report reads a data source, without running it. TUseCollector walks each
 * band and element of a page and adds data-band and data-bound-table sources directly. It runs
 * expressions and bracketed texts through the evaluator with callbacks that only record the source
 * part of each "Source.field" name. Subreports are loaded and walked beside the file that names
 * them, each normalised path once, and any that fail to load are skipped.
 */
#include "engine/uReportDataUse.h"

#include <filesystem>
#include <memory>
#include <set>

#include "engine/uReportEngine.h"
#include "expr/uExprEval.h"
#include "rtl/Paths.h"

namespace korvel {

namespace {

class TUseCollector {
 public:
  explicit TUseCollector(std::vector<TDataSourceUse>& Uses) : FUses(Uses) {}

  // Each file is read once, however often (or circularly) subreports name it.
  bool FirstVisit(const std::string& File) {
    return File.empty() || FVisited.insert(std::filesystem::path(File).lexically_normal().string()).second;
  }

  // Bands are numbered from 1 for Where, and a data band with an empty source name is recorded as
  // well.
  void Page(const TReportPage& APage, const std::string& File, int Depth) {
    int index = 0;
    for (const auto& band : APage.Bands()) {
      ++index;
      const std::string where = "band " + std::to_string(index) + " (" + BandTypeNames[band->BandType] + ")";
      const TBandType t = band->BandType;
      if (t == btMasterData || t == btDetailData || t == btSubdetailData) Add(band->DataSourceName, where, File);
      // Every band's group condition is evaluated; Expression ignores an empty one.
      Expression(band->GroupCondition, where, File);
      for (const auto& el : band->Elements()) {
        std::string elWhere = "element";
        if (!el->Name.empty()) elWhere += " \"" + el->Name + "\"";
        elWhere += " of " + where;
        Element(*el, elWhere, File, Depth);
      }
    }
  }

 private:
  void Element(const TReportElement& El, const std::string& Where, const std::string& File, int Depth) {
    // A data-bound table records its DataField as a source. For other elements DataField is
    // evaluated, so only a dotted name there counts.
    if (El.ElemType == retTable && !El.DataField.empty() && El.Cols > 0) {
      Add(El.DataField, Where, File);  // a data-bound table names its data source
    } else {
      Expression(El.DataField, Where, File);
    }
    // Texts and cells count only when they hold "[", the mark of an embedded expression.
    Text(El.Text, Where, File);
    for (const std::string& cell : El.CellTexts) Text(cell, Where, File);
    if (El.ElemType == retSubreport && !El.SubReportFile.empty()) Subreport(El, File, Depth);
  }

  void Subreport(const TReportElement& El, const std::string& File, int Depth) {
    std::string path = El.SubReportFile;
    // Relative subreport names are resolved beside the file that names them, not beside the top
    // report.
    if (!IsAbsolutePath(path) && !File.empty()) path = CombinePath(ExtractFilePath(File), path);
    if (Depth >= TReportEngine::kMaxSubreportDepth || !FileExists(path) || !FirstVisit(path)) return;
    TReportPage sub;
    try {
      sub.LoadFromFile(path);
    } catch (const std::exception&) {
      return;  // the engine draws nothing for it either
    }
    Page(sub, path, Depth + 1);
  }

  // Qualified names read by an expression or a text with [expressions], found by
  // evaluating it with callbacks that only take note.
  void Expression(const std::string& Expr, const std::string& Where, const std::string& File) {
    if (Expr.empty()) return;
    TExprEvaluator::EvalExpression(Expr, Recorder(Where, File), nullptr, AggregateRecorder(Where, File));
  }
  void Text(const std::string& Text, const std::string& Where, const std::string& File) {
    if (Text.find('[') == std::string::npos) return;
    TExprEvaluator::EvalText(Text, Recorder(Where, File), nullptr, AggregateRecorder(Where, File));
  }
  TGetIdentValueFunc Recorder(const std::string& Where, const std::string& File) {
    // Notes the name and returns false, giving the evaluator no value for it.
    return [this, Where, File](const std::string& name, Variant&) {
      Qualified(name, Where, File);
      return false;
    };
  }
  TAggregateFunc AggregateRecorder(const std::string& Where, const std::string& File) {
    // Aggregates give an empty Variant; only their field name is noted.
    return [this, Where, File](const std::string&, const std::string& field) {
      Qualified(field, Where, File);
      return Variant();
    };
  }
  void Qualified(const std::string& Name, const std::string& Where, const std::string& File) {
    const size_t dot = Name.find('.');
    // Only a name with a dot after its first character counts, and the part before the first dot
    // is taken as the source.
    if (dot != std::string::npos && dot > 0) Add(Name.substr(0, dot), Where, File);
  }

  void Add(const std::string& Name, const std::string& Where, const std::string& File) {
    FUses.push_back({Name, Where, File});
  }

  std::vector<TDataSourceUse>& FUses;
  std::set<std::string> FVisited;
};

}  // namespace

std::vector<TDataSourceUse> ReportDataSourceUses(const TReportPage& APage, const std::string& AReportFile) {
  std::vector<TDataSourceUse> uses;
  TUseCollector collector(uses);
  // The top file is marked first, so a subreport that names it back is not read again.
  collector.FirstVisit(AReportFile);
  collector.Page(APage, AReportFile, 0);
  return uses;
}

}  // namespace korvel
