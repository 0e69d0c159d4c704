// The test build of the DOS program (ZX_DOS_SCRIPT): keys and random values
// from a script file, and the screen written to a file where the script
// ends, since an emulator's own exit status says nothing of the screen. The
// script, ZXSCRIPT.TXT in the current directory, has lines
//   K keys       typed one at a time, each when the program finds none waiting
//   R hex ...    values NextRandom hands out first, as bit patterns of floats
//   D name       the file that receives the screen: in text mode 80 x 25 code
//                and attribute; in a graphics mode the visible page's
//                640 x 200 pixels, one colour byte each, row by row
//   X exercise   runs a platform exercise instead of the program (FILES,
//                PORTS, TRAP, TICKER, UNHANDLED), or one of the DOS PC's own
//                (DIVIDE, REGISTERS)
//   P n          the run ends at the start of the n-th counted pause
//   M n          the run ends at the start of the n-th memory read (PeekByte)
//   N n          the run ends at the start of the n-th call of NextRandom
//   O n          the run ends at the start of the n-th file opened (OpenFile
//                or WriteMemoryImage)
//   E n          Esc is typed at the start of the n-th file opened (the
//                keyboard intercept takes it for the Esc trap)
//   T r c text   the run ends after the write that shows the text at row r,
//                column c
//   A name       the file that receives, beside D's, the four pages of the
//                sixteen-colour mode's memory, each as D writes one
// and lines that make the PC one the emulator is not:
//   G kb         the memory an EGA's BIOS tells (64, 128 or 256)
//   F hex        the first feature byte of the BIOS's configuration table
//                (00: the keyboard interrupt calls no keyboard intercept)
//   C n ah code  the DOS call after the start of the n-th file opened meets
//                a critical error: the handler is called as DOS calls it,
//                with the actions DOS allows in AH and the error code (both
//                hex); told to fail, the call fails with DOS's error 53h;
//                told to do what DOS does not allow, DOS's end is noted and
//                the run ends
//   B ON         DOS's break checking on when the program starts
//   Z n          Ctrl+Break is pressed, the BIOS's way (its break flag set,
//                the keyboard buffer emptied and a key 0000h stored,
//                interrupt 1Bh called), before the n-th key of K is typed
//   L keys       typed into the keyboard buffer as the program's end begins,
//                keys typed during the run that it never read
//   V hex        as the program's end begins, the vector is taken over by a
//                stand-in resident program that chains to the program's
//                handler (e2e/dos/resident.S); gone again after the checks
// The run also ends, with the screen written, when the program asks for a
// key after the last one, or for a random value after the last one given,
// and at any end of its own.
// At every end, C:\VECTORS.TXT says whether every vector the program took
// over is DOS's again ("SAME"), and C:\END.TXT the rest of the PC as the
// program left it, a line each:
//   KEYS before after   keys waiting as the end began and after it
//   BREAKFLAG a b       the BIOS's break flag after Z's Ctrl+Break was
//                       handled, at the end (1 set)
//   BREAK a b c         DOS's break checking at the start, as the end began,
//                       at the end (1 on)
//   STACK n             the most bytes of its stack the run used
//   CRITICAL n          the critical-error handler's answer to C's error
//   CHAINED hex KEPT    V's vector still the stand-in's, chained to the
//                       program (else CUT)
// Compiled into the test build only.
#include "platform/dos/dos_pc.h"

#include <array>
#include <initializer_list>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/dos/dos_services.h"
#include "platform/pc_keys.h"
#include "e2e/dos/exercises.h"

extern "C" {
// The scan code the keyboard interrupt reads in place of the keyboard's
// data port (interrupts.S), for a key the script types.
volatile std::uint8_t gScriptScanCode = 0;
// The stand-ins (e2e/dos/resident.S).
void StandInTakesOver(std::uint8_t number);
std::uint32_t StandInAddress();
std::uint32_t StandInFound();
void SetVector(std::uint8_t number, std::uint32_t handler);
void ChangingDriverTakesOver();
std::uint32_t ChangingDriverGone();
std::uint32_t HeldThroughTicks(std::uint32_t ticks);
// The ends of the zeroed data and of the stack (zyntrap.ld): the stack
// lies between them.
extern char __bss_end[];
extern char __stack_top[];
}

