// Reading the machine options: good ones, and one clear line for each mistake.
#include "platform/virtual_pc/machine_options.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

// Everything below is this file's own, kept apart from the test files built with it.
namespace machine_options_test {

namespace {

// Feeds command lines and single values to the option parser and checks what comes back: the
// outcome, the fields filled in, and the wording and form of the error. Most tests go through the
// Parse helper and so through ParseMachineOptions; the value readers and EscapedForMessage are
// also called directly, where exact limits matter. Two tests walk MachineOptionTable instead of a
// fixed list, so an option added to the table is tested with no change here. Tests share no state:
// each parse gives a fresh ParsedOptions, so they can run in any order.
ParsedOptions Parse(std::vector<const char*> args) {
  // The name takes argv[0]'s place, so the first real argument is at index 1 as in main. Unlike
  // main's argv, no null pointer follows the last argument, so the parser has to stop by argc.
  args.insert(args.begin(), "zyntraplex");
  return ParseMachineOptions(static_cast<int>(args.size()), args.data());
}

TEST(MachineOptionsTest, DefaultsWithoutOptions) {
  const ParsedOptions p = Parse({});
  ASSERT_EQ(p.outcome, OptionsOutcome::Run);
  EXPECT_EQ(p.machine.adapter, Adapter::Vga);
  EXPECT_EQ(p.machine.floppies, 2);
  EXPECT_EQ(p.machine.com1.kind, SerialKind::Uart);
  EXPECT_EQ(p.machine.com2.kind, SerialKind::Uart);
  EXPECT_EQ(p.machine.timeScale, 1.0);
  EXPECT_TRUE(p.machine.screenshots.empty());
  for (const DriveOptions& d : p.machine.drives) {
    EXPECT_TRUE(d.folder.empty());
    // An unset size stays nullopt and not 0, because ParseDriveSize gives 0 as a value of its own
    // for the text "0".
    EXPECT_FALSE(d.size.has_value());
    EXPECT_FALSE(d.writeProtected);
  }
}

TEST(MachineOptionsTest, EveryOptionInBothSpellings) {
  // In "--drive-dir=c=/tmp/c" the first '=' ends the option's name and the second parts the
  // drive's letter from its folder. Letters are taken in either case: c fills drives[2], b
  // drives[1].
  const ParsedOptions p =
      Parse({"--floppies", "1", "--drive-dir", "A=/tmp/a", "--drive-dir=c=/tmp/c", "--drive-size",
             "B=720K", "--drive-size=C=20M", "--write-protect", "b", "--adapter=mda", "--com1",
             "none", "--com2=uart", "--time-scale", "100", "--screenshots", "/tmp/pictures"});
  ASSERT_EQ(p.outcome, OptionsOutcome::Run) << p.error;
  EXPECT_EQ(p.machine.floppies, 1);
  EXPECT_EQ(p.machine.drives[0].folder, "/tmp/a");
  EXPECT_EQ(p.machine.drives[2].folder, "/tmp/c");
  // K is 1024 and M 1048576, so 720K comes to 737280 bytes and 20M to 20971520.
  EXPECT_EQ(p.machine.drives[1].size, 720u * 1024);
  EXPECT_EQ(p.machine.drives[2].size, 20u * 1048576);
  EXPECT_TRUE(p.machine.drives[1].writeProtected);
  EXPECT_EQ(p.machine.adapter, Adapter::Mda);
  EXPECT_EQ(p.machine.com1.kind, SerialKind::None);
  EXPECT_EQ(p.machine.com2.kind, SerialKind::Uart);
  EXPECT_EQ(p.machine.timeScale, 100.0);
  EXPECT_EQ(p.machine.screenshots, "/tmp/pictures");
  EXPECT_EQ(Parse({"--screenshots=/tmp/x"}).machine.screenshots, "/tmp/x");
}

TEST(MachineOptionsTest, MistakesGiveOneLineAndNoRun) {
  // Each inner list is a whole command line. "--screenshots" lacks its value and "--screenshots="
  // has an empty one; both are errors. The seed 18446744073709551616 is 2^64, one more than 64
  // bits hold. "nan" needs its own row because each ordered comparison with a NaN is false, so a
  // check for "below 0 or above 1" alone would let it through.
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"},
      {"-x"},
      {"stray"},
      {"--floppies", "3"},
      {"--floppies", "0"},
      {"--floppies"},
      {"--drive-dir", "D=/tmp/d"},
      {"--drive-dir", "/tmp/d"},
      {"--drive-dir", "A="},
      {"--drive-size", "A=12Q"},
      {"--drive-size", "A=K"},
      {"--drive-size", "A=-5"},
      {"--drive-size", "A=99999999999999999999999"},
      {"--write-protect", "E"},
      {"--adapter", "ega"},
      {"--com1", "modem"},
      {"--com2", "faulty"},
      {"--com2", "faulty="},
      {"--com2", "faultyx"},
      {"--com2", "faulty=often"},
      {"--com2", "faulty=-0.1"},
      {"--com2", "faulty=1.5"},
      {"--com2", "faulty=nan"},
      {"--com2", "faulty=inf"},
      {"--com2", "faulty=0.02x"},
      {"--com2", "faulty=0.02,"},
      {"--com2", "faulty=0.02,seven"},
      {"--com2", "faulty=0.02,-1"},
      {"--com2", "faulty=0.02,18446744073709551616"},
      {"--com2", "faulty=0.02,1,2"},
      {"--time-scale", "0"},
      {"--time-scale", "fast"},
      {"--time-scale", "nan"},
      {"--screenshots"},
      {"--screenshots="},
  };
  for (const auto& args : bad) {
    const ParsedOptions p = Parse(args);
    // Parse works on its own copy of the list, so args[0] is still the option here and not the
    // program's name.
    EXPECT_EQ(p.outcome, OptionsOutcome::Error) << args[0];
    EXPECT_FALSE(p.error.empty());
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
  }
}

TEST(MachineOptionsTest, FaultySerialPorts) {
  struct Case { const char* text; double rate; std::uint64_t seed; bool seedGiven; };
  // 99 is the seed handed in as chosenSeed, so it may come back only where the text names none.
  // "faulty=1,0" shows that 0 is a seed like others: seedGiven, not the seed's value, tells
  // whether one was given. The last row holds 2^64 - 1, the largest seed there is.
  const Case cases[] = {{"faulty=0.02", 0.02, 99, false},
                        {"faulty=0.02,7", 0.02, 7, true},
                        {"faulty=1,0", 1.0, 0, true},
                        {"faulty=0", 0.0, 99, false},
                        {"faulty=.5,18446744073709551615", 0.5, UINT64_MAX, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string reason;
    const auto port = ParseSerialPort(c.text, 99, reason);
    ASSERT_TRUE(port.has_value()) << reason;
    EXPECT_EQ(port->kind, SerialKind::Faulty);
    // The comparison is exact, so the reader has to round 0.02 to the same double as the compiler
    // does for the literal.
    EXPECT_EQ(port->faultRate, c.rate);
    EXPECT_EQ(port->faultSeed, c.seed);
    EXPECT_EQ(port->seedGiven, c.seedGiven);
    EXPECT_TRUE(port->Present());
  }
  // On the command line, in both spellings; a port given no seed has one
  // chosen for it, kept with the options.
  const ParsedOptions p = Parse({"--com1=faulty=0.25,42", "--com2", "faulty=0.02"});
  ASSERT_EQ(p.outcome, OptionsOutcome::Run) << p.error;
  EXPECT_EQ(p.machine.com1.kind, SerialKind::Faulty);
  EXPECT_EQ(p.machine.com1.faultRate, 0.25);
  EXPECT_EQ(p.machine.com1.faultSeed, 42u);
  EXPECT_EQ(p.machine.com2.kind, SerialKind::Faulty);
  EXPECT_FALSE(p.machine.com2.seedGiven);
  // The error names the option and what it takes.
  const ParsedOptions bad = Parse({"--com2", "faulty=2"});
  EXPECT_NE(bad.error.find("--com2"), std::string::npos) << bad.error;
  EXPECT_NE(bad.error.find("from 0 to 1"), std::string::npos) << bad.error;
}

TEST(MachineOptionsTest, HelpAndVersion) {
  EXPECT_EQ(Parse({"--help"}).outcome, OptionsOutcome::Help);
  EXPECT_EQ(Parse({"--adapter", "cga", "--version"}).outcome, OptionsOutcome::Version);
  EXPECT_NE(MachineOptionsHelp().find("--drive-size"), std::string::npos);
  EXPECT_NE(MachineOptionsHelp().find("faulty=RATE[,SEED]"), std::string::npos);
  EXPECT_NE(MachineOptionsHelp().find("--screenshots DIR"), std::string::npos);
}

TEST(MachineOptionsTest, DriveSizes) {
  struct Case { const char* text; std::optional<std::uint64_t> bytes; };
  // 1440K is 1440 * 1024 = 1474560, more than the 1457664 bytes a diskette holds for files.
  // 17592186044416 is 2^44 and fits in 64 bits, but times 2^20 it is 2^64, so the overflow has to
  // be caught in the multiplication and not only in the digits. 0 is read as a number here; the
  // reader itself sets no smallest size.
  const Case cases[] = {{"1457664", 1457664}, {"1440K", 1474560}, {"1m", 1048576},
                        {"0", 0}, {"", std::nullopt}, {"1.5M", std::nullopt},
                        {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", std::nullopt},
                        {"17592186044416M", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseDriveSize(c.text), c.bytes) << c.text;
}

// The table is what the parser reads and what --help lists: every option
// of it is known to both, each under its own name, and one that takes a
// value and is given none says so.
TEST(MachineOptionsTest, TheTableDrivesTheParserAndTheHelp) {
  const std::string help = MachineOptionsHelp();
  // Makes each run of spaces and line breaks one space and drops those at the start, so "a\n    b"
  // and "a b" compare equal. The help text can then be found in --help however its lines are
  // indented there.
  const auto flat = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c != '\n' && c != ' ') out += c;
      else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    return out;
  };
  std::set<std::string_view> names;
  for (const MachineOption& option : MachineOptionTable()) {
    SCOPED_TRACE(option.name);
    // insert gives false in second when the name is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(names.insert(option.name).second) << "twice in the table";
    // rfind with position 0 can match only at the very start, so this asks whether the name begins
    // with "--".
    ASSERT_EQ(option.name.rfind("--", 0), 0u);
    ASSERT_NE(option.parse, nullptr);
    // Its heading starts a line of --help; its help and default follow.
    const std::string heading = std::string(option.name) + (option.value.empty() ? "" : " ") +
                                std::string(option.value);
    // An option without a value must have a space after its name, so that a longer name beginning
    // with the same letters does not pass for it.
    EXPECT_NE(help.find("\n  " + heading + (option.value.empty() ? " " : "")), std::string::npos);
    EXPECT_NE(flat(help).find(flat(option.help)), std::string::npos);
    if (!option.byDefault.empty()) {
      // This looks in the help as it stands, not flattened, so a default broken over two lines
      // would fail.
      EXPECT_NE(help.find("(" + std::string(option.byDefault) + ")"), std::string::npos);
    }
    if (!option.moreValue.empty()) {
      EXPECT_NE(help.find(std::string(option.name) + " " + std::string(option.moreValue)),
                std::string::npos);
      EXPECT_NE(flat(help).find(flat(option.moreHelp)), std::string::npos);
    }
    // A string_view need not end in a NUL, so the name is copied before c_str() hands it to the
    // parser.
    const std::string name(option.name);
    if (option.value.empty()) {
      EXPECT_NE(Parse({name.c_str()}).outcome, OptionsOutcome::Error);
      continue;
    }
    const ParsedOptions bare = Parse({name.c_str()});
    EXPECT_EQ(bare.outcome, OptionsOutcome::Error);
    EXPECT_EQ(bare.error, "option " + name + " needs a value");
    // A wrong value is named under the option's own name.
    const ParsedOptions wrong = Parse({name.c_str(), ""});
    // An empty value need not be refused by each option, so the wording is checked only where it
    // is.
    if (wrong.outcome == OptionsOutcome::Error) {
      EXPECT_EQ(wrong.error.rfind(name + " ", 0), 0u) << wrong.error;
    }
  }
  for (const char* must : {"--floppies", "--drive-dir", "--com1", "--stop-after", "--screenshots",
                           "--help", "--version"})
    EXPECT_TRUE(names.count(must)) << must;
  // Every option --help lists at the start of a line is in the table.
  for (std::size_t at = help.find("\n  --"); at != std::string::npos; at = help.find("\n  --", at + 1)) {
    // at is the line break, and the two spaces of indent follow it, so the name starts three
    // characters on. It ends at the next space or line break. This is the reverse of the loop
    // above: from the help back to the table.
    const std::size_t from = at + 3;
    const std::string name = help.substr(from, help.find_first_of(" \n", from) - from);
    EXPECT_TRUE(names.count(name)) << name << " is in --help but not in the table";
  }
}

// --drive-sync names one drive at a time; none syncs by default.
TEST(MachineOptionsTest, DriveSyncNamesItsDrive) {
  // The loop binds to a member of the temporary that Parse returns, which keeps the whole
  // temporary alive until the loop ends.
  for (const DriveOptions& d : Parse({}).machine.drives) EXPECT_FALSE(d.sync);
  // A and C are set and B is not, so a second --drive-sync must add to the first and leave the
  // drive between them alone.
  const ParsedOptions p = Parse({"--drive-sync", "C", "--drive-sync=a"});
  ASSERT_EQ(p.outcome, OptionsOutcome::Run) << p.error;
  EXPECT_TRUE(p.machine.drives[0].sync);
  EXPECT_FALSE(p.machine.drives[1].sync);
  EXPECT_TRUE(p.machine.drives[2].sync);
  for (const auto& args : std::vector<std::vector<const char*>>{{"--drive-sync", "E"},
                                                                 {"--drive-sync"}}) {
    const ParsedOptions bad = Parse(args);
    EXPECT_EQ(bad.outcome, OptionsOutcome::Error);
    EXPECT_EQ(bad.error.find('\n'), std::string::npos) << bad.error;
  }
}

}  // namespace

namespace {

TEST(MachineOptionsTest, StopAfterAndJournal) {
  const ParsedOptions p = Parse({"--stop-after", "90m", "--journal=/tmp/run.jsonl"});
  ASSERT_EQ(p.outcome, OptionsOutcome::Run) << p.error;
  EXPECT_EQ(p.machine.stopAfterSeconds, 5400.0);
  EXPECT_EQ(p.machine.journal, "/tmp/run.jsonl");
  EXPECT_EQ(Parse({}).machine.stopAfterSeconds, 0.0);
  EXPECT_TRUE(Parse({}).machine.journal.empty());
}

TEST(MachineOptionsTest, Durations) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  // {} stands for nullopt. 10000h is kStopAfterMaxHours itself, 3.6e7 seconds, and still good;
  // 10001h is the first whole hour refused. The last number has twenty digits and is past what 64
  // bits hold.
  const Case cases[] = {
      {"90s", 90},         {"90m", 5400},     {"72h", 259200},  {"1s", 1},
      {"10000h", 3.6e7},   {"10001h", {}},    {"0s", {}},       {"0h", {}},
      {"90", {}},          {"m", {}},         {"", {}},         {"1.5h", {}},
      {"-5m", {}},         {"5 m", {}},       {"5d", {}},       {"99999999999999999999h", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDuration(c.text), c.seconds) << c.text;
}

TEST(MachineOptionsTest, TimeScaleBoundsKeepEveryPeriodACount) {
  // Both bounds are themselves allowed. At 0.001 a period of 36 s lasts 36,000 s, the ten hours
  // the header speaks of, or 3.6e13 ns, which fits easily.
  for (const char* good : {"0.001", "1", "1000", "1000000"})
    EXPECT_EQ(Parse({"--time-scale", good}).outcome, OptionsOutcome::Run) << good;
  // Below the bound the 36 s period would leave a 64-bit count of nanoseconds.
  for (const char* bad : {"0.0009", "4e-9", "1e-300", "1000001", "inf", "nan", "-1", "0"})
    EXPECT_EQ(Parse({"--time-scale", bad}).outcome, OptionsOutcome::Error) << bad;
}

TEST(MachineOptionsTest, EchoedValuesAreEscapedAndCut) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // Strings with a NUL are built with their length, since a literal alone would end at it. "\x9b"
  // is kept apart from "2J" because a hex escape takes in each hex digit that follows. In
  // "\xe2\x28" the second byte is '(' and cannot continue a character, so only E2 is escaped and
  // reading goes on at '('. With 59 x's the escape is the 60th character although it is written as
  // two, so y is cut.
  const Case cases[] = {
      {"plain", "ega", "ega"},
      {"an escape sequence", "\x1b[2J", "\\e[2J"},
      {"a line break", "1\n2", "1\\n2"},
      {"tab and return", "a\tb\r", "a\\tb\\r"},
      {"other control codes", std::string("\x01\x7f", 2), "\\x01\\x7F"},
      {"a NUL", std::string("a\0b", 3), "a\\x00b"},
      {"UTF-8 kept", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"a C1 control (CSI) escaped", "\xc2\x9b" "2J", "\\xC2\\x9B2J"},
      {"bytes that are no UTF-8", "\xff\xc3", "\\xFF\\xC3"},
      {"a C1 control (NEL) escaped", "a\xc2\x85", "a\\xC2\\x85"},
      {"the first character past C1 kept", "\xc2\xa0", "\xc2\xa0"},
      {"four bytes kept", "\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
      {"an overlong form escaped", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"a surrogate escaped", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF escaped", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a character cut short at the end", "ok\xe2\x82", "ok\\xE2\\x82"},
      {"a broken sequence, then a character", "\xe2\x28\xc3\xa9", "\\xE2(\xc3\xa9"},
      {"an escape counts as one character",
       std::string(59, 'x') + "\x1b" + "y", std::string(59, 'x') + "\\e..."},
      {"cut after 60 characters", std::string(70, 'x'), std::string(60, 'x') + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapedForMessage(c.in), c.out) << c.what;

  // In the messages themselves: one line, nothing for the terminal to act on.
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {"--adapter", "\x1b[2J"}, {"--floppies", "1\n2"}, {"--bogus\x1b]0;x\x07"},
           {"--drive-size", "A=1\n"}, {"--time-scale", "\x1b"}, {"--stop-after", "9\r"}}) {
    const ParsedOptions p = Parse(args);
    ASSERT_EQ(p.outcome, OptionsOutcome::Error);
    for (char ch : p.error) {
      // char may be signed; without the cast, bytes from 80h up would be negative and fail the
      // test against 0x20, even in good UTF-8.
      const auto b = static_cast<unsigned char>(ch);
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "control byte in: " << p.error;
    }
  }
}

// Every option of the table: a wrong value holding an escape sequence, BEL,
// a line break and a C1 control is echoed escaped, in one line.
TEST(MachineOptionsTest, EveryOptionEchoesAWrongValueEscaped) {
  // The literal is split so that the 0 of "0m" is not read as part of the hex escape. The whole
  // value is ten characters, well under the limit of 60, so it must be echoed uncut.
  const std::string raw = "\x1b[2J\x07\n\xc2\x9b" "0m";
  const std::string shown = "\\e[2J\\x07\\n\\xC2\\x9B0m";
  std::set<std::string> refused;
  for (const MachineOption& option : MachineOptionTable()) {
    if (option.value.empty()) continue;
    const std::string name(option.name);
    // The prefixes carry the bad text past the first checks: "C=" to what follows a drive's
    // letter, "faulty=" to the rate and "faulty=0.5," to the seed. The plain value alone would
    // stop at the earliest error and leave those messages untried.
    for (const std::string& value : {raw, "C=" + raw, "faulty=" + raw, "faulty=0.5," + raw}) {
      SCOPED_TRACE(name + " " + value);
      for (const ParsedOptions& p : {Parse({name.c_str(), value.c_str()}),
                                     Parse({(name + "=" + value).c_str()})}) {
        // A folder's or a file's name is taken: the start-up refusals echo it.
        if (p.outcome != OptionsOutcome::Error) continue;
        // Accepted values are skipped above, so the loop would also pass if nothing were refused;
        // the set records which options did refuse something, for the check after it.
        refused.insert(name);
        EXPECT_NE(p.error.find(shown), std::string::npos) << p.error;
        for (char ch : p.error) {
          const auto b = static_cast<unsigned char>(ch);
          EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "control byte in: " << p.error;
        }
        // The byte test above cannot see a C1 control, as both its UTF-8 bytes are above 7Fh, so
        // the pair is looked for by itself.
        EXPECT_EQ(p.error.find("\xc2\x9b"), std::string::npos) << p.error;
      }
    }
  }
  for (const char* must : {"--floppies", "--drive-dir", "--drive-size", "--write-protect",
                           "--drive-sync", "--adapter", "--com1", "--com2", "--time-scale",
                           "--stop-after"})
    EXPECT_TRUE(refused.count(must)) << must << " took every value";
  // And an option that is none.
  const ParsedOptions unknown = Parse({("--" + raw).c_str()});
  // Here the bad text is the option's name and not a value, and it has to be escaped all the same.
  EXPECT_EQ(unknown.error, "unknown option '--" + shown + "' (try --help)");
}

}  // namespace

}  // namespace machine_options_test
