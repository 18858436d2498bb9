/*
 * Inspects a loaded report page without running it, listing the data sources, font faces,
 * uncovered characters, pictures and files it needs. Each public function builds a TReportWalker
 * whose callbacks fill a result vector captured by reference, then calls Run. Run visits bands in
 * page order, then each band's elements, and loads and descends into each subreport file right
 * after the element that names it. TQualifiedNames finds "Source.Field" names by running the
 * expression evaluator with callbacks that only record the names asked for. FaceKey lowercases
 * names so each font face is handled once per call.
 */
#include "engine/uReportInspect.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "engine/uReportEngineRun.h"
#include "expr/uExprEval.h"
#include "pdf/uPDFFont.h"
#include "platform/DocumentsFolder.h"
#include "platform/SystemFonts.h"
#include "rtl/Paths.h"
#include "rtl/RunBudget.h"
#include "rtl/TBitmap.h"
#include "rtl/Utf8.h"
#include "text/uFontFallback.h"
#include "text/uFontFile.h"

namespace korvel {

namespace {

// A subreport's file: relative names are beside the report that names it.
std::string SubreportPath(const TReportElement& El, const std::string& File) {
  // Absolute names, and any name given by a page with no file of its own, are returned as written;
  // other names are combined with the directory of the report that names them.
  if (IsAbsolutePath(El.SubReportFile) || File.empty()) return El.SubReportFile;
  return CombinePath(ExtractFilePath(File), El.SubReportFile);
}

// A picture's file: relative names are in the user's documents folder.
std::string PicturePath(const TReportElement& El) {
  return IsAbsolutePath(El.ImageFile) ? El.ImageFile : CombinePath(DocumentsFolder(), El.ImageFile);
}

// Visits the bands and elements of a report and of its subreports.
class TReportWalker {
 public:
  using TBandVisit = std::function<void(const TReportBand&, const std::string& Where, const std::string& File)>;
  using TElementVisit = std::function<void(const TReportElement&, const std::string& Where, const std::string& File)>;

  // Either callback may be null and is then skipped; the font, text and image functions pass null
  // for bands.
  TReportWalker(TBandVisit OnBand, TElementVisit OnElement)
      : FOnBand(std::move(OnBand)), FOnElement(std::move(OnElement)) {}

  // The top file is marked first, so a subreport naming the report itself is not loaded again.
  void Run(const TReportPage& APage, const std::string& AFile) {
    FirstVisit(AFile);
    Page(APage, AFile, 0);
  }

 private:
  // Each file is read once, however often (or circularly) subreports name it.
  bool FirstVisit(const std::string& File) {
    // An empty name always passes, since a page given without a file cannot recur.
    // lexically_normal makes "a/./b.rpt" and "a/b.rpt" one entry, but links and letter case are
    // not resolved.
    return File.empty() || FVisited.insert(std::filesystem::path(File).lexically_normal().string()).second;
  }

  void Page(const TReportPage& APage, const std::string& File, int Depth) {
    int index = 0;
    for (const auto& band : APage.Bands()) {
      ++index;
      // The index restarts at 1 for each page, so a subreport's places are told apart only by
      // their File.
      const std::string where = "band " + std::to_string(index) + " (" + BandTypeNames[band->BandType] + ")";
      if (FOnBand) FOnBand(*band, where, File);
      for (const auto& el : band->Elements()) {
        std::string elWhere = "element";
        if (!el->Name.empty()) elWhere += " \"" + el->Name + "\"";
        elWhere += " of " + where;
        if (FOnElement) FOnElement(*el, elWhere, File);
        // Descending here, before the next element, keeps results in depth-first order as met.
        if (el->ElemType == retSubreport && !el->SubReportFile.empty()) Subreport(*el, File, Depth);
      }
    }
  }

  void Subreport(const TReportElement& El, const std::string& File, int Depth) {
    const std::string path = SubreportPath(El, File);
    // Visited is checked last, so a file skipped for depth or absence is not marked and can still
    // be read where another report names it at a shallower depth.
    if (Depth >= TReportEngineRun::kMaxSubreportDepth || !FileExists(path) || !FirstVisit(path)) return;
    TReportPage sub;
    try {
      // The path is already marked visited, so a file that fails to load is not tried again.
      sub.LoadFromFile(path);
    } catch (const std::exception&) {
      return;
    }
    Page(sub, path, Depth + 1);
  }

