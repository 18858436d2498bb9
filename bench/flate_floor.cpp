// The compression floor of a PDF written by Korvel: every Flate stream of the file is
// inflated, then the lot is compressed again with libdeflate at level 7 (as the
// writer does) on THREADS threads, streams dealt out in turn, and the wall time of
// that alone is printed in seconds. It is the least time a run that compresses the same content can
// take on that many cores.
//
//   flate_floor FILE.pdf [THREADS]   (THREADS defaults to 2)

#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The writer's deflater setting (FlateCompress in src/pdf/uPDFVectorWriter.cpp).
constexpr int kWriterLevel = 7;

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

// The data of every "/FlateDecode /Length N >>\nstream\n" object, inflated.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flate_floor FILE.pdf [THREADS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> streams = FlateStreams(pdf);
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2;
  std::vector<size_t> packed(threads, 0);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      libdeflate_compressor* c = libdeflate_alloc_compressor(kWriterLevel);
      std::string out;
      for (size_t i = t; i < streams.size(); i += threads) {
        out.resize(libdeflate_zlib_compress_bound(c, streams[i].size()));
        packed[t] += libdeflate_zlib_compress(c, streams[i].data(), streams[i].size(), out.data(), out.size());
      }
      libdeflate_free_compressor(c);
    });
  for (std::thread& w : workers) w.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t total = 0, raw = 0;
  for (size_t n : packed) total += n;
  for (const std::string& s : streams) raw += s.size();
  std::printf("%.3f %zu %zu %zu\n", seconds, streams.size(), raw, total);
  return 0;
}
