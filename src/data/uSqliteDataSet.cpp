/*
 * Runs one SQL query over an SQLite database opened read-only and keeps the result as the rows of
 * the in-memory data set. PrepareText rewrites parameters written :Master.Field to numbered
 * placeholders, which are bound from the current field values of other data sets found through
 * MasterLookup. A query with parameters runs again each time the first record is sought, so its
 * rows follow the master. Field definitions come from the column names and declared types. The
 * connection lasts from the first prepare until close.
 */
#include "data/uSqliteDataSet.h"

#include <sqlite3.h>

#include <cmath>
#include <exception>
#include <memory>
#include <set>

#include "rtl/AsciiCase.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/RunBudget.h"
#include "rtl/TextFile.h"

namespace korvel {

namespace {

// SQLite's progress handler over the run budget's deadline: a budget error is kept
// and the statement interrupted (an exception must not cross SQLite's C frames).
struct TBudgetInterrupt {
  const char* Where;
  std::exception_ptr Error;
  // Returning 1 makes SQLite interrupt the running statement. The budget's error is kept so
  // Execute can raise it once sqlite3_step returns.
  static int Check(void* Self) {
    auto* self = static_cast<TBudgetInterrupt*>(Self);
    try {
      BudgetCheckDeadline(self->Where);
    } catch (...) {
      self->Error = std::current_exception();
      return 1;
    }
    return 0;
  }
};

struct TStmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using TStmt = std::unique_ptr<sqlite3_stmt, TStmtCloser>;

// Bytes from 0x80 up count as identifier characters, so UTF-8 names may follow the colon.
bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }


// Field type for a declared column type, following SQLite's affinity rules with the
// common date and Boolean names recognised; ftUnknown when nothing is declared.
TFieldType TypeFromDeclaration(const char* declared) {
  // The tests run in order, so "BOOL" wins over all the others and "DATETIME" and "TIMESTAMP" win
  // over "DATE" and "TIME". "BIGINT" gives Largeint, "VARCHAR(20)" gives String, and a name that
  // matches nothing, such as "NUMBER", gives ftFMTBcd.
  if (!declared || !*declared) return ftUnknown;
  std::string t = UpperAscii(declared);
  auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
  if (has("BOOL")) return ftBoolean;
  if (has("DATETIME") || has("TIMESTAMP")) return ftDateTime;
  if (has("DATE")) return ftDate;
  if (has("TIME")) return ftTime;
  if (has("INT")) return ftLargeint;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return ftString;
  if (has("BLOB")) return ftBlob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return ftFloat;
  if (has("DEC") || has("NUMERIC") || has("MONEY")) return ftFMTBcd;
  return ftFMTBcd;  // NUMERIC affinity
}

// Maps the storage class of a value to a field type; Execute uses it for columns that declare no
// type.
TFieldType TypeFromStorage(int storage) {
  switch (storage) {
    case SQLITE_INTEGER: return ftLargeint;
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    case SQLITE_TEXT: return ftString;
    default: return ftUnknown;
  }
}

Variant ColumnValue(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: return Variant(static_cast<int64_t>(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      // Text and blobs both become string bytes; a null pointer, possible for a zero-length value,
      // is read as empty.
      const void* p = sqlite3_column_blob(stmt, col);
      int n = sqlite3_column_bytes(stmt, col);
      return Variant(std::string(p ? static_cast<const char*>(p) : "", p ? static_cast<size_t>(n) : 0));
    }
    default: return Variant::Null();
  }
}

}  // namespace

TSqliteDataSet::TSqliteDataSet(TComponent* AOwner) : TMemDataSet(AOwner) {}

// Closes a connection left open when the data set is destroyed.
TSqliteDataSet::~TSqliteDataSet() {
  if (FDb) sqlite3_close(FDb);
}

std::string TSqliteDataSet::DisplayName() const { return "sqlite:" + DatabaseFile; }

// Always throws, with the database's display name in front of the message.
void TSqliteDataSet::Fail(const std::string& message) const { throw Exception(DisplayName() + ": " + message); }

