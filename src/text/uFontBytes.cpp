#include "text/uFontBytes.h"

#include <cmath>

#include "rtl/Exception.h"

namespace korvel {

namespace {

[[noreturn]] void OutOfRange(std::size_t Off, std::size_t Need, std::size_t Size) {
  throw Exception("Bozuk font: " + std::to_string(Need) + " bayt okuma " + std::to_string(Off) +
                  " konumunda veri sonunu (" + std::to_string(Size) + " bayt) asiyor");
}

void Check(std::string_view Data, std::size_t Off, std::size_t Need) {
  if (Off > Data.size() || Need > Data.size() - Off) OutOfRange(Off, Need, Data.size());
}

}  // namespace

std::uint16_t BEU16(std::string_view Data, std::size_t Off) {
  Check(Data, Off, 2);
  return static_cast<std::uint16_t>((static_cast<unsigned char>(Data[Off]) << 8) |
                                    static_cast<unsigned char>(Data[Off + 1]));
}

std::int16_t BEI16(std::string_view Data, std::size_t Off) { return static_cast<std::int16_t>(BEU16(Data, Off)); }

std::uint32_t BEU32(std::string_view Data, std::size_t Off) {
  Check(Data, Off, 4);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(Data[Off + i]);
  return v;
}

void PutU16(std::string& Data, std::size_t Off, std::uint16_t V) {
  Check(Data, Off, 2);
  Data[Off] = static_cast<char>(V >> 8);
  Data[Off + 1] = static_cast<char>(V);
}

void PutU32(std::string& Data, std::size_t Off, std::uint32_t V) {
  Check(Data, Off, 4);
  for (int i = 0; i < 4; ++i) Data[Off + i] = static_cast<char>(V >> (24 - 8 * i));
}

std::string TagAt(std::string_view Data, std::size_t Off) {
  Check(Data, Off, 4);
  return std::string(Data.substr(Off, 4));
}

std::uint32_t SfntChecksum(std::string_view Data) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 4 <= Data.size(); i += 4) sum += BEU32(Data, i);
  if (i < Data.size()) {
    std::uint32_t last = 0;
    for (std::size_t k = 0; k < 4; ++k)
      last = (last << 8) | (i + k < Data.size() ? static_cast<unsigned char>(Data[i + k]) : 0u);
    sum += last;
  }
  return sum;
}

int RoundHalfEven(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::nearbyint(v);
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace korvel
