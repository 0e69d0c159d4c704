// What the video test's checks share: the text of any page (shown or not),
// the pages in force at each traced console operation, and the ways to let
// the test run one pass and stop.
#pragma once

#include <string>
#include <vector>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "equipment/video/video_card.h"
#include "platform/virtual_pc/headless/headless_pc.h"

namespace video_test {

inline std::string PageText(const HeadlessPc& h, int page, int row, int column, int length) {
  const ScreenPage& p = h.Screen().pages[static_cast<std::size_t>(page)];
  std::string text;
  for (int c = column; c < column + length; ++c)
    text += GlyphText(p.cells[ConsoleModel::Index(row, c)].code);
  return text;
}

inline Cell PageCell(const HeadlessPc& h, int page, int row, int column) {
  return h.Screen().pages[static_cast<std::size_t>(page)].cells[ConsoleModel::Index(row, column)];
}

// The active and visible page when each operation of the trace ran, found by
// replaying its SetScreen calls (a call for a page the mode lacks fails and
// changes nothing).
struct Pages {
  int active = 0, visible = 0;
};
inline std::vector<Pages> PagesAlong(const std::vector<TraceEntry>& trace,
                                     const ConsoleModel& model) {
  std::vector<Pages> along;
  Pages now;
  for (const TraceEntry& e : trace) {
    along.push_back(now);
    if (e.op != ConsoleOp::SetScreen) continue;
    const int pages = model.PagesIn(e.args[0]);
    if (e.args[2] < pages && e.args[3] < pages && e.args[2] >= 0 && e.args[3] >= 0)
      now = Pages{e.args[2], e.args[3]};
  }
  return along;
}

inline void RunWithEscTrap() {
  DefineEscTrap();
  RunVideoTest();
}

// n ticks, each waited for until its handler has counted it, so that the
// script's next step begins only after the last of them.
inline HeadlessPc& TicksOneByOne(HeadlessPc& h, int n) {
  for (int i = 1; i <= n; ++i)
    h.Tick(1).WaitFor([i](HeadlessPc&) { return BurnInState.TestTicks >= i; });
  return h;
}

// The test's first 24 ticks, as soon as its ticker runs; the 25th when the
// condition first holds, so that exactly one pass runs from there.
inline void OnePassFrom(HeadlessPc& h, std::function<bool(HeadlessPc&)> condition) {
  TicksOneByOne(h, 24).WaitFor(std::move(condition)).Tick(1).UntilEnd();
}

// The first shape of the graphics exercise, or the first pattern cell of
// the text-page one, has just been drawn.
inline bool FirstPatternDrawn(HeadlessPc& h) {
  if (h.Trace().empty()) return false;
  const TraceEntry& e = h.Trace().back();
  return e.op == ConsoleOp::DrawCircle ||
         (e.op == ConsoleOp::PutLine && e.row == 14 && e.column == 12 && e.text.size() == 1);
}

// The graphics exercise arms its ticker just before its first turn, so ticks
// let pass at its start would fall into the turns. Instead, as soon as the
// ticker runs, the count stands at 24 as if those ticks had come; the 25th
// comes when the condition first holds, and the pass in progress is the
// last.
inline void LastTickWhen(HeadlessPc& h, std::function<bool(HeadlessPc&)> condition) {
  h.WaitFor([](HeadlessPc& h) { return h.TickerOn(); }).Do([](HeadlessPc&) {
    BurnInState.TestTicks = 24;
  });
  h.WaitFor(std::move(condition)).Tick(1).UntilEnd();
}

inline bool HasOp(const HeadlessPc& h, ConsoleOp op) {
  for (const TraceEntry& e : h.Trace())
    if (e.op == op) return true;
  return false;
}

}  // namespace video_test
