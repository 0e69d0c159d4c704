// Runs with no terminal, as a machine of a burn-in rack has them: the
// program started with standard input and output on /dev/null ends by
// itself at --stop-after with the status its verdict gives; its journal,
// its metrics file and the verdict on standard error tell the same figures;
// a pass that does nothing is followed by the next one; --display none
// without --run is refused; and Debian's prometheus-node-exporter serves the
// metrics file from its textfile folder, while the run goes on and after.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e/tmux_harness.h"

extern char** environ;

// Everything below is this file's own, kept apart from the test files built with it.
namespace fleet_e2e_test {

namespace {

using namespace e2e;

// A folder of the test's own, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    char dir[] = "/tmp/zx-fleet-e2e-XXXXXX";
    if (mkdtemp(dir) != nullptr) path_ = dir;
  }
  ~TempFolder() {
    if (!path_.empty()) Output("rm -rf " + Quote(path_));
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The names in a folder (dot files included).
std::vector<std::string> FilesIn(const std::string& folder) {
  return Lines(Output("ls -A " + Quote(folder) + " 2>/dev/null"));
}

// Polls (bounded) until the condition holds.
bool WaitFor(const std::function<bool()>& condition, milliseconds limit = kPatience) {
  const auto end = SteadyClock::now() + limit;
  while (SteadyClock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return condition();
}

// The command of an unattended run, for sh in the folder: no TERM, the
// drives under the folder's own state folder, nothing read from standard
// input, nothing written to standard output, standard error kept in a file.
std::string UnattendedCommand(const TempFolder& f, const std::string& options) {
  return "env -u TERM XDG_STATE_HOME=" + Quote(f / "state") + " " + Program() + " " + options +
         " </dev/null >/dev/null 2>" + Quote(f / "stderr");
}

struct RunEnd {
  int status;          // the exit status; -1 when the program did not exit
  std::string errors;  // what it wrote to standard error
};

// Runs the program to its end. A run that outlives twice the patience is
// killed, so that a program that never ends fails the test with a status.
RunEnd RunUnattended(const TempFolder& f, const std::string& options) {
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(2 * kPatience).count();
  const std::string command = "cd " + Quote(f / "") + " && timeout -s KILL " + std::to_string(limit) +
                              " " + UnattendedCommand(f, options);
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(f / "stderr")};
}

// jq's answer to a filter over the journal read as a whole (-s), one line.
std::string Jq(const std::string& journal, const std::string& filter) {
  return RightTrimmed(
      Output("jq -r -s " + Quote(filter) + " " + Quote(journal) + " 2>&1 | tr -d '\\n'"));
}

// Every line is one JSON value that jq reads, and the file ends in a newline.
bool JournalParses(const std::string& journal) {
  const std::string text = ReadFile(journal);
  if (text.empty() || text.back() != '\n') return false;
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::string values = Output("jq -c . " + Quote(journal) + " 2>/dev/null || echo FAILED");
  return values.find("FAILED") == std::string::npos && Lines(values).size() == lines;
}

// The samples of a text exposition, each under its name with its labels in
// name order: zyntraplex_failures_total{code="all",kind="unexpected"}. The
// exporter may serve the labels in another order than the file has them.
std::map<std::string, double> Samples(const std::string& text) {
  std::map<std::string, double> samples;
  for (const std::string& line : Lines(text)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t nameEnd = line.find_first_of("{ ");
    if (nameEnd == std::string::npos) continue;
    std::string key = line.substr(0, nameEnd);
    std::size_t at = nameEnd;
    if (line[at] == '{') {
      std::vector<std::string> labels;
      ++at;
      while (at < line.size() && line[at] != '}') {
        const std::size_t equals = line.find("=\"", at);
        if (equals == std::string::npos) return {};
        std::size_t close = equals + 2;
        while (close < line.size() && line[close] != '"') close += line[close] == '\\' ? 2 : 1;
        if (close >= line.size()) return {};
        labels.push_back(line.substr(at, close + 1 - at));
        at = close + 1;
        if (at < line.size() && line[at] == ',') ++at;
      }
      std::sort(labels.begin(), labels.end());
      key += "{";
      for (std::size_t i = 0; i < labels.size(); ++i) key += (i > 0 ? "," : "") + labels[i];
      key += "}";
      ++at;
    }
    samples[key] = std::strtod(line.c_str() + at, nullptr);
  }
  return samples;
}

// A sample's value, or nothing when it is missing.
std::optional<double> Sample(const std::map<std::string, double>& samples, const std::string& key) {
  const auto found = samples.find(key);
  if (found == samples.end()) return std::nullopt;
  return found->second;
}

// A number the verdict on standard error shows, after its words: the
// first group of the pattern.
std::optional<double> VerdictFigure(const std::string& errors, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(errors, match, std::regex(pattern))) return std::nullopt;
  return std::stod(match[1].str());
}

std::string Failures(const char* kind) {
  return std::string("zyntraplex_failures_total{code=\"all\",kind=\"") + kind + "\"}";
}

// One figure of the run as each record tells it: a jq filter over the
// journal's summary, the metrics sample, and the verdict's pattern (empty:
// the verdict does not show it).
struct Figure {
  const char* name;
  std::string summary;
  std::string metric;
  std::string verdict;
};

const std::vector<Figure>& Figures() {
  static const std::vector<Figure> figures = {
      {"passes", ".passes", "zyntraplex_passes_total", R"(zyntraplex: (\d+) pass(es)? in )"},
      {"unexpected", ".failures.unexpected.total", Failures("unexpected"),
       R"(failures: (\d+) unexpected)"},
      {"recovered", ".failures.recovered.total", Failures("recovered"), R"((\d+) recovered \()"},
      {"expected", ".failures.expected.total", Failures("expected"),
       R"((\d+) the program's own, expected)"},
      {"serial changed", ".serial_changed", "zyntraplex_serial_changed_total",
       R"(serial bytes changed: (\d+))"},
      {"corruptions", ".corruptions", "zyntraplex_corruptions_total",
       R"(data the drives found changed: (\d+))"},
      {"waits", ".waits", "zyntraplex_waits_total", R"(waits at a prompt: (\d+))"},
      {"files left", ".files_left | length", "zyntraplex_files_left", ""},
      {"findings", "if .verdict == \"unexpected-findings\" then 1 else 0 end",
       "zyntraplex_unexpected_findings", ""},
  };
  return figures;
}

constexpr const char* kSummary = "map(select(.event == \"summary\"))[0]";

// The journal's summary, the metrics file and the verdict tell the same
// figures of the run; so do the failures by code and each item's runs.
void ExpectTheRecordsAgree(const std::string& journal, const std::string& metricsFile,
                           const std::string& errors) {
  const std::map<std::string, double> samples = Samples(ReadFile(metricsFile));
  ASSERT_FALSE(samples.empty()) << ReadFile(metricsFile);
  ASSERT_EQ(Jq(journal, kSummary + std::string(" | type")), "object");
  for (const Figure& figure : Figures()) {
    SCOPED_TRACE(figure.name);
    const std::string told = Jq(journal, kSummary + std::string(" | ") + figure.summary);
    ASSERT_FALSE(told.empty());
    const double value = std::stod(told);
    EXPECT_EQ(Sample(samples, figure.metric), value) << figure.metric;
    if (!figure.verdict.empty()) {
      EXPECT_EQ(VerdictFigure(errors, figure.verdict), value) << errors;
    }
  }
  for (const char* kind : {"unexpected", "recovered"}) {
    SCOPED_TRACE(kind);
    const std::string filter = kSummary + std::string(" | .failures.") + kind +
                               ".by_code | to_entries | map(\"\\(.key)=\\(.value)\") | join(\" \")";
    std::vector<std::string> told;
    for (std::stringstream words(Jq(journal, filter)); !words.eof();) {
      std::string word;
      if (words >> word) told.push_back(word);
    }
    std::vector<std::string> metric;
    const std::string prefix = std::string("zyntraplex_failures_total{code=\"");
    const std::string suffix = std::string("\",kind=\"") + kind + "\"}";
    for (const auto& [key, value] : samples) {
      if (key.rfind(prefix, 0) != 0 || key.size() < prefix.size() + suffix.size() ||
          key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const std::string code = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
      if (code == "all") continue;
      metric.push_back(code + "=" + std::to_string(static_cast<long long>(value)));
    }
    std::sort(told.begin(), told.end());
    std::sort(metric.begin(), metric.end());
    EXPECT_EQ(told, metric);
  }
  for (const char* item : {"floppy-drives", "hard-drive", "base-memory", "serial-ports", "video-card",
                           "cpu-functions"}) {
    SCOPED_TRACE(item);
    const double runs =
        std::stod(Jq(journal, kSummary + std::string(" | .tests_run[\"") + item + "\"] // 0"));
    EXPECT_EQ(Sample(samples, std::string("zyntraplex_test_runs_total{item=\"") + item + "\"}"), runs);
  }
  // The passes the summary counts are the pass ends the journal shows.
  EXPECT_EQ(Jq(journal, kSummary + std::string(".passes")),
            Jq(journal, "map(select(.event == \"pass-end\")) | length"));
}

// What a run's records say at its end: the status, the verdict's last line,
// whether serial bytes came back changed.
struct RunCase {
  const char* name;
  const char* options;  // besides --journal and --metrics
  int status;
  const char* verdict;
  bool serialChanged;
  bool drivesUsed;  // the drives' folders made (a run without them makes none)
};

class UnattendedRunE2e : public testing::TestWithParam<RunCase> {};

// Every item on healthy folders for two hours of the machine (a whole
// pass of the cycle takes 87 minutes of it when the host keeps pace;
// nothing here counts on that). A faulty COM1 gives a byte back changed at
// the serial test's first probe, or at its sweep's first bytes when the
// probe's came back whole, in the run's first seconds of the machine: ten
// minutes of it are ample.
const RunCase kRunCases[] = {
    {"EveryItemOnHealthyEquipment", "--run all --stop-after 2h --time-scale 1000", 0,
     "zyntraplex: verdict: nothing unexpected", false, true},
    {"AFaultyPortChangesBytes",
     "--run serial-ports --com1 faulty=0.5,3 --stop-after 10m --time-scale 300", 3,
     "zyntraplex: verdict: UNEXPECTED FINDINGS, see above", true, false},
};

TEST_P(UnattendedRunE2e, EndsByItselfAtTheStopAndItsRecordsAgree) {
  const RunCase& c = GetParam();
  TempFolder f;
  ASSERT_TRUE(f.Made());
  // The metrics file in a folder of its own, as the exporter's textfile
  // folder is: nothing else may be left there.
  const std::string textfiles = f / "textfile";
  ASSERT_EQ(mkdir(textfiles.c_str(), 0700), 0);
  const std::string journal = f / "journal.jsonl";
  const std::string metrics = textfiles + "/zyntraplex.prom";
  const RunEnd run = RunUnattended(f, std::string("--display none ") + c.options + " --journal " +
                                       Quote(journal) + " --metrics " + Quote(metrics));
  EXPECT_EQ(run.status, c.status) << run.errors;

  // The verdict: every line the program's, the last one the verdict.
  const std::vector<std::string> lines = Lines(run.errors);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("zyntraplex: ", 0), 0u) << line;
  EXPECT_EQ(lines.back(), c.verdict) << run.errors;
  const std::optional<double> changed = VerdictFigure(run.errors, R"(serial bytes changed: (\d+))");
  ASSERT_TRUE(changed.has_value()) << run.errors;
  EXPECT_EQ(*changed > 0, c.serialChanged) << run.errors;

  // The drives: the folders the journal says were used, each empty.
  for (const char* drive : {"A", "B", "C"}) {
    SCOPED_TRACE(drive);
    const std::string folder = f / ("state/zyntraplex/drives/" + std::string(drive));
    EXPECT_EQ(Jq(journal, ".[0].machine.drives." + std::string(drive) + ".folder"), folder);
    EXPECT_EQ(Exists(folder), c.drivesUsed);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>()) << "scratch files left";
  }
  EXPECT_EQ(FilesIn(textfiles), std::vector<std::string>{"zyntraplex.prom"});

