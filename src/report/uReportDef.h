#pragma once

// The in-memory report definition: a page owns its bands, a band owns its elements.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Color.h"
#include "rtl/Export.h"
#include "rtl/Geometry.h"

namespace korvel {

enum TRptElemType : std::uint8_t {
  retLabel = 0,
  retEdit = 1,
  retRectangle = 2,
  retRoundRect = 3,
  retEllipse = 4,
  retCircle = 5,
  retLine = 6,
  retCheckBox = 7,
  retRadioButton = 8,
  retMemo = 9,
  retImage = 10,
  retBarcode = 11,
  retQRCode = 12,
  retTable = 13,
  retSubreport = 14,
};

enum TBandType : std::uint8_t {
  btTitle = 0,
  btPageHeader = 1,
  btMasterData = 2,
  btDetailData = 3,
  btSubdetailData = 4,
  btPageFooter = 5,
  btSummary = 6,
  btPageBody = 7,
  btGroupHeader = 8,
  btGroupFooter = 9,
};

enum TRptHorzAlign : std::uint8_t { rhaLeft = 0, rhaCenter = 1, rhaRight = 2 };
enum TRptVertAlign : std::uint8_t { rvaTop = 0, rvaCenter = 1, rvaBottom = 2 };
enum TRptImageScale : std::uint8_t { risStretch = 0, risFit = 1, risCenter = 2, risTile = 3 };
// Direction of an element's paragraphs: each from its first strong character, or given.
enum TRptTextDirection : std::uint8_t { rtdAuto = 0, rtdLtr = 1, rtdRtl = 2 };


extern KORVEL_EXPORT const char* const ElemTypeNames[15];
extern KORVEL_EXPORT const char* const BandTypeNames[10];
extern KORVEL_EXPORT const char* const BandTypeLabels[10];

// Keys of a file's JSON object that the model does not read, kept so that saving the
// model writes them again: Leading (the keys before the first key the model reads) in
// front of the written keys, Trailing after them. Each is the text of a JSON object,
// "" when there are none.
struct TExtraKeys {
  std::string Leading;
  std::string Trailing;

  bool empty() const { return Leading.empty() && Trailing.empty(); }
  friend bool operator==(const TExtraKeys&, const TExtraKeys&) = default;
};

// Style of one table cell; when HasStyle is false the table's defaults apply.
struct TCellStyle {
  bool HasStyle = false;
  bool Bold = false;
  bool Italic = false;
  TAlphaColor TextColor = 0xFF000000;
  TAlphaColor Fill = 0x00000000;
  TRptHorzAlign HAlign = rhaLeft;

  friend bool operator==(const TCellStyle&, const TCellStyle&) = default;
};

class KORVEL_EXPORT TReportElement {
 public:
  TRptElemType ElemType = retLabel;
  std::string Name;
  float Left = 10;
  float Top = 10;
  float Width = 150;
  float Height = 25;
  std::string Text;
  std::string DataField;
  std::string ImageFile;
  TRptImageScale ImageScale = risStretch;
  bool WordWrap = false;
  std::string FontName = "Segoe UI";
  float FontSize = 10;
  bool FontBold = false;
  bool FontItalic = false;
  TAlphaColor TextColor = 0xFF000000;
  TAlphaColor BackColor = 0x00000000;
  TAlphaColor BorderColor = 0xFF000000;
  TAlphaColor StrokeColor = 0xFF000000;
  TAlphaColor FillColor = 0x00000000;
  TRptHorzAlign HorzAlign = rhaLeft;
  TRptVertAlign VertAlign = rvaCenter;
  TRptTextDirection TextDirection = rtdAuto;
  float BorderWidth = 1;
  float StrokeWidth = 1;
  float CornerX = 5;
  float CornerY = 5;
  bool Checked = false;
  float X2 = 160;  // Left + Width
  float Y2 = 10;   // Top
  bool BorderTop = true;
  bool BorderRight = true;
  bool BorderBottom = true;
  bool BorderLeft = true;
  std::int32_t Rows = 3;
  std::int32_t Cols = 3;
  std::vector<std::string> CellTexts;
  bool HeaderRow = false;
  TAlphaColor HeaderFill = 0xFFE0E0E0;
  bool HeaderBold = true;
  TAlphaColor HeaderTextColor = 0xFF000000;
  std::vector<float> ColWidths;
  std::vector<float> RowHeights;
  std::vector<TCellStyle> CellStyles;
  std::vector<std::string> ColFields;
  std::string SubReportFile;
  bool SubReportFlow = false;
  bool ShowBarcodeText = true;
  TExtraKeys ExtraKeys;

