#include "text/uFontCFF.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Exception.h"

namespace korvel {

namespace {

[[noreturn]] void Malformed(const std::string& What) { throw Exception("Bozuk font: CFF tablosu: " + What); }

// Big-endian reads inside one CFF table; a read that does not lie wholly inside the
// table raises Exception.
class TCFFReader {
 public:
  explicit TCFFReader(std::string_view Data) : FData(Data) {}

  std::size_t Size() const { return FData.size(); }

  void Need(std::size_t Off, std::size_t Count) const {
    if (Off > FData.size() || Count > FData.size() - Off)
      Malformed(std::to_string(Count) + " bayt okuma " + std::to_string(Off) + " konumunda tablo sonunu (" +
                std::to_string(FData.size()) + " bayt) asiyor");
  }

  unsigned U8(std::size_t Off) const {
    Need(Off, 1);
    return static_cast<unsigned char>(FData[Off]);
  }

  // An unsigned big-endian number of Size bytes (1 to 4).
  std::uint32_t Number(std::size_t Off, unsigned Size) const {
    Need(Off, Size);
    std::uint32_t v = 0;
    for (unsigned i = 0; i < Size; ++i) v = (v << 8) | static_cast<unsigned char>(FData[Off + i]);
    return v;
  }

  unsigned U16(std::size_t Off) const { return Number(Off, 2); }

  std::string_view Slice(std::size_t Off, std::size_t Count) const {
    Need(Off, Count);
    return FData.substr(Off, Count);
  }