  TBandVisit FOnBand;
  TElementVisit FOnElement;
  std::set<std::string> FVisited;
};

// Qualified names ("Source.Field") read by expressions and texts, found by
// evaluating them with callbacks that only take note.
class TQualifiedNames {
 public:
  explicit TQualifiedNames(std::function<void(const std::string& Source)> OnSource) : FOnSource(std::move(OnSource)) {}

  void Expression(const std::string& Expr) const {
    // The value is discarded; Field answers false for every identifier, so evaluation runs only to
    // make the evaluator ask for names.
    if (!Expr.empty()) TExprEvaluator::EvalExpression(Expr, Field(), nullptr, Aggregate());
  }
  void Text(const std::string& Text) const {
    // A text without '[' is not evaluated at all.
    if (Text.find('[') != std::string::npos) TExprEvaluator::EvalText(Text, Field(), nullptr, Aggregate());
  }

 private:
  TGetIdentValueFunc Field() const {
    return [this](const std::string& name, Variant&) {
      Note(name);
      return false;
    };
  }
  TAggregateFunc Aggregate() const {
    // Aggregates receive the field name as their second argument; an empty Variant is returned.
    return [this](const std::string&, const std::string& field) {
      Note(field);
      return Variant();
    };
  }
  void Note(const std::string& Name) const {
    const size_t dot = Name.find('.');
    // Only the part before the first dot is taken: "Orders.Total" gives "Orders", "A.B.C" gives
    // "A", while "Total" and ".x" give nothing.
    if (dot != std::string::npos && dot > 0) FOnSource(Name.substr(0, dot));
  }

