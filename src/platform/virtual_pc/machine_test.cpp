// Memory, ports, the error trap and the end of the program, on the headless PC.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace machine_test {

namespace {

std::vector<std::pair<char, ErrorCode>> gCalls;
TrapAnswer FirstHandler(ErrorCode code) {
  gCalls.emplace_back('1', code);
  return TrapAnswer::SkipStep;
}
TrapAnswer SecondHandler(ErrorCode code) {
  gCalls.emplace_back('2', code);
  return TrapAnswer::SkipStep;
}

// Retries twice, then skips.
int gRetries = 0;
TrapAnswer RetryTwice(ErrorCode code) {
  gCalls.emplace_back('r', code);
  return ++gRetries <= 2 ? TrapAnswer::Retry : TrapAnswer::SkipStep;
}

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() { gCalls.clear(); }
  std::uint8_t& Linear(std::size_t address) { return pc_.MemoryAt(address); }
  HeadlessPc pc_;
};

TEST_F(MachineTest, PeekReachesLinearAddressAndSetsCurrentSegment) {
  Linear(1'048'249) = 0x5A;
  EXPECT_EQ(PeekByte(65500, 249), 0x5A);
  EXPECT_EQ(CurrentSegment(), 65500);
  PokeByte(0x1234, 0x10, 0xA5);
  EXPECT_EQ(Linear(0x12340 + 0x10), 0xA5);
  EXPECT_EQ(CurrentSegment(), 0x1234);
}

TEST_F(MachineTest, AddressesPastTheMegabyteWrapToItsStart) {
  // As on a PC with the A20 line off: 16 x segment + offset past 1 MB
  // reaches the bytes from 0 on, for reads and writes alike, up to the last
  // address real mode has (FFFF:FFFF, linear 10FFEFh).
  Linear(0x0000) = 0x11;
  Linear(0x0417) = 0x22;
  Linear(0xFFEF) = 0x33;
  EXPECT_EQ(PeekByte(0xFFFF, 0x0010), 0x11);
  EXPECT_EQ(PeekByte(0xF042, 0xFFF7), 0x22);
  EXPECT_EQ(PeekByte(0xFFFF, 0xFFFF), 0x33);
  PokeByte(0xFFFF, 0x0020, 0x44);
  EXPECT_EQ(Linear(0x0010), 0x44);
  EXPECT_EQ(PeekByte(0x0001, 0x0000), 0x44);
  // The byte below the megabyte is its own.
  Linear(0xFFFFF) = 0x55;
  EXPECT_EQ(PeekByte(0xFFFF, 0x000F), 0x55);
  EXPECT_EQ(PeekByte(0x0000, 0xFFFF), Linear(0xFFFF));
}

std::vector<std::uint16_t> gSegmentsSeen;
void NoteCurrentSegment() { gSegmentsSeen.push_back(CurrentSegment()); }

TEST_F(MachineTest, AHandlerAtAReadsCheckpointSeesTheSegmentOfTheReadBefore) {
  // The read's fast path (nothing due) and its attended path (a ticker
  // period due, a watch on every read) keep the same segment and order.
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "reads watched" : "no watch");
    gSegmentsSeen.clear();
    if (watched) pc_.RecordReads();
    BindTicker(NoteCurrentSegment, 1);
    TickerOn();
    Linear(300 * 16 + 3) = 0x33;
    PeekByte(100, 1);
    PeekByte(200, 2);
    pc_.clock().AdvanceSeconds(1);
    VirtualPc::RaiseAttention();  // as the host's timer does
    EXPECT_EQ(PeekByte(300, 3), 0x33);
    PeekByte(400, 4);
    TickerOff();
    EXPECT_EQ(gSegmentsSeen, std::vector<std::uint16_t>{200});
    EXPECT_EQ(CurrentSegment(), 400);
    if (watched) {
      const std::vector<std::pair<std::uint16_t, std::uint16_t>> want{
          {100, 1}, {200, 2}, {300, 3}, {400, 4}};
      EXPECT_EQ(pc_.Reads(), want);
    }
  }
}

TEST_F(MachineTest, SegmentAbove65535FailsBeforeAnyAccess) {
  ArmErrorTrap(FirstHandler);
  PeekByte(1000, 0);
  PeekByte(65750, 0);
  PokeByte(70000, 0, 1);
  PeekByte(-1, 0);
  EXPECT_EQ(gCalls, (std::vector<std::pair<char, ErrorCode>>{{'1', 6}, {'1', 6}, {'1', 6}}));
  EXPECT_EQ(CurrentSegment(), 1000);  // the failed accesses left it alone
}

TEST_F(MachineTest, RetryRunsTheFailingStepAgain) {
  ArmErrorTrap(RetryTwice);
  gRetries = 0;
  std::uint16_t stored = 7;
  StoreSegment(stored, 65750);
  EXPECT_EQ(gCalls.size(), 3u);  // the first try and two retries
  EXPECT_EQ(stored, 7);
  StoreSegment(stored, 65500);
  EXPECT_EQ(stored, 65500);
  EXPECT_EQ(gCalls.size(), 3u);
}

TEST_F(MachineTest, BiosDataAreaAtPowerUp) {
  EXPECT_EQ(PeekByte(0, kKeyboardFlagByte), kNumLock);
  EXPECT_EQ(PeekByte(0, kEquipmentByte) & 0xC0, 0x40);  // two floppy drives
  MachineOptions one;
  one.floppies = 1;
  HeadlessPc single(one);
  EXPECT_EQ(PeekByte(0, kEquipmentByte) & 0xC0, 0x00);
}

