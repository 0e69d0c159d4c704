// The MessageArea text of the drive under test, shared by the floppy and hard
// drive tests and read by their recovery handlers to show it again.
#pragma once

#include "platform/text.h"

inline constexpr std::size_t kDriveMessageLength = 18;

extern FixedText<kDriveMessageLength> DriveMessage;