  std::function<void(const std::string& Source)> FOnSource;
};

// Where an expression of the report is looked at, for a limit of the run reached there.
std::string PlaceText(const std::string& Where, const std::string& File) {
  // E.g. "band 2 (DetailData)" in "sub.rpt" gives band 2 (DetailData) of report "sub.rpt"; a page
  // with no file gives the place alone.
  return Where + (File.empty() ? std::string() : " of report \"" + File + "\"");
}

// Text must point to a std::string; both callers pass the address of a local place string that
// outlives the TBudgetPlace.
std::string DescribeString(const void* Text) { return *static_cast<const std::string*>(Text); }

bool DrawsText(TRptElemType Type) {
  return Type == retLabel || Type == retEdit || Type == retCheckBox || Type == retRadioButton || Type == retMemo ||
         Type == retTable;
}

// The font faces (name, bold, italic) an element sets text in: its own font where it
// draws text, the bold face of a bold header row, and Arial for the text under a
// barcode.
template <typename F>
void ForEachFace(const TReportElement& el, F face) {
  if (DrawsText(el.ElemType)) face(el.FontName, el.FontBold, el.FontItalic);
  // Added only when the element's font is not already bold, as the first call then covers the bold
  // face.
  if (el.ElemType == retTable && el.HeaderRow && el.HeaderBold && !el.FontBold) face(el.FontName, true, el.FontItalic);
  if (el.ElemType == retBarcode && el.ShowBarcodeText) face(std::string("Arial"), false, false);
}

// The font manager keys faces by the name in lower case.
std::tuple<std::string, bool, bool> FaceKey(const std::string& name, bool bold, bool italic) {
  // Only ASCII A to Z are lowered, so "ARIAL" and "Arial" share a key while other bytes are kept.
  std::string key = name;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return {key, bold, italic};
}

}  // namespace

std::vector<TDataSourceUse> ReportDataSourceUses(const TReportPage& APage, const std::string& AReportFile) {
  std::vector<TDataSourceUse> uses;
  std::string where, file;
  // where and file are set by each visit before any evaluation, so names found inside are recorded
  // with the current place.
  const TQualifiedNames names([&](const std::string& source) { uses.push_back({source, where, file}); });
  TReportWalker walker(
      [&](const TReportBand& band, const std::string& w, const std::string& f) {
        where = w;
        file = f;
        const std::string place = PlaceText(w, f);
        const TBudgetPlace inPlace(&DescribeString, &place);
        const TBandType t = band.BandType;
        // Pushed even when the name is empty.
        if (t == btMasterData || t == btDetailData || t == btSubdetailData) uses.push_back({band.DataSourceName, w, f});
        names.Expression(band.GroupCondition);
      },
      [&](const TReportElement& el, const std::string& w, const std::string& f) {
        where = w;
        file = f;
        const std::string place = PlaceText(w, f);
        const TBudgetPlace inPlace(&DescribeString, &place);
        // A table with a data field and at least one column takes its DataField as a source name;
        // otherwise the field is read as an expression.
        if (el.ElemType == retTable && !el.DataField.empty() && el.Cols > 0)
          uses.push_back({el.DataField, w, f});  // a data-bound table names its data source
        else
          names.Expression(el.DataField);
        names.Text(el.Text);
        for (const std::string& cell : el.CellTexts) names.Text(cell);
      });
  walker.Run(APage, AReportFile);
  return uses;
}

std::vector<TReportFontUse> ReportFontUses(const TReportPage& APage, const std::string& AReportFile) {
  std::vector<TReportFontUse> uses;
  std::set<std::tuple<std::string, bool, bool>> seen;
  auto add = [&](const std::string& name, bool bold, bool italic, const std::string& where) {
    // The first use of a face wins, so Where is the first element met and later uses are dropped.
    if (!seen.insert(FaceKey(name, bold, italic)).second) return;
    TReportFontUse use;
    use.Name = name;
    use.Bold = bold;
    use.Italic = italic;
    use.Where = where;
    use.File = ResolveFontFile(name, bold, italic);
    // Found looks only at system and documents-folder files, apart from File, which
    // ResolveFontFile may fill with a substitute.
    use.Found = !FindSystemFontFile(name, bold, italic).empty() ||
                !FindDocumentsFontFile(DocumentsFolder(), name, bold, italic).empty();
    uses.push_back(std::move(use));
  };
  TReportWalker walker(nullptr, [&](const TReportElement& el, const std::string& where, const std::string&) {
    ForEachFace(el, [&](const std::string& name, bool bold, bool italic) { add(name, bold, italic, where); });
  });
  walker.Run(APage, AReportFile);
  return uses;
}

namespace {

// Characters a font need not have: they draw nothing.
bool DrawsNothing(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || c == 0x34F || c == 0x61C ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0100 && c <= 0xE01EF);
}

}  // namespace

std::vector<TReportTextCoverage> ReportTextCoverage(const TReportPage& APage, const std::string& AReportFile) {
  std::vector<TReportTextCoverage> result;
  // Keyed by the resolved path so each font file is parsed at most once per call when it loads.
  std::map<std::string, std::unique_ptr<TFontFile>> fonts;  // by file; null when it cannot be read
  TReportWalker walker(nullptr, [&](const TReportElement& el, const std::string& where, const std::string& file) {
    if (!DrawsText(el.ElemType)) return;
    // Only written text and cell texts are checked; values that expressions produce are never seen
    // here.
    std::u32string text = Utf8ToUtf32(el.Text);
    for (const std::string& cell : el.CellTexts) text += Utf8ToUtf32(cell);
    TReportTextCoverage cov;
    cov.Where = where;
    cov.File = file;
    cov.FontFile = ResolveFontFile(el.FontName, el.FontBold, el.FontItalic);
    std::unique_ptr<TFontFile>& font = fonts[cov.FontFile];
    if (!font && !cov.FontFile.empty()) {
      try {
        font = std::make_unique<TFontFile>(TFontFile::LoadFromFile(cov.FontFile, "", false, false));
      } catch (const std::exception&) {
        // A font that cannot be read lacks every character.
      }
    }
    // Per element, so each character is reported once per element but again in other elements.
    std::set<char32_t> seen;
    for (const char32_t c : text) {
      // Characters that draw nothing are dropped before any font lookup, so they never count as
      // missing.
      if (DrawsNothing(c) || !seen.insert(c).second) continue;
      // Glyph id 0 is the missing glyph, so any other id means the font has the character; with no
      // font loaded every character goes to fallback.
      if (font && font->GidOf(static_cast<int>(c)) != 0) continue;
      const std::string face = FindFallbackFontFile(c, el.FontName, el.FontBold, el.FontItalic);
      if (face.empty()) {
        cov.Missing += c;
        continue;
      }
      auto run = std::find_if(cov.Fallbacks.begin(), cov.Fallbacks.end(),
                              [&](const TReportTextCoverage::TFallback& f) { return f.FaceFile == face; });
      // Faces keep the order they were first needed in; each new face starts with no characters.
      if (run == cov.Fallbacks.end()) run = cov.Fallbacks.insert(cov.Fallbacks.end(), {face, {}});
      run->Chars += c;
    }
    // Elements whose font covers every character are left out.
    if (!cov.Fallbacks.empty() || !cov.Missing.empty()) result.push_back(std::move(cov));
  });
  walker.Run(APage, AReportFile);
  return result;
}