namespace {

void DivideExercise();
void RegistersExercise();

struct Script {
  bool loaded = false;
  std::array<char, 64> keys{};
  std::size_t keyCount = 0, keyNext = 0;
  std::array<float, 16> randoms{};
  std::size_t randomCount = 0, randomNext = 0;
  std::array<char, 16> dumpName{};
  bool written = false;
  void (*exercise)() = nullptr;
  std::uint32_t pauseEnd = 0, pauses = 0;
  std::uint32_t peekEnd = 0, peeks = 0;
  std::uint32_t randomEnd = 0, randomCalls = 0;
  std::uint32_t openEnd = 0, opens = 0, escAtOpen = 0;
  int egaMemoryKb = 0;
  std::array<char, 16> pagesName{};
  bool featuresGiven = false;
  std::uint8_t features = 0;
  std::uint32_t criticalAtOpen = 0;
  std::uint8_t criticalAllowed = 0, criticalCode = 0;
  bool criticalDue = false;
  int criticalAnswer = -1;  // the handler's, once it was called
  bool breakOn = false;
  std::uint32_t breakAtKey = 0;
  bool breakPressed = false;
  std::array<char, 16> leftKeys{};
  std::size_t leftKeyCount = 0;
  bool standIn = false;
  std::uint8_t standInVector = 0;
  int textRow = 0, textColumn = 0;
  std::array<char, 80> text{};
  std::size_t textLength = 0;
};
Script gScript;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The numbers of a line, blank-separated, each decimal or hex as `hex` says.
template <std::size_t N>
void Numbers(std::string_view text, const std::array<bool, N>& hex,
             std::array<std::uint32_t, N>& out) {
  std::size_t field = 0;
  bool in = false;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0 || (!hex[field] && digit > 9)) {
      if (in && ++field == N) return;
      in = false;
      continue;
    }
    in = true;
    out[field] = out[field] * (hex[field] ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
}

void ParseLine(std::string_view line) {
  if (line.size() < 2) return;
  const char kind = line[0];
  const std::string_view rest = line.substr(2);
  if (kind == 'K') {
    for (char c : rest)
      if (gScript.keyCount < gScript.keys.size()) gScript.keys[gScript.keyCount++] = c;
  } else if (kind == 'R') {
    std::uint32_t bits = 0;
    int digits = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
      const int d = i < rest.size() ? HexDigit(rest[i]) : -1;
      if (d >= 0) {
        bits = bits << 4 | static_cast<std::uint32_t>(d);
        ++digits;
      } else if (digits > 0) {
        if (gScript.randomCount < gScript.randoms.size())
          gScript.randoms[gScript.randomCount++] = __builtin_bit_cast(float, bits);
        bits = 0;
        digits = 0;
      }
    }
  } else if (kind == 'X') {
    if (rest == "FILES") gScript.exercise = FileExercise;
    if (rest == "PORTS") gScript.exercise = PortExercise;
    if (rest == "TRAP") gScript.exercise = TrapExercise;
    if (rest == "TICKER") gScript.exercise = TickerExercise;
    if (rest == "UNHANDLED") gScript.exercise = UnhandledFailureExercise;
    if (rest == "DIVIDE") gScript.exercise = DivideExercise;
    if (rest == "REGISTERS") gScript.exercise = RegistersExercise;
  } else if (kind == 'P' || kind == 'M' || kind == 'N' || kind == 'O' || kind == 'E') {
    std::uint32_t& end = kind == 'P'   ? gScript.pauseEnd
                         : kind == 'M' ? gScript.peekEnd
                         : kind == 'N' ? gScript.randomEnd
                         : kind == 'O' ? gScript.openEnd
                                       : gScript.escAtOpen;
    for (char c : rest)
      if (c >= '0' && c <= '9') end = end * 10 + static_cast<std::uint32_t>(c - '0');
  } else if (kind == 'T') {
    // Row and column, then the text after one blank.
    std::size_t i = 0;
    int* fields[2] = {&gScript.textRow, &gScript.textColumn};
    for (int* field : fields) {
      while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') *field = *field * 10 + (rest[i++] - '0');
      ++i;
    }
    for (; i < rest.size() && gScript.textLength < gScript.text.size(); ++i)
      gScript.text[gScript.textLength++] = rest[i];
  } else if (kind == 'D' || kind == 'A') {
    std::array<char, 16>& name = kind == 'D' ? gScript.dumpName : gScript.pagesName;
    for (std::size_t i = 0; i < rest.size() && i + 1 < name.size(); ++i) name[i] = rest[i];
  } else if (kind == 'G' || kind == 'Z') {
    std::array<std::uint32_t, 1> n{};
    Numbers(rest, std::array<bool, 1>{false}, n);
    if (kind == 'G') gScript.egaMemoryKb = static_cast<int>(n[0]);
    if (kind == 'Z') gScript.breakAtKey = n[0];
  } else if (kind == 'F' || kind == 'V') {
    std::array<std::uint32_t, 1> n{};
    Numbers(rest, std::array<bool, 1>{true}, n);
    if (kind == 'F') {
      gScript.featuresGiven = true;
      gScript.features = static_cast<std::uint8_t>(n[0]);
    } else {
      gScript.standIn = true;
      gScript.standInVector = static_cast<std::uint8_t>(n[0]);
    }
  } else if (kind == 'C') {
    std::array<std::uint32_t, 3> n{};
    Numbers(rest, std::array<bool, 3>{false, true, true}, n);
    gScript.criticalAtOpen = n[0];
    gScript.criticalAllowed = static_cast<std::uint8_t>(n[1]);
    gScript.criticalCode = static_cast<std::uint8_t>(n[2]);
  } else if (kind == 'B') {
    gScript.breakOn = rest == "ON";
  } else if (kind == 'L') {
    for (char c : rest)
      if (gScript.leftKeyCount < gScript.leftKeys.size())
        gScript.leftKeys[gScript.leftKeyCount++] = c;
  }
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

// The graphics controller's index and data ports, and its read map select.
constexpr std::uint16_t kGraphicsIndex = 0x3CE;
constexpr std::uint16_t kGraphicsData = 0x3CF;
constexpr std::uint8_t kReadMapSelect = 4;
// Video memory of the sixteen-colour mode (16 KB a page and plane) and of
// the two-colour mode (8 KB for the even rows, then 8 KB for the odd ones).
constexpr std::uint16_t kPlanesSegment = 0xA000;
constexpr std::uint16_t kPlanePageBytes = 0x4000;
constexpr std::uint16_t kCgaSegment = 0xB800;
constexpr std::uint16_t kCgaOddRows = 0x2000;

// One row of pixels of a page. Mode 8 (BIOS 0Eh): four planes at A000h,
// 16 KB a page, each read through the graphics controller's read map
// select; mode 2 (BIOS 06h): one bit a pixel at B800h, even rows first.
void PixelRow(int page, int y, std::array<char, 640>& out) {
  if (ScreenMode() == kColorGraphics) {
    for (auto& p : out) p = 0;
    const auto base = static_cast<std::uint16_t>(page * kPlanePageBytes + y * 80);
    for (int plane = 0; plane < 4; ++plane) {
      PortOut(kGraphicsIndex, kReadMapSelect);
      PortOut(kGraphicsData, static_cast<std::uint8_t>(plane));
      for (int x = 0; x < 640; ++x) {
        const std::uint8_t byte = FarRead(kPlanesSegment, static_cast<std::uint16_t>(base + x / 8));
        if (byte >> (7 - x % 8) & 1)
          out[static_cast<std::size_t>(x)] |= static_cast<char>(1 << plane);
      }
    }
    PortOut(kGraphicsIndex, kReadMapSelect);
    PortOut(kGraphicsData, 0);
  } else {
    const auto base = static_cast<std::uint16_t>((y & 1) * kCgaOddRows + (y >> 1) * 80);
    for (int x = 0; x < 640; ++x)
      out[static_cast<std::size_t>(x)] = static_cast<char>(
          FarRead(kCgaSegment, static_cast<std::uint16_t>(base + x / 8)) >> (7 - x % 8) & 1);
  }
}

// The pixels of the pages from..to, page after page, into the file.
void WritePages(const char* name, int from, int to) {
  const Registers created = DosCreate(name);
  if (created.Carry()) return;
  std::array<char, 640> pixels{};
  for (int page = from; page <= to; ++page)
    for (int y = 0; y < 200; ++y) {
      PixelRow(page, y, pixels);
      DosWrite(created.ax, pixels.data(), static_cast<std::uint16_t>(pixels.size()));
    }
  DosClose(created.ax);
}

void WriteScreen() {
  if (gScript.dumpName[0] == 0) return;
  gScript.written = true;
  if (ScreenMode() != kTextMode) {
    WritePages(gScript.dumpName.data(), ScreenVisiblePage(), ScreenVisiblePage());
    if (gScript.pagesName[0] != 0 && ScreenMode() == kColorGraphics)
      WritePages(gScript.pagesName.data(), 0, 3);
    return;
  }
  const Registers created = DosCreate(gScript.dumpName.data());
  if (created.Carry()) return;
  const std::uint16_t handle = created.ax;
  std::uint16_t segment = 0, offset = 0;
  VisibleText(segment, offset);
  std::array<char, 160> row{};
  for (int r = 0; r < 25; ++r) {
    for (std::uint16_t i = 0; i < row.size(); ++i)
      row[i] =
          static_cast<char>(FarRead(segment, static_cast<std::uint16_t>(offset + r * 160 + i)));
    DosWrite(handle, row.data(), static_cast<std::uint16_t>(row.size()));
  }
  DosClose(handle);
}

}  // namespace

