// Saving pictures: names, exclusive creation, and the folder check.
#include "platform/virtual_pc/host/pictures/screen_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/virtual_pc/host/pictures/png_file.h"
#include "platform/virtual_pc/host/pictures/screen_picture.h"
#include "platform/virtual_pc/host/pictures/whole_file.h"

namespace {

// A name taken by another file is passed over, so many times at most.
constexpr int kNameTries = 1000;

std::tm WallLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

std::string ScreenPictures::CheckFolder(const std::string& folder) {
  if (folder.empty()) return "no folder named";
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  std::string probe = folder + "/.zyntraplex-check-XXXXXX";
  UniqueFd made(mkostemp(probe.data(), O_CLOEXEC));
  if (!made.Valid()) return std::string("cannot make a file there: ") + std::strerror(errno);
  made.Reset();
  unlink(probe.c_str());
  return {};
}

std::string ScreenPictures::PictureName(const std::tm& local, int sequence) {
  char name[64];
  std::snprintf(name, sizeof name, "zyntraplex-%04d%02d%02d-%02d%02d%02d-%d.png",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, sequence);
  return name;
}

ScreenPictures::ScreenPictures(std::string folder, std::string fontFolder)
    : localTime(WallLocalTime), folder_(std::move(folder)), fonts_(std::move(fontFolder)) {
  // Held open: the pictures go into the folder that was checked, even if
  // its name is later given to another.
  folderFd_.Reset(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::string ScreenPictures::Take(const ConsoleModel& model) {
  if (!folderFd_.Valid()) {
    failures_.push_back(folder_ + ": cannot be opened");
    return {};
  }
  const ColorPicture picture = PictureOfScreen(model, fonts_);
  const std::tm local = localTime();
  // Written whole first, then named: once with an unnamed file, and where
  // the host cannot name one (no /proc) again under a temporary name.
  for (;;) {
    WholeFile file(folderFd_.Get(), unnamedFiles_);
    if (!file.Valid()) {
      failures_.push_back(folder_ + ": " + file.Error());
      return {};
    }
    std::string error;
    if (!WritePng(file.Fd(), picture, error)) {
      // Half a picture is no picture: it goes without ever having a name.
      failures_.push_back(folder_ + ": " + error);
      return {};
    }
    for (int tries = 0; tries < kNameTries; ++tries) {
      const std::string name = PictureName(local, ++sequence_);
      if (!file.Publish(name)) {
        if (file.Taken()) continue;
        break;
      }
      const std::string path = folder_ + "/" + name;
      saved_.push_back(path);
      if (onSaved) onSaved(path);
      return path;
    }
    if (file.Taken()) {
      failures_.push_back(folder_ + ": no free name for a picture");
      return {};
    }
    if (file.Made() == WholeFile::Kind::Unnamed && unnamedFiles_) {
      unnamedFiles_ = false;
      continue;
    }
    failures_.push_back(folder_ + ": " + file.Error());
    return {};
  }
}
