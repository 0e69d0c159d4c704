// The run's figures for a monitoring system: a file in the text format a
// node exporter's textfile folder takes (one metric a line, each with its
// help and type), made whole in a temporary file of the same folder and
// renamed over the old one, so that a scrape never reads half of it.
// Written at each pass's end, at least once a minute of the host's time
// while the run goes on, and at the end, with the exit status.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/virtual_pc/host/report/run_tally.h"

class VirtualPc;

class MetricsFile {
 public:
  // The host's time between two writes while the run goes on.
  static constexpr std::int64_t kEveryNanos = 60'000'000'000;

  // A file whose folder takes one: it is written at once (the run has not
  // begun); else why not.
  static std::unique_ptr<MetricsFile> Open(const std::string& path, std::string& why);

  // Writes from now on as the run goes (pass ends, the host's pumps).
  void Attach(VirtualPc& pc, const RunTally& tally);
  // The figures now; the status once the program has ended.
  [[nodiscard]] bool Write(std::optional<int> status = std::nullopt);
  // The last failure to write, for the notice at the end (empty: none).
  const std::string& LastError() const { return lastError_; }
  std::uint64_t Failed() const { return failed_; }

  // The file's text for these figures (the format, for tests).
  static std::string Text(const RunTally& tally, std::optional<int> status, double unixSeconds);

 private:
  explicit MetricsFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
  const RunTally* tally_ = nullptr;
  std::shared_ptr<MetricsFile*> self_ = std::make_shared<MetricsFile*>(this);
  std::int64_t lastWrite_ = 0;  // monotonic
  std::uint64_t failed_ = 0;
  std::string lastError_;

 public:
  ~MetricsFile() { *self_ = nullptr; }
};
