#include "rtl/CodePages.h"

namespace korvel {

namespace {

struct TCodePageTable {
  int CodePage;
  const char16_t* Upper;  // bytes 0x80-0xFF
};

#include "rtl/CodePagesData.inc"

const char16_t* UpperHalf(int CodePage) {
  for (const TCodePageTable& t : kCodePages)
    if (t.CodePage == CodePage) return t.Upper;
  return nullptr;
}

}  // namespace

bool IsKnownCodePage(int CodePage) { return UpperHalf(CodePage) != nullptr; }

char32_t CodePageChar(int CodePage, unsigned char Byte) {
  if (Byte < 0x80) return Byte;
  const char16_t* upper = UpperHalf(CodePage);
  if (!upper) upper = kCp1252;
  return upper[Byte - 0x80];
}

int CharsetCodePage(int Charset) {
  switch (Charset) {
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

}  // namespace korvel