  TReportElement() = default;

  // A copy named Name + "_copy", moved 10 points right and down (line end too).
  std::unique_ptr<TReportElement> Clone() const;

  friend bool operator==(const TReportElement&, const TReportElement&) = default;
};

class KORVEL_EXPORT TReportBand {
 public:
  using TElementList = std::vector<std::unique_ptr<TReportElement>>;

  TBandType BandType = btMasterData;
  float Height = 60;
  bool AutoGrow = false;
  std::string DataSourceName;
  std::string GroupCondition;
  bool PrintOnFirstPage = true;
  bool PrintOnOddPages = true;
  bool PrintOnEvenPages = true;
  // Pagination controls (each off by default):
  // master band or group header: every record / every new group starts its own run of
  // pages, numbered from the report's StartPageNumber, with TotalPages that run's last
  // page number and the page headers' and footers' totals counted from its start.
  bool ResetPageNumber = false;
  // group header: printed again at the top of every page its group continues on.
  bool RepeatOnEveryPage = false;
  // group header: the whole group goes on one page when it fits on an empty one.
  bool KeepTogether = false;
  // group header: on one page with the first record of its group; master or detail
  // band: on one page with the different band printed after it.
  bool KeepWithNext = false;
  // group header: at least this many records of its group follow it on its page.
  int32_t MinDetailLines = 0;
  TExtraKeys ExtraKeys;

  TReportBand() = default;
  TReportBand(const TReportBand&) = delete;
  TReportBand& operator=(const TReportBand&) = delete;

  TElementList& Elements() { return FElements; }
  const TElementList& Elements() const { return FElements; }
  // Appends an element; the band owns it from now on. Returns the element.
  TReportElement* AddElement(std::unique_ptr<TReportElement> element);

 private:
  TElementList FElements;
};

class KORVEL_EXPORT TReportPage {
 public:
  using TBandList = std::vector<std::unique_ptr<TReportBand>>;
  // Data-source name (case-sensitive) to its field names.
  using TDataSourceMap = std::map<std::string, std::vector<std::string>>;

  std::int32_t PageWidth = 595;
  std::int32_t PageHeight = 842;
  float MarginTop = 20;
  float MarginBottom = 20;
  float MarginLeft = 20;
  float MarginRight = 20;
  std::int32_t StartPageNumber = 1;
  bool ResetPageNumber = true;
  std::int32_t GridSize = 10;
  std::string PrinterName;
  std::string PdfTitle;
  std::string PdfAuthor;
  std::string PdfSubject;
  std::string PdfKeywords;
  std::string PdfCreator;
  // Keys the model does not read: of the document, of its "page" and "pdf" objects.
  TExtraKeys DocumentExtraKeys;
  TExtraKeys PageExtraKeys;
  TExtraKeys PdfExtraKeys;

  TReportPage() = default;
  ~TReportPage();
  TReportPage(const TReportPage&) = delete;
  TReportPage& operator=(const TReportPage&) = delete;

  TBandList& Bands() { return FBands; }
  const TBandList& Bands() const { return FBands; }
  std::vector<std::string>& VisibleDataSources() { return FVisibleDataSources; }
  const std::vector<std::string>& VisibleDataSources() const { return FVisibleDataSources; }
  TDataSourceMap& DataSources() { return FDataSources; }
  const TDataSourceMap& DataSources() const { return FDataSources; }
  // Appends a band; the page owns it from now on. Returns the band.
  TReportBand* AddBand(std::unique_ptr<TReportBand> band);

  float GetMargin() const { return MarginTop; }
  void SetMargin(float value);

