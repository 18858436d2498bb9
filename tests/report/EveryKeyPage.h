#pragma once

#include <memory>

#include "report/uReportDef.h"

namespace korvel::test {

// A page whose saved form holds every key the writer can emit: page setup and PDF
// information off their defaults, data-source lists, a band with every switch off its
// default and one element of each kind with all of its keys.
inline std::unique_ptr<TReportPage> PageWithEveryKey() {
  auto page = std::make_unique<TReportPage>();
  page->StartPageNumber = 3;
  page->ResetPageNumber = false;
  page->GridSize = 5;
  page->PrinterName = "P";
  page->PdfTitle = page->PdfAuthor = page->PdfSubject = page->PdfKeywords = page->PdfCreator = "x";
  page->VisibleDataSources().push_back("Orders");
  page->DataSources()["Orders"] = {"id"};
  TReportBand* header = page->AddBand(std::make_unique<TReportBand>());
  header->BandType = btGroupHeader;
  header->ResetPageNumber = header->RepeatOnEveryPage = header->KeepTogether = header->KeepWithNext = true;
  header->MinDetailLines = 2;
  TReportBand* band = page->AddBand(std::make_unique<TReportBand>());
  band->AutoGrow = true;
  band->PrintOnFirstPage = band->PrintOnOddPages = band->PrintOnEvenPages = false;
  for (int type = retLabel; type <= retSubreport; ++type) {
    auto el = std::make_unique<TReportElement>();
    el->ElemType = static_cast<TRptElemType>(type);
    el->BorderTop = false;
    el->CellTexts = {"a"};
    el->HeaderRow = true;
    el->ColWidths = el->RowHeights = {1};
    TCellStyle style;
    style.HasStyle = true;
    el->CellStyles = {style, TCellStyle{}};
    el->ColFields = {"f"};
    el->SubReportFile = "s.json";
    el->SubReportFlow = true;
    el->ShowBarcodeText = false;
    el->ImageScale = risFit;
    el->TextDirection = rtdRtl;
    band->AddElement(std::move(el));
  }
  return page;
}

}  // namespace korvel::test
