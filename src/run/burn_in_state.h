// The one program-wide record, read and written in place by every part of
// the program, and the two colour operations every screen chooses through.
#pragma once

#include <array>
#include <cstdint>

#include "platform/text.h"

enum class EquipmentItem : std::uint8_t {
  FloppyDrives, HardDrive, BaseMemory, SerialPorts, VideoCard, CpuFunctions
};
inline constexpr int kEquipmentItems = 6;

enum class DisplayKind : std::uint8_t { Color, Monochrome };

struct PaletteColors {
  int foreground = 0;
  int background = 0;
  int border = 0;
};

// Whole ticks of the ticker: ten ticks a tenth of an hour, ten tenths an hour.
struct RunningClockCounters {
  std::int32_t TickCount = 0;
  std::int32_t Tenths = 0;
  std::int32_t Hours = 0;
};

inline constexpr std::size_t kTitleLineLength = 71;

struct BurnInStateRecord {
  DisplayKind ColorMode = DisplayKind::Color;
  PaletteColors Palette;
  std::array<bool, kEquipmentItems> SelectionFlag{};
  int FloppyChoice = 0;  // 0 none, 1 drive A, 2 drive B, 3 A then B
  RunningClockCounters RunningClock;
  std::int32_t TestTicks = 0;
  FixedText<8> TimeText;
  FixedText<kTitleLineLength> TitleLine;

  bool& Selected(EquipmentItem item) { return SelectionFlag[static_cast<std::size_t>(item)]; }
};

extern BurnInStateRecord BurnInState;

// Colour: the Palette's foreground, background and border. Monochrome:
// bright white on black, border unchanged.
void ApplyPalette();
// Colour: that pair on border 0. Monochrome: bright white on black.
void ApplyColorPair(int foreground, int background);
