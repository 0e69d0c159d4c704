// The file operations on the headless PC, with drives in temporary folders:
// channels, appends, items, memory images, deleting, the cluster count of a
// diskette, write protection, and Retry after the handler made room.
#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace dos_files_test {

namespace {

const std::string kSourceLine(229, 'N');  // a line of the floppy test's source file

class DosFilesTest : public ::testing::Test {
 protected:
  explicit DosFilesTest(MachineOptions options = {}) : pc_(WithFolders(options, a_, b_, c_)) {
    ArmRecordingTrap();
  }
  static MachineOptions WithFolders(MachineOptions options, TempFolder& a, TempFolder& b,
                                    TempFolder& c) {
    options.drives[0].folder = a.Path();
    options.drives[1].folder = b.Path();
    options.drives[2].folder = c.Path();
    return options;
  }
  const std::vector<ErrorCode>& Raised() const { return gTrapRecord.codes; }

  TempFolder a_, b_, c_;
  HeadlessPc pc_;
};

TEST_F(DosFilesTest, AppendCreatesThenAddsBehindTheLastLine) {
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteLine(2, "FIRST");
  CloseChannel(2);
  EXPECT_EQ(ReadHostFile(c_ / "TESTFILE.ASC"), "FIRST\r\n");

  // A file that was there before the program keeps every byte.
  WriteHostFile(c_ / "SOURCE.ASC", "OLD,LINE\r\n");
  OpenFile("SOURCE.ASC", FileMode::Append, 1);
  CloseChannel(1);
  OpenFile("SOURCE.ASC", FileMode::Append, 1);
  OpenFile("SOURCE.ASC", FileMode::Append, 1);  // opened again: closed first, not emptied
  WriteLine(1, "NEW");
  CloseChannel(1);
  EXPECT_EQ(ReadHostFile(c_ / "SOURCE.ASC"), "OLD,LINE\r\nNEW\r\n");
  EXPECT_TRUE(Raised().empty());
}

TEST_F(DosFilesTest, ASecondCloseDoesNothing) {
  CloseChannel(2);  // never opened
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteLine(2, "ONCE");
  CloseChannel(2);
  CloseChannel(2);
  CloseAll();
  EXPECT_EQ(ReadHostFile(c_ / "TESTFILE.ASC"), "ONCE\r\n");
  EXPECT_TRUE(Raised().empty());
}

TEST_F(DosFilesTest, ItemsEndAtACommaOrTheLineEnd) {
  struct Case { const char* what; std::string content; std::vector<std::string> items; };
  const std::string longItem(300, 'L');
  // CR at the last byte of the first read, its LF at the first of the next.
  std::string split = Lines("Z", 1364) + "YYY\r\nEND\r\n";
  std::vector<std::string> splitItems(1364, "Z");
  splitItems.push_back("YYY");
  splitItems.push_back("END");
  const Case cases[] = {
      {"commas and lines", "A,B\r\nC\r\n", {"A", "B", "C"}},
      {"empty items", ",\r\n\r\n", {"", "", ""}},
      {"last line without CR LF", "X\r\nLAST", {"X", "LAST"}},
      {"LF alone ends a line", "A\nB\n", {"A", "B"}},
      {"blanks are kept", " A , B\r\n", {" A ", " B"}},
      {"empty file", "", {}},
      {"long item goes on in the next", longItem + "\r\n",
       {std::string(255, 'L'), std::string(45, 'L')}},
      {"CR LF across reads", split, splitItems},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile(c_ / "SOURCE.ASC", c.content);
    OpenFile("SOURCE.ASC", FileMode::Input, 1);
    std::vector<std::string> items;
    for (std::size_t i = 0; i < c.items.size(); ++i) items.emplace_back(ReadItem(1).View());
    EXPECT_EQ(items, c.items);
    EXPECT_TRUE(Raised().empty());
    EXPECT_EQ(ReadItem(1).View(), "");
    EXPECT_EQ(Raised(), std::vector<ErrorCode>{kInputPastEnd});
    CloseChannel(1);
    gTrapRecord.codes.clear();

    // The same items read into one text, which held a longer one before.
    OpenFile("SOURCE.ASC", FileMode::Input, 1);
    FixedText<kMaxItem> item;
    item.Assign(std::string(kMaxItem, 'Q'));
    std::vector<std::string> into;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      ReadItem(1, item);
      into.emplace_back(item.View());
    }
    EXPECT_EQ(into, c.items);
    EXPECT_TRUE(Raised().empty());
    ReadItem(1, item);
    EXPECT_EQ(item.View(), "");
    EXPECT_EQ(Raised(), std::vector<ErrorCode>{kInputPastEnd});
    CloseChannel(1);
    gTrapRecord.codes.clear();
  }
}