 private:
  std::string_view FData;
};

// An INDEX: Count objects whose data follow an array of Count + 1 offsets (each
// OffSize bytes, counted from 1 at DataBase + 1).
struct TCFFIndex {
  unsigned Count = 0;
  unsigned OffSize = 0;
  std::size_t OffsetsAt = 0;
  std::size_t DataBase = 0;
  std::size_t End = 0;  // first byte after the INDEX
};

TCFFIndex ReadIndex(const TCFFReader& R, std::size_t At, const char* Name) {
  TCFFIndex idx;
  idx.Count = R.U16(At);
  if (idx.Count == 0) {
    idx.End = At + 2;
    return idx;
  }
  idx.OffSize = R.U8(At + 2);
  if (idx.OffSize < 1 || idx.OffSize > 4)
    Malformed(std::string(Name) + " INDEX ofset boyu " + std::to_string(idx.OffSize));
  idx.OffsetsAt = At + 3;
  const std::size_t arrayLen = (static_cast<std::size_t>(idx.Count) + 1) * idx.OffSize;
  R.Need(idx.OffsetsAt, arrayLen);
  idx.DataBase = idx.OffsetsAt + arrayLen - 1;
  const std::uint32_t last = R.Number(idx.OffsetsAt + idx.Count * idx.OffSize, idx.OffSize);
  if (last < 1) Malformed(std::string(Name) + " INDEX son ofseti 0");
  R.Need(idx.DataBase + 1, last - 1);
  idx.End = idx.DataBase + last;
  return idx;
}

// Object I of an INDEX.
std::string_view IndexObject(const TCFFReader& R, const TCFFIndex& Idx, unsigned I, const char* Name) {
  const std::uint32_t start = R.Number(Idx.OffsetsAt + I * Idx.OffSize, Idx.OffSize);
  const std::uint32_t end = R.Number(Idx.OffsetsAt + (I + 1) * Idx.OffSize, Idx.OffSize);
  if (start < 1 || start > end || end > Idx.End - Idx.DataBase)
    Malformed(std::string(Name) + " INDEX ofsetleri sirasiz");
  return R.Slice(Idx.DataBase + start, end - start);
}

// The Top DICT entries read here. Offsets are -1 when absent.
struct TTopDict {
  bool HasROS = false;
  std::int64_t Charset = 0;  // 0: the predefined ISOAdobe charset
  std::int64_t CharStrings = -1;
};

TTopDict ParseTopDict(std::string_view Dict) {
  const TCFFReader r(Dict);
  TTopDict top;
  std::vector<std::int64_t> operands;
  bool lastIsReal = false;
  // An offset operand: the last integer before the operator.
  auto offsetOperand = [&](const char* what) {
    if (operands.empty() || lastIsReal || operands.back() < 0)
      Malformed(std::string("Top DICT ") + what + " degeri gecersiz");
    return operands.back();
  };
  std::size_t pos = 0;
  while (pos < r.Size()) {
    const unsigned b0 = r.U8(pos);
    if (b0 <= 21) {
      unsigned op = b0;
      ++pos;
      if (b0 == 12) op = 1200 + r.U8(pos++);
      if (op == 1230) top.HasROS = true;  // ROS
      if (op == 15) top.Charset = offsetOperand("charset");
      if (op == 17) top.CharStrings = offsetOperand("CharStrings");
      operands.clear();
      continue;
    }
    std::int64_t v = 0;
    lastIsReal = false;
    if (b0 == 28) {
      v = static_cast<std::int16_t>(r.U16(pos + 1));
      pos += 3;
    } else if (b0 == 29) {
      v = static_cast<std::int32_t>(r.Number(pos + 1, 4));
      pos += 5;
    } else if (b0 == 30) {
      // A real number: nibbles up to the end nibble 0xF.
      ++pos;
      for (;;) {
        const unsigned b = r.U8(pos++);
        if ((b >> 4) == 0xF || (b & 0xF) == 0xF) break;
      }
      lastIsReal = true;
    } else if (b0 >= 32 && b0 <= 246) {
      v = static_cast<std::int64_t>(b0) - 139;
      ++pos;
    } else if (b0 >= 247 && b0 <= 250) {
      v = (static_cast<std::int64_t>(b0) - 247) * 256 + r.U8(pos + 1) + 108;
      pos += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      v = -(static_cast<std::int64_t>(b0) - 251) * 256 - r.U8(pos + 1) - 108;
      pos += 2;
    } else {
      Malformed("Top DICT icinde gecersiz bayt " + std::to_string(b0));
    }
    // The format allows at most 48 operands; more only keep the latest.
    if (operands.size() == 48) operands.erase(operands.begin());
    operands.push_back(v);
  }
  return top;
}

}  // namespace

TCFFCharset ReadCFFCharset(std::string_view Table, int NumGlyphs) {
  const TCFFReader r(Table);
  const unsigned major = r.U8(0);
  const unsigned hdrSize = r.U8(2);
  if (major != 1) Malformed("surum " + std::to_string(major));
  const TCFFIndex names = ReadIndex(r, hdrSize, "Name");
  const TCFFIndex topDicts = ReadIndex(r, names.End, "Top DICT");
  if (topDicts.Count < 1) Malformed("Top DICT yok");
  const TTopDict top = ParseTopDict(IndexObject(r, topDicts, 0, "Top DICT"));

  TCFFCharset result;
  if (!top.HasROS) return result;
  result.CIDKeyed = true;
  if (top.CharStrings < 0) Malformed("CharStrings yok");
  if (static_cast<std::uint64_t>(top.CharStrings) >= r.Size()) Malformed("CharStrings tablonun disinda");
  const unsigned glyphs = ReadIndex(r, static_cast<std::size_t>(top.CharStrings), "CharStrings").Count;

  std::vector<std::uint16_t>& cids = result.Cids;
  cids.assign(static_cast<std::size_t>(std::max(NumGlyphs, 1)), 0);
  auto set = [&](unsigned gid, std::uint32_t cid) {
    if (cid > 0xFFFF) Malformed("charset CID " + std::to_string(cid) + " 65535'ten buyuk");
    if (gid < cids.size()) cids[gid] = static_cast<std::uint16_t>(cid);
  };
  if (top.Charset <= 2) {
    for (unsigned g = 1; g < glyphs; ++g) set(g, g);
    return result;
  }
  if (static_cast<std::uint64_t>(top.Charset) >= r.Size()) Malformed("charset tablonun disinda");
  std::size_t pos = static_cast<std::size_t>(top.Charset);
  const unsigned format = r.U8(pos++);
  unsigned gid = 1;  // glyph 0 (.notdef) is not listed
  if (format == 0) {
    for (; gid < glyphs; ++gid, pos += 2) set(gid, r.U16(pos));
  } else if (format == 1 || format == 2) {
    const std::size_t rangeLen = format == 1 ? 3 : 4;
    while (gid < glyphs) {
      const std::uint32_t first = r.U16(pos);
      const std::uint32_t left = format == 1 ? r.U8(pos + 2) : r.U16(pos + 2);
      pos += rangeLen;
      for (std::uint32_t k = 0; k <= left && gid < glyphs; ++k) set(gid++, first + k);
    }
  } else {
    Malformed("charset bicimi " + std::to_string(format));
  }
  return result;
}

}  // namespace korvel