  // The journal: every line JSON, the end the stop's, the summary's figures
  // those of the metrics file and the verdict.
  ASSERT_TRUE(JournalParses(journal)) << ReadFile(journal);
  EXPECT_EQ(Jq(journal, "map(select(.event == \"stopping\"))[0].why"), "stop-after");
  EXPECT_EQ(Jq(journal, "map(select(.event == \"end\"))[0] | .how + \" \" + (.status | tostring)"),
            "stop-after " + std::to_string(c.status));
  EXPECT_EQ(Jq(journal, "map(.event) | .[-2:] | join(\",\")"), "end,summary");
  ExpectTheRecordsAgree(journal, metrics, run.errors);
  const std::map<std::string, double> samples = Samples(ReadFile(metrics));
  EXPECT_EQ(Sample(samples, "zyntraplex_running"), 0.0);
  EXPECT_EQ(Sample(samples, "zyntraplex_exit_status"), c.status);
  EXPECT_EQ(Sample(samples, "zyntraplex_serial_changed_total") > 0.0, c.serialChanged);
}

INSTANTIATE_TEST_SUITE_P(FleetE2e, UnattendedRunE2e, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST(FleetE2e, NoDisplayWithoutRunIsOneLineAndStatusTwoWithNothingWritten) {
  for (const char* options :
       {"--display none", "--display none --stop-after 1m --time-scale 1000 --journal J --metrics M",
        "--journal J --metrics M --display none --adapter mda"}) {
    SCOPED_TRACE(options);
    TempFolder f;
    ASSERT_TRUE(f.Made());
    // Run in the folder: a journal or metrics file made would be there.
    const RunEnd run = RunUnattended(f, options);
    EXPECT_EQ(run.status, 2);
    ASSERT_EQ(Lines(run.errors).size(), 1u) << run.errors;
    EXPECT_EQ(run.errors.rfind("zyntraplex: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("--run"), std::string::npos) << run.errors;
    // No journal, no metrics file, no drive folders.
    EXPECT_EQ(FilesIn(f / ""), std::vector<std::string>{"stderr"});
  }
}

// ---- The node exporter ----------------------------------------------------------

// A process started by this test and ended by its id when the test is over,
// whatever happened: SIGTERM, then SIGKILL when it does not end.
class Child {
 public:
  // A command for sh that execs the process, so that the id is its own.
  explicit Child(const std::string& command) {
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = 0;
  }
  ~Child() {
    if (pid_ <= 0 || Ended()) return;
    kill(pid_, SIGTERM);
    if (!WaitForEnd(milliseconds(5000))) {
      kill(pid_, SIGKILL);
      (void)WaitForEnd(kPatience);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  // Whether it has ended (reaped here once, its wait status kept).
  bool Ended() {
    if (status_) return true;
    int raw = 0;
    if (pid_ <= 0 || waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = raw;
    return true;
  }
  bool WaitForEnd(milliseconds limit = kPatience) {
    const auto end = SteadyClock::now() + limit;
    while (!Ended()) {
      if (SteadyClock::now() >= end) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }
  std::optional<int> WaitStatus() const { return status_; }

 private:
  pid_t pid_ = 0;
  std::optional<int> status_;
};

// A TCP port on 127.0.0.1 nothing listened on a moment ago.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

constexpr const char* kExporter = "/usr/bin/prometheus-node-exporter";

// The exporter's page, straight from 127.0.0.1 (no proxy), or empty.
std::string Scrape(int port) {
  return Output("curl -s --noproxy '*' --max-time 5 http://127.0.0.1:" + std::to_string(port) +
                "/metrics 2>/dev/null");
}

// The exporter on a free port of 127.0.0.1 with its textfile collector on
// the folder, and as few others as this version lets go; a port another
// process took first is passed over for another.
std::unique_ptr<Child> StartExporter(const std::string& textfiles, const std::string& log, int& port) {
  const std::string help = Output(std::string(kExporter) + " --help 2>&1");
  std::string options = " --collector.textfile --collector.textfile.directory=" + Quote(textfiles);
  if (help.find("--collector.disable-defaults") != std::string::npos)
    options += " --collector.disable-defaults";
  if (help.find("--web.disable-exporter-metrics") != std::string::npos)
    options += " --web.disable-exporter-metrics";
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = FreePort();
    if (port == 0) continue;
    auto exporter = std::make_unique<Child>("exec " + std::string(kExporter) + " --web.listen-address=127.0.0.1:" +
                                            std::to_string(port) + options + " </dev/null >>" +
                                            Quote(log) + " 2>&1");
    if (!exporter->Started()) return nullptr;
    const auto end = SteadyClock::now() + kPatience;
    while (SteadyClock::now() < end && !exporter->Ended()) {
      if (Scrape(port).find("node_textfile_scrape_error") != std::string::npos) return exporter;
      std::this_thread::sleep_for(milliseconds(50));
    }
  }
  return nullptr;
}

// Scrapes until the page has the sample with the value (or the patience
// runs out); the samples of the last page.
std::map<std::string, double> ScrapeUntil(int port, const std::string& key, double value) {
  std::map<std::string, double> samples;
  const auto end = SteadyClock::now() + kPatience;
  do {
    samples = Samples(Scrape(port));
    if (Sample(samples, key) == value) break;
    std::this_thread::sleep_for(milliseconds(50));
  } while (SteadyClock::now() < end);
  return samples;
}

TEST(FleetE2e, TheNodeExporterServesTheRunWhileItGoesOnAndAfter) {
  if (!Exists(kExporter) || !Exists("/usr/bin/curl"))
    GTEST_SKIP() << "needs Debian's prometheus-node-exporter and curl";
  if (FreePort() == 0) GTEST_SKIP() << "no TCP port on 127.0.0.1 here";
  TempFolder f;
  ASSERT_TRUE(f.Made());
  const std::string textfiles = f / "textfile";
  ASSERT_EQ(mkdir(textfiles.c_str(), 0700), 0);
  int port = 0;
  const std::unique_ptr<Child> exporter = StartExporter(textfiles, f / "exporter.log", port);
  ASSERT_NE(exporter, nullptr) << ReadFile(f / "exporter.log");

  // A run with no stop of its own: a faulty COM1 changes a byte at the
  // serial test's first probe, and then the run goes on until SIGTERM.
  const std::string journal = f / "journal.jsonl";
  const std::string metrics = textfiles + "/zyntraplex.prom";
  Child program("cd " + Quote(f / "") + " && exec " + UnattendedCommand(f, "--display none --run serial-ports --com1 faulty=0.5,3 "
                                     "--time-scale 1000 --journal " + Quote(journal) +
                                     " --metrics " + Quote(metrics)));
  ASSERT_TRUE(program.Started());
  // While it runs, the page says so.
  std::map<std::string, double> page = ScrapeUntil(port, "zyntraplex_running", 1);
  ASSERT_EQ(Sample(page, "zyntraplex_running"), 1.0) << ReadFile(f / "exporter.log");
  EXPECT_FALSE(Sample(page, "zyntraplex_exit_status").has_value());
  EXPECT_EQ(Sample(page, "node_textfile_scrape_error"), 0.0);
  ASSERT_TRUE(WaitFor([&] {
    return Jq(journal, "map(select(.event == \"serial-changed\")) | length") != "0" || program.Ended();
  }));
  ASSERT_FALSE(program.Ended()) << ReadFile(f / "stderr");

  ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
  ASSERT_TRUE(program.WaitForEnd());
  ASSERT_TRUE(program.WaitStatus().has_value());
  EXPECT_TRUE(WIFSIGNALED(*program.WaitStatus()) && WTERMSIG(*program.WaitStatus()) == SIGTERM)
      << *program.WaitStatus();

  // After it: the status a shell reports, the figures of the journal's
  // summary, no scrape error, and every sample of the file as it is.
  page = ScrapeUntil(port, "zyntraplex_running", 0);
  EXPECT_EQ(Sample(page, "zyntraplex_running"), 0.0);
  EXPECT_EQ(Sample(page, "zyntraplex_exit_status"), 128 + SIGTERM);
  EXPECT_EQ(Sample(page, "node_textfile_scrape_error"), 0.0);
  ASSERT_TRUE(JournalParses(journal)) << ReadFile(journal);
  EXPECT_EQ(Jq(journal, "map(select(.event == \"end\"))[0].status | tostring"),
            std::to_string(128 + SIGTERM));
  EXPECT_EQ(Sample(page, "zyntraplex_passes_total"), std::stod(Jq(journal, kSummary + std::string(".passes"))));
  const double changed = std::stod(Jq(journal, kSummary + std::string(".serial_changed")));
  EXPECT_GT(changed, 0);
  EXPECT_EQ(Sample(page, "zyntraplex_serial_changed_total"), changed);
  EXPECT_EQ(Sample(page, "zyntraplex_unexpected_findings"), 1.0);
  EXPECT_EQ(Sample(page, "zyntraplex_test_runs_total{item=\"serial-ports\"}"),
            std::stod(Jq(journal, kSummary + std::string(".tests_run[\"serial-ports\"]"))));
  const std::map<std::string, double> file = Samples(ReadFile(metrics));
  ASSERT_FALSE(file.empty());
  for (const auto& [key, value] : file) EXPECT_EQ(Sample(page, key), value) << key;
  EXPECT_EQ(FilesIn(textfiles), std::vector<std::string>{"zyntraplex.prom"});
}

// The pass ends the journal has written so far (its last line may be
// still on its way), and of them those after the first pass whose serial
// test found no port (it ended at once, with no tick).
struct PassEnds {
  int all = 0;
  int afterNothingFound = 0;
};

PassEnds CountPassEnds(const std::string& journal) {
  PassEnds ends;
  bool nothingFound = false;
  for (const std::string& line : Lines(ReadFile(journal))) {
    if (line.find("\"event\":\"test-end\"") != std::string::npos &&
        line.find("\"ticks\":0}") != std::string::npos)
      nothingFound = true;
    if (line.find("\"event\":\"pass-end\"") == std::string::npos) continue;
    ++ends.all;
    if (nothingFound) ++ends.afterNothingFound;
  }
  return ends;
}

struct NoPortCase {
  const char* name;
  const char* com2;
  const char* verdict;  // the summary's
  const char* verdictLine;
};

class NoPortE2e : public testing::TestWithParam<NoPortCase> {};

// No COM1, and a COM2 that is missing or whose probe byte comes back
// changed at one pass in two: a serial test that finds no port opens no
// Esc trap, and the cycle waits its second of the machine's time for a key
// before the next pass. The run goes on by itself, however slow the host:
// a pass that found nothing and two passes after it are waited for, then
// the run is stopped.
const NoPortCase kNoPortCases[] = {
    {"NoPortAtAll", "none", "nothing-unexpected", "zyntraplex: verdict: nothing unexpected"},
    {"AFaultyPortMissingNowAndThen", "faulty=0.5,3", "unexpected-findings",
     "zyntraplex: verdict: UNEXPECTED FINDINGS, see above"},
};

TEST_P(NoPortE2e, PassesThatFindNoPortGoOnByThemselvesUntilTheStop) {
  const NoPortCase& c = GetParam();
  TempFolder f;
  ASSERT_TRUE(f.Made());
  const std::string journal = f / "journal.jsonl";
  Child program("cd " + Quote(f / "") + " && exec " +
                UnattendedCommand(f, std::string("--run serial-ports --com1 none --com2 ") + c.com2 +
                                         " --display none --time-scale 1000 --journal " + Quote(journal)));
  ASSERT_TRUE(program.Started());
  EXPECT_TRUE(WaitFor([&] { return CountPassEnds(journal).afterNothingFound >= 3 || program.Ended(); },
                      2 * kPatience))
      << ReadFile(journal);
  ASSERT_FALSE(program.Ended()) << ReadFile(f / "stderr");
  ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
  ASSERT_TRUE(program.WaitForEnd());
  EXPECT_TRUE(WIFSIGNALED(*program.WaitStatus()) && WTERMSIG(*program.WaitStatus()) == SIGTERM)
      << *program.WaitStatus();
  ASSERT_TRUE(JournalParses(journal)) << ReadFile(journal);
  EXPECT_GE(CountPassEnds(journal).afterNothingFound, 3);
  EXPECT_EQ(Jq(journal, kSummary + std::string(".passes")),
            Jq(journal, "map(select(.event == \"pass-end\")) | length"));
  EXPECT_EQ(Jq(journal, "map(select(.event == \"end\"))[0].status | tostring"),
            std::to_string(128 + SIGTERM));
  EXPECT_EQ(Jq(journal, kSummary + std::string(".verdict")), c.verdict);
  const std::vector<std::string> lines = Lines(ReadFile(f / "stderr"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), c.verdictLine);
}

INSTANTIATE_TEST_SUITE_P(FleetE2e, NoPortE2e, testing::ValuesIn(kNoPortCases),
                         [](const testing::TestParamInfo<NoPortCase>& info) { return info.param.name; });

}  // namespace

}  // namespace fleet_e2e_test
