#include "data/uCsvDataSet.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "data/uValueText.h"
#include "rtl/AsciiCase.h"
#include "rtl/Exception.h"
#include "rtl/RunBudget.h"
#include "rtl/TextFile.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

struct TCsvCell {
  std::string Text;
  bool Quoted = false;
};

struct TCsvRecord {
  std::vector<TCsvCell> Cells;
  int Line = 0;  // line where the record starts (1-based)
};


std::string Where(const std::string& source, int line) { return source + ", line " + std::to_string(line) + ": "; }

// Reads the text one record at a time; the cells of a record are reused for the next
// so that reading a file twice (types, then values) holds no more than one record.
class TCsvReader {
 public:
  // Over text already in memory (checked for UTF-8, without a byte-order mark).
  TCsvReader(std::string_view text, char delim, const std::string& source)
      : FText(text), FDelim(delim), FSource(source) {}
  // Over a regular file, read in blocks: only the records not yet read of the current
  // block are held.
  TCsvReader(const std::string& fileName, char delim)
      : FDelim(delim), FSource(fileName), FFile(std::fopen(fileName.c_str(), "rb")) {
    if (!FFile) throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    Fill();
    if (FBuf.compare(0, 3, "\xEF\xBB\xBF") == 0) FPos = 3;
  }

  // Where the next record (or the blank lines before it) starts in the file, and its
  // line.
  int64_t Offset() const { return FBase + static_cast<int64_t>(FPos); }
  int Line() const { return FLine; }
  // Goes on reading the file from a record that starts at Offset on line Line.
  void Seek(int64_t Offset, int Line) {
    if (!FFile) return;
    if (Offset >= FBase && Offset <= FBase + static_cast<int64_t>(FBuf.size())) {
      FPos = static_cast<size_t>(Offset - FBase);
    } else {
      if (std::fseek(FFile.get(), static_cast<long>(Offset), SEEK_SET) != 0)
        throw Exception("Cannot read file \"" + FSource + "\": " + std::strerror(errno));
      FBuf.clear();
      FText = FBuf;
      FBase = Offset;
      FPos = 0;
      FAtEnd = false;
      Fill();
    }
    FLine = Line;
  }

  // The next record that is not a blank line; false at the end of the text.
  bool Next(TCsvRecord& rec) {
    for (;;) {
      const size_t end = RecordEnd();
      if (FPos >= end) return false;
      Read(rec, end);
      const bool blank = rec.Cells.size() == 1 && !rec.Cells[0].Quoted && rec.Cells[0].Text.empty();
      if (!blank) return true;
    }
  }

 private:
  struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  // Reads the next block of the file; false at its end.
  bool Fill() {
    constexpr size_t kBlock = 1 << 20;
    if (!FFile || FAtEnd) return false;
    const size_t old = FBuf.size();
    FBuf.resize(old + kBlock);
    const size_t got = std::fread(FBuf.data() + old, 1, kBlock, FFile.get());
    FBuf.resize(old + got);
    if (got < kBlock) {
      if (std::ferror(FFile.get())) throw Exception("Cannot read file \"" + FSource + "\": " + std::strerror(errno));
      FAtEnd = true;
    }
    FText = FBuf;
    return got > 0;
  }

