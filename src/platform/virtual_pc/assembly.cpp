// Assembling the virtual PC from the machine options.
#include "platform/virtual_pc/assembly.h"

#include <cstdlib>

#include "platform/virtual_pc/host/drives/drive_set.h"
#include "platform/virtual_pc/host/serial/serial_port.h"

namespace {

// The BIOS equipment word: bit 0 diskette drives present, bits 4-5 the
// initial video mode (2 = 80 x 25 colour, 3 = monochrome), bits 6-7 the
// number of diskette drives minus one, bits 9-11 the number of serial ports.
std::uint16_t EquipmentWord(const MachineOptions& options) {
  std::uint16_t word = 0;
  if (options.floppies > 0) {
    word |= 0x0001;
    word |= static_cast<std::uint16_t>(((options.floppies - 1) & 3) << 6);
  }
  word |= static_cast<std::uint16_t>((options.adapter == Adapter::Mda ? 3 : 2) << 4);
  const int serial = (options.com1.Present() ? 1 : 0) + (options.com2.Present() ? 1 : 0);
  word |= static_cast<std::uint16_t>(serial << 9);
  return word;
}

// 1 MB of memory, zeroed (as it is mapped), with the BIOS data area as the
// BIOS leaves it after the power-on test.
std::unique_ptr<RealModeMemory> Memory(const MachineOptions& options) {
  auto memory = std::make_unique<RealModeMemory>();
  RealModeMemory& mem = *memory;
  // Serial port base addresses at 0040:0000, in the order the BIOS found them.
  std::size_t slot = 0x400;
  for (auto [port, base] : {std::pair{options.com1, kCom1Base}, std::pair{options.com2, kCom2Base}}) {
    if (!port.Present()) continue;
    mem[slot] = static_cast<std::uint8_t>(base & 0xFF);
    mem[slot + 1] = static_cast<std::uint8_t>(base >> 8);
    slot += 2;
  }
  const std::uint16_t equipment = EquipmentWord(options);
  mem[kEquipmentByte] = static_cast<std::uint8_t>(equipment & 0xFF);
  mem[kEquipmentByte + 1] = static_cast<std::uint8_t>(equipment >> 8);
  mem[kKeyboardFlagByte] = kNumLock;  // Num Lock on at power-up, as most PCs start
  return memory;
}

}  // namespace

std::unique_ptr<VirtualPc> AssembleVirtualPc(const MachineOptions& options, Host& host) {
  MachineParts parts;
  parts.memory = Memory(options);
  parts.ports.push_back(MakeSerialPort(kCom1Base, options.com1));
  parts.ports.push_back(MakeSerialPort(kCom2Base, options.com2));
  parts.drives = std::make_unique<DriveSet>(
      options, DriveEnvironment{std::getenv("XDG_STATE_HOME"), std::getenv("HOME")},
      host.GetClock());
  auto pc = std::make_unique<VirtualPc>(options, host, std::move(parts));
  // What the drives' checks find goes to the machine's recorders.
  pc->drives->onCorruption = [machine = pc.get()](const DriveCorruption& corruption) {
    for (auto& listener : machine->recorders.corruption) listener(corruption);
  };
  // --run: the menu's keys in the keyboard buffer from power-on, as a
  // technician types them ahead; the program reads them when it gets there.
  for (const char c : options.runKeys)
    if (const auto key = KeyForChar(c)) pc->PressKey(*key);
  return pc;
}
