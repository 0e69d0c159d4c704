// The CPU arithmetic test. Every number is single precision: each step
// computes in double and converts once, when it stores into a variable
// (StoreSingle) or shows a value (PutNumber); a value that leaves the single
// range fails with 6 into the row's error trap, which marks the row and
// skips the step. From then on the row shows " OVERFLOW " and its updates,
// multiplied by the row's flag, give 0.
#include "equipment/cpu/cpu_arithmetic.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "run/frame.h"
#include "run/pictograms.h"
#include "run/status_panel.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "equipment/cpu/cpu_power.h"

namespace {

// ---- The screen, in the order it is drawn (all bright white on black) --------

constexpr int kForeground = 15, kBackground = 0;
constexpr std::string_view kMessage = "    TESTING CPU   ";  // at the MessageArea
constexpr int kTitleRow = 6, kTitleColumn = 17;              // inside the chip
constexpr std::string_view kTitle = "GENERAL CPU TEST  ";

// Code page 437: 159 florin, 225 sharp s (read as beta, the bound B),
// 228 capital sigma, 251 square root, 252 superscript n.
constexpr std::string_view kFlorin = "\x9F";
constexpr std::string_view kBeta = "\xE1";
constexpr std::string_view kSigma = "\xE4";
constexpr std::string_view kRoot = "\xFB";
constexpr std::string_view kPowerN = "\xFC";
constexpr std::string_view kSpace = " ";

// Row 15: what n runs over (columns 15 to 43), then the operands (48 to 67).
constexpr int kOperandRow = 15;
constexpr int kRangeColumn = 15;
constexpr std::string_view kRangeText = "RANDONIZED NUMBERS:(n= 1...";  // then beta, ")"
constexpr std::string_view kRangeEnd = ")";
constexpr int kOperandColumn = 48;  // "x=" x "y=" y "z=" z beta "=" B

// The labels, the left part of rows 17 to 19. Each part: SetCursor, then its
// items with PutText, the last one with PutLine.
struct LabelPart {
  int row;
  int column;
  std::array<std::string_view, 14> items;
  std::size_t count;
};
template <std::size_t N>
constexpr LabelPart Part(int row, int column, const std::string_view (&items)[N]) {
  LabelPart part{row, column, {}, N};
  for (std::size_t i = 0; i < N; ++i) part.items[i] = items[i];
  return part;
}
constexpr LabelPart kRow17Left = Part(17, 16, {kFlorin, kSpace, kSigma, "(x+y+z)", kPowerN});
constexpr LabelPart kRow17Right = Part(17, 27, {"+", kSigma, "x", kPowerN, "+", kSigma, "y",
                                                kPowerN, "+", kSigma, "z", kPowerN});
constexpr LabelPart kRow18Left =
    Part(18, 16, {kFlorin, kSpace, kSigma, kPowerN, kRoot, "(x+y+z)", "+"});
constexpr LabelPart kRow18Right =
    Part(18, 29, {kPowerN, kRoot, "x", "+", kPowerN, kRoot, "y", "+", kPowerN, kRoot, "z"});
constexpr LabelPart kRow19 =
    Part(19, 16, {kFlorin, kSpace, kSigma, "(x-yz)", kPowerN, "+", kSigma, "(y-xz)", kPowerN, "+",
                  kSigma, "(z-xy)", kPowerN, ""});

// The result field of each row: columns 48 to 64.
constexpr int kFieldColumn = 48;
constexpr std::string_view kFieldBlank = "                 ";  // 17 blanks
constexpr std::string_view kOverflow = " OVERFLOW ";
static_assert(kFieldBlank.size() == 17 && kMessage.size() == 18 && kTitle.size() == 18);

// ---- The test's values --------------------------------------------------------

// Operands, drawn afresh each iteration: x, y, z from 0 to 4, the bound B
// from 2 to 6.
float x, y, z, B;
// Accumulators: A, X, Y, Z for row 17 and again for row 18 (A's final row-18
// value is read by row 19); U, V, W for row 19.
float A, X, Y, Z, U, V, W;
// Row flags: 1 while the row has had no failed step in this iteration.
int F17, F18, F19;

TrapAnswer Row17Failed(ErrorCode) {
  F17 = 0;
  return TrapAnswer::SkipStep;
}
TrapAnswer Row18Failed(ErrorCode) {
  F18 = 0;
  return TrapAnswer::SkipStep;
}
TrapAnswer Row19Failed(ErrorCode) {
  F19 = 0;
  return TrapAnswer::SkipStep;
}

// A sum formed left to right in double.
template <class... Values>
double Sum(Values... values) {
  return (0.0 + ... + static_cast<double>(values));
}

// A product of two operands in double.
double Product(float a, float b) { return static_cast<double>(a) * b; }

// ---- Drawing ------------------------------------------------------------------

void DrawLabel(const LabelPart& part) {
  SetCursor(part.row, part.column);
  for (std::size_t i = 0; i + 1 < part.count; ++i) PutText(part.items[i]);
  PutLine(part.items[part.count - 1]);
}

void Blank(int row) {
  SetCursor(row, kFieldColumn);
  PutLine(kFieldBlank);
}

// The value is worked out only while the row has not failed.
template <class Value>
void Show(int row, int flag, Value value) {
  Blank(row);
  SetCursor(row, kFieldColumn);
  if (flag == 1) {
    PutNumber(value(), LineEnd::NewLine);
  } else {
    PutLine(kOverflow);
  }
}

// ---- One iteration --------------------------------------------------------------

void DrawOperands() {
  StoreSingle(x, Floor(5.0 * NextRandom()));
  StoreSingle(y, Floor(5.0 * NextRandom()));
  StoreSingle(z, Floor(5.0 * NextRandom()));
  StoreSingle(B, Floor(5.0 * NextRandom()) + 2);

  SetCursor(kOperandRow, kRangeColumn);
  PutText(kRangeText);
  PutText(kBeta);
  PutLine(kRangeEnd);

  SetCursor(kOperandRow, kOperandColumn);
  PutText("x=");
  PutNumber(x);
  PutText("y=");
  PutNumber(y);
  PutText("z=");
  PutNumber(z);
  PutText(kBeta);
  PutText("=");
  PutNumber(B, LineEnd::NewLine);
}

// Sums of powers: the powers of s = x + y + z, then each operand raised
// again and again to the fixed power B.
void Row17() {
  DrawLabel(kRow17Left);
  DrawLabel(kRow17Right);
  ArmErrorTrap(Row17Failed);
  F17 = 1;

  StoreSingle(A, Sum(x, y, z));
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(Sum(x, y, z), n)) StoreSingle(A, (A + *p) * F17);
    Show(17, F17, [] { return Sum(A); });
  }
  StoreSingle(X, x);
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(X, B)) StoreSingle(X, (X + *p) * F17);
    Show(17, F17, [] { return Sum(A, X) * F17; });
  }
  StoreSingle(Y, y);
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(Y, B)) StoreSingle(Y, (Y + *p) * F17);
    Blank(17);
  }
  StoreSingle(Z, z);
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(Z, B)) StoreSingle(Z, (Z + *p) * F17);
    Show(17, F17, [] { return Sum(A, X, Y, Z); });
  }
  F17 = 0;
}