namespace {

// The vectors the program takes over (the keyboard interrupt's or the
// intercept's), as DOS had them before, and DOS's break checking.
constexpr std::uint8_t kHooked[] = {0x00, 0x08, 0x09, 0x15, 0x1B, 0x23, 0x24};
std::array<std::uint32_t, sizeof kHooked> gVectorsBefore{};
bool gBreakAtStart = false;
// As the end began: the keys waiting, DOS's break checking.
std::uint16_t gKeysAtEnd = 0;
bool gBreakAtEnd = false;
// The BIOS's break flag after a Ctrl+Break was handled.
bool gBreakFlagAfterBreak = false;
// The stack's bytes not yet used hold this.
constexpr std::uint8_t kStackFill = 0x5A;

std::uint16_t StackPointer() {
  std::uint16_t sp;
  asm volatile("movw %%sp, %0" : "=r"(sp));
  return sp;
}

// Keys in the BIOS keyboard buffer: between its head and tail at
// 0040:001A and 001C, two bytes a key, in the buffer from 0040:001E to
// 003E.
std::uint16_t KeysWaiting() {
  const std::uint16_t head = FarReadWord(kBiosSegment, 0x1A);
  const std::uint16_t tail = FarReadWord(kBiosSegment, 0x1C);
  return static_cast<std::uint16_t>(((tail - head + 32) % 32) / 2);
}

// Ctrl+Break as the BIOS's keyboard interrupt takes it.
void PressCtrlBreak() {
  FarWrite(kBiosSegment, kBreakFlagOffset,
           static_cast<std::uint8_t>(FarRead(kBiosSegment, kBreakFlagOffset) | kBreakFlag));
  FarWriteWord(kBiosSegment, 0x1C, FarReadWord(kBiosSegment, 0x1A));
  StoreKey(0, 0);
  asm volatile("int $0x1B" : : : "memory");
  gBreakFlagAfterBreak = (FarRead(kBiosSegment, kBreakFlagOffset) & kBreakFlag) != 0;
}

// A line of END.TXT: the word, then the numbers.
void EndLine(std::uint16_t handle, std::string_view word,
             std::initializer_list<std::uint32_t> numbers) {
  std::array<char, 64> line{};
  std::size_t n = 0;
  for (char c : word) line[n++] = c;
  for (std::uint32_t number : numbers) {
    line[n++] = ' ';
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0) line[n++] = digits[--count];
  }
  line[n++] = '\r';
  line[n++] = '\n';
  DosWrite(handle, line.data(), static_cast<std::uint16_t>(n));
}

