#include "pdf/uPDFSink.h"

#include <ostream>

#include "rtl/AtomicFile.h"
#include "rtl/Exception.h"

namespace korvel {

void TPdfStreamSink::Write(std::string_view Bytes) {
  FOut.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!FOut) throw Exception("PDF: writing the document to the stream failed");
}

void TPdfStreamSink::Commit() {
  FOut.flush();
  if (!FOut) throw Exception("PDF: writing the document to the stream failed");
}

void TPdfBytesSink::Write(std::string_view Bytes) {
  FCharge.Add(Bytes.size(), "the PDF document kept in memory");
  FOut.insert(FOut.end(), reinterpret_cast<const std::uint8_t*>(Bytes.data()),
              reinterpret_cast<const std::uint8_t*>(Bytes.data()) + Bytes.size());
}

TPdfFileSink::TPdfFileSink(std::string AFileName) : FFileName(std::move(AFileName)) {}

TPdfFileSink::~TPdfFileSink() = default;

void TPdfFileSink::Open() {
  if (!FFile) FFile = std::make_unique<TAtomicFile>(FFileName);
}

void TPdfFileSink::Write(std::string_view Bytes) {
  Open();
  FFile->Write(Bytes);
}

void TPdfFileSink::Commit() {
  Open();
  FFile->Commit();
}

}  // namespace korvel