TEST_F(MachineTest, ArmingASecondTrapReplacesTheFirst) {
  ArmErrorTrap(FirstHandler);
  ArmErrorTrap(SecondHandler);
  SetCursor(0, 0);
  DisarmErrorTrap();
  ArmErrorTrap(FirstHandler);
  SetCursor(99, 1);
  EXPECT_EQ(gCalls, (std::vector<std::pair<char, ErrorCode>>{{'2', 5}, {'1', 5}}));
}

TEST_F(MachineTest, SkipAfterFailingStoreLeavesTheValue) {
  ArmErrorTrap(FirstHandler);
  float x = 1.5f;
  StoreSingle(x, 1e39);
  EXPECT_EQ(x, 1.5f);
  StoreSingle(x, -1e300);
  EXPECT_EQ(x, 1.5f);
  StoreSingle(x, 3.0e38);
  EXPECT_EQ(x, 3.0e38f);
  EXPECT_EQ(gCalls.size(), 2u);
}

TEST_F(MachineTest, FitsSingleAtTheEdgeOfTheRange) {
  EXPECT_TRUE(FitsSingle(3.4028234663852886e38));   // the largest single
  EXPECT_TRUE(FitsSingle(3.4028235677973362e38));   // just below the midpoint to 2^128
  EXPECT_FALSE(FitsSingle(3.4028235677973366e38));  // the midpoint rounds to infinity
  EXPECT_FALSE(FitsSingle(-1e39));
  EXPECT_FALSE(FitsSingle(__builtin_nan("")));
  EXPECT_TRUE(FitsSingle(1e-50));  // underflow is a zero, not an overflow
}

TEST_F(MachineTest, FailureWithNoTrapEndsTheProgramWithItsMessage) {
  SetCursor(2, 80);
  PutText("x");  // the message goes on the next line and leaves this cell alone
  try {
    PeekByte(65750, 0);
    FAIL() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.status, 0);
    EXPECT_EQ(end.message, "Overflow");
  }
  EXPECT_EQ(pc_.TextAt(3, 1, 8), "Overflow");
  EXPECT_EQ(pc_.TextAt(2, 80, 1), "x");
}

TEST_F(MachineTest, PortsWithoutADeviceReadFF) {
  EXPECT_EQ(InPort(0x3F8 + 3), 0x03);  // COM1 line control after reset
  OutPort(0x3FB, 0x80);                // divisor latch access
  OutPort(0x3F8, 0x30);
  EXPECT_EQ(InPort(0x3F8), 0x30);
  OutPort(0x3FB, 0x03);
  EXPECT_EQ(InPort(0x3F9), 0x00);  // the interrupt enable register again
  EXPECT_EQ(InPort(0x378), 0xFF);  // no printer port on this machine
  MachineOptions none;
  none.com2.kind = SerialKind::None;
  HeadlessPc without(none);
  EXPECT_EQ(InPort(0x2FB), 0xFF);
  OutPort(0x2FB, 0x80);
  EXPECT_EQ(InPort(0x2FB), 0xFF);
}

TEST_F(MachineTest, ErrorMessagesOfTheTable) {
  struct Case { ErrorCode code; std::string_view message; };
  const Case cases[] = {{5, "Illegal function call"}, {6, "Overflow"}, {7, "Out of memory"},
                        {53, "File not found"}, {61, "Disk full"}, {70, "Permission denied"},
                        {999, "Unprintable error"}};
  for (const Case& c : cases) EXPECT_EQ(ErrorMessage(c.code), c.message);
}

TEST_F(MachineTest, EndProgramCarriesItsStatus) {
  try {
    EndProgram(0);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(end.message.empty());
  }
}

}  // namespace

namespace {

// An error handler whose own step fails: the inner failure is skipped, the
// handler is not entered again inside itself.
TrapAnswer HandlerWithFailingStep(ErrorCode code) {
  gCalls.emplace_back('h', code);
  std::uint16_t inner = 1;
  StoreSegment(inner, 70000);
  gCalls.emplace_back(inner == 1 ? 's' : '?', 0);
  return TrapAnswer::SkipStep;
}

// The trap key's handler (a way out) stores a segment that fails.
void EscapeWithFailingStep() {
  std::uint16_t inner = 1;
  StoreSegment(inner, 70000);
  gCalls.emplace_back(inner == 1 ? 'e' : '?', 0);
  EndProgram(0);
}

void ArmedTrapThenEsc() {
  PokeByte(0, kKeyboardFlagByte, 0);  // Num Lock off: Esc matches
  ArmErrorTrap(FirstHandler);
  DefineTrapKey(0, 1);
  BindTrapHandler(EscapeWithFailingStep);
  EnableTrapKey();
  for (;;) Checkpoint();
}

TEST_F(MachineTest, AFailureInsideAnErrorHandlerIsSkipped) {
  ArmErrorTrap(HandlerWithFailingStep);
  std::uint16_t stored = 7;
  StoreSegment(stored, 65750);
  EXPECT_EQ(gCalls, (std::vector<std::pair<char, ErrorCode>>{{'h', 6}, {'s', 0}}));
  EXPECT_EQ(stored, 7);
}

TEST_F(MachineTest, AFailureInsideTheWayOutIsNeverHandedToTheArmedTrap) {
  HeadlessPc h;
  h.WaitFor([](HeadlessPc& h) { return h.TrapEnabled(); }).PressEsc().UntilEnd();
  const RunResult result = h.Run(ArmedTrapThenEsc);
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(gCalls, (std::vector<std::pair<char, ErrorCode>>{{'e', 0}}));
}

}  // namespace

}  // namespace machine_test
