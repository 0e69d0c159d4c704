// The CPU arithmetic test on the headless PC: the field writes of rows 17 to
// 19 for given operands, the screen it leaves, the iteration under way at
// the twentieth tick, fresh operands from the clock, ticks between a
// SetCursor and its write, and Esc.
#include "equipment/cpu/cpu_arithmetic.h"

#include <gtest/gtest.h>

#include <sstream>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace cpu_arithmetic_test {

namespace {

const std::string kFieldBlank(17, ' ');
// Far more checkpoints than any of these runs needs.
constexpr std::uint64_t kBudget = 1'000'000;

// What each step of a row did to its result field (columns 48 to 64): a
// number as PutNumber wrote it (without its blanks), "O" for " OVERFLOW ",
// "_" for a blank and nothing after it (the blanking loop, or a show whose
// value failed).
std::vector<std::string> FieldSteps(const std::vector<TraceEntry>& trace, int row) {
  std::vector<const TraceEntry*> writes;
  for (const TraceEntry& e : trace) {
    if ((e.op == ConsoleOp::PutLine || e.op == ConsoleOp::PutNumber) && e.row == row &&
        e.column == 48)
      writes.push_back(&e);
  }
  std::vector<std::string> steps;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i]->text, kFieldBlank) << "every step starts by blanking the field";
    if (i + 1 < writes.size() && writes[i + 1]->text != kFieldBlank) {
      const std::string& text = writes[++i]->text;
      if (text == " OVERFLOW ") {
        steps.push_back("O");
      } else {
        EXPECT_EQ(writes[i]->op, ConsoleOp::PutNumber);
        steps.push_back(text.substr(text[0] == ' ' ? 1 : 0, text.size() - (text[0] == ' ' ? 2 : 1)));
      }
    } else {
      steps.push_back("_");
    }
  }
  return steps;
}

// The expected steps, blank-separated; "#" matches any number.
void ExpectSteps(const std::vector<std::string>& got, const std::string& want, const char* what) {
  std::istringstream in(want);
  std::vector<std::string> expected;
  for (std::string token; in >> token;) expected.push_back(token);
  ASSERT_EQ(got.size(), expected.size()) << what << ": " << ::testing::PrintToString(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (expected[i] == "#") {
      EXPECT_NE(got[i], "O") << what << " step " << i + 1;
      EXPECT_NE(got[i], "_") << what << " step " << i + 1;
    } else {
      EXPECT_EQ(got[i], expected[i]) << what << " step " << i + 1;
    }
  }
}

// Random numbers for the operands: x = floor(5r), so 0.2 gives 1; B = floor(5r) + 2.
float R(int operand) { return static_cast<float>(operand) / 5.0f; }

// One iteration: all twenty ticks come while the first one runs. The run
// ends when the test returns.
void RunOneIteration(HeadlessPc& h, std::vector<float> randoms) {
  h.QueueRandom(std::move(randoms));
  h.StartTrace();
  h.Tick(kCpuTestTicks).WaitFor([](HeadlessPc&) { return false; });
  const RunResult result = h.Run(RunCpuTest, kBudget);
  EXPECT_FALSE(result.ended || result.outOfBudget || result.scriptDone);
}

class CpuArithmeticTest : public ::testing::Test {
 protected:
  CpuArithmeticTest() { BurnInState = BurnInStateRecord{}; }
};

