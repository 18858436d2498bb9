#include "report/uReportDef.h"

#include <cstdio>

namespace korvel {

const char* const ElemTypeNames[15] = {"Label",       "Edit",  "Rectangle", "RoundRect", "Ellipse",
                                       "Circle",      "Line",  "CheckBox",  "RadioButton", "Memo",
                                       "Image",       "Barcode", "QRCode",  "Table",     "Subreport"};

const char* const BandTypeNames[10] = {"Title",      "PageHeader", "MasterData", "DetailData",  "SubdetailData",
                                       "PageFooter", "Summary",    "PageBody",   "GroupHeader", "GroupFooter"};

const char* const BandTypeLabels[10] = {"Title",       "Page Header", "Master Data", "Detail Data",  "Sub-detail Data",
                                        "Page Footer", "Summary",     "Page Body",   "Group Header", "Group Footer"};

namespace {

constexpr const char* kHorzAlignNames[] = {"Left", "Center", "Right"};
constexpr const char* kTextDirectionNames[] = {"auto", "ltr", "rtl"};
constexpr const char* kVertAlignNames[] = {"Top", "Center", "Bottom"};
constexpr const char* kImageScaleNames[] = {"Stretch", "Fit", "Center", "Tile"};

// Position of `text` in `names`, or `fallback` when it is not there.
template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& text, int fallback) {
  for (size_t i = 0; i < N; ++i)
    if (text == names[i]) return static_cast<int>(i);
  return fallback;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::unique_ptr<TReportElement> TReportElement::Clone() const {
  auto copy = std::make_unique<TReportElement>(*this);
  copy->Name += "_copy";
  copy->Left += 10;
  copy->Top += 10;
  copy->X2 += 10;
  copy->Y2 += 10;
  return copy;
}

TReportElement* TReportBand::AddElement(std::unique_ptr<TReportElement> element) {
  FElements.push_back(std::move(element));
  return FElements.back().get();
}

TReportPage::~TReportPage() = default;

TReportBand* TReportPage::AddBand(std::unique_ptr<TReportBand> band) {
  FBands.push_back(std::move(band));
  return FBands.back().get();
}

void TReportPage::SetMargin(float value) {
  MarginTop = value;
  MarginBottom = value;
  MarginLeft = value;
  MarginRight = value;
}

void TReportPage::Clear() {
  FBands.clear();
  FVisibleDataSources.clear();
  FDataSources.clear();
  PdfTitle.clear();
  PdfAuthor.clear();
  PdfSubject.clear();
  PdfKeywords.clear();
  PdfCreator.clear();
  DocumentExtraKeys = {};
  PdfExtraKeys = {};
}

std::string AlphaColorToHex(TAlphaColor color) {
  char buf[10];
  std::snprintf(buf, sizeof buf, "#%08X", static_cast<unsigned>(color));
  return buf;
}

TAlphaColor HexToAlphaColor(const std::string& text) {
  std::string digits = text;
  if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
  if (digits.size() == 6) digits = "FF" + digits;
  if (digits.empty() || digits.size() > 16) return 0;  // more than 64 bits cannot parse
  std::uint64_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return 0;
    value = (value << 4) | static_cast<std::uint64_t>(d);
  }
  return static_cast<TAlphaColor>(value & 0xFFFFFFFFu);
}

TRptElemType ElemTypeFromStr(const std::string& text) {
  return static_cast<TRptElemType>(IndexOf(ElemTypeNames, text, retLabel));
}

TBandType BandTypeFromStr(const std::string& text) {
  return static_cast<TBandType>(IndexOf(BandTypeNames, text, btMasterData));
}

std::string HorzAlignToStr(TRptHorzAlign value) { return value <= rhaRight ? kHorzAlignNames[value] : "Left"; }
TRptHorzAlign StrToHorzAlign(const std::string& text) {
  return static_cast<TRptHorzAlign>(IndexOf(kHorzAlignNames, text, rhaLeft));
}

std::string TextDirectionToStr(TRptTextDirection value) {
  return value <= rtdRtl ? kTextDirectionNames[value] : "auto";
}
TRptTextDirection StrToTextDirection(const std::string& text) {
  return static_cast<TRptTextDirection>(IndexOf(kTextDirectionNames, text, rtdAuto));
}

std::string VertAlignToStr(TRptVertAlign value) { return value <= rvaBottom ? kVertAlignNames[value] : "Top"; }
TRptVertAlign StrToVertAlign(const std::string& text) {
  return static_cast<TRptVertAlign>(IndexOf(kVertAlignNames, text, rvaTop));
}

std::string ImageScaleToStr(TRptImageScale value) {
  return value <= risTile ? kImageScaleNames[value] : "Stretch";
}
TRptImageScale StrToImageScale(const std::string& text) {
  return static_cast<TRptImageScale>(IndexOf(kImageScaleNames, text, risStretch));
}

}  // namespace korvel