std::vector<TReportImageUse> ReportImageUses(const TReportPage& APage, const std::string& AReportFile) {
  std::vector<TReportImageUse> uses;
  TReportWalker walker(nullptr, [&](const TReportElement& el, const std::string& where, const std::string& file) {
    if (el.ElemType != retImage || el.ImageFile.empty()) return;
    TReportImageUse use;
    use.ImageFile = el.ImageFile;
    use.Path = PicturePath(el);
    use.Where = where;
    use.File = file;
    use.Found = FileExists(use.Path);
    if (use.Found) {
      try {
        // The bitmap is thrown away; only whether it loads matters.
        TBitmap::FromFile(use.Path);
        use.Readable = true;
      } catch (const EBudgetExceeded&) {
        // A budget limit ends the whole inspection rather than being reported as an unreadable
        // picture.
        throw;
      } catch (const std::exception& e) {
        use.Readable = false;
        // The loader's message names the file, which the warning names already.
        use.Problem = e.what();
        const std::string prefix = "Cannot load image \"" + use.Path + "\": ";
        // The prefix is cut only when the message starts with it, e.g. Cannot load image
        // "/d/a.png": bad header becomes "bad header".
        if (use.Problem.rfind(prefix, 0) == 0) use.Problem.erase(0, prefix.size());
      }
    }
    // Missing pictures are listed too, with Found false.
    uses.push_back(std::move(use));
  });
  walker.Run(APage, AReportFile);
  return uses;
}

std::vector<TReportFileUse> ReportFileUses(const TReportPage& APage, const std::string& AReportFile) {
  std::vector<TReportFileUse> uses;
  std::set<std::tuple<std::string, bool, bool>> faces;
  TReportWalker walker(nullptr, [&](const TReportElement& el, const std::string& where, const std::string& file) {
    // Pictures and subreports are listed whether their files exist or not, unlike fonts.
    if (el.ElemType == retImage && !el.ImageFile.empty()) uses.push_back({PicturePath(el), "picture", where, file});
    if (el.ElemType == retSubreport && !el.SubReportFile.empty())
      uses.push_back({SubreportPath(el, file), "subreport", where, file});
    // Every file a face may be read from, by either back-end: fontconfig's face, the
    // documents folder's file, and what the PDF output loads (Arial for a missing one).
    ForEachFace(el, [&](const std::string& name, bool bold, bool italic) {
      // Faces are deduplicated across the whole report, so each face's files are listed only at
      // its first use.
      if (!faces.insert(FaceKey(name, bold, italic)).second) return;
      // Removes repeats when two of the three lookups give the same path; the same file reached
      // from two faces is still listed twice.
      std::set<std::string> files;
      for (const std::string& path : {FindSystemFontFile(name, bold, italic),
                                      FindDocumentsFontFile(DocumentsFolder(), name, bold, italic),
                                      ResolveFontFile(name, bold, italic)})
        if (!path.empty() && files.insert(path).second) uses.push_back({path, "font", where, file});
    });
  });
  walker.Run(APage, AReportFile);
  return uses;
}

}  // namespace korvel
