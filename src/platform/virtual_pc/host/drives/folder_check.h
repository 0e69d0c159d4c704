// The drive folders the machine refuses at start-up: a hard disk folder
// that does not exist (a hard disk does not come and go; a diskette drive's
// missing folder is a drive with no diskette in it), and a folder given for
// any drive that names something other than a folder.
#pragma once

#include <string>

#include "platform/virtual_pc/machine_options.h"

// One line that says which and why (the folder with its control characters
// escaped), or empty when every given folder will do.
std::string RefusedDriveFolder(const MachineOptions& options);
