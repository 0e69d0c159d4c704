// What reaches the DOS program besides its screen: keys through the BIOS
// keyboard services, the trap key and the ticker delivered at checkpoints,
// counted pauses on the timer interrupt's count, the time of day from the
// BIOS tick count, and random numbers.
#include "platform/console.h"

#include "platform/console_rules.h"
#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_services.h"
#include "platform/machine.h"
#include "platform/random_sequence.h"

std::atomic<std::uint8_t> gAttention{0};

extern "C" {
volatile std::uint32_t gTimerTicks = 0;
volatile std::uint8_t gTrapEnabled = 0;
volatile std::uint8_t gTrapScan = 0;
volatile std::uint8_t gTrapShift = 0;
volatile std::uint8_t gTrapPending = 0;
}

namespace {

// The BIOS tick count at 0040:006C (kBiosSegment); the timer runs at
// 1193180 Hz and ticks every 65536 of its counts.
constexpr std::uint16_t kTickCountOffset = 0x6C;
constexpr std::uint64_t kTimerHz = 1193180;
constexpr std::uint64_t kTickUnits = 65536;
// One count of a counted pause, 0.2 ms, in thousandths of a timer count.
constexpr std::uint64_t kPauseStepMilliUnits = 238636;

struct EventState {
  EventHandler trapHandler = nullptr;
  bool trapDefined = false;
  bool inTrap = false;
  std::uint32_t trapEnables = 0;
  EventHandler tickerHandler = nullptr;
  bool tickerOn = false;
  bool inTicker = false;
  std::uint64_t tickerPeriod = 0;    // timer counts
  std::uint64_t tickerDeadline = 0;  // timer counts since start-up
  std::uint64_t pauseDeadline = 0;   // thousandths of a timer count
  std::uint32_t randomState = kRandomStateAtStart;
};
EventState gEvents;

// Timer counts since start-up, at the resolution of the tick.
std::uint64_t TimerCounts() { return static_cast<std::uint64_t>(gTimerTicks) * kTickUnits; }

std::uint32_t BiosTickCount() {
  // Read twice: the timer interrupt may change it between the two halves.
  for (;;) {
    const std::uint32_t low = FarReadWord(kBiosSegment, kTickCountOffset);
    const std::uint32_t high = FarReadWord(kBiosSegment, kTickCountOffset + 2);
    if (FarReadWord(kBiosSegment, kTickCountOffset) == low) return high << 16 | low;
  }
}

double SecondsNow() {
  return static_cast<double>(BiosTickCount()) * static_cast<double>(kTickUnits) /
         static_cast<double>(kTimerHz);
}

}  // namespace

// ---- Delivery at checkpoints -------------------------------------------------------

bool InTrapHandler() { return gEvents.inTrap; }

void DeliverConsoleEvents() {
  if (gTrapPending != 0) {
    gTrapPending = 0;
    if (gEvents.trapHandler != nullptr && !gEvents.inTrap) {
      gEvents.inTrap = true;
      gEvents.trapHandler();
      gEvents.inTrap = false;
    }
  }
  if (gEvents.tickerOn && !gEvents.inTicker && gEvents.tickerHandler != nullptr &&
      TimerCounts() >= gEvents.tickerDeadline) {
    gEvents.tickerDeadline += gEvents.tickerPeriod;
    // A ticker held up for more than a period does not fire twice in a row.
    if (gEvents.tickerDeadline <= TimerCounts())
      gEvents.tickerDeadline = TimerCounts() + gEvents.tickerPeriod;
    gEvents.inTicker = true;
    gEvents.tickerHandler();
    gEvents.inTicker = false;
  }
}

void DeliverDue() {
  gAttention.store(0, std::memory_order_relaxed);
  DeliverConsoleEvents();
}

// ---- Keyboard -------------------------------------------------------------------

KeyText PollKey() {
  Checkpoint();
  if (!KeyWaiting()) {
    if (ScriptEndsAtKey()) EndProgram(0);
    return KeyText{};
  }
  const std::uint16_t key = ReadKey();
  return KeyText::Of(static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>(key >> 8));
}

// ---- Clock and random numbers -----------------------------------------------------

FixedText<8> TimeOfDay() {
  Checkpoint();
  return TimeOfDayText(static_cast<std::int32_t>(SecondsNow()));
}

float SecondsSinceMidnight() {
  Checkpoint();
  return static_cast<float>(SecondsNow());
}

float NextRandom() {
  Checkpoint();
  float value;
  if (ScriptRandom(value)) return value;
  return NextRandomValue(gEvents.randomState);
}

void SeedRandom(float seed) {
  Checkpoint();
  gEvents.randomState = RandomStateFor(seed);
}

// ---- Events -----------------------------------------------------------------------

void DefineTrapKey(std::uint8_t shiftState, std::uint8_t scanCode) {
  Checkpoint();
  gTrapShift = TrapShiftState(shiftState);
  gTrapScan = scanCode;
  gEvents.trapDefined = true;
}

void BindTrapHandler(EventHandler handler) {
  Checkpoint();
  gEvents.trapHandler = handler;
}

void EnableTrapKey() {
  Checkpoint();
  gTrapEnabled = gEvents.trapDefined ? 1 : 0;
  ++gEvents.trapEnables;
}

void DisableTrapKey() {
  Checkpoint();
  gTrapEnabled = 0;
}

std::uint32_t TrapKeyEnables() {
  Checkpoint();
  return gEvents.trapEnables;
}

void BindTicker(EventHandler handler, int periodSeconds) {
  Checkpoint();
  while (periodSeconds <= 0) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  gEvents.tickerHandler = handler;
  gEvents.tickerPeriod = static_cast<std::uint64_t>(periodSeconds) * kTimerHz;
  gEvents.tickerDeadline = TimerCounts() + gEvents.tickerPeriod;
}

void TickerOn() {
  Checkpoint();
  gEvents.tickerOn = true;
}

void TickerOff() {
  Checkpoint();
  gEvents.tickerOn = false;
}

// ---- Counted pauses -----------------------------------------------------------------

void CountedPause(int counts) {
  ScriptPause();
  for (int count = 1; count <= counts; ++count) {
    Checkpoint();
    // The clock moves in ticks of about 55 ms: the counts run ahead of it
    // by at most one tick and then wait, so a pause keeps its length on
    // average, whatever the processor's speed.
    const std::uint64_t now = TimerCounts() * 1000;
    if (gEvents.pauseDeadline + kTickUnits * 1000 < now) gEvents.pauseDeadline = now;
    gEvents.pauseDeadline += kPauseStepMilliUnits;
    while (gEvents.pauseDeadline > TimerCounts() * 1000 + kTickUnits * 1000) {
      asm volatile("sti\n\thlt");
      Checkpoint();
    }
  }
}