  // Empties bands, data-source lists, the PDF strings and the document's and PDF
  // information's unread keys; page setup stays.
  void Clear();

  std::string SaveToString() const;
  // Replaces the content with the document's. Raises "Invalid report data" for text
  // that is not JSON (the page is then untouched) and a descriptive error for values
  // of the wrong kind (the page then holds what was read before the failure).
  void LoadFromString(const std::string& text);
  // UTF-8 with a byte-order mark, replacing the file.
  void SaveToFile(const std::string& fileName) const;
  // Errors carry the file name in front of the message; for text that is not JSON
  // the line and column follow it ("FILE, line 3, column 7: Invalid report data").
  void LoadFromFile(const std::string& fileName);
  // Text read from fileName by the caller, with the errors of LoadFromFile: for a
  // program that hands the bytes of one reading to every consumer.
  void LoadFromText(const std::string& text, const std::string& fileName);

  // The "version" text of the last document loaded ("2.0" for a page never loaded).
  const std::string& LoadedVersion() const { return FLoadedVersion; }

 private:
  TBandList FBands;
  std::vector<std::string> FVisibleDataSources;
  TDataSourceMap FDataSources;
  std::string FLoadedVersion = "2.0";
};

// "#AARRGGBB" in upper case.
KORVEL_EXPORT std::string AlphaColorToHex(TAlphaColor color);
// "#RRGGBB" (made opaque), "#AARRGGBB", with or without "#"; anything else gives 0.
KORVEL_EXPORT TAlphaColor HexToAlphaColor(const std::string& text);

KORVEL_EXPORT TRptElemType ElemTypeFromStr(const std::string& text);
KORVEL_EXPORT TBandType BandTypeFromStr(const std::string& text);
KORVEL_EXPORT std::string HorzAlignToStr(TRptHorzAlign value);
KORVEL_EXPORT TRptHorzAlign StrToHorzAlign(const std::string& text);
// "auto", "ltr" or "rtl"; anything else is rtdAuto.
KORVEL_EXPORT std::string TextDirectionToStr(TRptTextDirection value);
KORVEL_EXPORT TRptTextDirection StrToTextDirection(const std::string& text);
KORVEL_EXPORT std::string VertAlignToStr(TRptVertAlign value);
KORVEL_EXPORT TRptVertAlign StrToVertAlign(const std::string& text);
KORVEL_EXPORT std::string ImageScaleToStr(TRptImageScale value);
KORVEL_EXPORT TRptImageScale StrToImageScale(const std::string& text);

// Where a picture of imageWidth x imageHeight pixels goes inside `box` for a scale
// mode: `source` is the part of the image to draw (pixels), `dest` where it lands.
// Both are (0,0,0,0) when nothing is drawn.
KORVEL_EXPORT void ComputeImagePlacement(const TRectF& box, std::int32_t imageWidth, std::int32_t imageHeight,
                                         TRptImageScale mode, TRectF& source, TRectF& dest);

// Real lengths of `trackCount` columns or rows sharing `total`, from stored relative
// sizes; equal tracks when the stored sizes are missing, of the wrong count or none
// is positive.
KORVEL_EXPORT void ComputeTrackSizes(float total, std::int32_t trackCount, const std::vector<float>& stored,
                                     std::vector<float>& result);

// "BoldItalic", "Bold", "Italic" or "Normal".
KORVEL_EXPORT std::string BuildFontStyle(bool bold, bool italic);

// One element or one band (with its elements) as the JSON text of the report file,
// and back: for programs that copy, paste or edit single parts of a report. Reading
// raises Exception for a text that is no such object or holds a value the loader
// refuses.
KORVEL_EXPORT std::string ElementToJSONText(const TReportElement& Element);
KORVEL_EXPORT std::unique_ptr<TReportElement> ElementFromJSONText(const std::string& Text);
KORVEL_EXPORT std::string BandToJSONText(const TReportBand& Band);
KORVEL_EXPORT std::unique_ptr<TReportBand> BandFromJSONText(const std::string& Text);

}  // namespace korvel