void WriteText(const char* name, std::string_view text) {
  const Registers created = DosCreate(name);
  if (created.Carry()) return;
  DosWrite(created.ax, text.data(), static_cast<std::uint16_t>(text.size()));
  DosClose(created.ax);
}

}  // namespace

void NoteVectors() {
  if (gScript.breakOn) SetDosBreakChecking(true);
  gBreakAtStart = DosBreakChecking();
  for (std::size_t i = 0; i < sizeof kHooked; ++i) gVectorsBefore[i] = DosVector(kHooked[i]);
  // The stack below this frame, unused so far, filled to be measured at the end.
  const std::uint16_t below = static_cast<std::uint16_t>(StackPointer() - 16);
  for (std::uint16_t at = Near(__bss_end); at < below; ++at)
    FarWrite(DataSegment(), at, kStackFill);
}

void ScriptEgaMemory(int& memoryKb) {
  if (gScript.egaMemoryKb != 0) memoryKb = gScript.egaMemoryKb;
}

void ScriptBiosFeatures(std::uint8_t& features) {
  if (gScript.featuresGiven) features = gScript.features;
}

bool ScriptDosCall(Registers& regs) {
  if (!gScript.criticalDue) return false;
  gScript.criticalDue = false;
  // DOS's call of the critical-error handler: the actions it allows in AH,
  // the error code in DI; the answer in AL.
  std::uint32_t ax = static_cast<std::uint32_t>(gScript.criticalAllowed) << 8;
  asm volatile("int $0x24"
               : "+a"(ax)
               : "D"(static_cast<std::uint32_t>(gScript.criticalCode))
               : "memory", "cc");
  // What DOS makes of the answer: one it does not allow becomes a failure,
  // and a failure it does not allow the end of the program (its own, with
  // only its own vectors back: here the run is ended and the answer noted).
  constexpr std::uint8_t kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3;
  constexpr std::uint8_t kFailAllowed = 0x08, kRetryAllowed = 0x10, kIgnoreAllowed = 0x20;
  std::uint8_t answer = static_cast<std::uint8_t>(ax & 0xFF);
  gScript.criticalAnswer = answer;
  if ((answer == kIgnore && (gScript.criticalAllowed & kIgnoreAllowed) == 0) ||
      (answer == kRetry && (gScript.criticalAllowed & kRetryAllowed) == 0))
    answer = kFail;
  if (answer == kFail && (gScript.criticalAllowed & kFailAllowed) == 0) answer = kAbort;
  if (answer == kAbort || answer > kFail) {
    WriteScreen();
    EndProgram(0);
  }
  if (answer != kFail) return false;  // DOS goes on with the call
  constexpr std::uint16_t kFailedOnCriticalError = 0x53;
  regs.ax = kFailedOnCriticalError;
  regs.flags = 1;
  return true;
}

