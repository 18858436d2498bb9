#pragma once

// Windows single-byte code pages (874 Thai and 1250-1258), as rich text names them.
// The tables are built in, so decoding gives the same result on every machine.

namespace korvel {

// True when CodePage is one of the built-in single-byte code pages.
bool IsKnownCodePage(int CodePage);

// The character a byte stands for in a code page: bytes below 0x80 are ASCII; a byte
// the code page leaves undefined is U+FFFD. An unknown code page decodes as 1252.
char32_t CodePageChar(int CodePage, unsigned char Byte);

// The code page of an RTF character set number (\fcharset): 161 Greek 1253, 162
// Turkish 1254, 163 Vietnamese 1258, 177 Hebrew 1255, 178 Arabic 1256, 186 Baltic
// 1257, 204 Cyrillic 1251, 222 Thai 874, 238 Central European 1250; 0 for every other
// set (ANSI, default, symbol and the multi-byte ones), which means "the document's".
int CharsetCodePage(int Charset);

}  // namespace korvel
