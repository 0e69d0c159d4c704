// The machine of the drives' safety tests, shared by the tests of what the
// drives refuse and those of the safe opening: drive C: in a temporary
// folder, an error trap that records every code, and a precious file outside
// the folder that no step may touch.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"

namespace drive_safety {

inline constexpr std::string_view kPrecious = "PRECIOUS\r\n";

class SafetyTest : public ::testing::Test {
 protected:
  SafetyTest() : pc_(Options()) {
    ArmRecordingTrap();
    WriteHostFile(outside_ / "VICTIM.ASC", std::string(kPrecious));
  }
  MachineOptions Options() {
    MachineOptions options;
    options.drives[2].folder = c_.Path();
    return options;
  }
  // Every way the program writes or deletes, on one name.
  void EveryWriteTo(const std::string& name) {
    OpenFile(name, FileMode::Append, 2);
    WriteLine(2, "OVERWRITTEN");
    CloseChannel(2);
    WriteMemoryImage(name, 0, 100);
    DeleteFiles(name);
    RunCommand("DEL " + name);
  }
  void ExpectVictimUntouched() {
    EXPECT_EQ(ReadHostFile(outside_ / "VICTIM.ASC"), kPrecious);
  }
  TempFolder c_, outside_;
  HeadlessPc pc_;
};

}  // namespace drive_safety