void ScriptAtExit() {
  // A run that ends by itself (an unhandled failure) leaves its screen too.
  if (gScript.loaded && !gScript.written) WriteScreen();
}

void ScriptBeforeGivingBack() {
  for (std::size_t i = 0; i < gScript.leftKeyCount; ++i) {
    const char c = gScript.leftKeys[i];
    const std::optional<KeyEvent> key = KeyForChar(c);
    StoreKey(static_cast<std::uint8_t>(c), key ? key->scan : 0);
  }
  gKeysAtEnd = KeysWaiting();
  gBreakAtEnd = DosBreakChecking();
  if (gScript.standIn) StandInTakesOver(gScript.standInVector);
}

void CheckVectors() {
  // The stand-in first, then gone as if both it and the program were: its
  // vector back to DOS's.
  bool kept = false;
  if (gScript.standIn) {
    kept = DosVector(gScript.standInVector) == StandInAddress() &&
           (StandInFound() >> 16) == (StandInAddress() >> 16);  // a handler of the program's
    for (std::size_t i = 0; i < sizeof kHooked; ++i)
      if (kHooked[i] == gScript.standInVector) SetVector(kHooked[i], gVectorsBefore[i]);
  }
  bool same = true;
  for (std::size_t i = 0; i < sizeof kHooked; ++i)
    same = same && DosVector(kHooked[i]) == gVectorsBefore[i];
  WriteText("C:\\VECTORS.TXT", same ? "SAME" : "CHANGED");

  std::uint16_t deepest = Near(__bss_end);
  while (deepest < Near(__stack_top) && FarRead(DataSegment(), deepest) == kStackFill) ++deepest;
  static const char kName[] = "C:\\END.TXT";
  const Registers created = DosCreate(kName);
  if (created.Carry()) return;
  const std::uint16_t handle = created.ax;
  EndLine(handle, "KEYS", {gKeysAtEnd, KeysWaiting()});
  EndLine(handle, "BREAKFLAG",
          {gBreakFlagAfterBreak ? 1u : 0u,
           (FarRead(kBiosSegment, kBreakFlagOffset) & kBreakFlag) != 0 ? 1u : 0u});
  EndLine(handle, "BREAK",
          {gBreakAtStart ? 1u : 0u, gBreakAtEnd ? 1u : 0u, DosBreakChecking() ? 1u : 0u});
  EndLine(handle, "STACK", {static_cast<std::uint32_t>(Near(__stack_top) - deepest)});
  if (gScript.criticalAnswer >= 0)
    EndLine(handle, "CRITICAL", {static_cast<std::uint32_t>(gScript.criticalAnswer)});
  if (gScript.standIn) {
    constexpr char kHex[] = "0123456789ABCDEF";
    const char line[] = {'C', 'H', 'A', 'I', 'N', 'E', 'D', ' ', kHex[gScript.standInVector >> 4],
                         kHex[gScript.standInVector & 15], ' '};
    DosWrite(handle, line, sizeof line);
    const std::string_view outcome = kept ? "KEPT\r\n" : "CUT\r\n";
    DosWrite(handle, outcome.data(), static_cast<std::uint16_t>(outcome.size()));
  }
  DosClose(handle);
}

