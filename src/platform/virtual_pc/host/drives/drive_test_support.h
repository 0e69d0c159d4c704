// Test helpers for the drives: a temporary folder removed with everything in
// it, host files read and written behind the program's back, and an error
// trap that records what was raised.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"

class TempFolder {
 public:
  TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/zx-drive-test.XXXXXX";
    if (::mkdtemp(path_.data()) == nullptr) path_.clear();
  }
  ~TempFolder() {
    if (!path_.empty()) ::nftw(path_.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  static int Remove(const char* path, const struct stat*, int, struct FTW*) {
    (void)std::remove(path);
    return 0;
  }
  std::string path_;
};

inline void WriteHostFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool HostExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

inline long HostSize(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The names in a host folder, "." and ".." left out.
inline std::vector<std::string> HostEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// n lines of text, each ended by CR LF.
inline std::string Lines(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text + "\r\n";
  return all;
}

// The error trap of a test: records every code and answers as `answer`
// says (SkipStep when it is empty).
struct TrapRecord {
  std::vector<ErrorCode> codes;
  std::function<TrapAnswer(ErrorCode)> answer;
};
inline TrapRecord gTrapRecord;

inline TrapAnswer RecordTrap(ErrorCode code) {
  gTrapRecord.codes.push_back(code);
  return gTrapRecord.answer ? gTrapRecord.answer(code) : TrapAnswer::SkipStep;
}

// Clears the record and arms RecordTrap.
inline void ArmRecordingTrap() {
  gTrapRecord = TrapRecord{};
  ArmErrorTrap(RecordTrap);
}
