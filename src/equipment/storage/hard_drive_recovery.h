// The hard drive test's error trap: a full disk frees its room and the image
// is written again; any other failure ends the program with the test screen
// and its two messages left for the technician to read.
#pragma once

#include "platform/machine.h"

TrapAnswer HardDriveRecovery(ErrorCode code);
