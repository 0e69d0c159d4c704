// The virtual PC's set-up: which parts it is assembled from. The program
// reads no options; the machine does, like a PC's set-up screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "platform/virtual_pc/console_model.h"

// Bytes a second a drive moves, on the machine's clock: a 1.44 MB diskette
// drive's data rate, 500 kbit/s. 0: the host's own speed.
inline constexpr std::uint64_t kDisketteBytesPerSecond = 62'500;

struct DriveOptions {
  std::string folder;                 // empty: the default folder
  std::optional<std::uint64_t> size;  // usable bytes; empty: the default
  bool writeProtected = false;
  bool sync = false;  // every write made durable before the next step
  // Bytes a second of the machine's time; 0: the host's own speed; empty:
  // the default (diskettes at their data rate, the hard disk at the host's).
  std::optional<std::uint64_t> speed;
  // What the program wrote is checked when it comes back.
  bool verify = true;
};

// What sits at a serial port's base: an 8250 UART, nothing (every read FFh),
// or a UART that now and then hands back a byte with one bit flipped.
enum class SerialKind : std::uint8_t { Uart, None, Faulty };

struct SerialPortOptions {
  SerialKind kind = SerialKind::Uart;
  double faultRate = 0;         // Faulty: the chance that a read comes back changed
  std::uint64_t faultSeed = 0;  // Faulty: the seed in use, given or chosen at start
  bool seedGiven = false;       // the seed came with the option
  bool Present() const { return kind != SerialKind::None; }
};

// The equipment items' names, in the menu's order (its keys 1 to 6): what
// --run takes, and what the journal, the verdict and the metrics call them.
inline constexpr std::array<std::string_view, 6> kItemNames = {
    "floppy-drives", "hard-drive", "base-memory", "serial-ports", "video-card", "cpu-functions"};

struct MachineOptions {
  Adapter adapter = Adapter::Vga;
  int floppies = 2;
  std::array<DriveOptions, 3> drives{};  // A, B, C
  SerialPortOptions com1;  // at 3F8h
  SerialPortOptions com2;  // at 2F8h
  double timeScale = 1.0;
  double stopAfterSeconds = 0;  // of the machine's time; 0: never
  std::string journal;          // the journal file; empty: none
  std::string screenshots;  // folder for pictures of the screen; empty: none
  // --run: the menu's keys the machine types into its keyboard buffer at
  // power-on (the items' keys, the floppy questions' answers, then 7);
  // empty: none.
  std::string runKeys;
  std::vector<std::string> runItems;  // the items' names, as given
  // Where the screen is shown: the terminal, or nowhere (no terminal needed;
  // the screen model runs all the same).
  enum class Display : std::uint8_t { Terminal, None } display = Display::Terminal;
  std::string metrics;  // the metrics file; empty: none
  // The block symbols the graphics modes are drawn with on the terminal.
  enum class Blocks : std::uint8_t { Quadrant, Sextant } blocks = Blocks::Quadrant;
};

// Bytes a 1.44 MB diskette holds for files.
inline constexpr std::uint64_t kDisketteBytes = 1'457'664;

enum class OptionsOutcome : std::uint8_t { Run, Help, Version, Error };

struct ParsedOptions {
  OptionsOutcome outcome = OptionsOutcome::Run;
  MachineOptions machine;
  std::string error;  // one line, for Error
};

// One machine option, as the table of them gives it to the parser and to
// --help: its name, its value's form and its help as --help shows them, the
// default --help names, and what reads its value into the options.
struct MachineOption {
  // Reads the value into the options (or, for --help and --version, sets
  // the outcome); gives what is wrong with it, the message's words after
  // the option's name ("takes 1 or 2, not '3'"), or an empty string.
  using Parse = std::string (*)(std::string_view value, ParsedOptions& parsed);

  std::string_view name;   // "--floppies"
  std::string_view value;  // the value's form ("N", "vga|cga|mda"); empty: it takes none
  std::string_view help;   // --help's lines for it, '\n' between them
  // The default as --help shows it, in brackets after the help (on its
  // last line when there is room); empty: none shown.
  std::string_view byDefault;
  Parse parse;
  // A further form of the value with help lines of its own (the serial
  // ports' faulty=RATE[,SEED]). Options one after another with the same one
  // show it once, after the last of them, under all their names.
  std::string_view moreValue = {};
  std::string_view moreHelp = {};
};

// Every machine option, in --help's order.
std::span<const MachineOption> MachineOptionTable();

ParsedOptions ParseMachineOptions(int argc, const char* const* argv);
// --help's text: usage, the table's options, the journal's events and the
// exit statuses.
std::string MachineOptionsHelp();
// "uart", "none" or "faulty=RATE[,SEED]" (RATE from 0 to 1, SEED a whole
// number below 2^64). Without a seed, chosenSeed is the one in use. Gives the
// reason when the text is not one of them.
std::optional<SerialPortOptions> ParseSerialPort(std::string_view text, std::uint64_t chosenSeed,
                                                 std::string& reason);
// "SIZE" with an optional K (1024) or M (1048576) suffix.
std::optional<std::uint64_t> ParseDriveSize(const std::string& text);
// The smallest usable capacity a drive may be given: one cluster.
inline constexpr std::uint64_t kSmallestDriveBytes = 512;
// "DURATION": a whole number with s, m or h (90s, 90m, 72h), in seconds;
// nullopt for anything else, 0 or more than kStopAfterMaxHours.
std::optional<double> ParseDuration(const std::string& text);
// A value as an error message may echo it: control characters (C0, DEL, C1)
// and bytes that are not UTF-8 written as escapes, and cut after `limit`
// characters, so that a message is one line that sends the terminal nothing.
std::string EscapedForMessage(std::string_view text, std::size_t limit = 60);
// The limit for a path a notice names: shown whole, never cut.
inline constexpr std::size_t kWholeText = SIZE_MAX;

// Bounds that keep every period of the machine a representable count of
// nanoseconds: at the slowest a tick every ten hours, at the fastest a pause
// count under a nanosecond.
inline constexpr double kTimeScaleMin = 0.001;
inline constexpr double kTimeScaleMax = 1e6;
inline constexpr int kStopAfterMaxHours = 10000;
