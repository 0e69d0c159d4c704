// Signal actions: a list of signals given one action with its flags, the
// actions they had kept and given back.
#include "platform/virtual_pc/host/signal_actions.h"

#include <gtest/gtest.h>

#include <atomic>

// Everything below is this file's own, kept apart from the test files built with it.
namespace signal_actions_test {

namespace {

std::atomic<int> gCaught{0};
void Catch(int signal) { gCaught.store(signal); }

struct sigaction ActionOf(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now;
}

TEST(SignalActions, AListTakesOneActionAndGetsItsOwnBack) {
  constexpr int kSignals[] = {SIGUSR2, SIGURG};
  struct sigaction kept[2] {};
  SetSignalAction(kSignals, SIG_IGN, 0, kept);
  SetSignalAction(kSignals, Catch, SA_RESTART);
  for (const int signal : kSignals) {
    const struct sigaction now = ActionOf(signal);
    EXPECT_EQ(now.sa_handler, Catch);
    EXPECT_NE(now.sa_flags & SA_RESTART, 0);
    EXPECT_EQ(sigismember(&now.sa_mask, SIGINT), 0) << "nothing more blocked";
  }
  raise(SIGUSR2);
  EXPECT_EQ(gCaught.load(), SIGUSR2);

  // What each had before the first call comes back.
  for (std::size_t i = 0; i < 2; ++i) RestoreSignalAction(kSignals[i], kept[i]);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(ActionOf(kSignals[i]).sa_handler, kept[i].sa_handler) << kSignals[i];
}

TEST(SignalActions, OneSignalKeepsItsActionWhenAsked) {
  SetSignalAction(SIGUSR2, SIG_IGN);
  struct sigaction kept {};
  SetSignalAction(SIGUSR2, SIG_DFL, 0, &kept);
  EXPECT_EQ(kept.sa_handler, SIG_IGN);
  EXPECT_EQ(ActionOf(SIGUSR2).sa_handler, SIG_DFL);
  RestoreSignalAction(SIGUSR2, kept);
  EXPECT_EQ(ActionOf(SIGUSR2).sa_handler, SIG_IGN);
  SetSignalAction(SIGUSR2, SIG_DFL);
}

}  // namespace

}  // namespace signal_actions_test
