// The one place that knows what a virtual PC is made of: memory with the
// BIOS data area that the machine options describe, the devices of the port
// bus (the serial ports), the drives, and the host it is plugged into (a
// terminal, or the headless harness of the tests). Its arrows run one way:
// the assembly makes the parts, then the machine from them; no part reaches
// back into the machine while it is built.
#pragma once

#include <memory>

#include "platform/virtual_pc/virtual_pc.h"

std::unique_ptr<VirtualPc> AssembleVirtualPc(const MachineOptions& options, Host& host);
