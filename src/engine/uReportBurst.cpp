// Bursting a report by a field of its master data: the parts, their runs and file names.

#include "engine/uReportBurst.h"

#include <string_view>

#include "data/uSqliteDataSet.h"
#include "rtl/Exception.h"

namespace korvel {

namespace {

// Length of the well-formed UTF-8 sequence at Text[I] and its code point, or 0 when
// the bytes there are malformed (stray or missing continuation bytes, overlong forms,
// surrogates, values above U+10FFFF).
size_t Utf8Sequence(std::string_view Text, size_t I, char32_t& Cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(Text[k]); };
  const unsigned char c = b(I);
  size_t len;
  char32_t min;
  if (c < 0x80) {
    Cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, Cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, Cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, Cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (I + len > Text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(I + k) & 0xC0) != 0x80) return 0;
    Cp = (Cp << 6) | (b(I + k) & 0x3F);
  }
  if (Cp < min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) return 0;
  return len;
}

// Characters that never go into a burst file name: path separators, control
// characters (C0, DEL, C1), characters some file systems refuse, and the invisible
// characters that change how a name reads (line and paragraph separators, bidirectional
// overrides and isolates, the byte-order mark).
bool Unsafe(char32_t Cp) {
  if (Cp < 0x20 || (Cp >= 0x7F && Cp <= 0x9F)) return true;
  switch (Cp) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
    case 0x2028: case 0x2029: case 0xFEFF:
      return true;
    default:
      return (Cp >= 0x200B && Cp <= 0x200F) || (Cp >= 0x202A && Cp <= 0x202E) || (Cp >= 0x2066 && Cp <= 0x2069);
  }
}

std::string LowerAscii(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

const TReportBand* FirstMasterBand(const TReportPage& Page) {
  for (const auto& b : Page.Bands())
    if (b->BandType == btMasterData) return b.get();
  return nullptr;
}

bool HasMasterBandOver(const TReportPage& Page, const std::string& Name) {
  for (const auto& b : Page.Bands())
    if (b->BandType == btMasterData && b->DataSourceName == Name) return true;
  return false;
}

std::string Quoted(const std::string& DataSourceName) {
  return DataSourceName.empty() ? std::string("the default data source") : "data source \"" + DataSourceName + "\"";
}

}  // namespace

TReportBurst::TReportBurst(TReportEngine& Engine, TReportPage& Page, const std::string& Field)
    : FEngine(Engine), FPage(Page) {
  FEngine.AutoDiscoverDataSources();
  const std::string report = FEngine.ReportFile().empty() ? std::string("the report") : FEngine.ReportFile();
  auto fail = [&](const std::string& why) { throw Exception("Burst field \"" + Field + "\": " + why); };

  // "SOURCE.FIELD" when SOURCE names a bound data source, else a field of the first
  // master band's data source.
  const size_t dot = Field.find('.');
  if (dot != std::string::npos && dot > 0 && FEngine.GetDataSource(Field.substr(0, dot))) {
    FDataSourceName = Field.substr(0, dot);
    FFieldName = Field.substr(dot + 1);
    if (!HasMasterBandOver(Page, FDataSourceName))
      fail("no MasterData band of " + report + " reads " + Quoted(FDataSourceName));
  } else {
    const TReportBand* master = FirstMasterBand(Page);
    if (!master) fail(report + " has no MasterData band");
    FDataSourceName = master->DataSourceName;
    FFieldName = Field;
  }
  FDataSet = FEngine.GetDataSource(FDataSourceName);
  if (!FDataSet) fail(Quoted(FDataSourceName) + " of the MasterData band of " + report + " is not bound");
  if (!FDataSet->Active()) fail(Quoted(FDataSourceName) + " (" + FDataSet->DisplayName() + ") is not open");
  if (const auto* query = dynamic_cast<const TSqliteDataSet*>(FDataSet); query && !query->ParamNames().empty())
    fail(Quoted(FDataSourceName) + " is a query with parameters, whose records change with its master; burst a "
         "data source that is read as it is");
  TField* field = FDataSet->FindField(FFieldName);
  if (FFieldName.empty() || !field)
    fail(Quoted(FDataSourceName) + " (" + FDataSet->DisplayName() + ") has no field \"" + FFieldName + "\"");

  std::unordered_map<std::string, size_t> index;
  FDataSet->First();
  while (!FDataSet->Eof()) {
    std::string value = field->AsString();
    const int64_t rec = FDataSet->RecNo();
    auto [it, added] = index.emplace(value, FParts.size());
    if (added) FParts.push_back(TBurstPart{std::move(value), {}});
    std::vector<TRecordRun>& runs = FParts[it->second].Runs;
    if (!runs.empty() && runs.back().Last + 1 == rec)
      runs.back().Last = rec;
    else
      runs.push_back(TRecordRun{rec, rec});
    FDataSet->Next();
  }
}

void TReportBurst::ExportPDF(size_t Index, const std::string& AOutputFile) {
  if (Index >= FParts.size())
    throw Exception("Burst by field \"" + FFieldName + "\" of " + Quoted(FDataSourceName) + ": part index " +
                    std::to_string(Index) + " is out of range (" + std::to_string(FParts.size()) + " parts)");
  const TBurstPart& part = FParts[Index];
  struct TLimit {
    TReportEngine& E;
    ~TLimit() { E.SetMasterRecords(nullptr, {}); }
  } limit{FEngine};
  FEngine.SetMasterRecords(FDataSet, part.Runs);
  FEngine.ExportPDF(FPage, AOutputFile);
}

std::string TReportBurst::SafeFileName(const std::string& Value, size_t MaxBytes) {
  std::string out;
  size_t i = 0;
  while (i < Value.size()) {
    char32_t cp = 0;
    const size_t len = Utf8Sequence(Value, i, cp);
    std::string_view piece;
    if (len == 0 || Unsafe(cp) || (cp == '.' && !out.empty() && out.back() == '.') ||
        (out.empty() && (cp == '.' || cp == '-')))
      piece = "_";
    else
      piece = std::string_view(Value).substr(i, len);
    if (out.size() + piece.size() > MaxBytes) break;
    out += piece;
    i += len == 0 ? 1 : len;
  }
  // A trailing "." would meet the dot of an extension after it, and some file systems
  // drop it.
  if (!out.empty() && out.back() == '.') out.back() = '_';
  return out.empty() ? std::string("_") : out;
}

uint32_t TReportBurst::ShardOf(const std::string& Value, uint32_t Count) {
  if (Count <= 1) return 0;
  uint64_t h = 14695981039346656037ULL;
  for (const char c : Value) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  // FNV's low bits follow the last bytes closely; the finaliser spreads every bit of
  // the hash over the remainder.
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  h ^= h >> 31;
  return static_cast<uint32_t>(h % Count);
}

std::string TBurstFileNames::Add(const std::string& Value) {
  const std::string base = TReportBurst::SafeFileName(Value);
  std::string name = base;
  std::string key = LowerAscii(name);
  if (FTaken.count(key)) {
    int& next = FNext.try_emplace(LowerAscii(base), 2).first->second;
    do {
      name = base + "-" + std::to_string(next++);
      key = LowerAscii(name);
    } while (FTaken.count(key));
  }
  FTaken.insert(std::move(key));
  return name;
}

}  // namespace korvel