  // Where the record at FPos ends: in memory, the end of the text (the record is cut
  // where it ends); from a file, just after its line end outside quotes, with the
  // blocks it needs read and its text checked for UTF-8.
  size_t RecordEnd() {
    if (!FFile) return FText.size();
    if (FPos >= (1u << 20)) {
      FBuf.erase(0, FPos);
      FBase += static_cast<int64_t>(FPos);
      FPos = 0;
      FText = FBuf;
    }
    size_t p = FPos;
    bool quoted = false;
    for (;;) {
      if (p >= FBuf.size()) {
        if (Fill()) continue;
        break;
      }
      const char c = FBuf[p];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == '\n' || c == '\r')) {
        if (c == '\r' && p + 1 >= FBuf.size() && Fill()) continue;
        if (c == '\r' && p + 1 < FBuf.size() && FBuf[p + 1] == '\n') ++p;
        ++p;
        break;
      }
      ++p;
    }
    const std::string_view record = FText.substr(FPos, p - FPos);
    size_t bad = 0;
    if (!IsValidUtf8(record, bad)) {
      int line = FLine;
      for (size_t k = 0; k < bad; ++k)
        if (record[k] == '\n') ++line;
      throw Exception(Where(FSource, line) + "the text is not valid UTF-8");
    }
    return p;
  }

  void Read(TCsvRecord& rec, size_t n) {
    const std::string_view text = FText;
    const char delim = FDelim;
    size_t& i = FPos;
    int& line = FLine;
    rec.Line = line;
    size_t used = 0;
    bool endOfRecord = false;
    while (!endOfRecord) {
      if (used == rec.Cells.size()) rec.Cells.emplace_back();
      TCsvCell& cell = rec.Cells[used++];
      cell.Text.clear();
      cell.Quoted = false;
      if (i < n && text[i] == '"') {
        cell.Quoted = true;
        int openLine = line;
        ++i;
        for (;;) {
          if (i >= n)
            throw Exception(Where(FSource, openLine) + "the quoted field is not closed before the end of the file");
          char c = text[i];
          if (c == '"') {
            if (i + 1 < n && text[i + 1] == '"') {
              cell.Text += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (c == '\n') ++line;
          else if (c == '\r' && !(i + 1 < n && text[i + 1] == '\n')) ++line;
          cell.Text += c;
          ++i;
        }
        if (i < n && text[i] != delim && text[i] != '\r' && text[i] != '\n')
          throw Exception(Where(FSource, line) + "unexpected character after the closing quote of a field");
      } else {
        size_t start = i;
        while (i < n && text[i] != delim && text[i] != '\r' && text[i] != '\n') {
          if (text[i] == '"')
            throw Exception(Where(FSource, line) + "a quote inside an unquoted field (quote the field and double "
                            "the quote)");
          ++i;
        }
        cell.Text.assign(text.substr(start, i - start));
      }
      if (i >= n) {
        endOfRecord = true;
      } else if (text[i] == delim) {
        ++i;
      } else {  // line end
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
        endOfRecord = true;
      }
    }
    rec.Cells.resize(used);
  }

  std::string_view FText;
  char FDelim;
  const std::string& FSource;
  size_t FPos = 0;
  int FLine = 1;
  std::string FBuf;  // from a file: the block(s) being read
  int64_t FBase = 0;  // where FBuf starts in the file
  std::unique_ptr<std::FILE, TFileCloser> FFile;
  bool FAtEnd = false;
};

void CheckDelimiter(char delim, const std::string& source) {
  if (delim == '"' || delim == '\r' || delim == '\n')
    throw Exception(source + ": the delimiter cannot be a quote or a line break");
}

// Opens a reader over the same text again for each reading.
using TCsvOpen = std::function<std::unique_ptr<TCsvReader>()>;

// A file's records are read again from every kCheckpointStride-th record on.
constexpr int64_t kCheckpointStride = 64;

struct TCsvCheckpoint {
  int64_t Offset = 0;
  int Line = 0;
};

struct TCsvContent {
  std::vector<std::string> Names;
  std::vector<TFieldType> Types;
  TRowStore Rows;                           // when the rows are kept
  std::vector<TCsvCheckpoint> Checkpoints;  // when they are read again from the file
  int64_t Count = 0;
};

// The values of a record's cells in Row, converted to the column types; Exception
// naming the line, the column and the text for a cell that does not convert.
void CellsToValues(const TCsvRecord& rec, const std::vector<TFieldType>& types, const std::vector<std::string>& names,
                   const std::string& sourceName, std::vector<Variant>& row) {
  const size_t cols = types.size();
  if (rec.Cells.size() != cols)
    throw Exception(Where(sourceName, rec.Line) + "the record has " + std::to_string(rec.Cells.size()) +
                    " fields, the header has " + std::to_string(cols));
  for (size_t c = 0; c < cols; ++c) {
    const TCsvCell& cell = rec.Cells[c];
    bool stringType = types[c] == ftString || types[c] == ftMemo || types[c] == ftBlob;
    if (cell.Text.empty()) {
      row[c] = (stringType && cell.Quoted) ? Variant(std::string()) : Variant::Null();
      continue;
    }
    Variant v;
    bool ok = TryTextToFieldValue(cell.Text, types[c], v);
    if (ok) {
      try {
        v = CoerceToFieldType(v, types[c]);
      } catch (const Exception&) {
        ok = false;
      }
    }
    if (!ok)
      throw Exception(Where(sourceName, rec.Line) + "column \"" + Excerpt(names[c]) + "\": \"" + Excerpt(cell.Text) +
                      "\" is not a valid " + FieldTypeName(types[c]) + " value");
    row[c] = std::move(v);
  }
}

// KeepRows: the values go into Rows; otherwise they are only checked, and where every
// kCheckpointStride-th record starts goes into Checkpoints.
TCsvContent ReadCsv(const TCsvOpen& open, const TCsvOptions& Options, const std::string& sourceName, bool KeepRows) {
  // First reading: the header, the shape of every record and the column types.
  std::unique_ptr<TCsvReader> reader = open();
  TCsvRecord header;
  if (!reader->Next(header)) throw Exception(sourceName + ": the file has no header row");
  const size_t cols = header.Cells.size();
  // Check names before touching the data set, so a failed load leaves it as it was.
  std::set<std::string> seen;
  for (size_t c = 0; c < cols; ++c) {
    const std::string& name = header.Cells[c].Text;
    if (name.empty())
      throw Exception(Where(sourceName, header.Line) + "column " + std::to_string(c + 1) + " has no name");
    if (!seen.insert(UpperAscii(name)).second)
        throw Exception(Where(sourceName, header.Line) + "duplicate column name \"" + Excerpt(name) + "\"");
  }
  for (const auto& [name, type] : Options.ColumnTypes) {
    bool found = false;
    for (const auto& cell : header.Cells) found = found || cell.Text == name;
    if (!found) throw Exception(sourceName + ": declared column \"" + name + "\" is not in the header");
    (void)type;
  }
  std::vector<TFieldType> types(cols, ftString);
  std::vector<bool> infer(cols, false);
  for (size_t c = 0; c < cols; ++c) {
    auto it = Options.ColumnTypes.find(header.Cells[c].Text);
    if (it != Options.ColumnTypes.end()) types[c] = it->second;
    else infer[c] = Options.InferTypes;
  }
  std::vector<TTypeInference> inference(cols);
  TCsvRecord rec;
  size_t count = 0;
  const std::string where = "reading data file \"" + sourceName + "\"";
  while (reader->Next(rec)) {
    BudgetCheckDeadline(where.c_str());
    if (rec.Cells.size() != cols)
      throw Exception(Where(sourceName, rec.Line) + "the record has " + std::to_string(rec.Cells.size()) +
                      " fields, the header has " + std::to_string(cols));
    for (size_t c = 0; c < cols; ++c)
      if (infer[c] && !rec.Cells[c].Text.empty()) inference[c].Add(rec.Cells[c].Text);
    ++count;
  }
  for (size_t c = 0; c < cols; ++c)
    if (infer[c]) types[c] = inference[c].Result();

  // Second reading: the values, straight into the column store (or only checked).
  TCsvContent content;
  for (const TCsvCell& cell : header.Cells) content.Names.push_back(cell.Text);
  TRowStore rows;
  if (KeepRows) {
    rows.SetBudgetName("the data of \"" + sourceName + "\"");
    rows.SetColumnCount(cols);
    rows.Reserve(count);
  } else {
    content.Checkpoints.reserve(count / kCheckpointStride + 1);
  }
  reader.reset();
  std::unique_ptr<TCsvReader> values = open();
  values->Next(rec);  // the header
  TMemDataSet::TRow row(cols);
  for (int64_t index = 0;; ++index) {
    if (!KeepRows && index % kCheckpointStride == 0) content.Checkpoints.push_back({values->Offset(), values->Line()});
    if (!values->Next(rec)) break;
    BudgetCheckDeadline(where.c_str());
    // A file may change between the two readings: the record is checked again.
    CellsToValues(rec, types, content.Names, sourceName, row);
    if (KeepRows) rows.AppendRow(row);
    content.Count = index + 1;
  }

  content.Types = std::move(types);
  content.Rows = std::move(rows);
  return content;
}

}  // namespace

