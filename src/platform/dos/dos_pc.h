// The DOS program's view of the PC it runs on: calls of BIOS and DOS
// services, far reads and writes, the state the interrupt handlers share
// with the program, and the adapter found at start-up. Only the files of
// this folder include it, and the test build's script reader.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/display_adapters.h"

// ---- Services ------------------------------------------------------------------

// The registers a service takes and gives back. ds is given back only;
// services are called with the program's own DS; of flags only the carry
// is handed in. Each service the program calls has a function of its own
// (dos_services.h).
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
  bool Carry() const { return (flags & 1) != 0; }
};

extern "C" {
// INT number with the registers given; the registers after it stored back.
// ES must be given (the program's own data segment unless the service
// wants another).
void CallInterrupt(std::uint8_t number, Registers* regs);
// Takes the vectors over (the keyboard's as gKeyboardIntercept says), and
// puts back every one still ours, noting in gVectorsLeft the ones another
// program took over after ours.
void HookInterrupts();
void UnhookInterrupts();
// The way out of a fault, called by its handler on a fresh stack (fault 0:
// a divide error; 1: a device error DOS lets the program neither fail nor
// ignore).
[[noreturn]] void EndOnFault(int fault);

// Shared with the interrupt handlers (interrupts.S).
extern volatile std::uint32_t gTimerTicks;
extern volatile std::uint8_t gTrapEnabled;
extern volatile std::uint8_t gTrapScan;
extern volatile std::uint8_t gTrapShift;  // as the handler compares it (TrapShiftState)
extern volatile std::uint8_t gTrapPending;
extern volatile std::uint8_t gCriticalRaised;
extern volatile std::uint8_t gCriticalCode;
extern std::uint16_t gPspSegment;
// Set before HookInterrupts: the BIOS's keyboard interrupt calls the
// keyboard intercept (else the keyboard interrupt itself is taken over).
extern std::uint8_t gKeyboardIntercept;
// The vectors left chained at the end, by number.
extern std::uint8_t gVectorsLeft[6];
extern std::uint8_t gVectorsLeftCount;
}

// The program's data segment (= SS = ES).
inline std::uint16_t DataSegment() {
  std::uint16_t ds;
  asm volatile("movw %%ds, %0" : "=r"(ds));
  return ds;
}

// ---- Far memory: through FS, which the compiler's code never uses --------------

inline std::uint8_t FarRead(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline void FarWrite(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "q"(value)
               : "memory");
}

inline std::uint16_t FarReadWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline void FarWriteWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(value)
               : "memory");
}

// ---- The adapter ---------------------------------------------------------------

// The card found once at start-up from the display combination service,
// the EGA information service and the equipment word: the adapter, and an
// EGA's memory (kFullEgaMemoryKb for every other card).
struct DisplayCard {
  Adapter adapter = Adapter::Vga;
  int egaMemoryKb = kFullEgaMemoryKb;
};
DisplayCard DetectDisplayCard();

// ---- The platform's own state and steps ----------------------------------------

// Set up the console for the adapter found (text mode, cursor, colours).
void InitConsole();
// The trap key's handler, when one fell due; the ticker, when its period is over.
void DeliverConsoleEvents();
// The message of an unhandled failure at the cursor, on a line of its own.
void ShowFailure(std::string_view message);
// Puts the cursor where the console has it (after a child program ran).
void TakeConsoleBack();
void HandConsoleOver();
bool InTrapHandler();
// Closes every channel without raising anything (the end of the program).
void CloseChannelsQuietly();
// Writes text through DOS to standard output ('$' not allowed).
void DosPrint(std::string_view text);
// Takes the PC over at start-up: the vectors, DOS's break checking off.
void TakeOverPc();
// Puts every vector back (or says which stay chained), leaves the screen in
// text mode on page 0, and ends the process with that status.
[[noreturn]] void DosExit(int status);
// Text mode on page 0, as DOS expects the screen after the program: set
// afresh (which clears it) from a graphics mode or another page shown, or
// always.
void LeaveScreenReadable(bool always);

// ---- Graphics (dos_graphics.cpp) -------------------------------------------------

// What the graphics operations need of the console: its mode, active page
// and colours.
int ScreenMode();
int ScreenActivePage();
int ScreenBackground();
int ScreenVisiblePage();
// A change of mode removes the drawing area.
void ForgetDrawingArea();
// ClearScreen in a graphics mode: with a drawing area set, only the area is
// cleared and true comes back.
bool ClearDrawingArea();

// Where the visible text page lies in the adapter's memory.
void VisibleText(std::uint16_t& segment, std::uint16_t& offset);

// ---- The test build's hooks ------------------------------------------------------
//
// The test build (ZX_DOS_SCRIPT) reads keys and random values from a script
// and writes the screen to a file where the script ends; its reader lives
// beside the emulator tests (e2e/dos/dos_script.cpp). In the program itself
// every hook is empty.
#ifdef ZX_DOS_SCRIPT
#define ZX_SCRIPT_HOOK(declaration, body) declaration;
#else
#define ZX_SCRIPT_HOOK(declaration, body) inline declaration body
#endif

// Keys from a script, the text memory written to a file.
ZX_SCRIPT_HOOK(void LoadScript(), {})
// Where the script says so, what a BIOS tells is replaced: an EGA's memory,
// the first feature byte of the configuration table.
ZX_SCRIPT_HOOK(void ScriptEgaMemory(int&), {})
ZX_SCRIPT_HOOK(void ScriptBiosFeatures(std::uint8_t&), {})
// Called at the start of every DOS call: true when the script made it fail
// there (a critical error the handler told to fail), in the registers.
ZX_SCRIPT_HOOK(bool ScriptDosCall(Registers&), { return false; })
// The vectors and the state of the PC noted before the program takes it
// over; at every way out, the state called before the program gives it
// back, and compared after.
ZX_SCRIPT_HOOK(void NoteVectors(), {})
ZX_SCRIPT_HOOK(void ScriptBeforeGivingBack(), {})
ZX_SCRIPT_HOOK(void CheckVectors(), {})
// The screen written at the end when the script's end was not reached.
ZX_SCRIPT_HOOK(void ScriptAtExit(), {})
// Runs the exercise the script names, writes the screen and ends; returns
// when it names none.
ZX_SCRIPT_HOOK(void RunScriptExercise(), {})
// Called where the program asks for a key and none is waiting, and where it
// asks for a random number: true when the script says the run ends here.
ZX_SCRIPT_HOOK(bool ScriptEndsAtKey(), { return false; })
ZX_SCRIPT_HOOK(bool ScriptRandom(float&), { return false; })
// Called at the start of every counted pause.
ZX_SCRIPT_HOOK(void ScriptPause(), {})
// Called at the start of every PeekByte.
ZX_SCRIPT_HOOK(void ScriptPeek(), {})
// Called at the start of every OpenFile and WriteMemoryImage.
ZX_SCRIPT_HOOK(void ScriptOpen(), {})
// Called after every PutText and PutLine.
ZX_SCRIPT_HOOK(void ScriptAfterWrite(), {})

#undef ZX_SCRIPT_HOOK
