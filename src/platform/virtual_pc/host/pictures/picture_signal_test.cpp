// The picture signal: noted once when pictures are on, ignored when off.
#include "platform/virtual_pc/host/pictures/picture_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

// Everything below is this file's own, kept apart from the test files built with it.
namespace picture_signal_test {

namespace {

TEST(PictureSignal, NotedOnceWhenWantedAndIgnoredOtherwise) {
  ListenForPictureSignal(true);
  EXPECT_FALSE(PictureAsked());
  raise(SIGUSR1);
  EXPECT_TRUE(PictureAsked());
  EXPECT_FALSE(PictureAsked()) << "one request, one picture";

  ListenForPictureSignal(false);
  raise(SIGUSR1);  // the default action would end the test program here
  EXPECT_FALSE(PictureAsked());
  StopListeningForPictureSignal();
  struct sigaction now {};
  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace

}  // namespace picture_signal_test
