/*
 * Rasterises one PDF page with pdftoppm into a temporary folder and parses the binary PPM it
 * writes.
 */
#include "support/PdfRaster.h"

#include <sstream>

#include "support/TestSupport.h"

namespace korvel::test {

TRaster RasterizePdfPage(const std::string& PdfFile, int Page, int Dpi) {
  TRaster r;
  const std::string p = std::to_string(Page);
  TempDir dir;
  // First and last page are both Page, and -singlefile names the output page.ppm with no page
  // number.
  ProcessResult res = RunProcess(
      {"pdftoppm", "-r", std::to_string(Dpi), "-f", p, "-l", p, "-singlefile", PdfFile, dir.File("page")});
  if (res.ExitCode != 0) return r;
  std::istringstream in(ReadFile(dir.File("page.ppm")));
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  in >> magic >> w >> h >> maxv;
  // Skips the one whitespace byte before the pixel data.
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || maxv != 255) return r;
  r.Rgb.resize(static_cast<std::size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(r.Rgb.data()), static_cast<std::streamsize>(r.Rgb.size()));
  if (in.gcount() != static_cast<std::streamsize>(r.Rgb.size())) return r;
  // Width is set only after a full read, so Empty() stays true on short data.
  r.Width = w;
  r.Height = h;
  return r;
}

}  // namespace korvel::test
