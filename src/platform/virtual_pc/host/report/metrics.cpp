// The metrics file: its text from the run's tally, and its whole-file write.
#include "platform/virtual_pc/host/report/metrics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/virtual_pc/host/unique_fd.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

// Turns a run's tally into metric text and puts it on disk as a whole new file. Open proves that
// the path can be written before the run begins. Attach then hooks Write to the machine's pass
// ends and pumps, and a last call of Write with a status marks the end. Each Write renders the
// text through Text, which builds it in an Exposition, and then moves a temporary file into place.
// The listeners share lastWrite_, which spaces out the pump's writes.
std::int64_t MonotonicNow() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double UnixNow() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Seventeen significant digits bring a double back unchanged when it is read; whole counts stay
// plain, so 3 gives "3" while 0.1 gives "0.10000000000000001".
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// One metric: its help and type lines, then its samples.
class Exposition {
 public:
  // Sets the name that the following Sample calls use, so it must come before them.
  void Metric(const char* name, const char* type, const char* help) {
    name_ = name;
    text_ += "# HELP " + name_ + " " + help + "\n# TYPE " + name_ + " " + type + "\n";
  }
  // With no labels the braces are left out: "name 3" against "name{item=\"x\"} 3".
  void Sample(double value, const std::string& labels = {}) {
    text_ += name_ + (labels.empty() ? "" : "{" + labels + "}") + " " + Number(value) + "\n";
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string name_, text_;
};

// The value goes in unescaped, so it must hold no quote, backslash or line break.
std::string Label(const char* name, std::string_view value) {
  return std::string(name) + "=\"" + std::string(value) + "\"";
}

}  // namespace

// Reads the tally and changes nothing; a status means the program has ended, and none means it
// still runs.
std::string MetricsFile::Text(const RunTally& t, std::optional<int> status, double unixSeconds) {
  Exposition e;
  e.Metric("zyntraplex_passes_total", "counter", "Passes of the selected tests completed.");
  e.Sample(static_cast<double>(t.Passes()));
  e.Metric("zyntraplex_machine_seconds", "gauge", "The machine's time since power-up, in seconds.");
  e.Sample(t.MachineSeconds());
  e.Metric("zyntraplex_test_runs_total", "counter", "Runs of each item's test begun.");
  for (int i = 0; i < RunTally::kItems; ++i)
    e.Sample(static_cast<double>(t.Runs(i)), Label("item", kJournalTestNames[static_cast<std::size_t>(i)]));
  e.Metric("zyntraplex_test_last_seconds", "gauge",
           "The machine's seconds the last completed run of each item's test took.");
  // An item with no completed run gets no sample, since a 0 here would read as a run that took no
  // time.
  for (int i = 0; i < RunTally::kItems; ++i)
    if (t.Ended(i) > 0)
      e.Sample(t.LastSeconds(i), Label("item", kJournalTestNames[static_cast<std::size_t>(i)]));
  e.Metric("zyntraplex_failures_total", "counter",
           "Failures by kind (unexpected; recovered: full drives started afresh; expected: the "
           "program's own) and code.");
  for (const FailureKind kind : {FailureKind::Unexpected, FailureKind::Recovered, FailureKind::Expected}) {
    // The "all" sample is there even at 0, with one more for each code seen. Three failures of
    // code 7 and two of code 11 give all 5, 7 3 and 11 2, so a sum over the codes must leave "all"
    // out.
    e.Sample(static_cast<double>(t.Failures(kind)), Label("kind", FailureKindName(kind)) + "," + Label("code", "all"));
    for (const auto& [code, count] : t.Codes(kind))
      e.Sample(static_cast<double>(count),
               Label("kind", FailureKindName(kind)) + "," + Label("code", std::to_string(code)));
  }
  e.Metric("zyntraplex_corruptions_total", "counter",
           "Blocks a drive read back other than the program wrote them.");
  e.Sample(static_cast<double>(t.Corruptions()));
  e.Metric("zyntraplex_serial_changed_total", "counter",
           "Bytes written to a serial port that came back changed.");
  e.Sample(static_cast<double>(t.SerialChanged()));
  e.Metric("zyntraplex_waits_total", "counter", "Waits of the run at a prompt for the operator.");
  e.Sample(static_cast<double>(t.Waits()));
  e.Metric("zyntraplex_waiting", "gauge", "1 while the run waits at a prompt for the operator.");
  e.Sample(t.WaitingNow() ? 1 : 0);
  e.Metric("zyntraplex_files_left", "gauge", "Files the run wrote and could not delete (at the end).");
  // The tally fills this list in Finish, so the figure stays 0 until then.
  e.Sample(static_cast<double>(t.FilesLeft().size()));
  e.Metric("zyntraplex_unexpected_findings", "gauge",
           "1 once the run has seen anything unexpected (a failure, a changed byte, corruption, "
           "a wait, a file left).");
  e.Sample(t.FoundUnexpected() ? 1 : 0);
  e.Metric("zyntraplex_running", "gauge", "1 while the run goes on, 0 once the program has ended.");
  e.Sample(status ? 0 : 1);
  if (status) {
    e.Metric("zyntraplex_exit_status", "gauge", "The status the program ended with.");
    e.Sample(*status);
  }
  e.Metric("zyntraplex_last_write_timestamp_seconds", "gauge",
           "When this file was written, in seconds since 1970.");
  e.Sample(unixSeconds);
  return e.Take();
}

