#pragma once

#include <stdexcept>
#include <string>

#include "rtl/Export.h"

namespace korvel {

// Base of every error the library raises; the message is meant for a person.
class KORVEL_EXPORT Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace korvel
