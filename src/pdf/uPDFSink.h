#pragma once

// Where the bytes of a PDF document go while the writer produces them: a stream, a
// byte vector, or a file that appears only once complete.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/RunBudget.h"

namespace korvel {

class TAtomicFile;

class TPdfSink {
 public:
  virtual ~TPdfSink() = default;
  // Called once before the first byte.
  virtual void Open() {}
  virtual void Write(std::string_view Bytes) = 0;
  // Called once after the last byte of a complete document; a document that is never
  // completed (an error, a cancelled run) is not committed.
  virtual void Commit() {}
};

// Writes to a standard stream as the bytes come; Commit flushes it. A stream that
// fails raises Exception.
class TPdfStreamSink : public TPdfSink {
 public:
  explicit TPdfStreamSink(std::ostream& AOut) : FOut(AOut) {}
  void Write(std::string_view Bytes) override;
  void Commit() override;

 private:
  std::ostream& FOut;
};

// Appends to a byte vector.
class TPdfBytesSink : public TPdfSink {
 public:
  explicit TPdfBytesSink(std::vector<std::uint8_t>& AOut) : FOut(AOut) {}
  void Write(std::string_view Bytes) override;

 private:
  std::vector<std::uint8_t>& FOut;
  // The document held, against the run budget's memory limit while the sink lives.
  TBudgetCharge FCharge;
};

// Writes a file under a temporary name beside it (created by Open) and renames it into
// place at Commit; without Commit the temporary file is removed and an earlier file of
// that name stays untouched.
class TPdfFileSink : public TPdfSink {
 public:
  explicit TPdfFileSink(std::string AFileName);
  ~TPdfFileSink() override;
  void Open() override;
  void Write(std::string_view Bytes) override;
  void Commit() override;

 private:
  std::string FFileName;
  std::unique_ptr<TAtomicFile> FFile;
};

}  // namespace korvel