TEST_F(DosFilesTest, TheFloppyPatternReadsAndAppendsOnTwoChannels) {
  WriteHostFile(c_ / "SOURCE.ASC", Lines(kSourceLine, 40));
  for (int round = 0; round < 3; ++round) {
    OpenFile("SOURCE.ASC", FileMode::Input, 1);
    OpenFile("TESTFILE.ASC", FileMode::Append, 2);
    for (int i = 0; i < 10; ++i) WriteLine(2, ReadItem(1));
    CloseChannel(1);
    CloseChannel(2);
  }
  EXPECT_TRUE(ReadHostFile(c_ / "TESTFILE.ASC") == Lines(kSourceLine, 30));
  EXPECT_TRUE(Raised().empty());
}

TEST_F(DosFilesTest, NamesMatchWithoutRegardToCase) {
  WriteHostFile(c_ / "source.asc", "LOWER\r\n");
  OpenFile("SOURCE.ASC", FileMode::Input, 1);
  EXPECT_EQ(ReadItem(1).View(), "LOWER");
  CloseChannel(1);

  OpenFile("Source.Asc", FileMode::Append, 2);  // the file there, not a second one
  WriteLine(2, "MORE");
  CloseChannel(2);
  EXPECT_EQ(ReadHostFile(c_ / "source.asc"), "LOWER\r\nMORE\r\n");
  EXPECT_FALSE(HostExists(c_ / "SOURCE.ASC"));

  OpenFile("NewFile.Txt", FileMode::Append, 2);  // a new file gets the program's spelling
  CloseChannel(2);
  EXPECT_TRUE(HostExists(c_ / "NewFile.Txt"));

  DeleteFiles("SOURCE.asc");
  EXPECT_FALSE(HostExists(c_ / "source.asc"));
  EXPECT_TRUE(Raised().empty());
}

TEST_F(DosFilesTest, FilesAddedAndRemovedBehindTheProgramsBackCount) {
  WriteMemoryImage("TESTFILE.001", 0, 10);
  WriteHostFile(c_ / "SOURCE.ASC", "ADDED\r\n");
  OpenFile("SOURCE.ASC", FileMode::Input, 1);
  EXPECT_EQ(ReadItem(1).View(), "ADDED");
  CloseChannel(1);
  ASSERT_EQ(std::remove((c_ / "TESTFILE.001").c_str()), 0);
  DeleteFiles("TESTFILE.001");
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kFileNotFound});
}

TEST_F(DosFilesTest, AFolderReplacedBehindTheDrivesBackIsSeen) {
  // A diskette drive looks at its folder at every step: a swapped stick.
  RunCommand("A:");
  WriteMemoryImage("TESTFILE.001", 0, 10);
  const std::string oldA = a_.Path() + ".old";
  ASSERT_EQ(std::rename(a_.Path().c_str(), oldA.c_str()), 0);
  ASSERT_EQ(::mkdir(a_.Path().c_str(), 0700), 0);
  WriteMemoryImage("TESTFILE.002", 0, 10);
  EXPECT_TRUE(HostExists(a_ / "TESTFILE.002"));
  EXPECT_EQ(HostEntries(oldA), std::vector<std::string>{"TESTFILE.001"});

  // The fixed disk keeps its folder open and looks again within a tenth of
  // a second.
  RunCommand("C:");
  WriteMemoryImage("TESTFILE.001", 0, 10);
  const std::string oldC = c_.Path() + ".old";
  ASSERT_EQ(std::rename(c_.Path().c_str(), oldC.c_str()), 0);
  ASSERT_EQ(::mkdir(c_.Path().c_str(), 0700), 0);
  pc_.clock().AdvanceSeconds(0.1);
  WriteMemoryImage("TESTFILE.002", 0, 10);
  EXPECT_TRUE(HostExists(c_ / "TESTFILE.002"));
  EXPECT_EQ(HostEntries(oldC), std::vector<std::string>{"TESTFILE.001"});
  EXPECT_TRUE(Raised().empty());
  for (const std::string& old : {oldA, oldC}) {
    std::remove((old + "/TESTFILE.001").c_str());
    ::rmdir(old.c_str());
  }
}

