#pragma once

// Facts about the running process: where its program and modules lie, and its
// environment.

#include <string>
#include "rtl/Export.h"

namespace korvel {

// The folder of the running executable with a trailing "/" ("" when unknown).
KORVEL_EXPORT std::string ProgramFolder();

// The file of the executable or shared library that holds Address (the module the
// code at that address was loaded from), or "" when unknown.
KORVEL_EXPORT std::string ModuleFileName(const void* Address);

// The value of an environment variable, "" when it is not set.
KORVEL_EXPORT std::string GetEnvironmentVariable(const std::string& Name);

}  // namespace korvel
