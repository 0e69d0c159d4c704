// The virtual PC's failure entry with the place of a failure, which its
// operations (console, files, machine) raise their failures through.
#pragma once

#include "platform/machine.h"
#include "platform/virtual_pc/failure_site.h"

// The failure entry with the place of the failure, for a recorder; RaiseError
// is this with no place.
TrapAnswer RaiseAt(const FailureSite& site, ErrorCode code);
