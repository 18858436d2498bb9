#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/Exception.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

TEST(TextFile, ReadsWithAndWithoutBom) {
  test::TempDir dir;
  WriteUtf8TextFile(dir.File("a.txt"), "ğüş", true);
  WriteUtf8TextFile(dir.File("b.txt"), "ğüş", false);
  EXPECT_EQ(test::ReadFile(dir.File("a.txt")), "\xEF\xBB\xBFğüş");
  EXPECT_EQ(ReadUtf8TextFile(dir.File("a.txt")), "ğüş");
  EXPECT_EQ(ReadUtf8TextFile(dir.File("b.txt")), "ğüş");
  EXPECT_EQ(StripUtf8Bom("\xEF\xBB\xBFx"), "x");
  EXPECT_EQ(StripUtf8Bom("\xEF\xBBx"), "\xEF\xBBx");
}

TEST(TextFile, ErrorsNameTheFileAndLeaveNoTemporaries) {
  test::TempDir dir;
  try {
    ReadFileBytes(dir.File("missing.json"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos);
  }
  EXPECT_THROW(WriteFileAtomic(dir.File("no/such/folder/out.pdf"), "x"), Exception);

  // Replacing a file goes through a temporary that does not survive.
  WriteFileAtomic(dir.File("out.bin"), "first");
  WriteFileAtomic(dir.File("out.bin"), "second");
  EXPECT_EQ(test::ReadFile(dir.File("out.bin")), "second");
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// More than a pipe holds at once, so the reader must keep reading while the writer writes.
std::string LargeText() {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(TextFile, PipesAndFifosReadToTheirEnd) {
  const std::string text = LargeText();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer = test::WriteAndClose(fds[1], text);
  // What /dev/stdin is when a program's input comes through a pipe.
  EXPECT_EQ(ReadFileBytes("/dev/fd/" + std::to_string(fds[0])), text);
  ::close(fds[0]);
  writer.join();

  test::TempDir dir;
  const std::string fifo = dir.File("report.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread fifoWriter([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the reader
    if (fd >= 0) test::WriteAndClose(fd, text).join();
  });
  EXPECT_EQ(ReadFileBytes(fifo), text);
  fifoWriter.join();
}

TEST(TextFile, DirectoriesAndDevicesAreRefusedByName) {
  test::TempDir dir;
  const std::string folder = dir.File("report.json");
  std::filesystem::create_directory(folder);
  struct Case {
    std::string path, message;
  } cases[] = {
      {folder, "Cannot open file \"" + folder + "\": Is a directory"},
      {"/dev/zero", "Cannot open file \"/dev/zero\": not a regular file or a pipe"},
  };
  for (const Case& c : cases) {
    try {
      ReadFileBytes(c.path);
      ADD_FAILURE() << c.path;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(CheckRegularFile(folder), Exception);
  EXPECT_THROW(CheckRegularFile("/dev/null"), Exception);
  CheckRegularFile(dir.File("missing.db"));  // left to the caller to report
  WriteUtf8TextFile(dir.File("plain.db"), "x", false);
  CheckRegularFile(dir.File("plain.db"));
}

// A file above the bound is refused by its size before anything is read, a stream
// as soon as it passes the bound; a file at the bound is read.
TEST(TextFile, FilesAboveTheBoundAreRefused) {
  test::TempDir dir;
  const std::string small = dir.File("small.csv"), huge = dir.File("huge.json");
  WriteUtf8TextFile(small, std::string(1000, 'x'), false);
  {
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);  // sparse: takes no room
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxReadFileBytes) + 1), 0);
    ::close(fd);
  }
  EXPECT_EQ(ReadFileBytes(small, 1000).size(), 1000u);
  struct Case {
    std::string path;
    std::size_t bound;
    std::string message;
  } cases[] = {
      {small, 999, "Cannot read file \"" + small + "\": it has 1000 bytes, more than the 999 bytes such a file may have"},
      {huge, kMaxReadFileBytes,
       "Cannot read file \"" + huge + "\": it has 268435457 bytes, more than the 256 MiB such a file may have"},
  };
  for (const Case& c : cases) {
    try {
      ReadFileBytes(c.path, c.bound);
      ADD_FAILURE() << c.path;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(ReadUtf8TextFile(huge), Exception);  // the bound every reader has

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer = test::WriteAndClose(fds[1], LargeText());
  const std::string pipe = "/dev/fd/" + std::to_string(fds[0]);
  try {
    ReadFileBytes(pipe, 100000);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + pipe + "\": it holds more than the 100000 bytes such a file may have");
  }
  ::close(fds[0]);
  writer.join();
}

// Files that must be regular (fonts) are refused at once, whatever else they are: a
// FIFO nobody writes to does not hold the reader.
TEST(TextFile, RegularFileReadsRefuseFifosDevicesAndFolders) {
  test::TempDir dir;
  const std::string fifo = dir.File("font.ttf"), folder = dir.File("folder.ttf"), plain = dir.File("plain.ttf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder);
  WriteUtf8TextFile(plain, "0123456789", false);
  EXPECT_EQ(ReadRegularFileBytes(plain, 10), "0123456789");
  struct Case {
    std::string path, message;
  } cases[] = {
      {fifo, "Cannot open file \"" + fifo + "\": not a regular file"},
      {folder, "Cannot open file \"" + folder + "\": Is a directory"},
      {"/dev/zero", "Cannot open file \"/dev/zero\": not a regular file"},
      {plain, "Cannot read file \"" + plain + "\": it has 10 bytes, more than the 9 bytes such a file may have"},
  };
  for (const Case& c : cases) {
    try {
      ReadRegularFileBytes(c.path, 9 + (c.path != plain));
      ADD_FAILURE() << c.path;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Paths, SplitAndCombine) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/a/b/report.json", "/a/b", "report.json", ".json"},
      {"report.json", "", "report.json", ".json"},
      {"C:\\Reports\\inv.json", "C:\\Reports", "inv.json", ".json"},
      {"/a.b/noext", "/a.b", "noext", ""},
      {"/top", "/", "top", ""},
      {".hidden", "", ".hidden", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
  }
  EXPECT_EQ(CombinePath("/a/b", "img/logo.png"), "/a/b/img/logo.png");
  EXPECT_EQ(CombinePath("/a/b/", "logo.png"), "/a/b/logo.png");
  EXPECT_EQ(CombinePath("/a/b", "/abs/logo.png"), "/abs/logo.png");
  EXPECT_EQ(CombinePath("", "logo.png"), "logo.png");
  EXPECT_TRUE(IsAbsolutePath("D:/x"));
  EXPECT_FALSE(IsAbsolutePath("x/y"));
}

TEST(Paths, ResolveInsideFolderRefusesWhatLeadsOut) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const std::string root = dir.File("root");
  fs::create_directories(root + "/sub");
  fs::create_directories(dir.File("out"));
  test::WriteFile(root + "/a.png", "a");
  test::WriteFile(root + "/sub/b.png", "b");
  test::WriteFile(dir.File("out/c.png"), "c");
  fs::create_symlink(dir.File("out/c.png"), root + "/to-out.png");
  fs::create_symlink("sub/b.png", root + "/to-b.png");
  fs::create_symlink(dir.File("out"), root + "/out-folder");
  const std::string realRoot = fs::canonical(root).string();
  struct Case {
    const char* base;
    const char* name;
    TFolderPath result;
    const char* path;  // relative to the root's real path
  } cases[] = {
      {"", "a.png", TFolderPath::Inside, "a.png"},
      {"", "sub/b.png", TFolderPath::Inside, "sub/b.png"},
      {"sub", "b.png", TFolderPath::Inside, "sub/b.png"},
      {"sub", "../a.png", TFolderPath::Inside, "a.png"},
      {"", "sub/../a.png", TFolderPath::Inside, "a.png"},
      {"", "to-b.png", TFolderPath::Inside, "sub/b.png"},
      {"", "missing.png", TFolderPath::Missing, nullptr},
      {"", "sub", TFolderPath::Missing, nullptr},
      {"", "/etc/passwd", TFolderPath::Absolute, nullptr},
      {"", "C:\\x.png", TFolderPath::Absolute, nullptr},
      {"/etc", "passwd", TFolderPath::Absolute, nullptr},
      {"", "../out/c.png", TFolderPath::Outside, nullptr},
      {"", "../../../../../../etc/passwd", TFolderPath::Outside, nullptr},
      {"sub", "../../out/c.png", TFolderPath::Outside, nullptr},
      {"", "sub/../../root/a.png", TFolderPath::Outside, nullptr},
      {"", "../out/none.png", TFolderPath::Outside, nullptr},
      {"", "to-out.png", TFolderPath::Outside, nullptr},
      {"", "out-folder/c.png", TFolderPath::Outside, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " | " + c.name);
    std::string path = "stale";
    EXPECT_EQ(ResolveInsideFolder(root, c.base, c.name, path), c.result);
    EXPECT_EQ(path, c.path ? realRoot + "/" + c.path : "");
  }
  std::string path;
  EXPECT_EQ(ResolveInsideFolder(root, "", std::string("a.png\0/../../out/c.png", 22), path), TFolderPath::Outside);
}

}  // namespace
}  // namespace korvel