std::unique_ptr<MetricsFile> MetricsFile::Open(const std::string& path, std::string& why) {
  std::unique_ptr<MetricsFile> file(new MetricsFile(path));
  // A tally attached to no machine: the first file shows zeros and a run still going.
  const RunTally none;
  // Written once now: a folder that takes no file is refused at start-up.
  file->tally_ = &none;
  const bool written = file->Write();
  // The empty tally dies with this call, so the pointer must not outlive it; until Attach sets
  // another, Write returns false.
  file->tally_ = nullptr;
  if (!written) {
    why = file->lastError_;
    return nullptr;
  }
  file->failed_ = 0;
  return file;
}

// Only the tally's address is kept, so the tally must live as long as writes can happen.
void MetricsFile::Attach(VirtualPc& pc, const RunTally& tally) {
  tally_ = &tally;
  lastWrite_ = MonotonicNow();
  // The listener holds the shared cell and not the object: the destructor sets the cell to null,
  // and a machine that outlives the file then calls a listener that does nothing.
  pc.recorders.run.push_back([self = self_](RunEvent event, int) {
    // A failed write does not stop the run; it stays in lastError_ and failed_.
    if (MetricsFile* m = *self; m != nullptr && event == RunEvent::PassEnds) (void)m->Write();
  });
  pc.host.onPump.push_back([self = self_](VirtualPc&) {
    MetricsFile* m = *self;
    // Every write restarts the interval: after a pass end at 50 seconds, the pump's next write is
    // due at 110.
    if (m != nullptr && MonotonicNow() - m->lastWrite_ >= kEveryNanos) (void)m->Write();
  });
}

bool MetricsFile::Write(std::optional<int> status) {
  if (tally_ == nullptr) return false;
  // Set before the attempt, so that a failing write also waits out the interval instead of being
  // tried again at each pump.
  lastWrite_ = MonotonicNow();
  const std::string text = Text(*tally_, status, UnixNow());
  // The temporary file beside the real one: a name the textfile folder
  // ignores (it reads *.prom only), made afresh, renamed over the file.
  const std::size_t slash = path_.rfind('/');
  // No slash means the current folder, and a slash at the very start keeps the root: "/run.prom"
  // gives "/", not an empty name.
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  // For "out/run.prom" and process 42 this is "out/.run.prom.42.tmp"; the process number keeps two
  // processes off each other's temporary.
  const std::string temp = folder + "/." + base + "." + std::to_string(::getpid()) + ".tmp";
  const auto fail = [&](const char* what) {
    // The error text is taken before the unlink below, which can change errno.
    lastError_ = std::string(what) + ": " + std::strerror(errno);
    ++failed_;
    (void)::unlink(temp.c_str());
    return false;
  };
  {
    // O_EXCL refuses a name that already exists, so the write starts on a new, empty file.
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.Valid() && errno == EEXIST) {
      (void)::unlink(temp.c_str());  // left by a write this process could not finish
      fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    }
    if (!fd.Valid()) return fail("cannot be made");
    // A write may take fewer bytes than asked: of 5000, a first call that takes 4096 leaves 904
    // for the next. An interrupted call is repeated from the same place.
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail("cannot be written");
      done += static_cast<std::size_t>(n);
    }
  }
  // Until this succeeds the old file stands untouched, so a failure at any earlier step leaves the
  // last good figures readable.
  if (::rename(temp.c_str(), path_.c_str()) != 0) return fail("cannot be put in place");
  return true;
}