void TSqliteDataSet::Connect() {
  // Reuses an open connection; InternalClose ends it.
  if (FDb) return;
  if (DatabaseFile.empty()) Fail("no database file given");
  // SQLite reads its file at random places: a pipe would block or read as garbage.
  try {
    CheckRegularFile(DatabaseFile);
  } catch (const Exception& e) {
    Fail(e.what());
  }
  sqlite3* db = nullptr;
  // Opens read-only. A failed open may still return a handle, which carries the better message and
  // is closed before the error is raised.
  int rc = sqlite3_open_v2(DatabaseFile.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    Fail(msg);
  }
  FDb = db;
}

std::vector<std::string> TSqliteDataSet::ParamNames() const {
  std::vector<TParam> params;
  PrepareText(params);
  std::vector<std::string> names;
  for (const auto& p : params) names.push_back(p.Master + "." + p.Field);
  return names;
}

// Copies SQL, replacing each :Master.Field with ?N, numbered in order of appearance, and appending
// the parameter to params; a repeated parameter gets its own number. Quoted strings, quoted
// identifiers and comments are copied unchanged, so a colon inside them is not a parameter. For
// example, "id = :Orders.CustId AND x = ':y'" becomes "id = ?1 AND x = ':y'" with the single
// parameter {Orders, CustId}.
std::string TSqliteDataSet::PrepareText(std::vector<TParam>& params) const {
  std::string out;
  const std::string& s = SQL;
  size_t i = 0, n = s.size();
  auto copyQuoted = [&](char close) {
    out += s[i++];
    while (i < n) {
      char c = s[i];
      out += c;
      ++i;
      if (c == close) {
        // A doubled quote inside quotes does not close them; square brackets have no such escape.
        if (close != ']' && i < n && s[i] == close) {  // doubled quote inside
          out += s[i++];
          continue;
        }
        return;
      }
    }
  };
  while (i < n) {
    char c = s[i];
    if (c == '\'' ) copyQuoted('\'');
    else if (c == '"') copyQuoted('"');
    else if (c == '`') copyQuoted('`');
    else if (c == '[') copyQuoted(']');
    else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') out += s[i++];
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      // An unclosed block comment runs to the end of the text.
      size_t end = s.find("*/", i + 2);
      end = end == std::string::npos ? n : end + 2;
      out.append(s, i, end - i);
      i = end;
    } else if (c == ':' && i + 1 < n && IsIdentStart(static_cast<unsigned char>(s[i + 1]))) {
      size_t start = ++i;
      while (i < n && IsIdentChar(static_cast<unsigned char>(s[i]))) ++i;
      std::string master = s.substr(start, i - start);
      // A colon and identifier with no ".Field" after them is refused here instead of being left
      // for SQLite.
      if (i + 1 < n && s[i] == '.' && IsIdentStart(static_cast<unsigned char>(s[i + 1]))) {
        size_t fstart = ++i;
        while (i < n && IsIdentChar(static_cast<unsigned char>(s[i]))) ++i;
        params.push_back(TParam{master, s.substr(fstart, i - fstart)});
        out += "?" + std::to_string(params.size());
      } else {
        Fail("parameter :" + master + " must name a data source and a field, as in :" + master + ".Field");
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

sqlite3_stmt* TSqliteDataSet::PrepareStatement(std::vector<TParam>& params) {
  // Checks and rewrites the text before connecting, so a bad parameter is reported without opening
  // the database.
  if (SQL.empty()) Fail("no SQL query given");
  std::string text = PrepareText(params);
  Connect();

  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(FDb, text.c_str(), static_cast<int>(text.size()), &raw, &tail) != SQLITE_OK)
    Fail(sqlite3_errmsg(FDb));
  TStmt stmt(raw);
  if (!stmt) Fail("the SQL text holds no statement");
  // Anything after the statement must be blank or comments.
  while (tail && *tail) {
    sqlite3_stmt* extra = nullptr;
    const char* next = nullptr;
    // Each prepare of the rest either finds another statement, which is refused, or takes up only
    // blanks and comments and yields none. The loop stops at the end of the text or when the tail
    // no longer advances.
    if (sqlite3_prepare_v2(FDb, tail, -1, &extra, &next) != SQLITE_OK) Fail(sqlite3_errmsg(FDb));
    if (extra) {
      sqlite3_finalize(extra);
      Fail("only one SQL statement may be given");
    }
    if (next == tail) break;
    tail = next;
  }
  // A statement that returns no columns, such as an INSERT, gives nothing to read.
  if (sqlite3_column_count(stmt.get()) == 0) Fail("the SQL statement returns no columns");
  // A placeholder written directly, such as ? or $x, would be a parameter that nothing binds.
  if (sqlite3_bind_parameter_count(stmt.get()) != static_cast<int>(params.size()))
    Fail("the SQL statement has parameters other than :Master.Field");
  // Ownership passes to the caller, which must finalize the statement.
  return stmt.release();
}

std::vector<std::string> TSqliteDataSet::ColumnNames(sqlite3_stmt* stmt) {
  std::vector<std::string> names;
  std::set<std::string> taken;  // field names match in any letter case
  const int cols = sqlite3_column_count(stmt);
  for (int c = 0; c < cols; ++c) {
    const char* nm = sqlite3_column_name(stmt, c);
    // A column without a name is called by its 1-based position, such as "Column3".
    std::string name = nm && *nm ? nm : "Column" + std::to_string(c + 1);
    std::string unique = name;
    // Names are compared in ASCII upper case, and a name already taken gets _1, _2 and so on:
    // columns "id", "ID", "id" become "id", "ID_1", "id_2".
    for (int k = 1; taken.count(UpperAscii(unique)); ++k) unique = name + "_" + std::to_string(k);
    taken.insert(UpperAscii(unique));
    names.push_back(unique);
  }
  return names;
}

// Prepares the query and checks that each master exists and is not this data set, without running
// the query.
std::vector<std::string> TSqliteDataSet::FieldNamesOfQuery() {
  std::vector<TParam> params;
  TStmt stmt(PrepareStatement(params));
  for (const TParam& prm : params) {
    TDataSet* master = MasterLookup ? MasterLookup(prm.Master) : nullptr;
    if (!master) Fail("parameter :" + prm.Master + "." + prm.Field + ": no data source named \"" + prm.Master + "\"");
    if (master == this) Fail("parameter :" + prm.Master + "." + prm.Field + ": a query cannot be its own master");
  }
  return ColumnNames(stmt.get());
}

void TSqliteDataSet::Execute(bool defineFields) {
  std::vector<TParam> params;
  TStmt stmt(PrepareStatement(params));
  const int cols = sqlite3_column_count(stmt.get());

  // Bind the master values.
  for (size_t p = 0; p < params.size(); ++p) {
    const TParam& prm = params[p];
    const int idx = static_cast<int>(p + 1);
    TDataSet* master = MasterLookup ? MasterLookup(prm.Master) : nullptr;
    if (!master) Fail("parameter :" + prm.Master + "." + prm.Field + ": no data source named \"" + prm.Master + "\"");
    if (master == this) Fail("parameter :" + prm.Master + "." + prm.Field + ": a query cannot be its own master");
    Variant v = Variant::Null();
    // A closed master binds NULL, and its fields are not looked up.
    if (master->Active()) {
      TField* field = master->FindField(prm.Field);
      if (!field) Fail("parameter :" + prm.Master + "." + prm.Field + ": data source \"" + prm.Master +
                       "\" has no field \"" + prm.Field + "\"");
      v = field->Value();
    }
    int rc = SQLITE_OK;
    switch (v.Kind()) {
      case TVarKind::Int32:
      case TVarKind::Int64: rc = sqlite3_bind_int64(stmt.get(), idx, v.AsInt64()); break;
      case TVarKind::Boolean: rc = sqlite3_bind_int(stmt.get(), idx, v.AsBoolean() ? 1 : 0); break;
      case TVarKind::Double: rc = sqlite3_bind_double(stmt.get(), idx, v.AsDouble()); break;
      case TVarKind::String:
        rc = sqlite3_bind_text64(stmt.get(), idx, v.StringValue().data(), v.StringValue().size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      case TVarKind::DateTime: {
        TDateTime dt = v.AsDateTime();
        // A value with no fraction is bound as a date alone, otherwise as date and time, both in
        // invariant ISO form.
        bool dateOnly = dt == std::trunc(dt);
        std::string iso = FormatDateTime(dateOnly ? "yyyy-mm-dd" : "yyyy-mm-dd hh:nn:ss", dt, TFormatSettings::Invariant());
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because iso ends with this
        // case.
        rc = sqlite3_bind_text(stmt.get(), idx, iso.c_str(), -1, SQLITE_TRANSIENT);
        break;
      }
      // Null, Empty and any other kind bind SQL NULL.
      default: rc = sqlite3_bind_null(stmt.get(), idx); break;
    }
    if (rc != SQLITE_OK) Fail(sqlite3_errmsg(FDb));
  }

  // On a re-run from InternalFirst the existing definitions stay, and only the column count is
  // checked.
  if (defineFields) {
    FieldDefs().Clear();
    const std::vector<std::string> names = ColumnNames(stmt.get());
    for (int c = 0; c < cols; ++c)
      FieldDefs().Add(names[static_cast<size_t>(c)], TypeFromDeclaration(sqlite3_column_decltype(stmt.get(), c)));
  } else if (FieldDefs().Count() != cols) {
    Fail("the query returned a different number of columns");
  }

  // The run budget's deadline is checked between rows and, through SQLite's progress
  // handler, inside a long step too: the handler stops the statement and the error it
  // met is raised here.
  const std::string where = "running the query of \"" + DisplayName() + "\"";
  TBudgetInterrupt interrupt{where.c_str(), nullptr};
  const bool budgeted = BudgetInstalled();
  // The handler is called about every 10000 virtual machine instructions, and only when a budget
  // is installed.
  if (budgeted) sqlite3_progress_handler(FDb, 10000, &TBudgetInterrupt::Check, &interrupt);
  struct TNoHandler {
    sqlite3* Db;
    bool Installed;
    // Removes the handler on every exit from Execute, including through Fail, because the
    // handler's data lives in this frame.
    ~TNoHandler() {
      if (Installed) sqlite3_progress_handler(Db, 0, nullptr, nullptr);
    }
  } noHandler{FDb, budgeted};

  TRowStore rows(static_cast<size_t>(cols));
  rows.SetBudgetName("the rows of the query of \"" + DisplayName() + "\"");
  for (;;) {
    int rc = sqlite3_step(stmt.get());
    // The kept budget error is raised before rc is examined, so an interrupted step reports the
    // budget's message instead of SQLite's.
    if (interrupt.Error) std::rethrow_exception(interrupt.Error);
    BudgetCheckDeadline(where.c_str());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail(sqlite3_errmsg(FDb));
    TRow row(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
      Variant v = ColumnValue(stmt.get(), c);
      TFieldType type = FieldDefs()[c].DataType;
      // A column with no declared type is given, through SetFieldType, the type matching the
      // storage class of its first non-null value, and later values are converted to that type.
      if (type == ftUnknown && !v.IsNull()) {
        type = TypeFromStorage(sqlite3_column_type(stmt.get(), c));
        SetFieldType(c, type);
      }
      if (!v.IsNull() && type != ftUnknown) {
        // SQLite keeps any value in any column; a value that does not fit its
        // column's type stays as stored.
        try {
          v = CoerceToFieldType(v, type);
        } catch (const Exception&) {
        }
      }
      row[static_cast<size_t>(c)] = std::move(v);
    }
    rows.AppendRow(row);
  }
  // Parameters are kept only after a complete run; InternalFirst runs the query again when there
  // are any.
  FParams = std::move(params);
  SetRows(std::move(rows));
}

void TSqliteDataSet::InternalInitFieldDefs() {
  if (Active()) return;
  // Runs the whole query to learn the fields, then drops its rows.
  Execute(true);
  SetRows(TRowStore{});
}

void TSqliteDataSet::InternalOpen() { Execute(true); }

void TSqliteDataSet::InternalFirst() {
  // A query with parameters runs again with the master's current values each time the first record
  // is sought; a query without parameters keeps its rows.
  if (!FParams.empty()) Execute(false);
}

void TSqliteDataSet::InternalClose() {
  // Closing drops the rows and the connection, so the next open connects again.
  SetRows(TRowStore{});
  if (FDb) {
    sqlite3_close(FDb);
    FDb = nullptr;
  }
}

}  // namespace korvel