TEST_F(CpuArithmeticTest, FieldWritesForEachOperandSet) {
  struct Case {
    const char* what;
    std::vector<float> randoms;
    const char* operands;  // row 15 from column 48
    const char* row17;
    const char* row18;
    const char* row19;
  };
  const Case cases[] = {
      {"x=1 y=2 z=0 B=2", {R(1), R(2), R(0), R(0)}, "x= 1 y= 2 z= 0 ß= 2 ",
       "6 15 17 21 _ _ 63 63",
       "6 7.5 8.5 8.5 10.5 9.914213 9.914213 9.914213",
       "8.5 64.75 68.75 84.75 80.75 96.75"},
      // X^6 passes the single range at its third update; Y's loop only blanks.
      {"x=y=z=4 B=6", {R(4), R(4), R(4), R(4)}, "x= 4 y= 4 z= 4 ß= 6 ",
       "24 168 1896 22632 271464 3257448  3261548 4.750104E+21 O O O O  _ _ _ _ _ _  O O O O O O",
       "24 30 34 37 39.4 41.4  45.4 43.4 42.65992 42.45947 42.41162 42.40193  "
       "46.40193 44.40193 43.66185 43.46139 43.41355 43.40385  "
       "47.40385 45.40385 44.66378 44.46332 44.41547 44.40578",
       "29.4 1743.36 72701.31 3010361 1.246295E+08 5.159661E+09  "
       "5.159661E+09 5.159661E+09 5.327858E+09 8.003401E+32 O O  O O O O O O"},
      {"x=y=z=0 B=3", {R(0), R(0), R(0), R(1)}, "x= 0 y= 0 z= 0 ß= 3 ",
       "0 0 0  0 0 0  _ _ _  0 0 0",
       "0 0 0  0 0 0  0 0 0  0 0 0",
       "0 0 0  0 0 0  0 0 0"},
      // Not a draw the generator gives: z near 1.5E+19 makes A and Z each
      // about 2.25E+38, in range, and their sum not. The failing show leaves
      // the field blank; the next shows " OVERFLOW ".
      {"a sum that overflows", {R(0), R(0), 3e18f, R(0)}, nullptr,
       "# # # #  _ _  _ O",
       "# #  # #  # #  # #",
       "# O  O O  O O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BurnInState = BurnInStateRecord{};
    HeadlessPc h;
    RunOneIteration(h, c.randoms);
    ExpectSteps(FieldSteps(h.Trace(), 17), c.row17, "row 17");
    ExpectSteps(FieldSteps(h.Trace(), 18), c.row18, "row 18");
    ExpectSteps(FieldSteps(h.Trace(), 19), c.row19, "row 19");
    if (c.operands != nullptr) {
      EXPECT_EQ(h.TextAt(15, 48, 20), c.operands);
    }
  }
}

TEST_F(CpuArithmeticTest, TheScreenAfterAnIteration) {
  HeadlessPc h_;
  RunOneIteration(h_, {R(1), R(2), R(0), R(0)});
  EXPECT_EQ(h_.TextAt(6, 17, 18), "GENERAL CPU TEST  ");
  EXPECT_EQ(h_.TextAt(12, 31, 18), "    TESTING CPU   ");
  EXPECT_EQ(h_.TextAt(15, 9, 63),
            "│     RANDONIZED NUMBERS:(n= 1...ß)    x= 1 y= 2 z= 0 ß= 2    │");
  EXPECT_EQ(h_.TextAt(17, 9, 63),
            "│      ƒ Σ(x+y+z)ⁿ+Σxⁿ+Σyⁿ+Σzⁿ          63                    │");
  EXPECT_EQ(h_.TextAt(18, 9, 63),
            "│      ƒ Σⁿ√(x+y+z)+ⁿ√x+ⁿ√y+ⁿ√z         9.914213              │");
  EXPECT_EQ(h_.TextAt(19, 9, 63),
            "│      ƒ Σ(x-yz)ⁿ+Σ(y-xz)ⁿ+Σ(z-xy)ⁿ     96.75                 │");
  // Every text of the test is bright white on black.
  struct Span { int row, first, last; };
  for (const Span& span : {Span{6, 17, 34}, Span{12, 31, 48}, Span{15, 15, 43}, Span{15, 48, 67},
                           Span{17, 16, 38}, Span{18, 16, 39}, Span{19, 16, 43}, Span{17, 48, 64},
                           Span{18, 48, 64}, Span{19, 48, 64}}) {
    for (int column = span.first; column <= span.last; ++column) {
      EXPECT_EQ(h_.CellAt(span.row, column).foreground, 15) << span.row << "," << column;
      EXPECT_EQ(h_.CellAt(span.row, column).background, 0) << span.row << "," << column;
    }
  }
  EXPECT_EQ(h_.CellAt(6, 11).code, ']');
  EXPECT_EQ(h_.TextAt(4, 48, 24), "  SYSTEM TIME: 08:12:00 ");  // the twentieth tick
  // Returned with the ticker stopped, Esc not trapped and no error trap armed.
  EXPECT_FALSE(h_.TickerOn());
  EXPECT_FALSE(h_.TrapEnabled());
  EXPECT_EQ(h_.ErrorTrap(), nullptr);
  EXPECT_EQ(BurnInState.TestTicks, kCpuTestTicks);
  EXPECT_EQ(BurnInState.Palette.foreground, 15);
}

int CountTexts(const std::vector<TraceEntry>& trace, std::string_view text) {
  int count = 0;
  for (const TraceEntry& e : trace) count += e.text == text ? 1 : 0;
  return count;
}

// Nineteen ticks in the first iteration, the twentieth in the middle of the
// second: the second runs to its end and no third begins.
TEST_F(CpuArithmeticTest, TheIterationUnderWayAtTheTwentiethTickCompletes) {
  HeadlessPc h_;
  h_.QueueRandom({R(1), R(2), R(0), R(0), R(4), R(4), R(4), R(4)});
  h_.StartTrace();
  h_.Tick(kCpuTestTicks - 1)
      .WaitFor([](HeadlessPc& h) {
        return CountTexts(h.Trace(), "RANDONIZED NUMBERS:(n= 1...") == 2 && h.Trace().back().row == 18;
      })
      .Tick(1)
      .WaitFor([](HeadlessPc&) { return false; });
  h_.Run(RunCpuTest, kBudget);
  EXPECT_EQ(CountTexts(h_.Trace(), "RANDONIZED NUMBERS:(n= 1..."), 2);
  ExpectSteps(FieldSteps(h_.Trace(), 19),
              "8.5 64.75 68.75 84.75 80.75 96.75  29.4 # # # # #  # # # # O O  O O O O O O",
              "row 19 of both iterations");
  EXPECT_EQ(BurnInState.TestTicks, kCpuTestTicks);
  EXPECT_FALSE(h_.TickerOn());
}

// The operands that four draws give after SeedRandom at that time of day
// and skip draws before them.
std::string OperandsSeededAt(std::int64_t nanosSinceMidnight, int skip = 0) {
  HeadlessPc reference;
  reference.clock().Advance(nanosSinceMidnight - reference.clock().NanosSinceMidnight());
  SeedRandom(SecondsSinceMidnight());
  for (int i = 0; i < skip; ++i) (void)NextRandom();
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const int v = static_cast<int>(5.0 * NextRandom()) + (i == 3 ? 2 : 0);
    text += std::to_string(v) + (i < 3 ? "," : "");
  }
  return text;
}

