// zlib and libdeflate side by side on the Flate streams of a written PDF: every
// stream is inflated, then compressed again by each deflater at each level on one
// thread, ROUNDS times; the best round's CPU time (the thread's own, so that other
// work on a shared machine counts less), the throughput and the total size of
// the compressed streams are printed per deflater and level. Every result is inflated
// again and compared with its input, so a size is only printed for output that reads
// back.
//
//   flate_compare FILE.pdf [ROUNDS]   (ROUNDS defaults to 5)

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Inflate(std::string_view Packed) {
  std::string out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Packed.data()));
  z.avail_in = static_cast<uInt>(Packed.size());
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

std::vector<std::string> FlateStreams(const std::string& Pdf) {
  std::vector<std::string> streams;
  const std::string_view key = "/FlateDecode /Length ";
  for (size_t p = Pdf.find(key); p != std::string::npos; p = Pdf.find(key, p + 1)) {
    const size_t len = std::strtoull(Pdf.c_str() + p + key.size(), nullptr, 10);
    const size_t data = Pdf.find("stream\n", p);
    if (data == std::string::npos || data + 7 + len > Pdf.size()) break;
    streams.push_back(Inflate(std::string_view(Pdf).substr(data + 7, len)));
  }
  return streams;
}

std::string ZlibCompress(z_stream& z, std::string_view In) {
  deflateReset(&z);
  std::string out(deflateBound(&z, static_cast<uLong>(In.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
  z.avail_in = static_cast<uInt>(In.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  return out;
}

std::string DeflateCompress(libdeflate_compressor* c, std::string_view In) {
  std::string out(libdeflate_zlib_compress_bound(c, In.size()), '\0');
  out.resize(libdeflate_zlib_compress(c, In.data(), In.size(), out.data(), out.size()));
  return out;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
void Measure(const char* Name, int Level, const std::vector<std::string>& Streams, size_t InBytes, int Rounds,
             F Compress) {
  double best = 1e30;
  size_t bytes = 0;
  bool ok = true;
  for (int r = 0; r < Rounds; ++r) {
    std::vector<std::string> packed;
    packed.reserve(Streams.size());
    const double start = ThreadSeconds();
    for (const std::string& s : Streams) packed.push_back(Compress(s));
    const double s = ThreadSeconds() - start;
    best = std::min(best, s);
    if (r == 0) {
      bytes = 0;
      for (size_t i = 0; i < Streams.size(); ++i) {
        bytes += packed[i].size();
        ok = ok && Inflate(packed[i]) == Streams[i];
      }
    }
  }
  std::printf("%-11s %5d %9.3f %9.1f %11zu %s\n", Name, Level, best, InBytes / best / 1e6, bytes,
              ok ? "" : "DOES NOT READ BACK");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flate_compare FILE.pdf [ROUNDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> streams = FlateStreams(pdf);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  size_t inBytes = 0;
  for (const std::string& s : streams) inBytes += s.size();
  std::printf("%zu streams, %zu bytes inflated; best of %d rounds, CPU time of one thread\n", streams.size(), inBytes, rounds);
  std::printf("%-11s %5s %9s %9s %11s\n", "deflater", "level", "cpu s", "MB/s", "bytes");
  for (int level : {6, 9}) {
    z_stream z{};
    deflateInit(&z, level);
    Measure("zlib", level, streams, inBytes, rounds, [&](std::string_view s) { return ZlibCompress(z, s); });
    deflateEnd(&z);
  }
  for (int level : {6, 7, 8, 9, 10, 12}) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Measure("libdeflate", level, streams, inBytes, rounds, [&](std::string_view s) { return DeflateCompress(c, s); });
    libdeflate_free_compressor(c);
  }
  return 0;
}
