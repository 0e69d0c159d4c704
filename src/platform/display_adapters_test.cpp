// The adapters' pages: an EGA's sixteen-colour pages by the memory its BIOS
// tells, the rest of its modes and every other adapter as the table has them.
#include "platform/display_adapters.h"

#include <gtest/gtest.h>

// Everything below is this file's own, kept apart from the test files built with it.
namespace display_adapters_test {

namespace {

TEST(DisplayAdaptersTest, AnEgaHasOneSixteenColourPageFor64KbOfItsMemory) {
  EXPECT_EQ(PagesFor(Adapter::Ega, kColorGraphics, 64), 1);
  EXPECT_EQ(PagesFor(Adapter::Ega, kColorGraphics, 128), 2);
  EXPECT_EQ(PagesFor(Adapter::Ega, kColorGraphics, 192), 3);
  EXPECT_EQ(PagesFor(Adapter::Ega, kColorGraphics, 256), 4);
  EXPECT_EQ(PagesFor(Adapter::Ega, kColorGraphics, kFullEgaMemoryKb),
            PagesFor(Adapter::Ega, kColorGraphics));
}

TEST(DisplayAdaptersTest, TextAndTwoColourPagesFitTheSmallestEga) {
  for (int memory : {64, 128, 256}) {
    SCOPED_TRACE(memory);
    EXPECT_EQ(PagesFor(Adapter::Ega, kTextMode, memory), 8);
    EXPECT_EQ(PagesFor(Adapter::Ega, kMonoGraphics, memory), 1);
  }
}

TEST(DisplayAdaptersTest, OnlyAnEgaCountsItsMemory) {
  for (Adapter adapter : {Adapter::Vga, Adapter::Cga, Adapter::Mda})
    for (int mode : {kTextMode, kMonoGraphics, kColorGraphics}) {
      SCOPED_TRACE(static_cast<int>(adapter) * 10 + mode);
      EXPECT_EQ(PagesFor(adapter, mode, 64), PagesFor(adapter, mode));
    }
}

}  // namespace

}  // namespace display_adapters_test
