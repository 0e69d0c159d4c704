// Start-up: from fork to the first frame that shows the whole menu, with
// the program on a pseudo-terminal of 80 x 25, and the resident memory it
// then has. The baseline is the same fork and exec of the same binary asked
// for --version, to its end: what any start of this program costs the host.
// The program is the zyntraplex binary beside this benchmark.
// Baseline: careful, as a fork and exec of the same binary that only prints its version is what any start costs.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <poll.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string gBinary;

constexpr std::string_view kFrameEnd = "\x1b[?2026l";
// The menu's last text: a frame that holds it holds the whole menu.
constexpr std::string_view kLastMenuText = " EQUIPENT TO BE TESTED ";

struct Folders {
  std::string paths[3];
  Folders() {
    for (std::string& path : paths) {
      path = "/tmp/zyntraplex-start-XXXXXX";
      if (mkdtemp(path.data()) == nullptr) path.clear();
    }
  }
  ~Folders() {
    for (const std::string& path : paths)
      if (!path.empty()) rmdir(path.c_str());
  }
};

struct Child {
  pid_t pid = -1;
  int master = -1;
};

Child Spawn(const std::vector<std::string>& arguments) {
  Child child;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(gBinary.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(gBinary.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

// Reads until done says so or the child hangs up; false on a time-out.
template <typename Done>
bool ReadUntil(int fd, std::string& out, Done done) {
  const auto bound = SteadyClock::now() + std::chrono::seconds(5);
  char buffer[8192];
  while (SteadyClock::now() < bound) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return done(out);
    out.append(buffer, static_cast<std::size_t>(n));
    if (done(out)) return true;
  }
  return false;
}

long StatusKilobytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

void BM_StartToCompleteMenu(benchmark::State& state) {
  Folders folders;
  const std::vector<std::string> arguments{"--drive-dir", "A=" + folders.paths[0],
                                           "--drive-dir", "B=" + folders.paths[1],
                                           "--drive-dir", "C=" + folders.paths[2]};
  double firstOutput = 0, complete = 0, rss = 0, peak = 0;
  int firstFramesComplete = 0;
  for (auto _ : state) {
    const auto start = SteadyClock::now();
    Child child = Spawn(arguments);
    std::string out;
    bool sawOutput = false;
    double firstAt = 0;
    const bool ok = ReadUntil(child.master, out, [&](const std::string& so_far) {
      if (!sawOutput && !so_far.empty()) {
        sawOutput = true;
        firstAt = std::chrono::duration<double>(SteadyClock::now() - start).count();
      }
      const std::size_t text = so_far.find(kLastMenuText);
      return text != std::string::npos && so_far.find(kFrameEnd, text) != std::string::npos;
    });
    const double at = std::chrono::duration<double>(SteadyClock::now() - start).count();
    state.SetIterationTime(at);
    if (!ok) state.SkipWithError("no complete menu");
    // Was the first frame already the whole menu?
    const std::size_t firstEnd = out.find(kFrameEnd);
    const std::size_t text = out.find(kLastMenuText);
    firstFramesComplete += text != std::string::npos && text < firstEnd;
    rss += static_cast<double>(StatusKilobytes(child.pid, "VmRSS"));
    peak += static_cast<double>(StatusKilobytes(child.pid, "VmHWM"));
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    close(child.master);
    firstOutput += firstAt;
    complete += at;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_output_ms"] = firstOutput * 1e3 / n;
  state.counters["complete_menu_ms"] = complete * 1e3 / n;
  state.counters["first_frame_whole_menu"] = firstFramesComplete / n;
  state.counters["rss_mb"] = rss / 1024 / n;
  state.counters["peak_rss_mb"] = peak / 1024 / n;
}
BENCHMARK(BM_StartToCompleteMenu)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartToVersion(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = SteadyClock::now();
    Child child = Spawn({"--version"});
    std::string out;
    ReadUntil(child.master, out, [](const std::string&) { return false; });
    waitpid(child.pid, nullptr, 0);
    state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
    close(child.master);
  }
}
BENCHMARK(BM_StartToVersion)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  const std::size_t slash = self.rfind('/');
  gBinary = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/zyntraplex";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
