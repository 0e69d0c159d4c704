// The default drive folders under the user's state directory. Only these are
// ever made by the program: a folder the operator names is taken as it is.
#include "platform/virtual_pc/host/drives/default_folder.h"

#include <sys/stat.h>

#include <cerrno>

std::string DefaultDriveFolder(char letter, const char* xdgStateHome, const char* home) {
  std::string base;
  // A relative XDG_STATE_HOME is invalid and ignored, as the XDG rules say.
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
    base = xdgStateHome;
  } else if (home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/zyntraplex/drives/" + letter;
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
