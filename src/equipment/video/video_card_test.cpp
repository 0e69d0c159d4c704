// The video card test's probes and the choice of exercise on the headless
// PC: LastPage for cards of every page count, which exercise each adapter
// gets, the closing steps, Esc, and the test's place in a pass.
#include "equipment/video/video_card.h"

#include <gtest/gtest.h>

#include "control/cycle.h"
#include "equipment/video/video_test_support.h"
#include "platform/console.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace video_card_test {

namespace {

using namespace video_test;

class VideoCardTest : public ::testing::Test {
 protected:
  VideoCardTest() {
    BurnInState = BurnInStateRecord{};
    VideoState = VideoTestRecord{};
  }
};

MachineOptions WithAdapter(Adapter adapter) {
  MachineOptions o;
  o.adapter = adapter;
  return o;
}

TEST_F(VideoCardTest, PageProbeFindsTheLastPageOfEveryCard) {
  struct Case {
    const char* card;
    int textPages, colorPages;
    int videoMode, lastPage;
  };
  const Case cases[] = {
      // Cards without mode 8: the text pages count.
      {"8 text pages", 8, 0, 0, 7},   {"4 text pages", 4, 0, 0, 3},
      {"1 text page", 1, 0, 0, 0},    {"30 text pages", 30, 0, 0, 29},
      {"31 text pages", 31, 0, 0, 29},
      // With mode 8, its pages count.
      {"1 graphics page", 8, 1, 8, 0}, {"2 graphics pages", 8, 2, 8, 1},
      {"32 graphics pages", 8, 32, 8, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    BurnInState = BurnInStateRecord{};
    HeadlessPc h;
    h.UseCardWithPages(c.textPages, 1, c.colorPages);
    // All 25 ticks come while the screen is drawn: the test ends before a pass.
    h.Tick(25).UntilEnd();
    const RunResult r = h.Run(RunWithEscTrap);
    EXPECT_FALSE(r.ended);
    EXPECT_FALSE(r.outOfBudget);
    EXPECT_EQ(VideoState.VideoMode, c.videoMode);
    EXPECT_EQ(VideoState.LastPage, c.lastPage);
    EXPECT_EQ(h.Screen().mode, c.videoMode);
  }
}

TEST_F(VideoCardTest, EachAdapterGetsItsExerciseOnItsPages) {
  struct Case {
    const char* name;
    Adapter adapter;
    DisplayKind display;  // what the start-up probe finds on that adapter
    int videoMode, lastPage;
  };
  const Case cases[] = {
      {"vga", Adapter::Vga, DisplayKind::Color, 8, 3},
      {"cga", Adapter::Cga, DisplayKind::Color, 0, 3},
      {"mda", Adapter::Mda, DisplayKind::Monochrome, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurnInState = BurnInStateRecord{};
    BurnInState.ColorMode = c.display;
    HeadlessPc h(WithAdapter(c.adapter));
    h.StartTrace();
    OnePassFrom(h, FirstPatternDrawn);
    const RunResult r = h.Run(RunWithEscTrap);
    EXPECT_FALSE(r.ended);
    EXPECT_FALSE(r.outOfBudget);
    EXPECT_EQ(VideoState.VideoMode, c.videoMode);
    EXPECT_EQ(VideoState.LastPage, c.lastPage);
    EXPECT_EQ(HasOp(h, ConsoleOp::DrawCircle), c.videoMode == 8);
    // The pages the exercise wrote: every one from 0 to LastPage, no other.
    std::vector<int> written(8, 0);
    const auto pages = PagesAlong(h.Trace(), h.Screen());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const TraceEntry& e = h.Trace()[i];
      if (e.op == ConsoleOp::PutText || e.op == ConsoleOp::PutLine || e.op == ConsoleOp::DrawCircle)
        ++written[static_cast<std::size_t>(pages[i].active)];
    }
    for (int p = 0; p < 8; ++p)
      EXPECT_EQ(written[static_cast<std::size_t>(p)] > 0, p <= c.lastPage) << p;
    // Every page shows the video test's screen.
    for (int p = 0; p <= (c.videoMode == 8 ? c.lastPage : 0); ++p)
      EXPECT_EQ(PageText(h, p, 6, 14, 14), "  VIDEO TEST  ") << p;
  }
}

TEST_F(VideoCardTest, ClosingStepsLeaveModePagesAndColoursAsTheyAre) {
  for (Adapter adapter : {Adapter::Vga, Adapter::Cga}) {
    BurnInState = BurnInStateRecord{};
    HeadlessPc h(WithAdapter(adapter));
    h.StartTrace();
    bool trapOnWhileRunning = false;
    h.WaitFor([&](HeadlessPc& h) {
       trapOnWhileRunning = h.TrapEnabled() && h.ErrorTrap() != nullptr;
       return h.TickerOn();
     });
    OnePassFrom(h, FirstPatternDrawn);
    const std::uint32_t enables = h.TrapEnables();
    h.Run(RunWithEscTrap);
    EXPECT_TRUE(trapOnWhileRunning);
    EXPECT_FALSE(h.TickerOn());
    EXPECT_FALSE(h.TrapEnabled());
    EXPECT_EQ(h.ErrorTrap(), nullptr);
    EXPECT_EQ(h.TrapEnables(), enables + 1);
    // Left as the exercise had them: mode 8 with its drawing area, or text
    // mode on the last hidden page with the text window of rows 1 to 24.
    if (adapter == Adapter::Vga) {
      EXPECT_EQ(h.Screen().mode, 8);
      EXPECT_TRUE(h.Screen().area.set);
    } else {
      EXPECT_EQ(h.Screen().mode, 0);
      EXPECT_EQ(h.Screen().activePage, 3);
      EXPECT_EQ(h.Screen().visiblePage, 0);
      EXPECT_EQ(h.Screen().windowBottom, 24);
    }
  }
}

TEST_F(VideoCardTest, EscEndsTheProgramFromEitherExercise) {
  for (Adapter adapter : {Adapter::Vga, Adapter::Cga, Adapter::Mda}) {
    BurnInState = BurnInStateRecord{};
    HeadlessPc h(WithAdapter(adapter));
    h.KeyboardFlags() = 0;  // the cycle puts Num Lock off
    h.WaitFor([](HeadlessPc& h) { return h.TickerOn(); }).Checkpoints(5000).PressEsc().UntilEnd();
    const RunResult r = h.Run(RunWithEscTrap);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(h.Screen().mode, 0);
    EXPECT_EQ(h.TextRow(12), std::string(80, ' '));
  }
}

// The test binds no Esc handler of its own: a marker bound before it is the
// one Esc runs, in either exercise (a stray bind of the exit would end with
// status 0).
void MarkerHandler() { EndProgram(42); }

TEST_F(VideoCardTest, EscRunsAHandlerBoundBeforeTheTest) {
  for (Adapter adapter : {Adapter::Vga, Adapter::Mda}) {
    SCOPED_TRACE(static_cast<int>(adapter));
    BurnInState = BurnInStateRecord{};
    HeadlessPc h(WithAdapter(adapter));
    h.KeyboardFlags() = 0;
    h.WaitFor([](HeadlessPc& h) { return h.TickerOn(); }).Checkpoints(5000).PressEsc().UntilEnd();
    const RunResult r = h.Run([] {
      DefineEscTrap();
      BindTrapHandler(MarkerHandler);
      RunVideoTest();
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 42);
  }
}

TEST_F(VideoCardTest, RunsInAPassAfterTheBaseMemoryTest) {
  HeadlessPc h;
  std::vector<int> started;
  h.OnRun([&](RunEvent event, int item) {
    if (event == RunEvent::TestStarts) started.push_back(item);
  });
  BurnInState.Selected(EquipmentItem::VideoCard) = true;
  BurnInState.Selected(EquipmentItem::BaseMemory) = true;
  // Each test ends after its 25 ticks.
  h.Tick(50).UntilEnd();
  h.Run([] {
    DefineEscTrap();
    BurnInPass();
  });
  EXPECT_EQ(started, (std::vector<int>{static_cast<int>(EquipmentItem::BaseMemory),
                                       static_cast<int>(EquipmentItem::VideoCard)}));
}

}  // namespace

}  // namespace video_card_test
