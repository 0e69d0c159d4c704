// The pictures of the equipment that the test screens show in their upper
// left part (rows 3 to 9, columns 5 to 42), drawn with line and block
// characters. Each expects the test screen frame drawn and ends with the
// colours at bright white on black.
#pragma once

// The front of a floppy drive: box, slot, latch and a red lamp.
// Leaves Palette at red on black.
void FloppyPictogram();
// A hard disk unit: the same box, eight feet and a red lamp.
// Leaves Palette at red on black.
void HardDrivePictogram();
// A chip seen from above, light blue on a colour display, single lines on a
// monochrome one; its inside (rows 5 to 7, columns 12 to 37) stays free for
// the test's title. Does not change Palette.
void ChipPictogram();
