// A tmux server of its own for the end-to-end tests: a plain shell in an
// 80 x 25 window that runs the program, sends it keys and reads its screen.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program.h"

namespace e2e {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

inline std::string Quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

inline std::string RightTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// How long a wait for a condition may take before the test gives up: long
// enough for a loaded machine with two cores shared by many tests, since a
// wait that holds returns as soon as its condition does.
inline constexpr milliseconds kPatience{30000};

// A tmux server of its own with one 80 x 25 window running a plain shell,
// and a folder for the drives and the shell's notes. The server's socket
// lives in that folder too, so that nothing of the test is left elsewhere.
class Tmux {
 public:
  Tmux() {
    char dir[] = "/tmp/zx-terminal-e2e-XXXXXX";
    folder_ = mkdtemp(dir);
    for (const char* drive : {"a", "b", "c"}) mkdir((folder_ + "/" + drive).c_str(), 0700);
    socket_ = folder_ + "/tmux.socket";
    Tmux_("-f /dev/null new-session -d -x 80 -y 25 " +
          Quote("env -i PATH=/usr/bin:/bin HOME=" + folder_ + " LANG=C.UTF-8 PS1='$ ' sh") +
          " \\; set -g status off");
  }
  ~Tmux() {
    Tmux_("kill-server");
    Output("rm -rf " + Quote(folder_));
  }

  const std::string& folder() const { return folder_; }

  std::string Tmux_(const std::string& args) const {
    return Output("env -u TMUX LANG=C.UTF-8 tmux -S " + Quote(socket_) + " " + args + " 2>&1");
  }
  void Type(const std::string& text) const { Tmux_("send-keys -l " + Quote(text)); }
  void Keys(const std::string& keys) const { Tmux_("send-keys " + keys); }
  std::vector<std::string> Screen() const { return Lines(Tmux_("capture-pane -p")); }
  std::string ScreenWithColors() const { return Tmux_("capture-pane -p -e -N"); }

  // Runs the program from the shell with the environment given; the shell
  // notes the terminal's modes before and after, and the exit status. In a
  // subshell, a stop of the program does not hand the terminal back to the
  // interactive shell, so the program can have it again on SIGCONT. The
  // subshell ignores SIGINT, so that a Ctrl+C, which the terminal sends to
  // the whole group, leaves it to note the status of a program that died of
  // it (an interactive shell abandons the rest of its command line then).
  void StartProgram(const std::string& environment, bool inSubshell = false,
                    const std::string& options = "") const {
    const std::string f = folder_;
    const std::string run = environment + " " + Program() + " " + options + " --drive-dir A=" + f +
                            "/a --drive-dir B=" + f + "/b --drive-dir C=" + f +
                            "/c; echo $? > " + f + "/status.tmp";
    Type("clear; stty -g > " + f + "/before; echo SHELL-BEFORE; " +
         (inSubshell ? "(trap '' INT; " + run + ")" : run) + "; stty -g > " + f + "/after; mv " + f +
         "/status.tmp " + f + "/status; echo SHELL-AFTER");
    Keys("Enter");
  }

  // Polls (bounded) until the condition holds.
  bool WaitFor(const std::function<bool()>& condition, milliseconds limit = kPatience,
               milliseconds every = milliseconds(20)) const {
    const auto end = SteadyClock::now() + limit;
    while (SteadyClock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(every);
    }
    return condition();
  }
  bool ScreenHas(const std::string& text) const {
    for (const std::string& line : Screen())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  bool WaitForMenu() const {
    return WaitFor([this] { return ScreenHas("ZYNTRAPLEX DEVELOPERS"); });
  }
  std::string StatusFile() const { return folder_ + "/status"; }
  bool WaitForEnd(milliseconds limit = kPatience) const {
    return WaitFor([this] { return Exists(StatusFile()); }, limit, milliseconds(1));
  }
  int Status() const { return std::atoi(ReadFile(StatusFile()).c_str()); }
  bool ModesRestored() const {
    return ReadFile(folder_ + "/before") == ReadFile(folder_ + "/after") &&
           !ReadFile(folder_ + "/before").empty();
  }

  // The program's process: the shell's child, or its grandchild when run
  // in a subshell.
  pid_t ProgramPid() const {
    std::string pid = RightTrimmed(Lines(Tmux_("display -p '#{pane_pid}'")).at(0));
    for (int depth = 0; depth < 3; ++depth) {
      std::stringstream children(ReadFile("/proc/" + pid + "/task/" + pid + "/children"));
      if (!(children >> pid)) return 0;
      if (ReadFile("/proc/" + pid + "/comm") == "zyntraplex\n") return std::atoi(pid.c_str());
    }
    return 0;
  }

 private:
  std::string folder_, socket_;
};

}  // namespace e2e
