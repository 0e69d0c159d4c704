// The program as a process: machine options, --help and --version, the
// refusal to run without a terminal, and every line that echoes a value or
// names a path sending the terminal nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "e2e/program.h"
#include "e2e/tmux_harness.h"
#include "platform/utf8.h"
#include "platform/virtual_pc/machine_options.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace options_e2e_test {

namespace {

struct Outcome {
  int status;
  std::string out;  // standard output and standard error together
};

// Runs the program with args in the environment given, in folder when one is
// named.
Outcome RunProgram(const std::string& args, const std::string& env = "",
                   const std::string& folder = "") {
  const std::string command = (folder.empty() ? "" : "cd " + e2e::Quote(folder) + " && ") + env +
                              " " + e2e::Program() + " " + args + " </dev/null 2>&1";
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

// The bytes a terminal acts on: an escape sequence, BEL, a line break and a
// C1 control (CSI); and the same as a message shows them.
const std::string kRaw = "\x1b[2J\x07\n\xc2\x9b" "0m";
const std::string kShown = "\\e[2J\\x07\\n\\xC2\\x9B0m";

// Text that sends a terminal nothing: UTF-8 whose only control is the line end.
bool Inert(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text.data() + i, text.size() - i);
    if (c.kind != Utf8Char::Kind::Whole) return false;
    if (c.value != U'\n' && (c.value < 0x20 || (c.value >= 0x7F && c.value < 0xA0))) return false;
    i += c.length;
  }
  return true;
}

// Text as a failure shows it, so that the test's own output sends the
// terminal nothing either.
std::string Shown(const std::string& text) { return EscapedForMessage(text, kWholeText); }

// The bytes as printf's format writes them, for a command typed in the
// terminal: every byte but a plain character as an octal escape.
std::string PrintfFormat(const std::string& bytes) {
  std::string format;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F && ch != '\\' && ch != '%' && ch != '\'') {
      format += ch;
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      format += octal;
    }
  }
  return format;
}

