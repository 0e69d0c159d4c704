// What comes back is checked on the headless PC: a byte changed in a host
// file between the program's write and its read is one corruption record
// with the drive, the file and the block's offset; a clean run has none;
// checking turned off has none; and the program's own steps and screens are
// those of a clean run either way.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "equipment/storage/floppy_drive.h"
#include "equipment/storage/floppy_test_support.h"
#include "equipment/storage/hard_drive.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/host/drives/written_data.h"
#include "run/burn_in_state.h"
#include "run/exit_program.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace drive_verify_test {

namespace {

using floppy_test::Diskettes;
using floppy_test::FloppyTestWithEscTrap;
using floppy_test::kSourceBytes;

// The damage a test does behind the program's back.
enum class Damage { None, ByteChanged, CutShort };

void Spoil(const std::string& path, Damage damage, off_t at) {
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0) << path;
  if (damage == Damage::ByteChanged) {
    char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
    byte = static_cast<char>(byte ^ 0x20);
    ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
  } else if (damage == Damage::CutShort) {
    ASSERT_EQ(::ftruncate(fd, at), 0);
  }
  ::close(fd);
}

struct FloppyCase {
  const char* name;
  Damage damage;
  bool verify;
  std::vector<DriveCorruption> expected;
};

// The source on drive A is spoilt once it is whole and the first copy has
// begun; the drive run goes on to its end. (Each open for input reads the
// source's first 4 KB block, which is what the copy takes of it.)
TEST(DriveVerify, ASourceSpoiltOnTheDisketteIsOneRecordAtItsBlock) {
  const std::vector<FloppyCase> cases = {
      {"clean", Damage::None, true, {}},
      {"a byte changed", Damage::ByteChanged, true, {{0, "SOURCE.ASC", 0, 4096, 0, 0, false}}},
      {"not checked", Damage::ByteChanged, false, {}},
  };
  std::vector<std::string> cleanText;
  for (const FloppyCase& c : cases) {
    SCOPED_TRACE(c.name);
    BurnInState = BurnInStateRecord{};
    BurnInState.FloppyChoice = 1;
    Diskettes d;
    MachineOptions options = d.Options(4u << 20);
    options.drives[0].verify = c.verify;
    HeadlessPc h(options);
    std::vector<DriveCorruption> found;
    h.OnCorruption([&](const DriveCorruption& corruption) { found.push_back(corruption); });
    h.WaitFor([&](HeadlessPc&) {
       return HostSize(d.a / "SOURCE.ASC") == kSourceBytes && HostExists(d.a / "TESTFILE.ASC");
     }).Do([&](HeadlessPc&) { Spoil(d.a / "SOURCE.ASC", c.damage, 100); });
    h.UntilEnd();
    const RunResult r = h.Run([] {
      FloppyTestWithEscTrap();
      EndProgram(0);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].drive, c.expected[i].drive);
      EXPECT_EQ(found[i].file, c.expected[i].file);
      EXPECT_EQ(found[i].offset, c.expected[i].offset);
      EXPECT_EQ(found[i].length, c.expected[i].length);
      EXPECT_NE(found[i].expected, found[i].found);
      EXPECT_FALSE(found[i].shortFile);
    }
    // The program's own course is that of a clean run: no step failed.
    if (cleanText.empty()) cleanText = h.Text();
    EXPECT_EQ(h.Text(), cleanText);
    EXPECT_TRUE(HostEntries(d.a.Path()).empty());
  }
}

void HardDriveTestAsTheCycleRunsIt() {
  DefineEscTrap();
  PokeByte(0, kKeyboardFlagByte, 0);
  RunHardDriveTest();
}

struct ImageCase {
  const char* name;
  Damage damage;
  bool verify;
  bool expected;
  DataMismatch where;
};

// An image is spoilt once the pass has written 20 of them; the pass's
// DEL TESTFILE.* reads each back before it goes, and the run ends by Esc
// once the folder is empty again.
TEST(DriveVerify, AnImageSpoiltBeforeItsDeletionIsFoundByTheReadBack) {
  const std::vector<ImageCase> cases = {
      {"clean", Damage::None, true, false, {}},
      {"a byte changed", Damage::ByteChanged, true, true, {0, 4096, 0, 0, false}},
      {"cut short", Damage::CutShort, true, true, {30000, 50'007 - 30000, 0, 0, true}},
      {"not checked", Damage::ByteChanged, false, false, {}},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    BurnInState = BurnInStateRecord{};
    TempFolder folder;
    MachineOptions options;
    options.drives[2].folder = folder.Path();
    options.drives[2].verify = c.verify;
    HeadlessPc h(options);
    h.SetWayOut(ExitProgram);
    std::vector<DriveCorruption> found;
    h.OnCorruption([&](const DriveCorruption& corruption) { found.push_back(corruption); });
    std::string spoilt;
    h.WaitFor([&](HeadlessPc&) { return HostEntries(folder.Path()).size() >= 20; })
        .Do([&](HeadlessPc&) {
          spoilt = HostEntries(folder.Path())[0];
          Spoil(folder / spoilt, c.damage, c.damage == Damage::CutShort ? 30000 : 1000);
        })
        .WaitFor([&](HeadlessPc&) { return HostEntries(folder.Path()).empty(); })
        .PressEsc()
        .UntilEnd();
    const RunResult r = h.Run(HardDriveTestAsTheCycleRunsIt, 20'000'000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(found.size(), c.expected ? 1u : 0u);
    if (c.expected) {
      EXPECT_EQ(found[0].drive, 2);
      EXPECT_EQ(found[0].file, spoilt);
      EXPECT_EQ(found[0].offset, c.where.offset);
      EXPECT_EQ(found[0].length, c.where.length);
      EXPECT_EQ(found[0].shortFile, c.where.shortFile);
    }
    EXPECT_FALSE(h.RunFailed());
  }
}

// The checksums themselves: what was written block by block comes back
// the same read in other pieces; a change is told once, at its block; a
// write elsewhere than at the end forgets the file.
TEST(DriveVerify, WrittenDataKnowsEachBlockWhateverThePiecesOfTheReads) {
  std::string data(10'000, 'x');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  WrittenData written;
  written.Begin("F");
  for (std::size_t at = 0; at < data.size(); at += 700)
    written.Wrote("F", at, data.data() + at, std::min<std::size_t>(700, data.size() - at));
  EXPECT_EQ(written.KnownBytes("F"), data.size());
  // Read in pieces that do not meet the blocks' bounds: nothing differs.
  for (std::size_t piece : {std::size_t{1000}, std::size_t{4096}, std::size_t{10'000}})
    for (std::size_t at = 0; at < data.size(); at += piece)
      EXPECT_FALSE(written.Check("F", at, data.data() + at,
                                 std::min(piece, data.size() - at)));
  EXPECT_FALSE(written.CheckEnd("F", data.size()));
  std::string changed = data;
  changed[5000] ^= 1;
  const auto m = written.Check("F", 0, changed.data(), changed.size());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->offset, 4096u);
  EXPECT_EQ(m->length, 4096u);
  EXPECT_FALSE(written.Check("F", 0, changed.data(), changed.size())) << "told once";
  const auto cut = written.CheckEnd("F", 9000);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->shortFile);
  EXPECT_EQ(cut->offset, 9000u);
  EXPECT_FALSE(written.Known("F"));
  written.Begin("G");
  written.Wrote("G", 0, data.data(), 100);
  written.Wrote("G", 50, data.data(), 100);  // not at the end: no longer followed
  EXPECT_FALSE(written.Known("G"));
}

}  // namespace

}  // namespace drive_verify_test
