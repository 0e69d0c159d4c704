// The floppy drive test's error trap handler: a full diskette starts the
// copy file afresh and the failed step runs again at once; any other failure
// is told in the message area and waits for the operator's "C".
#pragma once

#include "platform/machine.h"

// Armed by RunFloppyTest. Ends in Retry.
TrapAnswer FloppyRecovery(ErrorCode code);
// The request on row 17 to see to the drive and type C, in bright white on
// black over the middle of the progress field.
void ContinuePrompt();
