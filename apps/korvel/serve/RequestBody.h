#pragma once

// The body of a request as HTTP carries it: unpacking a compressed body under the
// body limit, and the parts of a multipart form.

#include <cstddef>
#include <string>
#include <vector>

namespace korvel::cli::serve {

// The body unpacked as its Content-Encoding says ("", "identity", "gzip", "x-gzip",
// "deflate"). Raises TRequestError: 413 as soon as the unpacked bytes pass MaxBytes,
// 415 for another encoding, 400 for a body that does not unpack.
std::string DecodeBody(const std::string& Encoding, std::string Body, std::size_t MaxBytes);

struct TFormPart {
  std::string Name;
  std::string FileName;
  std::string ContentType;
  std::string Content;
};

// The boundary of a "multipart/form-data; boundary=..." content type; "" when the type
// is not a multipart form.
std::string MultipartBoundary(const std::string& ContentType);

// The parts of a multipart/form-data body; raises TRequestError (400) for a body that
// is not one.
std::vector<TFormPart> ParseMultipart(const std::string& Body, const std::string& Boundary);

}  // namespace korvel::cli::serve
