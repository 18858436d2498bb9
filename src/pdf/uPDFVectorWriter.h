#pragma once

// Builds a PDF 1.4 file object by object, then writes the catalog, the page tree, the
// information dictionary, a classic cross-reference table and the trailer. The file is
// kept in memory until it is saved, or is passed on to a sink while it grows.

#include <cstdint>
#include <ctime>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

class TFlateQueue;
class TPdfSink;

class TPDFVectorWriter {
 public:
  // Reserves objects 1 (catalog) and 2 (page tree) and writes the header lines.
  TPDFVectorWriter();
  ~TPDFVectorWriter();
  TPDFVectorWriter(const TPDFVectorWriter&) = delete;
  TPDFVectorWriter& operator=(const TPDFVectorWriter&) = delete;

  // Reserves the next object number without writing anything.
  int AllocObj();
  // Writes a new object whose content is Body; returns its number.
  int AddRawObject(const std::string& Body);
  // Writes object N, reserved earlier with AllocObj, with Body as its content.
  void WriteRawObjectAt(int N, const std::string& Body);
  // Stream object with the data as is; DictExtra goes into its dictionary.
  int AddStreamObject(const std::string& DictExtra, std::string_view Data);
  // Stream object with the data compressed (FlateCompress) and /FlateDecode.
  int AddStreamObjectFlate(const std::string& DictExtra, std::string_view Data);
  // Compressed page content stream. The number is reserved at once; with parallel
  // compression the object itself is written once its data is compressed, before
  // every object added after it, so the file is the same either way.
  int AddContentStream(std::string_view Data);
  // Whether page content is compressed on worker threads (on by default on machines
  // with more than one core). Output bytes do not depend on it.
  void SetParallelCompression(bool On) { FParallel = On; }
  // Page object referring to the page tree, its content and its resources.
  void AddPage(float WidthPt, float HeightPt, int ContentObj, const std::string& ResourcesDict);

  // Sends the document to ASink while it is written (set before the first page): the
  // bytes go on in blocks, so the writer holds no more than a block and the objects
  // still being compressed; SaveToSink sends the rest. ASink is opened here and must
  // outlive the writer's work. Without a sink the whole file stays in memory until
  // SaveToStream or SaveToFile.
  void SetSink(TPdfSink* ASink);
  // Finishes the document, sends the remaining bytes to the sink and commits it.
  // Called once.
  void SaveToSink();

  // Finishes the document and copies the whole file to AOut (no sink set).
  void SaveToStream(std::ostream& AOut);
  // Finishes the document and writes it to the file, created or replaced (no sink
  // set).
  void SaveToFile(const std::string& FileName);

  const std::string& InfoTitle() const { return FInfoTitle; }
  void SetInfoTitle(const std::string& V) { FInfoTitle = V; }
  const std::string& InfoAuthor() const { return FInfoAuthor; }
  void SetInfoAuthor(const std::string& V) { FInfoAuthor = V; }
  const std::string& InfoSubject() const { return FInfoSubject; }
  void SetInfoSubject(const std::string& V) { FInfoSubject = V; }
  const std::string& InfoKeywords() const { return FInfoKeywords; }
  void SetInfoKeywords(const std::string& V) { FInfoKeywords = V; }
  const std::string& InfoCreator() const { return FInfoCreator; }
  void SetInfoCreator(const std::string& V) { FInfoCreator = V; }
  const std::string& InfoProducer() const { return FInfoProducer; }
  void SetInfoProducer(const std::string& V) { FInfoProducer = V; }

  // Fixes the /CreationDate to this broken-down time (written as given, no time
  // zone); without it the moment in SOURCE_DATE_EPOCH (in UTC) is used when that
  // environment variable is set, else the local time at saving.
  void SetCreationDate(const std::tm& T) { FCreationDate = T; }

  // Number of pages added so far.
  int PageCount() const { return static_cast<int>(FKids.size()); }
  // Highest object number allocated so far.
  int ObjCount() const { return FObjCount; }

 private:
  // Bytes of the file written so far (sent and held).
  std::int64_t Position() const { return FSent + static_cast<std::int64_t>(FStream.size()); }
  // Passes the held bytes to the sink once they fill a block (all of them with All).
  void FlushToSink(bool All);
  void RequireNoSink() const;
  void WB(std::string_view Bytes);
  void W(std::string_view S);
  void WL(std::string_view S);
  void BeginObj(int N);
  void EndObj();
  std::string BuildInfoDict() const;
  int WriteStream(const std::string& Dict, std::string_view Data);
  void Finish();

  // An object waiting for the content stream before it to be compressed: objects
  // reach FStream strictly in the order they were added.
  struct TPendingObj {
    enum TKind { Raw, Stream, Content } Kind = Raw;
    int N = 0;
    std::string Head;  // Raw: the body; Stream: the dictionary line
    std::string Data;  // Stream: the data
    std::future<std::string> Packed;  // Content: the compressed data
  };
  void WriteRawNow(int N, std::string_view Body);
  void WriteStreamNow(int N, std::string_view Dict, std::string_view Data);
  void WritePending(TPendingObj& P);
  void PutRaw(int N, std::string Body);
  void DrainReady();
  void DrainAll();

  // The bytes not yet sent to the sink (without a sink: the whole file).
  std::string FStream;
  std::int64_t FSent = 0;
  TPdfSink* FSink = nullptr;  // not owned
  std::vector<std::int64_t> FOffsets;
  int FObjCount = 2;
  std::vector<int> FKids;
  int FCatalogObj = 1;
  int FPagesObj = 2;
  std::string FInfoTitle;
  std::string FInfoAuthor;
  std::string FInfoSubject;
  std::string FInfoKeywords;
  std::string FInfoCreator;
  std::string FInfoProducer;
  std::optional<std::tm> FCreationDate;
  bool FSaved = false;
  bool FParallel = true;
  std::deque<TPendingObj> FPending;
  // Created with the first content stream; stopped (after finishing its work) before
  // the pending objects go.
  std::unique_ptr<TFlateQueue> FQueue;
  bool FQueueTried = false;
};

// Number with at most Decimals decimals, rounded half away from zero, trailing zeros
// and point dropped, "." as separator, no exponent ("0.###" for 3, "0.##" for 2).
std::string PdfNum(double V, int Decimals = 3);
// The same text appended to Out.
void AppendPdfNum(std::string& Out, double V, int Decimals = 3);

// The moment named by the environment variable SOURCE_DATE_EPOCH (seconds since
// 1970-01-01 UTC), or nothing when it is unset or empty; a value that is not such a
// number raises an Exception.
std::optional<std::time_t> SourceDateEpoch();

// "<FEFF....>": the text as UTF-16BE hex with a byte-order mark.
std::string PdfHexTextString(const std::string& Utf8);

// "D:yyyymmddhhnnss".
std::string PdfDateString(const std::tm& T);

// Complete zlib-format stream (header, deflate data, Adler-32) of the data, as
// /FlateDecode reads it; made with libdeflate at level 7.
std::string FlateCompress(std::string_view Data);

}  // namespace korvel