// The records of a regular file, read again from the file as they are visited: only
// where every kCheckpointStride-th record starts is kept, and the record last read.
// Visiting the records in order reads the file once from start to end; a jump goes
// back to the checkpoint before it.
struct TCsvDataSet::TFileRows {
  std::string FileName;
  char Delimiter = ',';
  std::vector<std::string> Names;
  std::vector<TFieldType> Types;
  std::vector<TCsvCheckpoint> Checkpoints;
  int64_t Count = 0;

  std::unique_ptr<TCsvReader> Reader;  // opened at the first visit
  int64_t Current = -1;                // the record in Values, -1 for none
  TCsvRecord Record;
  std::vector<Variant> Values;

  const Variant& Get(int64_t Row, int FieldNo) {
    if (Row != Current) Read(Row);
    return Values[static_cast<size_t>(FieldNo)];
  }

  void Read(int64_t Row) {
    const int64_t previous = Current;
    Current = -1;
    int64_t at = Row;
    if (!Reader || Row != previous + 1) {
      if (!Reader) Reader = std::make_unique<TCsvReader>(FileName, Delimiter);
      const TCsvCheckpoint& from = Checkpoints[static_cast<size_t>(Row / kCheckpointStride)];
      Reader->Seek(from.Offset, from.Line);
      at = Row / kCheckpointStride * kCheckpointStride;
    }
    for (; at < Row; ++at)
      if (!Reader->Next(Record)) Changed();
    if (!Reader->Next(Record)) Changed();
    Values.resize(Types.size());
    try {
      CellsToValues(Record, Types, Names, FileName, Values);
    } catch (const Exception& e) {
      // Every value was checked when the data set was opened.
      Reader.reset();
      throw Exception(std::string(e.what()) + " (the file changed after the data set was opened)");
    }
    Current = Row;
  }