TEST_F(DosFilesTest, AVanishedFolderIsNotReadyUntilItIsBack) {
  static std::string folder;
  folder = c_.Path();
  WriteMemoryImage("TESTFILE.001", 0, 10);
  std::remove((c_ / "TESTFILE.001").c_str());
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  WriteMemoryImage("TESTFILE.002", 0, 10);  // still within the fixed disk's tenth
  pc_.clock().AdvanceSeconds(0.1);
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  EXPECT_EQ(Raised(), std::vector<ErrorCode>(2, kDiskNotReady));
  EXPECT_FALSE(HostExists(folder));  // a folder the options name is never made

  // The operator puts it right; Retry carries on.
  gTrapRecord.answer = [](ErrorCode) {
    ::mkdir(folder.c_str(), 0700);
    return TrapAnswer::Retry;
  };
  WriteMemoryImage("TESTFILE.003", 0, 10);
  EXPECT_EQ(Raised().size(), 3u);
  EXPECT_EQ(HostSize(c_ / "TESTFILE.003"), 17);
}

TEST_F(DosFilesTest, DeleteFilesOfAMissingFileFailsButDelDoesNot) {
  DeleteFiles("TESTFILE.ASC");
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kFileNotFound});
  SetCursor(12, 7);
  RunCommand("DEL TESTFILE.*");
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kFileNotFound});  // nothing more
  EXPECT_EQ(pc_.TextAt(12, 7, 14), "File not found");
  EXPECT_EQ(CursorRow(), 13);
  EXPECT_EQ(CursorColumn(), 1);

  WriteHostFile(c_ / "TESTFILE.ASC", "x");
  WriteHostFile(c_ / "TESTFILE.001", "x");
  DeleteFiles("TESTFILE.ASC");
  EXPECT_FALSE(HostExists(c_ / "TESTFILE.ASC"));
  EXPECT_TRUE(HostExists(c_ / "TESTFILE.001"));
  EXPECT_EQ(Raised().size(), 1u);
}

TEST_F(DosFilesTest, MemoryImageHoldsTheHeaderAndTheBytes) {
  for (int i = 0; i < 5; ++i) PokeByte(0x1234, static_cast<std::uint16_t>(0x10 + i), 0xA0 + i);
  WriteHostFile(c_ / "TESTFILE.001", std::string(5000, 'x'));  // emptied, not added to
  WriteMemoryImage("TESTFILE.001", 0x10, 5);
  EXPECT_EQ(ReadHostFile(c_ / "TESTFILE.001"),
            std::string("\xFD\x34\x12\x10\x00\x05\x00\xA0\xA1\xA2\xA3\xA4", 12));

  // Offsets wrap within the segment, as on an 8086.
  PokeByte(0x2000, 0xFFFF, 0x11);
  PokeByte(0x2000, 0x0000, 0x22);
  WriteMemoryImage("TESTFILE.002", 0xFFFF, 2);
  EXPECT_EQ(ReadHostFile(c_ / "TESTFILE.002"),
            std::string("\xFD\x00\x20\xFF\xFF\x02\x00\x11\x22", 9));
  EXPECT_TRUE(Raised().empty());
}

// A 1440K diskette: 2880 clusters.
class DisketteTest : public DosFilesTest {
 protected:
  static MachineOptions Diskette() {
    MachineOptions options;
    options.drives[0].size = 1440 * 1024;
    return options;
  }
  DisketteTest() : DosFilesTest(Diskette()) { RunCommand("A:"); }
};