// The operands as row 15 showed them, one text per iteration.
std::vector<std::string> ShownOperands(const std::vector<TraceEntry>& trace) {
  std::vector<std::string> shown;
  std::string current;
  for (const TraceEntry& e : trace) {
    if (e.op != ConsoleOp::PutNumber || e.row != 15) continue;
    if (!current.empty()) current += ",";
    current += std::to_string(std::stoi(e.text));
    if (e.args[0] == 1) {  // B ends the line
      shown.push_back(current);
      current.clear();
    }
  }
  return shown;
}

TEST_F(CpuArithmeticTest, EachIterationSeedsItsOperandsFromTheClock) {
  HeadlessPc h_;
  h_.StartTrace();
  h_.WaitFor([](HeadlessPc& h) { return ShownOperands(h.Trace()).size() == 1; })
      .Tick(kCpuTestTicks - 2)
      .WaitFor([](HeadlessPc& h) { return ShownOperands(h.Trace()).size() == 2; })
      .Tick(2)
      .WaitFor([](HeadlessPc&) { return false; });
  h_.Run(RunCpuTest, kBudget);
  const std::int64_t start = 8 * 3600 * kNanosPerSecond;
  const std::int64_t second = start + 18 * 36 * kNanosPerSecond;
  // Without a fresh seed the second iteration would go on with the first
  // one's sequence, which here gives other operands.
  ASSERT_NE(OperandsSeededAt(second), OperandsSeededAt(start, 4));
  EXPECT_EQ(ShownOperands(h_.Trace()),
            (std::vector<std::string>{OperandsSeededAt(start), OperandsSeededAt(second)}));
}

