// A drive with --drive-sync: every write made durable before its step ends,
// and the folder after a file is made or removed. The files come out the
// same as without it, on a diskette drive and on the fixed disk.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace drive_sync_test {

namespace {

TEST(DriveSyncTest, SyncedDrivesWriteTheSameFiles) {
  for (const bool sync : {false, true}) {
    for (const int drive : {0, 2}) {
      SCOPED_TRACE(std::string(sync ? "synced " : "plain ") + (drive == 0 ? "A:" : "C:"));
      TempFolder folder;
      MachineOptions options;
      options.drives[static_cast<std::size_t>(drive)].folder = folder.Path();
      options.drives[static_cast<std::size_t>(drive)].sync = sync;
      HeadlessPc pc(options);
      ArmRecordingTrap();
      if (drive == 0) RunCommand("A:");
      PokeByte(0x40, 0, 0x42);
      WriteMemoryImage("TESTFILE.000", 0, 1);
      WriteMemoryImage("TESTFILE.000", 0, 1);  // emptied and written again
      OpenFile("TESTFILE.ASC", FileMode::Append, 2);
      WriteLine(2, "ONE");
      CloseChannel(2);
      OpenFile("TESTFILE.ASC", FileMode::Append, 2);
      WriteLine(2, "TWO");
      CloseChannel(2);
      EXPECT_TRUE(gTrapRecord.codes.empty());
      EXPECT_EQ(ReadHostFile(folder / "TESTFILE.000"), std::string("\xFD\x40\x00\x00\x00\x01\x00\x42", 8));
      EXPECT_EQ(ReadHostFile(folder / "TESTFILE.ASC"), "ONE\r\nTWO\r\n");
      RunCommand("DEL TESTFILE.*");
      EXPECT_TRUE(HostEntries(folder.Path()).empty());
      EXPECT_TRUE(gTrapRecord.codes.empty());
    }
  }
}

}  // namespace

}  // namespace drive_sync_test