TEST_F(DisketteTest, TheFloppyTestsFilesDoNotFit) {
  // The source (9,240 bytes, 19 clusters) and the 7,050 lines of the test
  // file (1,628,550 bytes) are more than the diskette holds.
  WriteHostFile(a_ / "SOURCE.ASC", Lines(kSourceLine, 40));
  constexpr std::size_t kRoom = (2880 - 19) * 512;  // the test file's clusters
  constexpr std::size_t kLinesThatFit = kRoom / 231;
  int round = 0;
  for (; round < 705 && Raised().empty(); ++round) {
    OpenFile("SOURCE.ASC", FileMode::Input, 1);
    OpenFile("TESTFILE.ASC", FileMode::Append, 2);
    for (int i = 0; i < 10; ++i) WriteLine(2, ReadItem(1));
    CloseChannel(1);
    CloseChannel(2);  // after a 61: succeeds, raises nothing
  }
  // Every line of the last round after the last one that fit failed, and
  // the file holds whole lines only.
  EXPECT_EQ(round, static_cast<int>(kLinesThatFit / 10) + 1);
  EXPECT_EQ(Raised(), std::vector<ErrorCode>(10 - kLinesThatFit % 10, kDiskFull));
  EXPECT_EQ(HostSize(a_ / "TESTFILE.ASC"), static_cast<long>(kLinesThatFit * 231));
  EXPECT_TRUE(ReadHostFile(a_ / "TESTFILE.ASC") == Lines(kSourceLine, kLinesThatFit));

  // Nothing more fits; deleting makes room again.
  gTrapRecord.codes.clear();
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteLine(2, kSourceLine);
  CloseChannel(2);
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kDiskFull});
  RunCommand("DEL TESTFILE.*");
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteLine(2, "X");
  CloseChannel(2);
  EXPECT_EQ(Raised().size(), 1u);
  EXPECT_EQ(ReadHostFile(a_ / "TESTFILE.ASC"), "X\r\n");
}

TEST_F(DisketteTest, FilesThatWereThereBeforeTakeTheirClusters) {
  WriteHostFile(a_ / "OLD.DAT", std::string(1'000'000, 'o'));  // 1954 clusters
  int written = 0;
  for (int i = 1; i <= 20 && Raised().empty(); ++i) {
    WriteMemoryImage("TESTFILE.0" + std::to_string(10 + i), 0, 50000);  // 98 clusters each
    if (Raised().empty()) ++written;
  }
  EXPECT_EQ(written, (2880 - 1954) / 98);
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kDiskFull});
  // The image that did not fit left no file and no channel behind.
  EXPECT_FALSE(HostExists(a_ / ("TESTFILE.0" + std::to_string(10 + written + 1))));
  CloseAll();
  EXPECT_EQ(Raised().size(), 1u);
}

TEST_F(DisketteTest, RoomTheOperatorMadeCountsAtOnce) {
  int n = 1;
  for (; n < 40 && Raised().empty(); ++n) WriteMemoryImage("TESTFILE.0" + std::to_string(10 + n), 0, 50000);
  ASSERT_EQ(Raised(), std::vector<ErrorCode>{kDiskFull});
  // Deleted behind the program's back, with no time passing on its clock:
  // the drive reads its folder again before it says it is full.
  ASSERT_EQ(std::remove((a_ / "TESTFILE.011").c_str()), 0);
  WriteMemoryImage("TESTFILE.099", 0, 50000);
  ASSERT_EQ(std::remove((a_ / "TESTFILE.012").c_str()), 0);
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  for (int i = 0; i < 100; ++i) WriteLine(2, kSourceLine);
  CloseChannel(2);
  EXPECT_EQ(Raised().size(), 1u);
  EXPECT_EQ(HostSize(a_ / "TESTFILE.099"), 50007);
  EXPECT_EQ(HostSize(a_ / "TESTFILE.ASC"), 100 * 231);
}