// A tick that falls between a SetCursor and its write: the write lands where
// the cursor was set, in the test's colours.
TEST_F(CpuArithmeticTest, ATickBetweenSetCursorAndItsWriteChangesNothing) {
  struct Case { bool afterBlank; ConsoleOp write; const char* what; };
  const Case cases[] = {
      {false, ConsoleOp::PutLine, "before the blanking of a show"},
      {true, ConsoleOp::PutNumber, "before the number of a show"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessPc h;
    BurnInState = BurnInStateRecord{};
    h.QueueRandom({R(1), R(2), R(0), R(0)});
    h.StartTrace();
    std::size_t tickAt = 0;
    const bool afterBlank = c.afterBlank;
    // The tick falls due at the checkpoint that opens the write.
    h.WaitFor([&tickAt, afterBlank](HeadlessPc& h) {
       const auto& t = h.Trace();
       if (t.size() < 2 || !h.TickerOn()) return false;
       const TraceEntry& last = t.back();
       const TraceEntry& before = t[t.size() - 2];
       if (last.op != ConsoleOp::SetCursor || last.args[0] != 17 || last.args[1] != 48) return false;
       if ((before.op == ConsoleOp::PutLine && before.row == 17 && before.column == 48) != afterBlank)
         return false;
       tickAt = t.size();
       h.clock().Advance(h.TickerDeadline() - h.clock().MonotonicNanos());
       return true;
     })
        .Tick(kCpuTestTicks - 1)
        .WaitFor([](HeadlessPc&) { return false; });
    h.Run(RunCpuTest, kBudget);
    const auto& trace = h.Trace();
    ASSERT_GT(tickAt, 0u);
    std::size_t i = tickAt;
    bool panelDrawn = false;
    for (; i < trace.size(); ++i) {
      const TraceEntry& e = trace[i];
      if (e.op == ConsoleOp::SetCursor && e.args[0] == 8) panelDrawn = true;
      if ((e.op == ConsoleOp::PutLine || e.op == ConsoleOp::PutNumber) && e.row == 17 &&
          e.column == 48)
        break;
    }
    ASSERT_LT(i, trace.size());
    EXPECT_TRUE(panelDrawn) << "the tick ran in between";
    EXPECT_EQ(trace[i].op, c.write);
    EXPECT_EQ(trace[i].foreground, 15);
    EXPECT_EQ(trace[i].background, 0);
    ExpectSteps(FieldSteps(trace, 17), "6 15 17 21 _ _ 63 63", "row 17");
    EXPECT_EQ(BurnInState.TestTicks, kCpuTestTicks);
  }
}

void StartThenCpuTest() {
  DefineEscTrap();
  RunCpuTest();
}

TEST_F(CpuArithmeticTest, EscEndsTheProgramFromInsideTheTest) {
  HeadlessPc h_;
  h_.KeyboardFlags() = 0;  // both locks off, as the cycle leaves them
  h_.Tick(3).Checkpoints(200).PressEsc().Checkpoints(5);
  const RunResult result = h_.Run(StartThenCpuTest, kBudget);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(h_.TickerOn());
  EXPECT_EQ(h_.TextRow(12), std::string(80, ' '));  // the exit cleared the screen
}

}  // namespace

}  // namespace cpu_arithmetic_test
