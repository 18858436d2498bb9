#pragma once

// The package's resources: the splash-screen logo "PDFLOGO" (32 x 35) and the palette
// images "TPDFDRAWING", "TREPORTENGINE" and "TRPTDATASET" (32 x 32), 24-bit PNG
// images drawn by res/make_images.py.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rtl/TBitmap.h"

namespace korvel {

bool HasPackageResource(const std::string& Name);
// The bytes of a resource; raises Exception naming it when there is none.
std::span<const std::uint8_t> PackageResource(const std::string& Name);
// The names of all resources.
std::vector<std::string> PackageResourceNames();
// A resource decoded as a bitmap.
TBitmap LoadPackageBitmap(const std::string& Name);

}  // namespace korvel
