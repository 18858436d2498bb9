// The writer sending its document to a sink while it grows: the same bytes as a
// document kept in memory, most of them passed on before the save, and a file that
// appears only when complete.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "pdf/uPDFSink.h"
#include "pdf/uPDFVectorWriter.h"
#include "pdf/uPdfRptCanvas.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

// Collects what it receives and remembers how much had arrived at each moment asked.
class TRecordingSink : public TPdfSink {
 public:
  void Open() override { ++Opened; }
  void Write(std::string_view Bytes) override { Bytes_.append(Bytes); }
  void Commit() override { ++Committed; }

  std::string Bytes_;
  int Opened = 0;
  int Committed = 0;
};

std::tm FixedTime() {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 5;
  t.tm_mday = 1;
  return t;
}

// Pages of text in two fonts, with a raw object between pages and, every fifth page, a
// 40 KB stream of noise the way pictures come: 150 pages make about 1.5 MB.
void DrawPages(TPdfRptCanvas& canvas, TPDFVectorWriter& writer, int pages) {
  std::mt19937 noise(7);
  const TRptFont body = RptFont("Liberation Sans", 9, false, false);
  const TRptFont bold = RptFont("Liberation Serif", 11, true, false);
  for (int p = 0; p < pages; ++p) {
    canvas.BeginPage(595, 842);
    for (int r = 0; r < 60; ++r) {
      const float y = 30 + static_cast<float>(r) * 12.5f;
      canvas.DrawText("Line " + std::to_string(p * 60 + r) + " \xC3\xA7\xC4\x9F " + std::to_string(p * r * 7919),
                      TRectF(20, y, 400, y + 11), r % 4 ? body : bold, rhaLeft, rvaCenter, false, 0xFF000000u);
      canvas.FillRect(TRectF(420, y, 420 + static_cast<float>((p * 31 + r * 17) % 150), y + 9), 0xFF3366CCu);
    }
    canvas.EndPage();
    if (p % 9 == 4) writer.AddRawObject("<< /Note (" + std::to_string(p) + ") >>");
    if (p % 5 == 0) {
      std::string data(40000, '\0');
      for (char& c : data) c = static_cast<char>(noise());
      writer.AddStreamObject("/Note /Noise", data);
    }
  }
}

std::string InMemory(int pages) {
  TPDFVectorWriter writer;
  writer.SetCreationDate(FixedTime());
  TPdfRptCanvas canvas(&writer);
  DrawPages(canvas, writer, pages);
  test::TempDir dir;
  canvas.SaveToFile(dir.File("doc.pdf"));
  return test::ReadFile(dir.File("doc.pdf"));
}

TEST(PDFSink, SinkReceivesTheSameBytesMostlyBeforeTheSave) {
  for (int pages : {1, 12, 150}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    const std::string expected = InMemory(pages);
    TRecordingSink sink;
    size_t beforeSave = 0;
    {
      TPDFVectorWriter writer;
      writer.SetCreationDate(FixedTime());
      writer.SetSink(&sink);
      TPdfRptCanvas canvas(&writer);
      DrawPages(canvas, writer, pages);
      beforeSave = sink.Bytes_.size();
      canvas.SaveToSink();
    }
    EXPECT_EQ(sink.Opened, 1);
    EXPECT_EQ(sink.Committed, 1);
    EXPECT_TRUE(sink.Bytes_ == expected) << sink.Bytes_.size() << " bytes, expected " << expected.size();
    // A long document is passed on while it is drawn: what is still held at the save
    // is bounded by a block and the fonts, whatever the length.
    if (pages == 150) {
      EXPECT_GT(beforeSave, expected.size() / 2);
    }
  }
}

TEST(PDFSink, SavingTheWrongWayIsRefused) {
  TRecordingSink sink;
  TPDFVectorWriter writer;
  writer.SetSink(&sink);
  std::ostringstream out;
  EXPECT_THROW(writer.SaveToStream(out), Exception);  // the bytes go to the sink
  EXPECT_THROW(writer.SetSink(&sink), Exception);     // one output per document
  TPDFVectorWriter plain;
  EXPECT_THROW(plain.SaveToSink(), Exception);        // no sink to save to
}

TEST(PDFSink, FileAppearsOnlyWhenCommittedAndNoTemporaryStays) {
  test::TempDir dir;
  const std::string target = dir.File("out.pdf");
  test::WriteFile(target, "previous");
  {
    TPdfFileSink sink(target);
    sink.Open();
    sink.Write("%PDF-1.4\n");
    EXPECT_EQ(test::ReadFile(target), "previous");
    // Not committed: the temporary file goes, the old file stays.
  }
  EXPECT_EQ(test::ReadFile(target), "previous");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  {
    TPdfFileSink sink(target);
    sink.Open();
    sink.Write("new ");
    sink.Write("contents");
    sink.Commit();
  }
  EXPECT_EQ(test::ReadFile(target), "new contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  TPdfFileSink missing(dir.File("no-such-folder/out.pdf"));
  try {
    missing.Open();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-folder/out.pdf"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace korvel
