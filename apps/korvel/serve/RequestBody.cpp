#include "serve/RequestBody.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "serve/RenderJob.h"

namespace korvel::cli::serve {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of parameter `name` in a header value such as
// `form-data; name="report"; filename="a.json"` (quoted or not); `found` tells whether
// it was there.
std::string Parameter(const std::string& value, const std::string& name, bool& found) {
  found = false;
  size_t at = value.find(';');
  while (at != std::string::npos) {
    ++at;
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
    const size_t eq = value.find('=', at);
    if (eq == std::string::npos) return {};
    const std::string key = Lower(Trim(value.substr(at, eq - at)));
    size_t pos = eq + 1;
    std::string text;
    if (pos < value.size() && value[pos] == '"') {
      for (++pos; pos < value.size() && value[pos] != '"'; ++pos) {
        if (value[pos] == '\\' && pos + 1 < value.size()) ++pos;
        text += value[pos];
      }
      at = value.find(';', pos);
    } else {
      at = value.find(';', pos);
      text = Trim(value.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
    }
    if (key == name) {
      found = true;
      return text;
    }
  }
  return {};
}

[[noreturn]] void BadForm(const std::string& why) { throw TRequestError{400, "the multipart form could not be read: " + why}; }

}  // namespace

std::string DecodeBody(const std::string& Encoding, std::string Body, std::size_t MaxBytes) {
  const std::string encoding = Lower(Trim(Encoding));
  if (encoding.empty() || encoding == "identity") return Body;
  int windowBits = 0;
  if (encoding == "gzip" || encoding == "x-gzip")
    windowBits = 16 + MAX_WBITS;
  else if (encoding == "deflate")
    windowBits = 32 + MAX_WBITS;  // a zlib stream (or, by its header, gzip)
  else
    throw TRequestError{415, "the request body's Content-Encoding \"" + Encoding + "\" is not supported (gzip, deflate)"};
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) throw TRequestError{500, "cannot unpack the request body"};
  std::string out;
  char buffer[64 * 1024];
  z.next_in = reinterpret_cast<Bytef*>(Body.data());
  z.avail_in = static_cast<uInt>(Body.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof buffer - z.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && produced > 0)) {
      inflateEnd(&z);
      throw TRequestError{400, "the request body is not valid " + encoding + " data"};
    }
    if (produced > MaxBytes - std::min(MaxBytes, out.size())) {
      inflateEnd(&z);
      throw TRequestError{413, "the request body is larger than the limit of " + std::to_string(MaxBytes) +
                                   " bytes (--max-body)"};
    }
    out.append(buffer, produced);
    if (rc != Z_STREAM_END && produced == 0 && z.avail_in == 0) {
      inflateEnd(&z);
      throw TRequestError{400, "the request body is not valid " + encoding + " data (it ends early)"};
    }
  }
  inflateEnd(&z);
  return out;
}

std::string MultipartBoundary(const std::string& ContentType) {
  const size_t semi = ContentType.find(';');
  if (Lower(Trim(ContentType.substr(0, semi))) != "multipart/form-data") return {};
  bool found = false;
  return Parameter(ContentType, "boundary", found);
}

std::vector<TFormPart> ParseMultipart(const std::string& Body, const std::string& Boundary) {
  if (Boundary.empty()) BadForm("its Content-Type names no boundary");
  const std::string delimiter = "--" + Boundary;
  // The first delimiter opens the body or a line of its own (after a preamble).
  size_t at = Body.rfind(delimiter, 0) == 0 ? 0 : Body.find("\r\n" + delimiter);
  if (at == std::string::npos) BadForm("the boundary is not found");
  if (at != 0) at += 2;
  std::vector<TFormPart> parts;
  for (;;) {
    at += delimiter.size();
    if (Body.compare(at, 2, "--") == 0) return parts;  // the closing delimiter
    // Whitespace may follow a delimiter before its line ends.
    while (at < Body.size() && (Body[at] == ' ' || Body[at] == '\t')) ++at;
    if (Body.compare(at, 2, "\r\n") != 0) BadForm("a boundary line does not end");
    at += 2;
    const size_t headEnd = Body.find("\r\n\r\n", at);
    const size_t next = Body.find("\r\n" + delimiter, at);
    if (next == std::string::npos) BadForm("the closing boundary is missing");
    TFormPart part;
    size_t contentStart;
    if (Body.compare(at, 2, "\r\n") == 0) {
      contentStart = at + 2;  // a part without headers
    } else {
      if (headEnd == std::string::npos || headEnd > next) BadForm("a part's headers do not end");
      contentStart = headEnd + 4;
      bool named = false;
      for (size_t line = at; line < headEnd + 2;) {
        const size_t end = Body.find("\r\n", line);
        const std::string header = Body.substr(line, end - line);
        line = end + 2;
        const size_t colon = header.find(':');
        if (colon == std::string::npos) BadForm("a part's header \"" + header + "\" has no colon");
        const std::string key = Lower(Trim(header.substr(0, colon)));
        const std::string value = Trim(header.substr(colon + 1));
        if (key == "content-disposition") {
          part.Name = Parameter(value, "name", named);
          bool hasFile = false;
          part.FileName = Parameter(value, "filename", hasFile);
        } else if (key == "content-type") {
          part.ContentType = value;
        }
      }
      if (!named) BadForm("a part has no name (Content-Disposition: form-data; name=\"...\")");
    }
    if (contentStart > next) BadForm("a part ends inside its headers");
    part.Content = Body.substr(contentStart, next - contentStart);
    if (part.Name.empty() && part.FileName.empty() && part.ContentType.empty()) BadForm("a part has no name");
    parts.push_back(std::move(part));
    at = next + 2;
  }
}

}  // namespace korvel::cli::serve
