// The headless virtual PC's script runner and screen grids.
#include "platform/virtual_pc/headless/headless_pc.h"

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/virtual_pc/assembly.h"
#include "platform/virtual_pc/host/scope_exit.h"
#include "platform/virtual_pc/memory_bus.h"

namespace {
// RecordRead receives only a segment and an offset, with no object to reach, so the log sits here
// and all HeadlessPc objects in the process share it.
std::vector<std::pair<std::uint16_t, std::uint16_t>> gReads;
void RecordRead(std::uint16_t segment, std::uint16_t offset) { gReads.emplace_back(segment, offset); }
}  // namespace

std::string GlyphText(std::uint8_t code) {
  char bytes[4];
  const std::size_t n = Cp437ToUtf8(code, bytes);
  return std::string(bytes, n);
}

namespace {

// Gives every drive without a folder a new temporary one, noted in made.
MachineOptions WithTemporaryDrives(MachineOptions options, std::vector<std::string>& made) {
  const char* tmp = std::getenv("TMPDIR");
  // Only an absolute TMPDIR is taken; an unset, empty or relative one falls back to /tmp.
  const std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  for (std::size_t i = 0; i < options.drives.size(); ++i) {
    // A folder the caller chose is never noted in made, and the destructor deletes just what is
    // noted there, so the caller's files survive.
    if (!options.drives[i].folder.empty()) continue;
    // Index 1 gives drive B. The name must be a writable string, since mkdtemp replaces the six
    // X's in place; afterwards path holds the real folder.
    std::string path = base + "/zyntraplex-drive-" + static_cast<char>('A' + i) + ".XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) continue;  // the drive is then not ready
    options.drives[i].folder = path;
    made.push_back(std::move(path));
  }
  return options;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  (void)std::remove(path);  // what cannot go stays; the rest still goes
  // Any other value would end the nftw walk at this entry.
  return 0;
}

}  // namespace

// WithTemporaryDrives fills temporaryDrives_ while pc_ is being initialised, so the class must
// declare temporaryDrives_ ahead of pc_. During assembly *this is already handed out, but pc_ is
// still empty.
HeadlessPc::HeadlessPc(MachineOptions options)
    : pc_(AssembleVirtualPc(WithTemporaryDrives(std::move(options), temporaryDrives_), *this)) {}

