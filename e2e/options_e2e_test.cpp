// The program as a process: machine options, --help and --version, and the
// refusal to run without a terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "e2e/program.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace options_e2e_test {

namespace {

struct Outcome {
  int status;
  std::string out;  // standard output and standard error together
};

Outcome RunProgram(const std::string& args, const std::string& env = "") {
  const std::string command =
      env + " " + e2e::Program() + " " + args + " </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    out.append(buffer.data(), n);
  const int raw = pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(OptionsE2e, BadMachineOptionsGiveOneLineAndStatusTwo) {
  for (const char* args : {"--bogus", "--drive-dir D=/tmp", "--drive-size A=12Q", "--floppies 3",
                           "--adapter ega", "--com2 modem", "--com2 faulty=2", "--com1 faulty=0.1,x",
                           "--time-scale 0", "--floppies"}) {
    const Outcome o = RunProgram(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_EQ(Lines(o.out), 1) << args << ": " << o.out;
    EXPECT_EQ(o.out.rfind("zyntraplex: ", 0), 0u) << o.out;
  }
}

TEST(OptionsE2e, HelpAndVersionSucceed) {
  const Outcome help = RunProgram("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--write-protect L"), std::string::npos);
  const Outcome version = RunProgram("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("zyntraplex ", 0), 0u);
}

TEST(OptionsE2e, NoTerminalMeansStatusTwoBeforeAnythingIsTouched) {
  for (const char* env : {"TERM=xterm-256color", "TERM=dumb", "env -u TERM"}) {
    const Outcome o = RunProgram("", env);
    EXPECT_EQ(o.status, 2) << env;
    EXPECT_EQ(Lines(o.out), 1) << env << ": " << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "escape codes written: " << env;
  }
}

TEST(OptionsE2e, EchoedValuesSendTheTerminalNothing) {
  // printf makes the bytes: the shell that runs the command has no $'...'.
  for (const char* args : {"--adapter \"$(printf '\\033[2J')\"", "--floppies \"$(printf '1\\n2')\"",
                           "\"$(printf -- '--\\033]0;x\\007')\""}) {
    const Outcome o = RunProgram(args, "");
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_EQ(Lines(o.out), 1) << args << ": " << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << args;
    EXPECT_EQ(o.out.find('\a'), std::string::npos) << args;
  }
}

TEST(OptionsE2e, AJournalThatCannotBeOpenedIsOneLineAndStatusTwo) {
  for (const char* path : {"/nonexistent-folder/run.jsonl", "/dev/null", "/"}) {
    const Outcome o = RunProgram(std::string("--journal ") + path, "TERM=xterm-256color");
    EXPECT_EQ(o.status, 2) << path;
    EXPECT_EQ(Lines(o.out), 1) << path << ": " << o.out;
    EXPECT_EQ(o.out.rfind(std::string("zyntraplex: --journal ") + path + ": cannot be opened: ", 0), 0u)
        << o.out;
  }
}

}  // namespace

}  // namespace options_e2e_test
