// A drive with --drive-sync: every write made durable before its step ends,
// and the folder after a file is made or removed. The files come out the
// same as without it, on a diskette drive and on the fixed disk; and, seen
// from outside by strace, every write that reaches the host on a synced
// diskette is followed by its sync before the next.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "equipment/storage/floppy_test_support.h"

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

// A floppy drive run on a synced drive A; under the test below it runs in
// a process of its own, in the folder and writing its count of host writes
// where the environment says.
TEST(DriveSyncTest, AFloppyRunOnASyncedDisketteEndsClean) {
  BurnInState = BurnInStateRecord{};
  BurnInState.FloppyChoice = 1;
  floppy_test::Diskettes d;
  MachineOptions options = d.Options(4u << 20);
  const char* folder = std::getenv("ZX_SYNC_TEST_FOLDER");
  if (folder != nullptr) options.drives[0].folder = folder;
  options.drives[0].sync = true;
  HeadlessPc h(options);
  h.UntilEnd();
  const RunResult r = h.Run([] {
    floppy_test::FloppyTestWithEscTrap();
    EndProgram(0);
  });
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(HostEntries(options.drives[0].folder).empty());
  EXPECT_GT(h.Drives().Drive(0).HostWrites(), 10u);
  if (const char* count = std::getenv("ZX_SYNC_TEST_WRITES"))
    std::ofstream(count) << h.Drives().Drive(0).HostWrites();
}

// The run above under strace: each write to a file of the folder (of any
// of the write calls) is followed by an fdatasync of the same file before
// the next write, and the writes strace saw are those the drive counts.
TEST(DriveSyncTest, StraceSeesOneSyncPerWriteOnASyncedDiskette) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace here";
  TempFolder folder, out;
  const std::string trace = out / "trace", count = out / "count";
  // A leak check cannot run in a process under a tracer: the sanitizer
  // build's child runs without it (the same run, untraced, has it above).
  // The child runs the one test whatever share of the tests this process
  // was given.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string command =
      "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT "
      "ASAN_OPTIONS='" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0' "
      "ZX_SYNC_TEST_FOLDER='" + folder.Path() + "' ZX_SYNC_TEST_WRITES='" + count +
      "' strace -f -qq -y -o '" + trace +
      "' -e trace=write,pwrite64,writev,pwritev,pwritev2,fdatasync,fsync"
      " /proc/" + std::to_string(::getpid()) + "/exe"
      " --gtest_filter=DriveSyncTest.AFloppyRunOnASyncedDisketteEndsClean >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream lines(trace);
  // "PID call(FD</path>, ..." for the folder's files.
  const std::regex call(R"(^\d+\s+(\w+)\((\d+)<([^>]*)>)");
  std::map<std::string, int> unsynced;  // by file: writes not yet synced
  std::uint64_t writes = 0, syncs = 0;
  int written = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call)) continue;
    const std::string name = m[1], path = m[3];
    if (path.rfind(folder.Path() + "/", 0) != 0) continue;  // the folder's own sync, or no file of it
    if (name == "fdatasync" || name == "fsync") {
      ++syncs;
      unsynced[path] = 0;
    } else {
      ++writes;
      ++written;
      EXPECT_EQ(unsynced[path], 0) << "a write before the last one was synced: " << line;
      unsynced[path] = 1;
    }
  }
  for (const auto& [path, left] : unsynced) EXPECT_EQ(left, 0) << path << " left unsynced";
  EXPECT_GT(writes, 10u);
  EXPECT_EQ(syncs, writes);
  std::uint64_t counted = 0;
  std::ifstream counts(count);
  ASSERT_TRUE(counts.is_open()) << "the run under strace did not run";
  counts >> counted;
  EXPECT_EQ(counted, writes) << "the writes strace saw, against those the drive counted";
  std::printf("strace: %llu writes to the diskette's files, %llu syncs\n",
              static_cast<unsigned long long>(writes), static_cast<unsigned long long>(syncs));
}

}  // namespace

}  // namespace drive_sync_test
