// The drive folder's entries, by host name and by DOS name.
#include "platform/virtual_pc/host/drives/listing.h"

// Keeps two maps in step: byHost_ owns the entries, and byDos_ holds pointers to those with a DOS
// name. Adding fills the owner first, removing clears the pointer first. Lookups by DOS name walk
// the entries sharing a key and tell them apart by their regular flag.
ListedEntry& Listing::Add(ListedEntry entry) {
  std::string key = entry.hostName;
  ListedEntry& added = byHost_.emplace(std::move(key), std::move(entry)).first->second;
  if (added.dosName) byDos_.emplace(Key(*added.dosName), &added);
  return added;
}

ListedEntry* Listing::ByHost(std::string_view hostName) {
  const auto found = byHost_.find(std::string(hostName));
  return found == byHost_.end() ? nullptr : &found->second;
}

void Listing::Remove(std::string_view hostName) {
  const auto found = byHost_.find(std::string(hostName));
  if (found == byHost_.end()) return;
  if (found->second.dosName) {
    auto [first, last] = byDos_.equal_range(Key(*found->second.dosName));
    // Several host names may share one DOS key, so only the pointer to this very entry goes.
    for (auto it = first; it != last; ++it) {
      if (it->second == &found->second) {
        byDos_.erase(it);
        break;
      }
    }
  }
  byHost_.erase(found);
}

const ListedEntry* Listing::FindFile(const DosName& name, std::string_view spelled) const {
  const ListedEntry* first = nullptr;
  auto [begin, end] = byDos_.equal_range(Key(name));
  for (auto it = begin; it != end; ++it) {
    const ListedEntry* entry = it->second;
    if (!entry->regular) continue;
    if (entry->hostName == spelled) return entry;
    // Kept as the fallback while the walk goes on for the exact spelling.
    if (first == nullptr) first = entry;
  }
  return first;
}

bool Listing::TakenByOther(const DosName& name) const {
  auto [begin, end] = byDos_.equal_range(Key(name));
  for (auto it = begin; it != end; ++it)
    if (!it->second->regular) return true;
  return false;
}

std::vector<std::string> Listing::MatchingFiles(const DosName& pattern) const {
  std::vector<std::string> names;
  // The pattern's characters before its first wildcard begin every name it
  // matches.
  const std::string key = Key(pattern);
  // A key starting "TEST?" gives "TEST"; with no '?', find returns npos and the whole key is the
  // prefix. A leading '?' leaves it empty, so every entry is walked.
  const std::string_view prefix = std::string_view(key).substr(0, key.find('?'));
  for (auto it = byDos_.lower_bound(prefix);
       it != byDos_.end() && std::string_view(it->first).substr(0, prefix.size()) == prefix; ++it) {
    const ListedEntry* entry = it->second;
    if (entry->regular && Matches(pattern, *entry->dosName)) names.push_back(entry->hostName);
  }
  return names;
}
