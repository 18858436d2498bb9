#pragma once

#include <cstdint>

namespace korvel {

// Direction of a paragraph: from its first strong character outside isolates
// (left to right when it has none), or given.
enum class TTextDirection : std::uint8_t { Auto = 0, Ltr = 1, Rtl = 2 };

}  // namespace korvel
