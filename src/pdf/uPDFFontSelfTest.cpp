#include <memory>

#include "pdf/uPDFSelfTestFont.h"

#include "pdf/uPDFFont.h"

namespace korvel {

void PDFFontSelfTest(const std::string& FontFile, const std::string& FileName) {
  TPDFVectorWriter writer;
  std::unique_ptr<TPDFFont> font = TPDFFont::LoadFromFile(FontFile, "", false, false);

  struct TLine {
    const char* Text;
    double X, Y, Size;
  };
  const TLine lines[] = {
      {"Korvel - vektorel gomulu font", 50, 782, 22},
      {"Turkce: \u015F\u011F\u0131\u0130\u00E7\u00F6\u00FC \u015E\u011E\u00C7\u00D6\u00DC", 50, 732, 18},
      {"abcdefghijklmnopqrstuvwxyz 0123456789", 50, 692, 14},
      {"Aranabilir ve secilebilir metin (ToUnicode).", 50, 657, 13},
  };
  std::string content;
  for (const TLine& l : lines) {
    double advance = 0;
    const std::string hex = font->EncodeText(l.Text, advance);
    content += "BT /F0 " + PdfNum(l.Size, 2) + " Tf 0 0 0 rg " + PdfNum(l.X, 2) + " " + PdfNum(l.Y, 2) + " Td <" +
               hex + "> Tj ET\n";
  }
  const int fontObj = font->EmitTo(writer);
  const int contentObj = writer.AddContentStream(content);
  writer.AddPage(595, 842, contentObj, "<< /Font << /F0 " + std::to_string(fontObj) + " 0 R >> >>");
  writer.SaveToFile(FileName);
}

}  // namespace korvel
