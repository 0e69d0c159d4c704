// The endless burn-in cycle that item 7 of the menu starts.
#pragma once

[[noreturn]] void RunBurnInCycle();
