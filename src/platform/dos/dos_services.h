// The BIOS and DOS services the DOS program calls, each by a name of its
// own: video, keyboard, equipment, DOS files, memory, the command
// interpreter's start, vectors and the end of the process. Every one is a
// small inline function over CallInterrupt, so that the register values a
// service takes are written down here and nowhere else.
#pragma once

#include <cstdint>

#include "platform/dos/dos_pc.h"

// ---- Interrupts and registers ----------------------------------------------------

inline constexpr std::uint8_t kVideoServices = 0x10;
inline constexpr std::uint8_t kEquipmentService = 0x11;
inline constexpr std::uint8_t kSystemServices = 0x15;
inline constexpr std::uint8_t kKeyboardServices = 0x16;
inline constexpr std::uint8_t kDosServices = 0x21;

// The flags a service gives back: the zero flag (the carry is Carry()).
inline constexpr std::uint16_t kZeroFlag = 0x40;

// Calls the service with the registers given, which it gives back in place.
inline void Call(std::uint8_t number, Registers& regs) {
  regs.es = DataSegment();
  CallInterrupt(number, &regs);
}

// Registers for a service: its function in AH, a sub-function or argument in AL.
inline Registers Request(std::uint8_t function, std::uint8_t al = 0) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(function << 8 | al);
  return regs;
}

inline std::uint16_t HighLow(int high, int low) {
  return static_cast<std::uint16_t>((high & 0xFF) << 8 | (low & 0xFF));
}

