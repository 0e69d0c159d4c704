// The virtual PC's own command interpreter, for the command lines the
// program gives it: a drive letter and colon, and DEL (or ERASE) with a DOS
// wildcard. It writes its messages on the screen at the cursor, as a DOS
// interpreter does, and never hands a text to a host shell.
#pragma once

#include <string_view>

#include "platform/virtual_pc/console_model.h"
#include "platform/virtual_pc/host/drives/drive_set.h"

// Runs one command line and returns when it has finished. A command that
// fails says so on the screen and raises nothing.
void RunCommandLine(DriveSet& drives, ConsoleModel& screen, std::string_view line);
