#include "data/uCsvDataSet.h"

#include <set>
#include <vector>

#include "data/uValueText.h"
#include "rtl/AsciiCase.h"
#include "rtl/Exception.h"
#include "rtl/TextFile.h"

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
  TCsvReader(std::string_view text, char delim, const std::string& source)
      : FText(text), FDelim(delim), FSource(source) {}

  // The next record that is not a blank line; false at the end of the text.
  bool Next(TCsvRecord& rec) {
    while (FPos < FText.size()) {
      Read(rec);
      const bool blank = rec.Cells.size() == 1 && !rec.Cells[0].Quoted && rec.Cells[0].Text.empty();
      if (!blank) return true;
    }
    return false;
  }

 private:
  void Read(TCsvRecord& rec) {
    const std::string_view text = FText;
    const char delim = FDelim;
    size_t& i = FPos;
    int& line = FLine;
    const size_t n = text.size();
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
};

}  // namespace

std::string TCsvDataSet::DisplayName() const { return FileName.empty() ? TMemDataSet::DisplayName() : FileName; }

void TCsvDataSet::LoadFile() {
  if (FileName.empty()) throw Exception(DisplayName() + ": no CSV file name given");
  LoadFromText(ReadFileBytes(FileName), FileName);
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
  if (Options.Delimiter == '"' || Options.Delimiter == '\r' || Options.Delimiter == '\n')
    throw Exception(sourceName + ": the delimiter cannot be a quote or a line break");
  // First reading: the header, the shape of every record and the column types.
  TCsvReader reader(text, Options.Delimiter, sourceName);
  TCsvRecord header;
  if (!reader.Next(header)) throw Exception(sourceName + ": the file has no header row");
  const size_t cols = header.Cells.size();
  // Check names before touching the data set, so a failed load leaves it as it was.
  std::set<std::string> seen;
  for (size_t c = 0; c < cols; ++c) {
    const std::string& name = header.Cells[c].Text;
    if (name.empty())
      throw Exception(Where(sourceName, header.Line) + "column " + std::to_string(c + 1) + " has no name");
    if (!seen.insert(UpperAscii(name)).second)
        throw Exception(Where(sourceName, header.Line) + "duplicate column name \"" + name + "\"");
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
  while (reader.Next(rec)) {
    if (rec.Cells.size() != cols)
      throw Exception(Where(sourceName, rec.Line) + "the record has " + std::to_string(rec.Cells.size()) +
                      " fields, the header has " + std::to_string(cols));
    for (size_t c = 0; c < cols; ++c)
      if (infer[c] && !rec.Cells[c].Text.empty()) inference[c].Add(rec.Cells[c].Text);
    ++count;
  }
  for (size_t c = 0; c < cols; ++c)
    if (infer[c]) types[c] = inference[c].Result();

  // Second reading: the values, straight into the column store.
  TRowStore rows(cols);
  rows.Reserve(count);
  TCsvReader values(text, Options.Delimiter, sourceName);
  values.Next(rec);  // the header
  TRow row(cols);
  while (values.Next(rec)) {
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
        throw Exception(Where(sourceName, rec.Line) + "column \"" + header.Cells[c].Text + "\": \"" +
                        cell.Text + "\" is not a valid " + FieldTypeName(types[c]) + " value");
      row[c] = std::move(v);
    }
    rows.AppendRow(row);
  }

  FieldDefs().Clear();
  for (size_t c = 0; c < cols; ++c) FieldDefs().Add(header.Cells[c].Text, types[c]);
  SetRows(std::move(rows));
}

}  // namespace korvel
