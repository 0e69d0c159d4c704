// The last screen of a run as plain text, for the terminal's main screen
// after the alternate screen is given back: an end that leaves a message on
// the screen (an unhandled failure, the hard drive's terminal error) stays
// readable there once the program is gone.
#pragma once

#include <string>

#include "platform/virtual_pc/console_model.h"

// The visible page's rows as UTF-8 lines, each ended by a line feed, with
// trailing blanks cut and the blank rows at the bottom left out; empty when
// the whole page is blank.
std::string LastScreenText(const ConsoleModel& console);