// The offset of a near pointer in the program's data segment, as the
// services take it.
inline std::uint16_t Near(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// ---- Video (INT 10h) ------------------------------------------------------------
//
// Rows, columns and pages are counted from 0, as the BIOS counts them.

inline void VideoSetMode(std::uint8_t biosMode) {
  Registers regs = Request(0x00, biosMode);
  Call(kVideoServices, regs);
}

inline void VideoSetCursor(int page, int row, int column) {
  Registers regs = Request(0x02);
  regs.bx = HighLow(page, 0);
  regs.dx = HighLow(row, column);
  Call(kVideoServices, regs);
}

struct BiosCursor {
  int row, column;
};
inline BiosCursor VideoReadCursor(int page) {
  Registers regs = Request(0x03);
  regs.bx = HighLow(page, 0);
  Call(kVideoServices, regs);
  return BiosCursor{regs.dx >> 8, regs.dx & 0xFF};
}

inline void VideoSelectPage(int page) {
  Registers regs = Request(0x05, static_cast<std::uint8_t>(page));
  Call(kVideoServices, regs);
}

// Scrolls rows top to bottom, columns left to right, up by lines (0: all
// of them, a clear), the rows that come in blank in the attribute given.
inline void VideoScrollUp(int lines, int blankAttribute, int top, int left, int bottom,
                          int right) {
  Registers regs = Request(0x06, static_cast<std::uint8_t>(lines));
  regs.bx = HighLow(blankAttribute, 0);
  regs.cx = HighLow(top, left);
  regs.dx = HighLow(bottom, right);
  Call(kVideoServices, regs);
}

// Writes the character count times from the cursor on, in the attribute
// given (in a graphics mode: the colour, bit 7 laying it over by XOR).
inline void VideoWriteCharacter(int page, std::uint8_t code, int attribute, int count = 1) {
  Registers regs = Request(0x09, code);
  regs.bx = HighLow(page, attribute);
  regs.cx = static_cast<std::uint16_t>(count);
  Call(kVideoServices, regs);
}

inline void VideoSetBorder(int color) {
  Registers regs = Request(0x0B);
  regs.bx = HighLow(0, color);  // BH 0: the border (background) colour
  Call(kVideoServices, regs);
}

inline void VideoWritePixel(int page, int x, int y, std::uint8_t value) {
  Registers regs = Request(0x0C, value);
  regs.bx = HighLow(page, 0);
  regs.cx = static_cast<std::uint16_t>(x);
  regs.dx = static_cast<std::uint16_t>(y);
  Call(kVideoServices, regs);
}

inline std::uint8_t VideoReadPixel(int page, int x, int y) {
  Registers regs = Request(0x0D);
  regs.bx = HighLow(page, 0);
  regs.cx = static_cast<std::uint16_t>(x);
  regs.dx = static_cast<std::uint16_t>(y);
  Call(kVideoServices, regs);
  return static_cast<std::uint8_t>(regs.ax & 0xFF);
}

// The teletype's bell: a beep, the cursor stays.
inline void VideoBell() {
  Registers regs = Request(0x0E, 0x07);
  Call(kVideoServices, regs);
}

// The display combination (VGA and later): true when the BIOS has the
// service, with the active display's code.
inline bool VideoDisplayCombination(std::uint8_t& active) {
  Registers regs = Request(0x1A, 0x00);
  Call(kVideoServices, regs);
  active = static_cast<std::uint8_t>(regs.bx & 0xFF);
  return (regs.ax & 0xFF) == 0x1A;
}

// The EGA information: true with an EGA or later (BL stays 10h without
// one), with whether its monitor is a monochrome one (BH 1) and the memory
// on the card (BL 0 to 3: 64 KB to 256 KB).
inline bool VideoEgaInformation(bool& monochrome, int& memoryKb) {
  constexpr std::uint8_t kEgaInformation = 0x10;
  Registers regs = Request(0x12);
  regs.bx = kEgaInformation;
  Call(kVideoServices, regs);
  monochrome = (regs.bx >> 8) == 1;
  memoryKb = ((regs.bx & 3) + 1) * 64;
  return (regs.bx & 0xFF) != kEgaInformation;
}

// The equipment word (INT 11h).
inline std::uint16_t EquipmentWord() {
  Registers regs;
  Call(kEquipmentService, regs);
  return regs.ax;
}

// ---- Keyboard (INT 16h, INT 15h) ---------------------------------------------------

// Whether a key is waiting in the BIOS keyboard buffer (the zero flag clear).
inline bool KeyWaiting() {
  Registers regs = Request(0x01);
  Call(kKeyboardServices, regs);
  return (regs.flags & kZeroFlag) == 0;
}

// The next key out of the buffer, waiting for one: scan code high, character low.
inline std::uint16_t ReadKey() {
  Registers regs = Request(0x00);
  Call(kKeyboardServices, regs);
  return regs.ax;
}

// A key into the buffer as if it were typed.
inline void StoreKey(std::uint8_t ascii, std::uint8_t scan) {
  Registers regs = Request(0x05);
  regs.cx = HighLow(scan, ascii);
  Call(kKeyboardServices, regs);
}

// Empties the keyboard buffer (at most so many keys, for a key held down).
inline void EmptyKeyboardBuffer() {
  for (int i = 0; i < 64 && KeyWaiting(); ++i) ReadKey();
}

// The first feature byte of the BIOS's configuration table (INT 15h,
// service C0h); 0 from a BIOS without the table. Bit 4: the keyboard
// interrupt calls the keyboard intercept.
inline constexpr std::uint8_t kFeatureKeyboardIntercept = 0x10;
inline std::uint8_t BiosFeatureByte1() {
  constexpr std::uint16_t kFeatureByte1 = 5;
  Registers regs = Request(0xC0);
  regs.flags = 1;  // a BIOS without the service leaves the carry set
  Call(kSystemServices, regs);
  if (regs.Carry() || (regs.ax >> 8) != 0) return 0;
  return FarRead(regs.es, static_cast<std::uint16_t>(regs.bx + kFeatureByte1));
}

// The BIOS data area's segment, and its break flag: bit 7 of 0040:0071,
// set by Ctrl+Break.
inline constexpr std::uint16_t kBiosSegment = 0x40;
inline constexpr std::uint16_t kBreakFlagOffset = 0x71;
inline constexpr std::uint8_t kBreakFlag = 0x80;

// The keyboard intercept for the scan code, called as the BIOS keyboard
// interrupt calls it (carry set): true when the key is passed on (the carry
// still set), false when the intercept took it.
inline bool KeyboardIntercept(std::uint8_t scan) {
  Registers regs = Request(0x4F, scan);
  regs.flags = 1;
  Call(kSystemServices, regs);
  return regs.Carry();
}

// ---- DOS (INT 21h) -----------------------------------------------------------------

// DOS errors (AX with the carry set) and critical errors (the critical-error
// handler's code) the program tells apart.
inline constexpr std::uint16_t kDosFileNotFound = 0x02;
inline constexpr std::uint16_t kDosPathNotFound = 0x03;
inline constexpr std::uint16_t kDosNoHandleLeft = 0x04;
inline constexpr std::uint16_t kDosAccessDenied = 0x05;
inline constexpr std::uint16_t kDosNotEnoughMemory = 0x08;
inline constexpr std::uint16_t kDosNoSuchDrive = 0x0F;
inline constexpr std::uint16_t kDosWriteProtected = 0x13;
inline constexpr std::uint16_t kDosDriveNotReady = 0x15;
inline constexpr std::uint16_t kDosDiskFull = 0x27;
inline constexpr std::uint8_t kCriticalWriteProtected = 0x00;
inline constexpr std::uint8_t kCriticalDriveNotReady = 0x02;

inline constexpr std::uint16_t kStandardOutput = 1;

// Calls a DOS service in place. The critical-error handler's note is
// cleared first, so that a note after it belongs to this call.
inline void DosCall(Registers& regs) {
  gCriticalRaised = 0;
  if (ScriptDosCall(regs)) return;
  Call(kDosServices, regs);
}

// DOS's break checking (BREAK ON: Ctrl+C looked for at most DOS calls, not
// only at the console's).
inline bool DosBreakChecking() {
  Registers regs = Request(0x33, 0x00);
  DosCall(regs);
  return (regs.dx & 0xFF) != 0;
}

inline void SetDosBreakChecking(bool on) {
  Registers regs = Request(0x33, 0x01);
  regs.dx = on ? 1 : 0;
  DosCall(regs);
}

// A vector as DOS has it: segment high, offset low.
inline std::uint32_t DosVector(std::uint8_t number) {
  Registers regs = Request(0x35, number);
  DosCall(regs);
  return static_cast<std::uint32_t>(regs.es) << 16 | regs.bx;
}

// Files: each gives back the registers, the carry set on failure with the
// DOS error in AX; else AX the handle (create, open) or the bytes moved
// (read, write), DX:AX the new place (seek).
enum class DosAccess : std::uint8_t { Read = 0, Write = 1 };
enum class DosOrigin : std::uint8_t { Start = 0, Current = 1, End = 2 };

// Creates (or empties) the file with no attributes set; open for writing.
inline Registers DosCreate(const char* asciiz) {
  Registers regs = Request(0x3C);
  regs.dx = Near(asciiz);
  DosCall(regs);
  return regs;
}

inline Registers DosOpen(const char* asciiz, DosAccess access) {
  Registers regs = Request(0x3D, static_cast<std::uint8_t>(access));
  regs.dx = Near(asciiz);
  DosCall(regs);
  return regs;
}

inline Registers DosClose(std::uint16_t handle) {
  Registers regs = Request(0x3E);
  regs.bx = handle;
  DosCall(regs);
  return regs;
}

inline Registers DosRead(std::uint16_t handle, char* into, std::uint16_t count) {
  Registers regs = Request(0x3F);
  regs.bx = handle;
  regs.cx = count;
  regs.dx = Near(into);
  DosCall(regs);
  return regs;
}

// A write of no bytes sets the file's length to the place it is at.
inline Registers DosWrite(std::uint16_t handle, const char* from, std::uint16_t count) {
  Registers regs = Request(0x40);
  regs.bx = handle;
  regs.cx = count;
  regs.dx = Near(from);
  DosCall(regs);
  return regs;
}

inline Registers DosDelete(const char* asciiz) {
  Registers regs = Request(0x41);
  regs.dx = Near(asciiz);
  DosCall(regs);
  return regs;
}

inline Registers DosSeek(std::uint16_t handle, DosOrigin origin, std::uint32_t offset) {
  Registers regs = Request(0x42, static_cast<std::uint8_t>(origin));
  regs.bx = handle;
  regs.cx = static_cast<std::uint16_t>(offset >> 16);
  regs.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
  DosCall(regs);
  return regs;
}

inline std::uint32_t SeekPlace(const Registers& regs) {
  return static_cast<std::uint32_t>(regs.dx) << 16 | regs.ax;
}

// Memory and programs. The program segment prefix holds the environment's
// segment and two file control blocks at these offsets.
inline constexpr std::uint16_t kPspEnvironment = 0x2C;
inline constexpr std::uint16_t kPspFcb1 = 0x5C;
inline constexpr std::uint16_t kPspFcb2 = 0x6C;

// Shrinks (or grows) the memory block at segment to the paragraphs given.
inline Registers DosResizeBlock(std::uint16_t segment, std::uint16_t paragraphs) {
  Registers regs = Request(0x4A);
  regs.bx = paragraphs;
  regs.es = segment;
  CallInterrupt(kDosServices, &regs);
  return regs;
}

// What EXEC hands the program it loads: the environment (0: the caller's
// own), the command tail, and two file control blocks, each an offset and
// its segment.
struct [[gnu::packed]] DosExecBlock {
  std::uint16_t environment;
  std::uint16_t tailOffset, tailSegment;
  std::uint16_t fcb1Offset, fcb1Segment;
  std::uint16_t fcb2Offset, fcb2Segment;
};

// Loads and runs the program; returns when it has ended (the carry set
// when it could not be started, with the DOS error in AX).
inline Registers DosExec(const char* program, const DosExecBlock& block) {
  Registers regs = Request(0x4B, 0x00);
  regs.dx = Near(program);
  regs.bx = Near(&block);
  DosCall(regs);
  return regs;
}

// Ends the process with the status (its low byte).
[[noreturn]] inline void DosEndProcess(int status) {
  Registers regs = Request(0x4C, static_cast<std::uint8_t>(status & 0xFF));
  DosCall(regs);
  for (;;) {
  }
}
