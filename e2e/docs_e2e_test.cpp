// --help, the man page and the README agree: every option of the machine's
// table of them (with its value's forms), every journal event the journal
// writes, and the exit statuses are in all three; and cmake --install puts
// the program and its man page in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "e2e/tmux_harness.h"
#include "platform/virtual_pc/host/journal/journal.h"
#include "platform/virtual_pc/machine_options.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace docs_e2e_test {

namespace {

using namespace e2e;

std::string Source(const std::string& path) { return ReadFile(std::string(ZX_SOURCE_DIR) + "/" + path); }

// The man page's text with its escaped hyphens and font changes read plainly.
std::string ManText() {
  std::string text = Source("doc/zyntraplex.1");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\f[BIR])"), "");
  return text;
}

std::string ReadmeText() {
  return std::regex_replace(Source("README.md"), std::regex("`"), "");
}

std::string Help() { return Output(Program() + " --help"); }

std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The text with every run of blanks and line ends as one blank.
std::string Flat(const std::string& text) { return std::regex_replace(text, std::regex(R"(\s+)"), " "); }

// The option as a whole word: not the start of a longer option.
bool HasOption(const std::string& text, const std::string& option) {
  return std::regex_search(text, std::regex(option + "(?![a-z0-9-])"));
}

TEST(DocsE2e, HelpManPageAndReadmeNameEveryOption) {
  const std::set<std::string> options = Matches(Help(), R"(\n  (--[a-z0-9-]+))");
  EXPECT_GE(options.size(), 12u);
  for (const char* must : {"--stop-after", "--journal", "--time-scale", "--drive-dir"})
    EXPECT_TRUE(options.count(must)) << must;
  const std::string man = ManText(), readme = ReadmeText();
  for (const std::string& option : options) {
    EXPECT_TRUE(Has(man, ".BI " + option) || Has(man, ".B " + option)) << "man page: " << option;
    EXPECT_TRUE(HasOption(readme, option)) << "README: " << option;
  }
  // And nothing the man page describes that --help does not know.
  for (const std::string& option : Matches(man, R"(\n\.BI? (--[a-z0-9-]+))"))
    EXPECT_TRUE(options.count(option)) << "only in the man page: " << option;
}

// The alternatives of a value's form: "uart|none" is uart and none.
std::set<std::string> Alternatives(std::string_view form) {
  std::set<std::string> found;
  for (std::size_t from = 0; !form.empty() && from <= form.size();) {
    const std::size_t end = std::min(form.find('|', from), form.size());
    found.emplace(form.substr(from, end - from));
    from = end + 1;
  }
  return found;
}

// The program's --help is the table's: each option's heading with its
// value's form, its help and its default, and no option the table lacks;
// the man page gives each with the same forms, the README names each with
// each of them.
TEST(DocsE2e, TheOptionTableIsWhatHelpManPageAndReadmeGive) {
  const std::string help = Help(), man = ManText();
  EXPECT_EQ(help, MachineOptionsHelp()) << "the program's --help is not the table's";
  const std::string readme = std::regex_replace(ReadmeText(), std::regex(R"(\\\|)"), "|");
  std::set<std::string> names;
  for (const MachineOption& option : MachineOptionTable()) {
    const std::string name(option.name);
    SCOPED_TRACE(name);
    names.insert(name);
    const std::string heading = name + (option.value.empty() ? "" : " " + std::string(option.value));
    // A heading too wide for its column has the help on the lines below it.
    EXPECT_TRUE(Has(help, "\n  " + heading + " ") || Has(help, "\n  " + heading + "\n"))
        << "--help: " << heading;
    EXPECT_TRUE(Has(Flat(help), Flat(std::string(option.help)))) << "--help: " << option.help;
    if (!option.byDefault.empty()) {
      EXPECT_TRUE(Has(Flat(help), "(" + std::string(option.byDefault) + ")"));
    }
    EXPECT_TRUE(Has(readme, heading)) << "README: " << heading;
    std::set<std::string> forms = Alternatives(option.value);
    if (!option.moreValue.empty()) {
      const std::string more = name + " " + std::string(option.moreValue);
      EXPECT_TRUE(Has(help, more)) << "--help: " << more;
      EXPECT_TRUE(Has(Flat(help), Flat(std::string(option.moreHelp)))) << "--help: " << option.moreHelp;
      EXPECT_TRUE(Has(readme, more)) << "README: " << more;
      forms.merge(Alternatives(option.moreValue));
    }
    if (option.value.empty()) {
      EXPECT_TRUE(Has(man, "\n.B " + name + "\n")) << "man page: " << name;
      continue;
    }
    std::smatch found;
    ASSERT_TRUE(std::regex_search(man, found, std::regex("\n\\.BI " + name + " \" ([^\"]*)\"")))
        << "man page: " << name;
    EXPECT_EQ(Alternatives(found[1].str()), forms) << "man page: " << found[1];
  }
  EXPECT_EQ(Matches(help, R"(\n  (--[a-z0-9-]+))"), names) << "--help lists other options";
}

TEST(DocsE2e, EveryJournalEventIsNamedInAllThree) {
  const std::set<std::string> written(kJournalEvents.begin(), kJournalEvents.end());
  const std::string help = Help();
  const auto from = help.find("Journal events");
  ASSERT_NE(from, std::string::npos);
  const std::string list = help.substr(from, help.find("\n\n", from) - from);
  const std::set<std::string> listed = Matches(list, R"(([a-z]+(?:-[a-z]+)*)[,.])");
  EXPECT_EQ(listed, written) << "--help's list and the journal's events differ";
  const std::string man = ManText(), readme = ReadmeText();
  for (const std::string& event : written) {
    EXPECT_TRUE(Has(man, "\n.B " + event + "\n")) << "man page: " << event;
    EXPECT_TRUE(Has(readme, event)) << "README: " << event;
  }
}

TEST(DocsE2e, TheExitStatusesAgree) {
  const std::string help = Flat(Help()), man = Flat(ManText()), readme = Flat(ReadmeText());
  for (const char* phrase :
       {"the end of --stop-after", "the hard drive test's terminal error",
        "a journal that cannot be opened", "dies of that signal", "SIGQUIT"}) {
    EXPECT_TRUE(Has(help, phrase)) << "--help: " << phrase;
    EXPECT_TRUE(Has(man, phrase)) << "man page: " << phrase;
    EXPECT_TRUE(Has(readme, phrase)) << "README: " << phrase;
  }
}

TEST(DocsE2e, CmakeInstallPutsTheProgramAndItsManPageInPlace) {
  char dir[] = "/tmp/zx-install-XXXXXX";
  const std::string prefix = mkdtemp(dir);
  const std::string program = Program();
  const std::string build = program.substr(0, program.rfind('/'));
  const std::string out = Output("cmake --install " + Quote(build) + " --prefix " + Quote(prefix) + " 2>&1");
  EXPECT_TRUE(Exists(prefix + "/bin/zyntraplex")) << out;
  EXPECT_TRUE(Exists(prefix + "/share/man/man1/zyntraplex.1")) << out;
  EXPECT_EQ(Output(Quote(prefix + "/bin/zyntraplex") + " --version").rfind("zyntraplex ", 0), 0u);
  Output("rm -rf " + Quote(prefix));
}

}  // namespace

}  // namespace docs_e2e_test