HeadlessPc::~HeadlessPc() {
  WatchMemoryReads(nullptr);
  pc_.reset();  // channels closed before their folders go
  // Depth first, links removed and never followed, never into another mount.
  for (const std::string& folder : temporaryDrives_)
    ::nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// A step returns true when it is done and false to be run again at the next checkpoint; Pump keeps
// it at the front until then. The steps therefore run strictly in the order they were added.
HeadlessPc& HeadlessPc::Add(std::function<bool(HeadlessPc&)> run) {
  script_.push_back(Step{std::move(run)});
  return *this;
}

HeadlessPc& HeadlessPc::Press(char c) {
  const auto key = KeyForChar(c);
  // A character that KeyForChar does not know is still pressed, with scan code 0 and no shift keys
  // held.
  return Press(key.value_or(KeyEvent{static_cast<std::uint8_t>(c), 0, 0}));
}

HeadlessPc& HeadlessPc::Press(KeyEvent key) {
  return Add([key](HeadlessPc& h) {
    h.pc().PressKey(key);
    return true;
  });
}

HeadlessPc& HeadlessPc::PressEsc(std::uint8_t held) {
  return Press(KeyEvent{27, kScanEsc, held});
}

// Adds count separate steps, because Pump runs at most one per checkpoint and the program gets to
// run between two ticks. Each step waits until the ticker is on, then moves the clock to its
// deadline: with the clock at 300 and the deadline at 500 it advances by 200. A deadline already
// passed leaves the clock alone.
HeadlessPc& HeadlessPc::Tick(int count) {
  for (int i = 0; i < count; ++i) {
    Add([](HeadlessPc& h) {
      VirtualPc& pc = h.pc();
      if (!pc.ticker.on) return false;
      const std::int64_t wait = pc.ticker.deadline - h.clock_.MonotonicNanos();
      if (wait > 0) h.clock_.Advance(wait);
      return true;
    });
  }
  return *this;
}

HeadlessPc& HeadlessPc::Advance(double seconds) {
  return Add([seconds](HeadlessPc& h) {
    h.clock_.AdvanceSeconds(seconds);
    return true;
  });
}

HeadlessPc& HeadlessPc::Checkpoints(std::uint64_t n) {
  return Add([n](HeadlessPc& h) {
    // One counter serves all such steps, since only the front step runs and it resets the count
    // when done. With n = 3 two visits return false and the third finishes; n = 0 finishes at the
    // first, like n = 1.
    if (++h.waitCount_ < n) return false;
    h.waitCount_ = 0;
    return true;
  });
}

HeadlessPc& HeadlessPc::WaitFor(std::function<bool(HeadlessPc&)> condition) {
  return Add([condition = std::move(condition)](HeadlessPc& h) { return condition(h); });
}

HeadlessPc& HeadlessPc::Do(std::function<void(HeadlessPc&)> action) {
  return Add([action = std::move(action)](HeadlessPc& h) {
    action(h);
    return true;
  });
}

void HeadlessPc::RecordReads() {
  gReads.clear();
  WatchMemoryReads(RecordRead);
}

const std::vector<std::pair<std::uint16_t, std::uint16_t>>& HeadlessPc::Reads() const {
  return gReads;
}

// This step never finishes, so steps added after it never run and the script never counts as done.
// The run then lasts until the program ends or the budget is spent.
HeadlessPc& HeadlessPc::UntilEnd() {
  return Add([](HeadlessPc&) { return false; });
}

void HeadlessPc::QueueRandom(std::vector<float> values) {
  pc_->random.scripted = std::move(values);
  // The position belongs to the old list, so it starts over with the new one.
  pc_->random.scriptedNext = 0;
}

void HeadlessPc::UseCardWithPages(int textPages, int monoPages, int colorPages) {
  ConsoleModel& model = pc_->console;
  model.customPages = std::array<int, 3>{textPages, monoPages, colorPages};
  // The mode is entered only once the page counts are in place, and the machine is left in text
  // mode.
  model.EnterMode(0);
}

// Drives the script from the program's checkpoints. An exhausted budget is tested before an empty
// script, so it wins when both hold. The empty script stops the run one checkpoint after the last
// step finished, which lets the program react to that step first.
void HeadlessPc::Pump(VirtualPc& pc) {
  // A step's own operations pass checkpoints too: they do not run the script.
  if (!running_ || pumping_) return;
  if (pc.checkpoints > budget_) throw ScriptStop{true};
  if (script_.empty()) throw ScriptStop{false};
  pumping_ = true;
  // Cleared even when the step throws; otherwise each later call would return at once and the
  // script would stand still.
  const ScopeExit done([this] { pumping_ = false; });
  if (script_.front().run(*this)) script_.pop_front();
}

RunResult HeadlessPc::Run(void (*entry)(), std::uint64_t budget) {
  RunResult result;
  running_ = true;
  // The budget counts from here, not from the machine's start: with 1000 checkpoints passed and a
  // budget of 500, the run is stopped at checkpoint 1501.
  budget_ = pc_->checkpoints + budget;
  pc_->SetAlwaysAttend(true);
  // Both ways of stopping arrive as exceptions thrown through the program's own frames. If entry
  // simply returns, none of the flags below is set. Steps left over stay queued for the next Run.
  try {
    entry();
  } catch (const ProgramEnd& end) {
    result.ended = true;
    result.status = end.status;
    result.message = end.message;
    result.keepScreen = end.keepScreen;
  } catch (const ScriptStop& stop) {
    result.scriptDone = !stop.outOfBudget;
    result.outOfBudget = stop.outOfBudget;
  }
  running_ = false;
  pc_->SetAlwaysAttend(false);
  return result;
}

// No real time passes: the clock jumps to the moment asked for, and a moment already past never
// turns it back.
void HeadlessPc::WaitUntil(VirtualPc&, std::int64_t monotonicNanos) {
  const std::int64_t wait = monotonicNanos - clock_.MonotonicNanos();
  if (wait > 0) clock_.Advance(wait);
}

Cell HeadlessPc::CellAt(int row, int column) const {
  // The page on display, which may differ from the active page that drawing goes to. Rows and
  // columns count from 1.
  return pc_->console.Visible().cells[ConsoleModel::Index(row, column)];
}

std::string HeadlessPc::TextRow(int row) const { return TextAt(row, 1, kScreenColumns); }

std::string HeadlessPc::TextAt(int row, int column, int length) const {
  std::string text;
  // Cut at the right edge, never wrapped: on 80 columns, column 79 with length 5 gives two
  // characters. As UTF-8, the text may hold more bytes than cells.
  for (int c = column; c < column + length && c <= kScreenColumns; ++c) text += GlyphText(CellAt(row, c).code);
  return text;
}

std::vector<std::string> HeadlessPc::Text() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= kScreenRows; ++r) rows.push_back(TextRow(r));
  return rows;
}