  [[noreturn]] void Changed() {
    Reader.reset();
    throw Exception(FileName + ": the file has fewer records than when the data set was opened");
  }
};

TCsvDataSet::TCsvDataSet(TComponent* AOwner) : TMemDataSet(AOwner) {}
TCsvDataSet::~TCsvDataSet() = default;

std::string TCsvDataSet::DisplayName() const { return FileName.empty() ? TMemDataSet::DisplayName() : FileName; }

void TCsvDataSet::LoadFile() {
  if (FileName.empty()) throw Exception(DisplayName() + ": no CSV file name given");
  // A regular file is read in blocks, twice (the types, then the values checked), and
  // its records are read again as they are visited; anything else (a pipe, a terminal)
  // can be read only once, so it is read whole first (refused if it is neither) and
  // its records kept.
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    LoadFromText(ReadFileBytes(FileName), FileName);
    return;
  }
  if (Active()) throw Exception(FileName + ": the data set is open");
  CheckDelimiter(Options.Delimiter, FileName);
  CheckFileSize(FileName);
  TCsvContent content = ReadCsv([&] { return std::make_unique<TCsvReader>(FileName, Options.Delimiter); }, Options,
                                FileName, /*KeepRows=*/false);
  FieldDefs().Clear();
  for (size_t c = 0; c < content.Names.size(); ++c) FieldDefs().Add(content.Names[c], content.Types[c]);
  SetRows(TRowStore(content.Names.size()));
  auto rows = std::make_unique<TFileRows>();
  rows->FileName = FileName;
  rows->Delimiter = Options.Delimiter;
  rows->Names = std::move(content.Names);
  rows->Types = std::move(content.Types);
  rows->Checkpoints = std::move(content.Checkpoints);
  rows->Count = content.Count;
  FFileRows = std::move(rows);
  RowsReplaced();
}

int64_t TCsvDataSet::InternalRecordCount() const {
  return FFileRows ? FFileRows->Count : TMemDataSet::InternalRecordCount();
}

Variant TCsvDataSet::InternalGetValue(int64_t row, int fieldNo) const {
  return FFileRows ? FFileRows->Get(row, fieldNo) : TMemDataSet::InternalGetValue(row, fieldNo);
}

void TCsvDataSet::BeforeRowsChange(bool KeepRecords) {
  if (!FFileRows) return;
  std::unique_ptr<TFileRows> rows = std::move(FFileRows);
  if (!KeepRecords) return;
  // Records are about to be added: the file's records move into the store first.
  TRowStore& store = Rows();
  store.SetBudgetName("the data of \"" + rows->FileName + "\"");
  store.SetColumnCount(rows->Types.size());
  store.Reserve(static_cast<size_t>(rows->Count));
  for (int64_t r = 0; r < rows->Count; ++r) {
    rows->Read(r);
    store.AppendRow(rows->Values);
  }
}

void TCsvDataSet::InternalInitFieldDefs() {
  if (!Active() && !FileName.empty()) LoadFile();
}

// Without a file name the data set keeps what LoadFromText gave it.
void TCsvDataSet::InternalOpen() {
  if (!FileName.empty()) LoadFile();
}

void TCsvDataSet::LoadFromText(std::string_view text, const std::string& sourceName) {
  if (Active()) throw Exception(sourceName + ": the data set is open");
  text = StripUtf8Bom(text);
  size_t bad = 0;
  if (!IsValidUtf8(text, bad)) {
    int line = 1;
    for (size_t k = 0; k < bad; ++k)
      if (text[k] == '\n') ++line;
    throw Exception(Where(sourceName, line) + "the text is not valid UTF-8");
  }
  CheckDelimiter(Options.Delimiter, sourceName);
  TCsvContent content =
      ReadCsv([&] { return std::make_unique<TCsvReader>(text, Options.Delimiter, sourceName); }, Options, sourceName,
              /*KeepRows=*/true);
  FieldDefs().Clear();
  for (size_t c = 0; c < content.Names.size(); ++c) FieldDefs().Add(content.Names[c], content.Types[c]);
  SetRows(std::move(content.Rows));
}

}  // namespace korvel
