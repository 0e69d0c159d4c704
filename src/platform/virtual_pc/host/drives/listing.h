// The entries of a drive folder as the drive knows them: found by host name
// and by DOS name alike without a walk through all of them, so that a
// folder of thousands of files costs no more per scratch file than a few.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/virtual_pc/host/drives/dos_name.h"

struct ListedEntry {
  std::string hostName;
  std::optional<DosName> dosName;  // none: the host name is no DOS name
  bool regular = false;            // links, folders, devices are no files of the drive
  std::uint64_t bytes = 0;
};

class Listing {
 public:
  Listing() = default;
  // Moved, the nodes go along and the index stays right; a copy would not.
  Listing(Listing&&) = default;
  Listing& operator=(Listing&&) = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // Adds an entry whose host name is not listed yet.
  ListedEntry& Add(ListedEntry entry);
  ListedEntry* ByHost(std::string_view hostName);
  void Remove(std::string_view hostName);

  // The regular file with that DOS name, its exact spelling preferred.
  const ListedEntry* FindFile(const DosName& name, std::string_view spelled) const;
  // Something other than a file (a link, a folder) holds that DOS name.
  bool TakenByOther(const DosName& name) const;
  // The host names of the regular files a pattern matches.
  std::vector<std::string> MatchingFiles(const DosName& pattern) const;

 private:
  static std::string Key(const DosName& name) {
    return std::string(name.chars.data(), name.chars.size());
  }
  // Nodes stay where they are when the table grows, so the DOS index may
  // point into it. The DOS index is in order, so that a pattern's names are
  // found among those that begin as it does ("TESTFILE.*" among the
  // TESTFILE names), not by a look at every entry.
  std::unordered_map<std::string, ListedEntry> byHost_;
  std::multimap<std::string, ListedEntry*, std::less<>> byDos_;
};
