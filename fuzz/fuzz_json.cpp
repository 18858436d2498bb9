// JSON data from anywhere: loading either works or raises korvel::Exception (never
// the JSON library's own exception, a crash or an unbounded allocation). A data set
// that loads can be walked from the first record to the last, every value read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "data/uJsonDataSet.h"
#include "rtl/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks declared field types; the rest is the file.
  korvel::TJsonDataSet ds;
  if (data[0] & 1) {
    ds.FieldTypes["id"] = korvel::ftInteger;
    ds.FieldTypes["when"] = korvel::ftDateTime;
    ds.FieldTypes["price"] = korvel::ftCurrency;
    ds.FieldTypes["ok"] = korvel::ftBoolean;
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    ds.LoadFromText(text, "fuzz.json");
    ds.Open();
  } catch (const korvel::Exception&) {
    return 0;
  }
  (void)korvel::fuzz::DumpDataSet(ds);
  return 0;
}
