// The pictures of one run in the terminal (--screenshots DIR): the folder
// checked before anything else, SIGUSR1 heard (or ignored without the
// option), a picture at the signal's next checkpoint and one when the run
// begins to stop, and the names on standard error at the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/virtual_pc/host/pictures/screen_pictures.h"
#include "platform/virtual_pc/machine_options.h"

class Host;
class VirtualPc;

class RunPictures {
 public:
  // The line for standard error (status 2) when the options name a folder
  // that cannot take pictures; else empty. The folder is named whole, its
  // control characters escaped.
  static std::string Refusal(const MachineOptions& options);
  // The notices Report writes, one a picture: "picture saved: PATH", then
  // "picture not saved: FOLDER: why", each path with its control
  // characters escaped, so that a folder's name sends the terminal nothing.
  static std::vector<std::string> Notices(const std::vector<std::string>& saved,
                                          const std::vector<std::string>& failures);

  // Hears SIGUSR1 when the options ask for pictures, else ignores it.
  explicit RunPictures(const MachineOptions& options);
  // Gives SIGUSR1 its default action back.
  ~RunPictures();
  RunPictures(const RunPictures&) = delete;
  RunPictures& operator=(const RunPictures&) = delete;

  // Before the program starts on the PC: the picture of the signal at the
  // host's next pump, and the last one at the run's Stopping report (before
  // the exit clears the screen).
  void Attach(VirtualPc& pc, Host& host);
  // The program has ended: an end that did not report Stopping (a failure,
  // a signal) takes its last picture of the screen as it was left.
  void Ended(VirtualPc& pc);
  void Detach(Host& host);
  // The names of the pictures saved, and of those that could not be, on
  // standard error (after the terminal is restored).
  void Report() const;

  // The pictures, for a journal to hear of (ScreenPictures::onSaved); null
  // without --screenshots.
  ScreenPictures* Pictures() { return pictures_.get(); }

 private:
  std::unique_ptr<ScreenPictures> pictures_;
  bool lastTaken_ = false;
};
