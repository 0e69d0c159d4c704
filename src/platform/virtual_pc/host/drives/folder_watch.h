// The host's word on the names made, removed and moved in a drive folder, so
// that the drive knows, without reading the folder again, whether anyone but
// itself has changed the folder's names since it read its listing. A file
// the operator puts in the folder (in any spelling) is then found before a
// file of the same DOS name is made, at the cost of one read of the watch
// instead of a read of every name in the folder.
#pragma once

#include <functional>
#include <string_view>

#include "platform/virtual_pc/host/unique_fd.h"

class FolderWatch {
 public:
  FolderWatch() = default;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches the folder that the descriptor holds, from now on (word that
  // came before is dropped). False when the host gives no watch: then the
  // drive reads the folder itself.
  bool Start(int folder);
  bool Active() const { return watch_ >= 0; }

  // Reads the word that has come since the last look. listed(hostName)
  // says whether the drive's listing holds that name now: a name made that
  // the listing lacks, or one removed that it still holds, is someone
  // else's change. The folder itself moved or gone, or word lost, counts as
  // a change too (and ends the watch).
  bool ChangedByOthers(const std::function<bool(std::string_view)>& listed);

 private:
  void Stop();

  UniqueFd fd_;
  int watch_ = -1;
};
