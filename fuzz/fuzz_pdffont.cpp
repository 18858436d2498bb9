// Font bytes from anywhere must never make the reader, the text encoder or the subset
// builder read outside the data. Construction either works or raises
// korvel::Exception; once a font is accepted, encoding, subsetting and writing it must
// not fail at all (they run while a document is saved).

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <sstream>
#include <memory>
#include <string>

#include "pdf/uPDFFont.h"
#include "pdf/uPDFVectorWriter.h"
#include "rtl/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<korvel::TPDFFont> accepted;
  try {
    accepted = std::make_unique<korvel::TPDFFont>(bytes, "Fuzz", false, false);
  } catch (const korvel::Exception&) {
    return 0;
  }
  korvel::TPDFFont& font = *accepted;
  try {
    double advance = 0;
    font.EncodeText("Korvel \xC5\x9F\xC4\x9F\xC4\xB1\xC4\xB0 \xF0\x9D\x84\x9E 0123 \xC3\x81", advance);
    // Code points taken from the input itself reach every cmap format's lookup.
    for (std::size_t i = 0; i + 3 < size && i < 256; i += 4) {
      const int cp = (data[i] << 16 | data[i + 1] << 8 | data[i + 2]) & 0x1FFFFF;
      font.GidOf(cp);
      font.GidOf(cp & 0xFFFF);
    }
    font.TextWidth1000(std::string(bytes.data(), size < 64 ? size : 64));
    const std::string subset = font.BuildSubset();
    // A rebuilt TrueType subset carries a whole-file checksum adjustment (a CFF font
    // is embedded whole, or as its bare CFF table when CID-keyed).
    if (!font.IsCFF() && subset != bytes && korvel::SfntChecksum(subset) != 0xB1B0AFBAu) {
      std::fprintf(stderr, "subset checksum adjustment wrong\n");
      std::abort();
    }
    korvel::TPDFVectorWriter writer;
    font.EmitTo(writer);
    std::ostringstream out;
    writer.SaveToStream(out);
  } catch (const korvel::Exception& e) {
    std::fprintf(stderr, "accepted font failed later: %s\n", e.what());
    std::abort();
  }
  return 0;
}