namespace {
// The mask keeps the index within the sixteen digits; 17 gives '1'.
char Hex(int v) { return "0123456789ABCDEF"[v & 15]; }
}  // namespace

// One digit per cell, so the colour of column c stands at index c - 1 of its row.
std::vector<std::string> HeadlessPc::Foreground() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string row;
    for (int c = 1; c <= kScreenColumns; ++c) row += Hex(CellAt(r, c).foreground);
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> HeadlessPc::Background() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string row;
    for (int c = 1; c <= kScreenColumns; ++c) row += Hex(CellAt(r, c).background);
    rows.push_back(row);
  }
  return rows;
}

// ---- Queries and controls -------------------------------------------------------

const ConsoleModel& HeadlessPc::Screen() const { return pc_->console; }
const ConsoleModel* HeadlessPc::FailedScreen() const { return pc_->errors.failedScreen.get(); }
// The reference reaches the machine's own memory, so a write through it takes effect at once.
std::uint8_t& HeadlessPc::MemoryAt(std::size_t linear) { return (*pc_->memory)[linear]; }
std::uint8_t* HeadlessPc::Memory() { return pc_->memory->data(); }
std::uint8_t& HeadlessPc::KeyboardFlags() { return MemoryAt(kKeyboardFlagByte); }
const MachineOptions& HeadlessPc::Options() const { return pc_->options; }
DriveSet& HeadlessPc::Drives() { return *pc_->drives; }
bool HeadlessPc::TickerOn() const { return pc_->ticker.on; }
std::int64_t HeadlessPc::TickerDeadline() const { return pc_->ticker.deadline; }
bool HeadlessPc::TrapDefined() const { return pc_->trap.defined; }
std::uint8_t HeadlessPc::TrapScan() const { return pc_->trap.scan; }
std::uint8_t HeadlessPc::TrapShift() const { return pc_->trap.shift; }
bool HeadlessPc::TrapEnabled() const { return pc_->trap.enabled; }
EventHandler HeadlessPc::TrapHandler() const { return pc_->trap.handler; }
std::uint32_t HeadlessPc::TrapEnables() const { return pc_->trap.enables; }
std::size_t HeadlessPc::KeysWaiting() const { return pc_->keyboard.count; }
int HeadlessPc::EmptyPolls() const { return pc_->keyboard.emptyPolls; }
ErrorTrapHandler HeadlessPc::ErrorTrap() const { return pc_->errors.handler; }
bool HeadlessPc::Escaping() const { return pc_->errors.escaping; }
StopReason HeadlessPc::StopAsked() const { return pc_->stop.reason; }
std::int64_t HeadlessPc::PauseDeadline() const { return pc_->pause.deadline; }
std::uint32_t HeadlessPc::RandomState() const { return pc_->random.state; }

void HeadlessPc::SetWayOut(EventHandler wayOut) { pc_->stop.wayOut = wayOut; }
void HeadlessPc::SetTrapHandler(EventHandler handler) { pc_->trap.handler = handler; }
void HeadlessPc::PausesTakeNoTime() { pc_->pause.step = 0; }
void HeadlessPc::RequestStop(StopReason reason) { pc_->RequestStop(reason); }
PortDevice& HeadlessPc::Port(std::size_t slot) { return *pc_->ports.at(slot); }
void HeadlessPc::PlugPort(std::size_t slot, std::unique_ptr<PortDevice> device) {
  // This replaces the device in the slot, so a reference obtained earlier from Port must not be
  // used afterwards.
  pc_->ports.at(slot) = std::move(device);
}
void HeadlessPc::OnRun(std::function<void(RunEvent event, int item)> listener) {
  pc_->recorders.run.push_back(std::move(listener));
}
void HeadlessPc::OnCorruption(std::function<void(const DriveCorruption& corruption)> listener) {
  pc_->recorders.corruption.push_back(std::move(listener));
}
ConsoleModel& HeadlessPc::Screen() { return pc_->console; }
// Looks at the key without taking it; meaningful only while KeysWaiting is above zero.
KeyEvent HeadlessPc::NextKey() const { return pc_->keyboard.keys[pc_->keyboard.head]; }
bool HeadlessPc::RunFailed() const { return pc_->errors.runFailed; }
bool HeadlessPc::RecordsFailures() const { return !pc_->recorders.failure.empty(); }
bool HeadlessPc::RecordsPorts() const { return static_cast<bool>(pc_->recorders.port); }
// Unlike Press, this bypasses the script and delivers the key immediately.
void HeadlessPc::KeyArrives(const KeyEvent& key) { pc_->PressKey(key); }
