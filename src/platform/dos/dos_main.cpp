// The DOS program's entry (called by the start-up code): the floating-point
// unit checked and set to double precision, the adapter found, the
// interrupts taken over, then the program's own start-up.
#include "control/start_up.h"
#include "platform/dos/dos_pc.h"
#include "platform/machine.h"

extern "C" {
std::uint16_t gPspSegment = 0;
}

namespace {

// Whether a floating-point unit answers: after FNINIT its status word reads
// 0 and its control word 037Fh (a missing unit leaves the stored words as
// they were).
bool HasFpu() {
  volatile std::uint16_t status = 0x5A5A;
  volatile std::uint16_t control = 0;
  asm volatile("fninit\n\tfnstsw %0\n\tfnstcw %1" : "=m"(status), "=m"(control) : : "memory");
  return status == 0 && (control & 0x103F) == 0x003F;
}

// Every exception masked, rounding to nearest, and the precision of a
// double: each operation rounds as the virtual PC's double arithmetic does.
void SetDoublePrecision() {
  const std::uint16_t control = 0x027F;
  asm volatile("fldcw %0" : : "m"(control));
}

}  // namespace

// The adapter, from the display combination service (VGA and later; the
// active display's code), else the EGA information service, else the
// equipment word's initial video mode (bits 4-5: 3 is a monochrome card).
Adapter DetectAdapter() {
  Registers regs;
  regs.ax = 0x1A00;  // display combination: VGA and later
  regs = Service(0x10, regs);
  if ((regs.ax & 0xFF) == 0x1A) {
    const std::uint8_t active = regs.bx & 0xFF;
    if (active == 0x01 || active == 0x05 || active == 0x07 || active == 0x0B)
      return Adapter::Mda;
    if (active == 0x02) return Adapter::Cga;
    if (active == 0x04) return Adapter::Ega;
    return Adapter::Vga;
  }
  regs = Registers{};
  regs.ax = 0x1200;  // EGA information: BL stays 10h without an EGA
  regs.bx = 0x0010;
  regs = Service(0x10, regs);
  if ((regs.bx & 0xFF) != 0x10) {
    // BH: 0 a colour monitor, 1 a monochrome one.
    return (regs.bx >> 8) == 1 ? Adapter::Mda : Adapter::Ega;
  }
  Registers equipment = Service(0x11, Registers{});
  return ((equipment.ax >> 4) & 3) == 3 ? Adapter::Mda : Adapter::Cga;
}

void DosPrint(std::string_view text) {
  Registers regs;
  regs.ax = 0x4000;
  regs.bx = 1;  // standard output
  regs.cx = static_cast<std::uint16_t>(text.size());
  regs.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(text.data()));
  Service(0x21, regs);
}

extern "C" [[noreturn]] void DosMain() {
  if (!HasFpu()) {
    DosPrint(
        "ZYNTRAPLEX needs a floating-point unit (a 387 or a processor with one built in).\r\n");
    DosExit(1);
  }
  SetDoublePrecision();
  NoteVectors();
  HookInterrupts();
  InitConsole();
  LoadScript();
  RunScriptExercise();
  StartUp();
  EndProgram(0);
}
