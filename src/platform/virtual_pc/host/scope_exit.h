// A guard that runs a callable when its scope ends, however it ends (a
// return, an exception): a count or a flag set for the length of a call is
// put back on every way out of it.
#pragma once

#include <utility>

template <typename Undo>
class ScopeExit {
 public:
  explicit ScopeExit(Undo undo) : undo_(std::move(undo)) {}
  ~ScopeExit() { undo_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Undo undo_;
};