// Fractions and roots: s / n summed, then each operand's n-th roots taken
// one after another.
void Row18() {
  DrawLabel(kRow18Left);
  DrawLabel(kRow18Right);
  ArmErrorTrap(Row18Failed);
  F18 = 1;

  StoreSingle(A, Sum(x, y, z));
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(Sum(x, y, z), 1)) StoreSingle(A, (A + *p / n) * F18);
    Show(18, F18, [] { return Sum(A); });
  }
  StoreSingle(X, x);
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(X, 1.0 / n)) StoreSingle(X, *p * F18);
    Show(18, F18, [] { return Sum(A, X); });
  }
  StoreSingle(Y, y);
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(Y, 1.0 / n)) StoreSingle(Y, *p * F18);
    Show(18, F18, [] { return Sum(A, X, Y); });
  }
  StoreSingle(Z, z);
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(Z, 1.0 / n)) StoreSingle(Z, *p * F18);
    Show(18, F18, [] { return Sum(A, X, Y, Z); });
  }
  F18 = 0;
}

// Differences of products, raised to the n-th power and summed; the first
// adds the powers of row 18's final A.
void Row19() {
  DrawLabel(kRow19);
  ArmErrorTrap(Row19Failed);
  F19 = 1;

  StoreSingle(U, x - Product(y, z));
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(A, n)) StoreSingle(U, (U + *p) * F19);
    Show(19, F19, [] { return Sum(U); });
  }
  StoreSingle(V, y - Product(x, z));
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(V, n)) StoreSingle(V, (V + *p) * F19);
    Show(19, F19, [] { return Sum(U, V); });
  }
  StoreSingle(W, z - Product(x, y));
  for (int n = 1; n <= B; ++n) {
    if (const auto p = Power(W, n)) StoreSingle(W, (W + *p) * F19);
    Show(19, F19, [] { return Sum(U, V, W); });
  }
  F19 = 0;
}

}  // namespace

void RunCpuIteration() {
  SeedRandom(SecondsSinceMidnight());
  DrawOperands();
  Row17();
  Row18();
  Row19();
}

void RunCpuTest() {
  SeedRandom(SecondsSinceMidnight());
  BindTrapHandler(ExitProgram);
  EnableTrapKey();
  SetScreen(kTextMode, 1, 0, 0);
  ClearScreen();
  DrawTestScreenFrame();
  ChipPictogram();
  BurnInState.TimeText = TimeOfDay();
  DrawStatusPanel();
  SetColors(kForeground, kBackground);
  BurnInState.Palette = {kForeground, kBackground, 0};
  SetCursor(kMessageRow, kMessageColumn);
  PutLine(kMessage);
  SetCursor(kTitleRow, kTitleColumn);
  PutLine(kTitle);
  ArmTicker();
  BurnInState.TestTicks = 0;

  // The bound is looked at only before an iteration: one that has begun
  // runs to its end.
  while (BurnInState.TestTicks < kCpuTestTicks) RunCpuIteration();

  StopTicker();
  DisableTrapKey();
  DisarmErrorTrap();
}