void LoadScript() {
  static const char kName[] = "ZXSCRIPT.TXT";
  const Registers opened = DosOpen(kName, DosAccess::Read);
  if (opened.Carry()) return;
  const std::uint16_t handle = opened.ax;
  std::array<char, 512> text{};
  const Registers read = DosRead(handle, text.data(), static_cast<std::uint16_t>(text.size()));
  const std::size_t length = read.Carry() ? 0 : read.ax;
  DosClose(handle);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '\n' || text[i] == '\r') {
      ParseLine(std::string_view(text.data() + start, i - start));
      start = i + 1;
    }
  }
  gScript.loaded = true;
}

void RunScriptExercise() {
  if (gScript.exercise == nullptr) return;
  gScript.exercise();
  WriteScreen();
  EndProgram(0);
}

bool ScriptEndsAtKey() {
  // An exercise reads keys of its own and ends by itself.
  if (!gScript.loaded || gScript.exercise != nullptr) return false;
  if (!gScript.breakPressed && gScript.breakAtKey == gScript.keyNext + 1) {
    gScript.breakPressed = true;
    PressCtrlBreak();
    return false;
  }
  if (gScript.keyNext < gScript.keyCount) {
    // The next key into the BIOS keyboard buffer, as if it were typed.
    const char c = gScript.keys[gScript.keyNext++];
    const std::optional<KeyEvent> key = KeyForChar(c);
    StoreKey(static_cast<std::uint8_t>(c), key ? key->scan : 0);
    return false;
  }
  WriteScreen();
  return true;
}