TEST(OptionsE2e, EchoedValuesSendTheTerminalNothing) {
  // printf makes the bytes: the shell that runs the command has no $'...'.
  for (const char* args : {"--adapter \"$(printf '\\033[2J')\"", "--floppies \"$(printf '1\\n2')\"",
                           "\"$(printf -- '--\\033]0;x\\007')\""}) {
    const Outcome o = RunProgram(args, "");
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_EQ(Lines(o.out), 1) << args << ": " << Shown(o.out);
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << args;
    EXPECT_EQ(o.out.find('\a'), std::string::npos) << args;
  }

  // Every option of the table, given values that hold those bytes in each
  // place one of its messages echoes: the value, a drive's value, a port's
  // rate and seed; the paths in a folder that does not exist (the program
  // runs in an empty one of its own, so that no name is made anywhere).
  char dir[] = "/tmp/zx-options-e2e-XXXXXX";
  const std::string temp = mkdtemp(dir);
  const std::string missing = temp + "/" + kRaw + "/x";
  for (const MachineOption& option : MachineOptionTable()) {
    if (option.value.empty()) continue;
    for (const std::string& value :
         {missing, "C=" + missing, "faulty=" + kRaw + "/x", "faulty=0.5," + kRaw + "/x"}) {
      const std::string args = std::string(option.name) + " " + e2e::Quote(value);
      SCOPED_TRACE(Shown(args));
      const Outcome o = RunProgram(args, "TERM=xterm-256color", temp);
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(Lines(o.out), 1) << Shown(o.out);
      EXPECT_TRUE(Inert(o.out)) << Shown(o.out);
      EXPECT_NE(o.out.find(kShown), std::string::npos) << "the value is not echoed: " << Shown(o.out);
    }
  }

  // The start-up refusals, of names made with those bytes: a plain file, a
  // folder, a link that leads to itself.
  const std::string plain = temp + "/plain" + kRaw, folder = temp + "/folder" + kRaw,
                    loop = temp + "/loop" + kRaw;
  const std::string shownPlain = temp + "/plain" + kShown, shownFolder = temp + "/folder" + kShown,
                    shownLoop = temp + "/loop" + kShown;
  { std::FILE* f = std::fopen(plain.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  struct Refusal {
    std::string args, line;
  };
  const Refusal refusals[] = {
      {"--drive-dir A=" + e2e::Quote(plain), "--drive-dir A=" + shownPlain + ": not a folder"},
      {"--drive-dir B=" + e2e::Quote(plain + "/inside"),
       "--drive-dir B=" + shownPlain + "/inside: not a folder"},
      {"--drive-dir C=" + e2e::Quote(folder + "/missing"),
       "--drive-dir C=" + shownFolder + "/missing: the hard disk's folder does not exist"},
      {"--drive-dir C=" + e2e::Quote(loop),
       "--drive-dir C=" + shownLoop + ": the hard disk's folder cannot be reached (" +
           std::strerror(ELOOP) + ")"},
      {"--screenshots " + e2e::Quote(plain), "--screenshots " + shownPlain + ": not a folder"},
      {"--screenshots " + e2e::Quote(folder + "/missing"),
       "--screenshots " + shownFolder + "/missing: " + std::strerror(ENOENT)},
      {"--journal " + e2e::Quote(folder),
       "--journal " + EscapedForMessage(folder) + ": cannot be opened: " + std::strerror(EISDIR)},
      {"--journal " + e2e::Quote(loop),
       "--journal " + EscapedForMessage(loop) + ": cannot be opened: is a symbolic link"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(Shown(r.args));
    const Outcome o = RunProgram(r.args, "TERM=xterm-256color", temp);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(Shown(o.out), Shown("zyntraplex: " + r.line + "\n"));
    EXPECT_TRUE(Inert(o.out)) << Shown(o.out);
  }
  e2e::Output("rm -rf " + e2e::Quote(temp));

  // The notices at the end of a run in the terminal: a picture saved into a
  // folder of such a name, and one not saved once the folder is gone.
  e2e::Tmux tmux;
  const std::string shots = tmux.folder() + "/" + kRaw + "shots";
  ASSERT_EQ(mkdir(shots.c_str(), 0700), 0);
  const std::string notices = tmux.folder() + "/notices";
  tmux.StartProgram("TERM=xterm-256color", false,
                    "--screenshots \"$(printf '" + PrintfFormat(shots) + "')\" 2>" + notices);
  ASSERT_TRUE(tmux.WaitForMenu()) << tmux.Tmux_("capture-pane -p");
  const pid_t pid = tmux.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGUSR1);
  const auto pictures = [&] {
    int count = 0;
    if (DIR* d = opendir(shots.c_str())) {
      while (const dirent* entry = readdir(d)) count += std::string(entry->d_name).rfind("zyntraplex-", 0) == 0;
      closedir(d);
    }
    return count;
  };
  ASSERT_TRUE(tmux.WaitFor([&] { return pictures() == 1; }));
  e2e::Output("rm -rf " + e2e::Quote(shots));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
  const std::string out = e2e::ReadFile(notices);
  const std::string shownShots = tmux.folder() + "/" + kShown + "shots";
  // The two pictures' lines, then the verdict's five.
  EXPECT_EQ(Lines(out), 2 + 5) << Shown(out);
  EXPECT_NE(out.find("zyntraplex: verdict: nothing unexpected\n"), std::string::npos) << Shown(out);
  EXPECT_EQ(out.rfind("zyntraplex: picture saved: " + shownShots + "/zyntraplex-", 0), 0u)
      << Shown(out);
  EXPECT_NE(out.find("\nzyntraplex: picture not saved: " + shownShots + ": "), std::string::npos)
      << Shown(out);
  EXPECT_TRUE(Inert(out)) << Shown(out);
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
