// A new file that a folder shows only once it is whole: written with no name
// (or under a hidden temporary one), then given its name, which must be
// free, so that a program watching the folder never reads it half written,
// no file already there is replaced, and a run killed meanwhile leaves
// nothing under the name.
#pragma once

#include <string>

#include "platform/virtual_pc/host/unique_fd.h"

class WholeFile {
 public:
  // How a file is kept nameless while it is written: an unnamed file of the
  // folder where its file system offers them, else a hidden temporary name
  // (".zyntraplex-new-XXXXXX", which a reader of ".png" names passes over).
  enum class Kind { Unnamed, Temporary };

  // Begins a file in the folder; Valid() is false (and error says why) when
  // none can be made there. preferUnnamed false: a temporary name at once.
  WholeFile(int folderFd, bool preferUnnamed = true);
  ~WholeFile();  // a file never named goes, its temporary name with it
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  bool Valid() const { return fd_.Valid(); }
  int Fd() const { return fd_.Get(); }
  Kind Made() const { return kind_; }
  const std::string& Error() const { return error_; }

  // Gives the whole file the name; false when it cannot: Taken() then says
  // whether a file of that name is there already (try another name), else
  // Error() says what went wrong. The descriptor stays open either way.
  bool Publish(const std::string& name);
  bool Taken() const { return taken_; }

 private:
  int folderFd_;
  UniqueFd fd_;
  Kind kind_ = Kind::Unnamed;
  std::string temporary_;  // the hidden name, while there is one
  bool taken_ = false;
  std::string error_;
};
