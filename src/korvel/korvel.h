#pragma once

// Korvel for applications: everything needed to load and save report definitions, bind
// data sets and variables, write PDF files (or PDF bytes), count pages, encode QR
// symbols and write the diagnostic documents.
//
//   #include <korvel/korvel.h>
//
//   korvel::TReportEngine engine;
//   engine.SetDataSource("Orders", &orders);   // any korvel::TDataSet
//   engine.SetVariable("Customer", "ACME");
//   engine.ExportPDF("invoice.json", "invoice.pdf");
//
// Errors are raised as korvel::Exception (a std::runtime_error) with a message that
// names the file, data source or report element at fault. One engine serves one
// thread at a time; use one engine per thread.

#include "rtl/Exception.h"
#include "rtl/Version.h"

// Limits on a run (pages, time, memory) for services that render reports sent to them.
#include "rtl/RunBudget.h"

// Report definitions: the model, its JSON file format, colours and geometry; the
// checks for what the reader passes over in silence (misspelt keys, unknown names).
#include "report/uReportDef.h"
#include "report/uReportLint.h"

// Data sets: the common contract, in memory, CSV, JSON, SQLite, and the
// "NAME=SOURCE" texts of the command line.
#include "data/uCsvDataSet.h"
#include "data/uDataSet.h"
#include "data/uDataSourceFactory.h"
#include "data/uJsonDataSet.h"
#include "data/uMemDataSet.h"
#include "data/uSqliteDataSet.h"

// The expression evaluator behind report texts ("[Qty * Price]").
#include "expr/uExprEval.h"

// The report engine: binding, variables, events, PDF export, page counting, one PDF
// per master value (bursting); what a report needs from its surroundings (data
// sources, fonts, pictures).
#include "engine/uReportBurst.h"
#include "engine/uReportEngine.h"
#include "engine/uReportInspect.h"
#include "engine/uRptDataSet.h"

// The standalone QR Code encoder and its PNG pictures.
#include "qr/QRImage.h"
#include "qr/uQRCode.h"

// Diagnostic documents.
#include "pdf/uPDFSelfTestCanvasText.h"
#include "pdf/uPDFSelfTestElements.h"
#include "pdf/uPDFSelfTestFont.h"
#include "pdf/uPDFSelfTestVector.h"