void TypeKey(std::uint8_t ascii, std::uint8_t scan) {
  if (gKeyboardIntercept != 0) {
    if (KeyboardIntercept(scan)) StoreKey(ascii, scan);  // else taken by the intercept
    return;
  }
  // The keyboard interrupt, with the scan code where it reads it: a key it
  // does not take goes on to the BIOS, which reads the data port instead,
  // so that the key is stored here in its place.
  const std::uint8_t pending = gTrapPending;
  gScriptScanCode = scan;
  asm volatile("int $0x09" : : : "memory");
  if (pending != 0 || gTrapPending == 0) StoreKey(ascii, scan);
}

void ScriptPause() {
  if (!gScript.loaded || gScript.pauseEnd == 0) return;
  if (++gScript.pauses < gScript.pauseEnd) return;
  WriteScreen();
  EndProgram(0);
}

void ScriptAfterWrite() {
  if (!gScript.loaded || gScript.textLength == 0) return;
  std::uint16_t segment = 0, offset = 0;
  VisibleText(segment, offset);
  const auto at = static_cast<std::uint16_t>(
      offset + ((gScript.textRow - 1) * 80 + (gScript.textColumn - 1)) * 2);
  for (std::size_t i = 0; i < gScript.textLength; ++i)
    if (FarRead(segment, static_cast<std::uint16_t>(at + i * 2)) !=
        static_cast<std::uint8_t>(gScript.text[i]))
      return;
  WriteScreen();
  EndProgram(0);
}

void ScriptOpen() {
  if (!gScript.loaded) return;
  ++gScript.opens;
  if (gScript.opens == gScript.escAtOpen) TypeKey(27, 0x01);
  if (gScript.opens == gScript.criticalAtOpen) gScript.criticalDue = true;
  if (gScript.openEnd == 0 || gScript.opens < gScript.openEnd) return;
  WriteScreen();
  EndProgram(0);
}

void ScriptPeek() {
  if (!gScript.loaded || gScript.peekEnd == 0) return;
  if (++gScript.peeks < gScript.peekEnd) return;
  WriteScreen();
  EndProgram(0);
}

bool ScriptRandom(float& value) {
  if (!gScript.loaded) return false;
  if (gScript.randomEnd != 0 && ++gScript.randomCalls >= gScript.randomEnd) {
    WriteScreen();
    EndProgram(0);
  }
  if (gScript.randomCount == 0) return false;
  if (gScript.randomNext < gScript.randomCount) {
    value = gScript.randoms[gScript.randomNext++];
    return true;
  }
  WriteScreen();
  EndProgram(0);
}

namespace {

void ShowTitle(std::string_view title) {
  SetScreen(kTextMode, 1, 0, 0);
  SetColors(15, 1);
  ClearScreen();
  SetCursor(1, 1);
  PutLine(title);
}

// A divide error in the sixteen-colour mode with page 1 shown: the fault's
// way out leaves text mode on page 0 with its message, and status 1.
void DivideExercise() {
  ShowTitle("DIVIDE");
  SetScreen(kColorGraphics, 0, 1, 1);
  DrawCircle(100, 50, 40, 14);
  volatile std::uint16_t divisor = 0;
  std::uint16_t quotient = 1, remainder = 0;
  asm volatile("divw %2" : "+a"(quotient), "+d"(remainder) : "rm"(divisor) : "cc");
  PutLine("NOT REACHED");
}

// Values in the 32-bit registers and FS and GS held through timer
// interrupts, with a driver on the timer's user hook that changes them as
// code written for 16 bits may: which came through changed (0: none), and
// that the driver was called.
void RegistersExercise() {
  ShowTitle("REGISTERS");
  constexpr std::uint32_t kTicks = 5;
  ChangingDriverTakesOver();
  const std::uint32_t changed = HeldThroughTicks(kTicks);
  const std::uint32_t calls = ChangingDriverGone();
  SetCursor(3, 1);
  PutText("CHANGED");
  PutNumber(changed, LineEnd::NewLine);
  PutLine(calls >= kTicks ? "DRIVER CALLED" : "DRIVER NOT CALLED");
}

}  // namespace
