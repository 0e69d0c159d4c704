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
//                PORTS, TRAP, TICKER, UNHANDLED)
//   P n          the run ends at the start of the n-th counted pause
//   M n          the run ends at the start of the n-th memory read (PeekByte)
//   N n          the run ends at the start of the n-th call of NextRandom
//   O n          the run ends at the start of the n-th file opened (OpenFile
//                or WriteMemoryImage)
//   E n          Esc is typed at the start of the n-th file opened (the
//                keyboard intercept takes it for the Esc trap)
//   T r c text   the run ends after the write that shows the text at row r,
//                column c
//   G kb         the memory an EGA's BIOS tells (64, 128 or 256), in place
//                of the emulator's
//   A name       the file that receives, beside D's, the four pages of the
//                sixteen-colour mode's memory, each as D writes one
// The run also ends, with the screen written, when the program asks for a
// key after the last one, or for a random value after the last one given,
// and at any end of its own.
// C:\VECTORS.TXT says at the end whether every vector the program took
// over is DOS's again ("SAME"). Compiled into the test build only.
#include "platform/dos/dos_pc.h"

#include <array>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/dos/dos_services.h"
#include "platform/pc_keys.h"
#include "e2e/dos/exercises.h"

namespace {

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
  } else if (kind == 'G') {
    for (char c : rest)
      if (c >= '0' && c <= '9') gScript.egaMemoryKb = gScript.egaMemoryKb * 10 + (c - '0');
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

// The vectors the program takes over, as DOS had them before.
constexpr std::uint8_t kHooked[] = {0x00, 0x08, 0x15, 0x1B, 0x23, 0x24};
std::array<std::uint32_t, sizeof kHooked> gVectorsBefore{};

}  // namespace

void NoteVectors() {
  for (std::size_t i = 0; i < sizeof kHooked; ++i) gVectorsBefore[i] = DosVector(kHooked[i]);
}

void ScriptEgaMemory(int& memoryKb) {
  if (gScript.egaMemoryKb != 0) memoryKb = gScript.egaMemoryKb;
}

void ScriptAtExit() {
  // A run that ends by itself (an unhandled failure) leaves its screen too.
  if (gScript.loaded && !gScript.written) WriteScreen();
}

void CheckVectors() {
  bool same = true;
  for (std::size_t i = 0; i < sizeof kHooked; ++i)
    same = same && DosVector(kHooked[i]) == gVectorsBefore[i];
  static const char kName[] = "C:\\VECTORS.TXT";
  const Registers created = DosCreate(kName);
  if (created.Carry()) return;
  const std::string_view text = same ? "SAME" : "CHANGED";
  DosWrite(created.ax, text.data(), static_cast<std::uint16_t>(text.size()));
  DosClose(created.ax);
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
  if (KeyboardIntercept(scan)) StoreKey(ascii, scan);  // else taken by the intercept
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
