#pragma once

// Big-endian readers and writers over the bytes of a font file. The readers raise
// Exception when the value does not lie wholly inside the data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

std::uint16_t BEU16(std::string_view Data, std::size_t Off);
std::int16_t BEI16(std::string_view Data, std::size_t Off);
std::uint32_t BEU32(std::string_view Data, std::size_t Off);
void PutU16(std::string& Data, std::size_t Off, std::uint16_t V);
void PutU32(std::string& Data, std::size_t Off, std::uint32_t V);
// Four-character table tag at Off.
std::string TagAt(std::string_view Data, std::size_t Off);
// Sum of the big-endian 32-bit words, a partial last word padded with zeros.
std::uint32_t SfntChecksum(std::string_view Data);
// Rounds to the nearest integer, ties to even; not-a-number gives 0 and values past
// the int range are clamped.
int RoundHalfEven(double v);

}  // namespace korvel
