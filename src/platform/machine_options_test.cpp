// Reading the machine options: good ones, and one clear line for each mistake.
#include "platform/machine_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Turns a test's bare list of options into the argc and argv that ParseMachineOptions takes, with
// a program name put in front because argv[0] is not an option. The list is taken by value, so the
// insertion leaves the caller's own list as it was, and a test can still name args[0] as the
// option that failed.
ParsedOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zyntraplex");
  return ParseMachineOptions(static_cast<int>(args.size()), args.data());
}

TEST(MachineOptionsTest, DefaultsWithoutOptions) {
  const ParsedOptions p = Parse({});
  ASSERT_EQ(p.outcome, OptionsOutcome::Run);
  EXPECT_EQ(p.machine.adapter, Adapter::Vga);
  EXPECT_EQ(p.machine.floppies, 2);
  EXPECT_TRUE(p.machine.com1);
  EXPECT_TRUE(p.machine.com2);
  EXPECT_EQ(p.machine.timeScale, 1.0);
  for (const DriveOptions& d : p.machine.drives) {
    EXPECT_TRUE(d.folder.empty());
    EXPECT_FALSE(d.size.has_value());
    EXPECT_FALSE(d.writeProtected);
  }
}

// A value may be the next argument or follow an equals sign, and a drive letter may be in either
// case: A, B, C land in drives[0], [1], [2], so "b" write-protects drives[1].
TEST(MachineOptionsTest, EveryOptionInBothSpellings) {
  const ParsedOptions p =
      Parse({"--floppies", "1", "--drive-dir", "A=/tmp/a", "--drive-dir=c=/tmp/c", "--drive-size",
             "B=720K", "--drive-size=C=20M", "--write-protect", "b", "--adapter=mda", "--com1",
             "none", "--com2=uart", "--time-scale", "100"});
  // Stops the test here if parsing failed, with the parser's message, rather than checking fields
  // of a machine that was not set up.
  ASSERT_EQ(p.outcome, OptionsOutcome::Run) << p.error;
  EXPECT_EQ(p.machine.floppies, 1);
  EXPECT_EQ(p.machine.drives[0].folder, "/tmp/a");
  EXPECT_EQ(p.machine.drives[2].folder, "/tmp/c");
  EXPECT_EQ(p.machine.drives[1].size, 720u * 1024);
  EXPECT_EQ(p.machine.drives[2].size, 20u * 1048576);
  EXPECT_TRUE(p.machine.drives[1].writeProtected);
  EXPECT_EQ(p.machine.adapter, Adapter::Mda);
  EXPECT_FALSE(p.machine.com1);
  EXPECT_TRUE(p.machine.com2);
  EXPECT_EQ(p.machine.timeScale, 100.0);
}

// Both 0 and 3 floppies are refused, the values just outside 1 to 2. "nan" has its own case
// because every ordered comparison with NaN is false, so a plain test for zero or less would let
// it through.
TEST(MachineOptionsTest, MistakesGiveOneLineAndNoRun) {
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
      {"--time-scale", "0"},
      {"--time-scale", "fast"},
      {"--time-scale", "nan"},
  };
  for (const auto& args : bad) {
    const ParsedOptions p = Parse(args);
    EXPECT_EQ(p.outcome, OptionsOutcome::Error) << args[0];
    EXPECT_FALSE(p.error.empty());
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
  }
}

TEST(MachineOptionsTest, HelpAndVersion) {
  EXPECT_EQ(Parse({"--help"}).outcome, OptionsOutcome::Help);
  // A valid option before --version does not turn the outcome into Run.
  EXPECT_EQ(Parse({"--adapter", "cga", "--version"}).outcome, OptionsOutcome::Version);
  EXPECT_NE(MachineOptionsHelp().find("--drive-size"), std::string::npos);
}

TEST(MachineOptionsTest, DriveSizes) {
  struct Case { const char* text; std::optional<std::uint64_t> bytes; };
  // The last three bound 64 bits: 2^64 - 1 fits, 2^64 does not, and 17592186044416M has digits
  // that fit (2^44) but overflows once multiplied by 2^20. "0" is a size of zero, while empty text
  // is no size.
  const Case cases[] = {{"1457664", 1457664}, {"1440K", 1474560}, {"1m", 1048576},
                        {"0", 0}, {"", std::nullopt}, {"1.5M", std::nullopt},
                        {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", std::nullopt},
                        {"17592186044416M", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseDriveSize(c.text), c.bytes) << c.text;
}

// --drive-sync names one drive at a time; none syncs by default.
TEST(MachineOptionsTest, DriveSyncNamesItsDrive) {
  for (const DriveOptions& d : Parse({}).machine.drives) EXPECT_FALSE(d.sync);
  // Repeated options add up: C then a leaves both syncing, and B between them untouched.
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
