// The program the end-to-end tests run: the one ZX_PROGRAM names (another
// build's, such as the sanitizer build's), else the one built beside them.
#pragma once

#include <cstdlib>
#include <string>

namespace e2e {

inline std::string Program() {
  const char* named = std::getenv("ZX_PROGRAM");
  return named != nullptr && *named != '\0' ? std::string(named) : std::string(ZX_BINARY);
}

}  // namespace e2e
