// The drive tests' shared message text.
#include "equipment/storage/drive_message.h"

FixedText<kDriveMessageLength> DriveMessage;
