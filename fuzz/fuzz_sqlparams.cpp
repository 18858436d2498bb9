// SQL text from anywhere through the `:Master.Field` parameter rewriting and the
// query run: the names found must be ones the text spells, and opening the data set
// either works or raises korvel::Exception naming the database.

#include <sqlite3.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "data/uMemDataSet.h"
#include "data/uSqliteDataSet.h"
#include "rtl/AsciiCase.h"
#include "rtl/Exception.h"
#include "rtl/RunBudget.h"

namespace {

// A small database: orders(id INTEGER, customer TEXT, amount REAL, day DATE) with
// three rows, made once per process.
const std::string& Database() {
  static const korvel::fuzz::TScratchFile file(".sqlite");
  static const bool made = [] {
    std::remove(file.Path().c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(file.Path().c_str(), &db) != SQLITE_OK) std::abort();
    const char* sql =
        "CREATE TABLE orders(id INTEGER, customer TEXT, amount REAL, day DATE);"
        "INSERT INTO orders VALUES(1,'Anadolu',10.5,'2024-03-01'),(2,'Bosphorus',4,'2024-03-02'),"
        "(3,NULL,NULL,NULL);";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
    return true;
  }();
  (void)made;
  return file.Path();
}

bool IsIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

void NamesDatabase(const korvel::Exception& e) {
  if (std::string(e.what()).rfind("sqlite:" + Database() + ": ", 0) != 0) {
    std::fprintf(stderr, "error does not name the database: %s\n", e.what());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string sql(reinterpret_cast<const char*>(data), size);
  korvel::TMemDataSet master;
  master.AddField("Id", korvel::ftInteger);
  master.AddField("Name", korvel::ftString);
  master.AddField("When", korvel::ftDateTime);
  master.AppendRecord({2, "Bosphorus", korvel::Variant::FromDateTime(45356.75)});
  master.Open();

  korvel::TSqliteDataSet query;
  query.DatabaseFile = Database();
  query.SQL = sql;
  query.MasterLookup = [&](const std::string& name) -> korvel::TDataSet* {
    return korvel::SameTextAscii(name, "m") ? &master : nullptr;
  };
  // Every name found is spelt in the text after a colon, as Master.Field; a
  // parameter of another form is an error naming the database.
  std::vector<std::string> names;
  try {
    names = query.ParamNames();
  } catch (const korvel::Exception& e) {
    NamesDatabase(e);
    return 0;
  }
  for (const std::string& name : names) {
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) std::abort();
    for (std::size_t k = 0; k < name.size(); ++k)
      if (k != dot && !IsIdentChar(static_cast<unsigned char>(name[k]))) std::abort();
    if (sql.find(":" + name) == std::string::npos) std::abort();
  }
  // Running the query costs what the SQL asks for (a recursive query may run for
  // ever): a run budget bounds its time and the memory of its rows.
  try {
    korvel::TRunLimits limits;
    limits.TimeoutSeconds = 1;
    limits.MaxMemoryBytes = 64u << 20;
    const korvel::TRunBudgetScope budget(limits);
    query.Open();
    (void)korvel::fuzz::DumpDataSet(query);
  } catch (const korvel::EBudgetExceeded&) {
  } catch (const korvel::Exception& e) {
    NamesDatabase(e);
  }
  return 0;
}
