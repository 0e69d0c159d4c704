// What a refused host file call means to the program: the error code a DOS
// system gives for the same trouble.
#pragma once

#include "platform/machine.h"

// Where the call failed: on the drive's folder itself, or on a file in it.
enum class HostPlace : unsigned char { Folder, File };

// The code for errno err. No code is 0.
ErrorCode CodeForHostError(int err, HostPlace place);
