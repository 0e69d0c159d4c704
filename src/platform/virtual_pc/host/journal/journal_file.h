// The file a journal is appended to: opened without following a link planted
// at its name, refused unless it is a regular file, each line handed to the
// host in one write (not synced), and a line the host cannot take whole cut
// off again, so that the file always parses up to its last line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/virtual_pc/host/unique_fd.h"

// Where the journal's lines go.
class JournalSink {
 public:
  virtual ~JournalSink() = default;
  // One whole line, its newline included; false when it could not be kept.
  virtual bool Append(std::string_view line) = 0;
  // Why the last Append failed, for the notice at the end.
  virtual std::string LastError() const = 0;
};

class JournalFile final : public JournalSink {
 public:
  // Opens (creating it when missing) for appending; nullopt and a one-line
  // reason in error when that cannot be done.
  static std::optional<JournalFile> Open(const std::string& path, std::string& error);
  JournalFile(JournalFile&&) noexcept = default;
  JournalFile& operator=(JournalFile&&) noexcept = default;

  bool Append(std::string_view line) override;
  std::string LastError() const override { return lastError_; }

 private:
  JournalFile(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  UniqueFd fd_;
  std::uint64_t size_ = 0;  // what the file holds of whole lines
  std::string lastError_;
};
