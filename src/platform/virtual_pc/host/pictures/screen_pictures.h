// Pictures of the shown page saved into a folder (--screenshots DIR): on
// the operator's signal and when the run ends. Each picture gets a name of
// its own that no file in the folder has, and only once it is written whole
// (a program watching the folder never sees half a picture): a file of that
// name is never opened, replaced or followed through a link, so no picture
// overwrites anything. The names taken are kept for the end of the run (they
// go on standard error after the terminal is restored), and each is told to
// onSaved as it is taken (a journal records them there).
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/virtual_pc/console_model.h"
#include "platform/virtual_pc/host/pictures/console_fonts.h"
#include "platform/virtual_pc/host/unique_fd.h"

class ScreenPictures {
 public:
  // Why pictures cannot be made in folder (not there, no folder, not
  // writable), or an empty string when they can: checked at start-up by
  // making and removing a file there.
  static std::string CheckFolder(const std::string& folder);

  // The name of picture number sequence (1, 2, ...) taken at local time:
  // "zyntraplex-YYYYMMDD-HHMMSS-N.png".
  static std::string PictureName(const std::tm& local, int sequence);

  explicit ScreenPictures(std::string folder, std::string fontFolder = kConsoleFontFolder);
  ScreenPictures(const ScreenPictures&) = delete;
  ScreenPictures& operator=(const ScreenPictures&) = delete;

  // Saves the model's visible page; gives its path, or an empty string when
  // it could not be saved (the reason goes to Failures()). Never fails the
  // run: a full disk costs a picture, nothing more.
  std::string Take(const ConsoleModel& model);

  const std::vector<std::string>& Saved() const { return saved_; }
  const std::vector<std::string>& Failures() const { return failures_; }

  // Called with each picture's path as it is saved.
  std::function<void(const std::string& path)> onSaved;

  // The local time that names the pictures; the wall clock's unless set.
  std::function<std::tm()> localTime;

  // Whether a picture is first written as an unnamed file (where the file
  // system offers them), else under a hidden temporary name; tests take the
  // second way on purpose.
  void UseUnnamedFiles(bool on) { unnamedFiles_ = on; }

 private:
  std::string folder_;
  UniqueFd folderFd_;
  ConsoleFonts fonts_;
  int sequence_ = 0;
  bool unnamedFiles_ = true;
  std::vector<std::string> saved_, failures_;
};
