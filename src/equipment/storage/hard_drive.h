// The hard drive test: image passes on drive C:, each of 235 memory images
// written back to back and deleted with one command, until 20 ticks have
// passed; and its way out, which deletes the images before the exit.
#pragma once

void RunHardDriveTest();
// The Esc handler while the test runs: closes every channel, deletes the
// images, then ends as every way out does. Never returns.
[[noreturn]] void HardDriveEscape();
