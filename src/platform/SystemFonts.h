#pragma once

#include <string>
#include <vector>

namespace korvel {

// The font file fontconfig chooses for a family and style, accepted only when the
// chosen face belongs to that family or to one fontconfig declares metric-compatible
// with it (so "Arial" may give Liberation Sans, while an unknown family gives "").
// Family names compare as fontconfig compares them: ignoring ASCII case and spaces
// ("DejaVuSans" is "DejaVu Sans").
std::string FindSystemFontFile(const std::string& Family, bool Bold, bool Italic);

// The documents-folder naming rule: Name + "-BoldItalic" / "-Bold" / "-Italic" + ".otf"
// in Folder, else Name + ".otf" there; "" when neither file exists, and for a name
// with a path separator, ".." or a NUL byte (it names no file of that folder).
std::string FindDocumentsFontFile(const std::string& Folder, const std::string& Name, bool Bold, bool Italic);

// The file names that rule tries, in order (the styled name first, when there is a
// style); none for a name with a path separator, ".." or a NUL byte.
std::vector<std::string> DocumentsFontFileNames(const std::string& Name, bool Bold, bool Italic);

}  // namespace korvel