TEST_F(DisketteTest, RetryAfterTheHandlerDeletedAFileSucceeds) {
  gTrapRecord.answer = [](ErrorCode code) {
    if (code != kDiskFull) return TrapAnswer::SkipStep;
    DeleteFiles("TESTFILE.001");
    return TrapAnswer::Retry;
  };
  int n = 0;
  while (HostExists(a_ / "TESTFILE.001") || n == 0) {
    ++n;
    WriteMemoryImage("TESTFILE." + std::string(n < 10 ? "00" : "0") + std::to_string(n), 0, 50000);
    ASSERT_LT(n, 40);
  }
  EXPECT_EQ(n, 2880 / 98 + 1);  // the one that did not fit at first
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kDiskFull});
  EXPECT_EQ(HostSize(a_ / ("TESTFILE.0" + std::to_string(n))), 50007);

  // The same for a line: the handler frees the diskette and the line goes on.
  gTrapRecord.answer = [](ErrorCode) {
    RunCommand("DEL TESTFILE.0*");
    return TrapAnswer::Retry;
  };
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  for (int i = 0; i < 600; ++i) WriteLine(2, kSourceLine);
  CloseChannel(2);
  EXPECT_EQ(Raised().size(), 2u);
  EXPECT_TRUE(ReadHostFile(a_ / "TESTFILE.ASC") == Lines(kSourceLine, 600));
}

class WriteProtectTest : public DosFilesTest {
 protected:
  static MachineOptions Protected() {
    MachineOptions options;
    options.drives[0].writeProtected = true;
    return options;
  }
  WriteProtectTest() : DosFilesTest(Protected()) { RunCommand("A:"); }
};

TEST_F(WriteProtectTest, AProtectedDisketteRefusesEveryWrite) {
  WriteHostFile(a_ / "SOURCE.ASC", "READ,ME\r\n");
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  OpenFile("SOURCE.ASC", FileMode::Append, 2);
  WriteMemoryImage("TESTFILE.001", 0, 10);
  DeleteFiles("SOURCE.ASC");
  EXPECT_EQ(Raised(), (std::vector<ErrorCode>{kPermissionDenied, kPermissionDenied,
                                              kPermissionDenied, kPermissionDenied}));
  EXPECT_FALSE(HostExists(a_ / "TESTFILE.ASC"));
  EXPECT_FALSE(HostExists(a_ / "TESTFILE.001"));
  EXPECT_EQ(ReadHostFile(a_ / "SOURCE.ASC"), "READ,ME\r\n");

  OpenFile("SOURCE.ASC", FileMode::Input, 1);  // reading is fine
  EXPECT_EQ(ReadItem(1).View(), "READ");
  CloseChannel(1);
  SetCursor(5, 1);
  RunCommand("DEL SOURCE.ASC");
  EXPECT_EQ(pc_.TextAt(5, 1, 35), "Write protect error writing drive A");
  EXPECT_EQ(Raised().size(), 4u);
}

TEST_F(DosFilesTest, ChannelsOutOfUseOrInTheWrongModeAreRefused) {
  WriteHostFile(c_ / "SOURCE.ASC", "A\r\n");
  WriteLine(2, "NOT OPEN");
  (void)ReadItem(1);
  OpenFile("SOURCE.ASC", FileMode::Input, 3);
  OpenFile("SOURCE.ASC", FileMode::Input, 1);
  WriteLine(1, "INPUT ONLY");
  EXPECT_EQ(Raised(), std::vector<ErrorCode>(4, kIllegalFunctionCall));
  EXPECT_EQ(ReadHostFile(c_ / "SOURCE.ASC"), "A\r\n");
}

TEST_F(DosFilesTest, TheHeadlessPcKeepsDefaultDrivesInTemporaryFolders) {
  std::array<std::string, 3> folders;
  {
    HeadlessPc h;  // no folders given
    for (std::size_t i = 0; i < 3; ++i) {
      folders[i] = h.Options().drives[i].folder;
      EXPECT_NE(folders[i].find("zyntraplex-drive-"), std::string::npos) << folders[i];
      EXPECT_TRUE(HostExists(folders[i]));
    }
    WriteMemoryImage("TESTFILE.001", 0, 10);
    EXPECT_EQ(HostSize(folders[2] + "/TESTFILE.001"), 17);
  }
  for (const std::string& folder : folders) EXPECT_FALSE(HostExists(folder));
}

}  // namespace

}  // namespace dos_files_test
