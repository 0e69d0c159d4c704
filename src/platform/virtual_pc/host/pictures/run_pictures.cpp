// Wiring the pictures into a run in the terminal.
#include "platform/virtual_pc/host/pictures/run_pictures.h"

#include <cstdio>

#include "platform/virtual_pc/host/pictures/picture_signal.h"
#include "platform/virtual_pc/virtual_pc.h"

// Ties picture taking to one run: the host's pump serves requests made by signal, and the end of
// the run brings a last picture. Both the Stopping event and Ended can take that last one, and
// lastTaken_ lets only the first of them do so. Without a folder pictures_ stays null, and Attach,
// Ended and Report do nothing. The callbacks hold this object's address, so it must outlive any
// call of them.
std::string RunPictures::Refusal(const MachineOptions& options) {
  if (options.screenshots.empty()) return {};
  const std::string wrong = ScreenPictures::CheckFolder(options.screenshots);
  if (wrong.empty()) return {};
  return "--screenshots " + EscapedForMessage(options.screenshots, kWholeText) + ": " + wrong;
}

RunPictures::RunPictures(const MachineOptions& options) {
  if (!options.screenshots.empty())
    pictures_ = std::make_unique<ScreenPictures>(options.screenshots);
  // Called without a folder too, since that is what sets the signal to ignored.
  ListenForPictureSignal(pictures_ != nullptr);
}

RunPictures::~RunPictures() { StopListeningForPictureSignal(); }

void RunPictures::Attach(VirtualPc& pc, Host& host) {
  if (!pictures_) return;
  pc.recorders.run.push_back([this, &pc](RunEvent event, int) {
    if (event != RunEvent::Stopping || lastTaken_) return;
    lastTaken_ = true;
    pictures_->Take(pc.console);
  });
  host.onPump.push_back([this](VirtualPc& machine) {
    // Asking clears the request, so several signals before one pump give a single picture.
    if (PictureAsked()) pictures_->Take(machine.console);
  });
}

void RunPictures::Ended(VirtualPc& pc) {
  if (!pictures_ || lastTaken_) return;
  lastTaken_ = true;
  pictures_->Take(pc.console);
}

void RunPictures::Detach(Host& host) { host.onPump.clear(); }

std::vector<std::string> RunPictures::Notices(const std::vector<std::string>& saved,
                                              const std::vector<std::string>& failures) {
  std::vector<std::string> lines;
  for (const std::string& path : saved)
    lines.push_back("picture saved: " + EscapedForMessage(path, kWholeText));
  for (const std::string& failure : failures)
    lines.push_back("picture not saved: " + EscapedForMessage(failure, kWholeText));
  return lines;
}

void RunPictures::Report() const {
  if (!pictures_) return;
  for (const std::string& line : Notices(pictures_->Saved(), pictures_->Failures()))
    std::fprintf(stderr, "zyntraplex: %s\n", line.c_str());
}
