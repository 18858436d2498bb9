/*
 * Serves the package's embedded images by name from a fixed table built over the byte arrays in
 * PackageImages.inc. Names are compared exactly, so lookups are case-sensitive. LoadPackageBitmap
 * decodes a found entry into a TBitmap.
 */
#include "design/PackageResources.h"

#include "rtl/Exception.h"

namespace korvel {

namespace {

#include "design/PackageImages.inc"

struct TResource {
  const char* Name;
  std::span<const std::uint8_t> Bytes;
};

const TResource kResources[] = {
    {"PDFLOGO", kPDFLOGO},
    {"TPDFDRAWING", kTPDFDRAWING},
    {"TREPORTENGINE", kTREPORTENGINE},
    {"TRPTDATASET", kTRPTDATASET},
};

const TResource* Find(const std::string& Name) {
  // Searches the table in order and returns nullptr for an unknown name. HasPackageResource
  // reports that as false, and PackageResource turns it into an Exception.
  for (const TResource& r : kResources)
    if (Name == r.Name) return &r;
  return nullptr;
}

}  // namespace

bool HasPackageResource(const std::string& Name) { return Find(Name) != nullptr; }

std::span<const std::uint8_t> PackageResource(const std::string& Name) {
  const TResource* r = Find(Name);
  if (!r) throw Exception("Package resource \"" + Name + "\" not found");
  return r->Bytes;
}

std::vector<std::string> PackageResourceNames() {
  std::vector<std::string> names;
  for (const TResource& r : kResources) names.push_back(r.Name);
  return names;
}

TBitmap LoadPackageBitmap(const std::string& Name) {
  const auto bytes = PackageResource(Name);
  TBitmap bitmap;
  bitmap.LoadFromMemory(bytes.data(), bytes.size(), "package resource " + Name);
  return bitmap;
}

}  // namespace korvel
