// The DOS program's entry (called by the start-up code): the floating-point
// unit checked and set to double precision, the adapter found, the
// interrupts taken over, then the program's own start-up.
#include "control/start_up.h"
#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_services.h"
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
// An EGA's memory from the EGA information service.
DisplayCard DetectDisplayCard() {
  DisplayCard card;
  bool monochrome = false;
  int memoryKb = kFullEgaMemoryKb;
  const bool ega = VideoEgaInformation(monochrome, memoryKb);
  // The active display's codes: 01h, 05h, 07h and 0Bh are monochrome
  // displays, 02h a CGA, 04h an EGA's colour display; the rest VGA and on.
  if (std::uint8_t active = 0; VideoDisplayCombination(active)) {
    if (active == 0x01 || active == 0x05 || active == 0x07 || active == 0x0B)
      card.adapter = Adapter::Mda;
    else if (active == 0x02)
      card.adapter = Adapter::Cga;
    else if (active == 0x04)
      card.adapter = Adapter::Ega;
  } else if (ega) {
    card.adapter = monochrome ? Adapter::Mda : Adapter::Ega;
  } else {
    card.adapter = ((EquipmentWord() >> 4) & 3) == 3 ? Adapter::Mda : Adapter::Cga;
  }
  if (card.adapter == Adapter::Ega) {
    ScriptEgaMemory(memoryKb);
    card.egaMemoryKb = memoryKb;
  }
  return card;
}

void DosPrint(std::string_view text) {
  DosWrite(kStandardOutput, text.data(), static_cast<std::uint16_t>(text.size()));
}

extern "C" [[noreturn]] void DosMain() {
  if (!HasFpu()) {
    DosPrint(
        "ZYNTRAPLEX needs a floating-point unit (a 387 or a processor with one built in).\r\n");
    DosExit(1);
  }
  SetDoublePrecision();
  LoadScript();
  TakeOverPc();
  InitConsole();
  RunScriptExercise();
  StartUp();
  EndProgram(0);
}
