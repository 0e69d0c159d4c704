// Reading the machine options. Every mistake gives one line that says what
// is wrong; the caller prints it and exits with status 2.
#include "platform/virtual_pc/machine_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace {

// The index is the drive's place in the machine's drives array, 0 to 2, so a caller may index with
// it unchecked. Both letter cases are taken; an empty text or a longer one such as "AB" gives
// nothing.
std::optional<int> DriveIndex(std::string_view letter) {
  if (letter.size() != 1) return std::nullopt;
  switch (letter[0]) {
    case 'A': case 'a': return 0;
    case 'B': case 'b': return 1;
    case 'C': case 'c': return 2;
    default: return std::nullopt;
  }
}

// "L=VALUE" into its drive and value.
bool SplitDriveValue(std::string_view text, int& drive, std::string& value) {
  // The split is at the first equals sign, so a folder may hold more of them: "C=/a=b" gives drive
  // 2 and "/a=b". The outputs are written only on success, and an empty value after the sign
  // passes, left for the caller to judge.
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  const auto index = DriveIndex(text.substr(0, eq));
  if (!index) return false;
  drive = *index;
  value = std::string(text.substr(eq + 1));
  return true;
}

// A whole decimal number below 2^64.
std::optional<std::uint64_t> ParseWhole(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because afterwards the value would already have wrapped.
    // With 1844674407370955161 read so far, a next digit 5 still passes and gives
    // 18446744073709551615, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A seed for a faulty port that was given none: different from run to run,
// and below 2^53, so that every reader of the journal's JSON (which may
// hold numbers as doubles) gets it exactly and a rerun with it repeats.
std::uint64_t ChooseSeed() {
  std::random_device device;
  // Two draws are joined, since one gives 32 bits at most on the usual platforms: the first fills
  // the upper half and the second the lower.
  const std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  return bits & ((std::uint64_t{1} << 53) - 1);
}

}  // namespace

// The seed is drawn by the caller and handed in, so the result depends on the arguments alone. The
// reason is written only when nothing is returned, and it is worded to follow the option's name in
// the error line.
std::optional<SerialPortOptions> ParseSerialPort(std::string_view text, std::uint64_t chosenSeed,
                                                 std::string& reason) {
  SerialPortOptions port;
  if (text == "uart") return port;
  if (text == "none") {
    port.kind = SerialKind::None;
    return port;
  }
  constexpr std::string_view kFaulty = "faulty";
  // The second test refuses a longer word such as "faultyx", yet lets a bare "faulty" through, so
  // that it gets the more helpful message below about the missing rate.
  if (text.substr(0, kFaulty.size()) != kFaulty ||
      (text.size() > kFaulty.size() && text[kFaulty.size()] != '=')) {
    reason = "takes uart, none or faulty=RATE[,SEED], not '" + EscapedForMessage(text) + "'";
    return std::nullopt;
  }
  // Catches both "faulty" and "faulty=" (6 and 7 characters), so the cut after the equals sign
  // below leaves at least one character.
  if (text.size() <= kFaulty.size() + 1) {
    reason = "faulty needs a rate, the chance from 0 to 1 that a read comes back changed "
             "(faulty=RATE[,SEED], e.g. faulty=0.02)";
    return std::nullopt;
  }
  const std::string_view rest = text.substr(kFaulty.size() + 1);
  const auto comma = rest.find(',');
  // Without a comma the find gives npos, and the cut then takes all of the rest as the rate. It is
  // copied into a string because strtod needs a terminating zero, which a view does not promise.
  const std::string rate(rest.substr(0, comma));
  // strtod sets errno on a range error but does not clear it on success, so a value left from an
  // earlier call would make a good rate look wrong.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(rate.c_str(), &end);
  // strtod by itself would skip leading blanks and accept a sign, "inf" or "nan"; asking for a
  // digit or a point at the start refuses those before its result is used.
  const bool plain = !rate.empty() && ((rate[0] >= '0' && rate[0] <= '9') || rate[0] == '.');
  if (!plain || end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(value) ||
      value < 0 || value > 1) {
    reason = "faulty=RATE[,SEED]: the rate '" + EscapedForMessage(rate) + "' is not a number from 0 to 1";
    return std::nullopt;
  }
  port.kind = SerialKind::Faulty;
  port.faultRate = value;
  // The chosen seed is put in first and replaced below when one was typed; seedGiven tells the two
  // cases apart. "faulty=0.02" keeps the chosen seed, "faulty=0.02,7" runs with 7, and
  // "faulty=0.02," is an error because an empty seed is no number.
  port.faultSeed = chosenSeed;
  if (comma != std::string_view::npos) {
    const std::string_view seedText = rest.substr(comma + 1);
    const auto seed = ParseWhole(seedText);
    if (!seed) {
      reason = "faulty=RATE[,SEED]: the seed '" + EscapedForMessage(seedText) +
               "' is not a whole number from 0 to 18446744073709551615";
      return std::nullopt;
    }
    port.faultSeed = *seed;
    port.seedGiven = true;
  }
  return port;
}

// Used for sizes and for rates alike. Zero is a valid result here, so each of the two option
// functions that call it sets its own lower limit.
std::optional<std::uint64_t> ParseDriveSize(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t unit = 1;
  std::string digits = text;
  const char last = digits.back();
  if (last == 'K' || last == 'k') unit = 1024;
  if (last == 'M' || last == 'm') unit = 1048576;
  // A unit other than 1 means that a suffix was seen, and it must go before the digits are read.
  // "360K" becomes "360" and then 368640; a lone "K" leaves nothing and is refused.
  if (unit != 1) digits.pop_back();
  if (digits.empty()) return std::nullopt;
  const auto value = ParseWhole(digits);
  // Dividing the limit by the unit finds an overflow without causing one: with M, 17592186044415
  // is the largest number that passes.
  if (!value || *value > UINT64_MAX / unit) return std::nullopt;
  return *value * unit;
}

// One lower-case unit letter is required and a fraction is refused: "90m" gives 5400 seconds,
// while "90", "90M" and "1.5h" give nothing.
std::optional<double> ParseDuration(const std::string& text) {
  if (text.size() < 2) return std::nullopt;
  double unit = 0;
  switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    default: return std::nullopt;
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested at each digit against the limit in seconds, whatever the unit, so that a long row of
    // digits is stopped before the value can wrap. The limit proper is checked below, once the
    // unit has been applied.
    if (value > static_cast<std::uint64_t>(kStopAfterMaxHours) * 3600) return std::nullopt;
  }
  const double seconds = static_cast<double>(value) * unit;
  // Zero is refused along with too much. The product is compared as a double, so a large count of
  // hours cannot wrap on the way here.
  if (seconds <= 0 || seconds > kStopAfterMaxHours * 3600.0) return std::nullopt;
  return seconds;
}

// Makes text from the command line fit to print within one line: line breaks and escape sequences
// come out as visible text and cannot move the cursor or change colours. The limit counts
// characters taken from the input, not bytes or columns of the result.
std::string EscapedForMessage(std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t shown = 0;
  auto escape = [&](unsigned char b) {
    switch (b) {
      case '\n': out += "\\n"; return;
      case '\t': out += "\\t"; return;
      case '\r': out += "\\r"; return;
      case 0x1B: out += "\\e"; return;
      // Two hex digits, high half first, so the byte 07h comes out as \x07.
      default: out += "\\x"; out += kHex[b >> 4]; out += kHex[b & 15]; return;
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    // Tested only while input is left, so a text of exactly the limit's length is shown whole,
    // without the dots.
    if (shown == limit) {
      out += "...";
      break;
    }
    ++shown;
    // A character stays as it is, unless it is a control (C0, DEL, C1);
    // bytes that make no character are escaped one by one.
    const Utf8Char c = DecodeUtf8(text.data() + i, text.size() - i);
    const bool control = c.value < 0x20 || (c.value >= 0x7F && c.value < 0xA0);
    if (c.kind != Utf8Char::Kind::Whole || control) {
      // One byte is escaped and the reading goes on at the next. A C1 control, two bytes in UTF-8,
      // therefore comes out as two escapes, such as \xC2\x85, and counts twice towards the limit.
      escape(static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    out.append(text.substr(i, c.length));
    i += c.length;
  }
  return out;
}

namespace {

// The parse functions of the table below, one an option: each reads its
// value into the options and gives what is wrong with it, the words after
// the option's name.

std::string Quoted(std::string_view value) { return "'" + EscapedForMessage(value) + "'"; }

// An outcome other than Run ends the loop in ParseMachineOptions: arguments after this one are not
// read, while a mistake before it has already been reported.
std::string ParseHelp(std::string_view, ParsedOptions& parsed) {
  parsed.outcome = OptionsOutcome::Help;
  return {};
}

std::string ParseVersion(std::string_view, ParsedOptions& parsed) {
  parsed.outcome = OptionsOutcome::Version;
  return {};
}

std::string ParseFloppies(std::string_view value, ParsedOptions& parsed) {
  if (value != "1" && value != "2") return "takes 1 or 2, not " + Quoted(value);
  parsed.machine.floppies = value[0] - '0';
  return {};
}

// "L=VALUE": the drive's options and the value, or the reason there are none.
DriveOptions* DriveOfValue(std::string_view value, ParsedOptions& parsed, std::string& rest,
                           std::string& reason) {
  int drive = 0;
  // Fails for a missing equals sign and for an unknown letter alike, so one message covers both.
  // On success the pointer leads into parsed itself, and what the caller sets through it is the
  // result.
  if (!SplitDriveValue(value, drive, rest)) {
    reason = "takes L=VALUE with drive letter A, B or C, not " + Quoted(value);
    return nullptr;
  }
  return &parsed.machine.drives[static_cast<std::size_t>(drive)];
}

// "L": the drive's options, or null.
DriveOptions* DriveOfLetter(std::string_view value, ParsedOptions& parsed) {
  const auto drive = DriveIndex(value);
  return drive ? &parsed.machine.drives[static_cast<std::size_t>(*drive)] : nullptr;
}

std::string ParseDriveDir(std::string_view value, ParsedOptions& parsed) {
  std::string folder, reason;
  DriveOptions* drive = DriveOfValue(value, parsed, folder, reason);
  if (drive == nullptr) return reason;
  // The value is repeated in front because the letter was good and the fault lies behind it; with
  // the option's name added by the caller, the line reads "--drive-dir C=: the folder is empty".
  if (folder.empty()) return EscapedForMessage(value) + ": the folder is empty";
  drive->folder = folder;
  return {};
}

std::string ParseDriveSizeOption(std::string_view value, ParsedOptions& parsed) {
  std::string text, reason;
  DriveOptions* drive = DriveOfValue(value, parsed, text, reason);
  if (drive == nullptr) return reason;
  const auto size = ParseDriveSize(text);
  if (!size)
    return EscapedForMessage(value) + ": " + Quoted(text) +
           " is not a size (bytes, or a number with K or M)";
  // A separate test from the one above, so that a well-formed but too small size, such as 0, is
  // told the minimum instead of being called no size.
  if (*size < kSmallestDriveBytes)
    return EscapedForMessage(value) + ": a drive holds at least one cluster of " +
           std::to_string(kSmallestDriveBytes) + " bytes";
  drive->size = size;
  return {};
}

std::string ParseDriveSpeed(std::string_view value, ParsedOptions& parsed) {
  std::string text, reason;
  DriveOptions* drive = DriveOfValue(value, parsed, text, reason);
  if (drive == nullptr) return reason;
  if (text == "max") {
    // Zero stands for the host's own speed. That is why a typed rate of 0 is refused below: it
    // would otherwise mean the fastest drive instead of the slowest.
    drive->speed = 0;
    return {};
  }
  const auto rate = ParseDriveSize(text);
  if (!rate || *rate == 0)
    return EscapedForMessage(value) + ": " + Quoted(text) +
           " is not a rate (bytes a second, or a number with K or M, or max)";
  drive->speed = rate;
  return {};
}

std::string ParseDriveVerify(std::string_view value, ParsedOptions& parsed) {
  // "none", or the letters of the drives that check (the others do not).
  std::array<bool, 3> checks{};
  if (value != "none") {
    // Without this test an empty value would run through the letter loop with nothing to do and
    // switch the check off on all the drives, as "none" does.
    if (value.empty()) return "takes none or drive letters (A, B, C), not " + Quoted(value);
    for (const char letter : value) {
      const auto drive = DriveIndex(std::string_view(&letter, 1));
      if (!drive) return "takes none or drive letters (A, B, C), not " + Quoted(value);
      checks[static_cast<std::size_t>(*drive)] = true;
    }
  }
  // All three drives are written, not just the named ones: "AC" turns the check on for A and C and
  // off for B. A second --drive-verify thus replaces the first instead of adding to it.
  for (std::size_t i = 0; i < checks.size(); ++i) parsed.machine.drives[i].verify = checks[i];
  return {};
}

std::string ParseWriteProtect(std::string_view value, ParsedOptions& parsed) {
  DriveOptions* drive = DriveOfLetter(value, parsed);
  if (drive == nullptr) return "takes drive letter A, B or C, not " + Quoted(value);
  // Sets the one drive and leaves the others alone, so the option is repeated to protect several.
  drive->writeProtected = true;
  return {};
}

std::string ParseDriveSync(std::string_view value, ParsedOptions& parsed) {
  DriveOptions* drive = DriveOfLetter(value, parsed);
  if (drive == nullptr) return "takes drive letter A, B or C, not " + Quoted(value);
  drive->sync = true;
  return {};
}

std::string ParseAdapter(std::string_view value, ParsedOptions& parsed) {
  if (value == "vga") parsed.machine.adapter = Adapter::Vga;
  else if (value == "cga") parsed.machine.adapter = Adapter::Cga;
  else if (value == "mda") parsed.machine.adapter = Adapter::Mda;
  else return "takes vga, cga or mda, not " + Quoted(value);
  return {};
}

std::string ParsePort(std::string_view value, SerialPortOptions& port) {
  std::string reason;
  // The rfind from position 0 is a test for the prefix. A random seed is drawn only for a value
  // that starts with "faulty"; for the others the 0 is not used.
  const auto read = ParseSerialPort(value, value.rfind("faulty", 0) == 0 ? ChooseSeed() : 0, reason);
  if (!read) return reason;
  // Assigned only after the whole value was read, so a refused one leaves the port's earlier
  // options as they were.
  port = *read;
  return {};
}

std::string ParseCom1(std::string_view value, ParsedOptions& parsed) {
  return ParsePort(value, parsed.machine.com1);
}

std::string ParseCom2(std::string_view value, ParsedOptions& parsed) {
  return ParsePort(value, parsed.machine.com2);
}

std::string ParseTimeScale(std::string_view value, ParsedOptions& parsed) {
  const std::string text(value);
  errno = 0;
  char* end = nullptr;
  const double scale = std::strtod(text.c_str(), &end);
  // The finite test is needed besides the range: "nan" is read by strtod without an error, and
  // both comparisons with it are false, so it would pass as a scale.
  if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(scale) ||
      scale < kTimeScaleMin || scale > kTimeScaleMax)
    return "takes a number from 0.001 to 1000000, not " + Quoted(value);
  parsed.machine.timeScale = scale;
  return {};
}

std::string ParseStopAfter(std::string_view value, ParsedOptions& parsed) {
  const auto seconds = ParseDuration(std::string(value));
  if (!seconds)
    return "takes a whole number with s, m or h (90m, 72h; at most " +
           std::to_string(kStopAfterMaxHours) + "h), not " + Quoted(value);
  parsed.machine.stopAfterSeconds = *seconds;
  return {};
}

std::string ParseJournal(std::string_view value, ParsedOptions& parsed) {
  if (value.empty()) return "needs a file name";
  parsed.machine.journal = value;
  return {};
}

std::string ParseScreenshots(std::string_view value, ParsedOptions& parsed) {
  if (value.empty()) return "takes a folder, not an empty name";
  parsed.machine.screenshots = value;
  return {};
}


// Turns the item list into two results: runItems, the names in the order they were typed, and
// runKeys, the menu keys in the menu's order. "all" gives the keys "1YY234567", and the floppy
// item alone with "=A" gives "1YN7".
std::string ParseRun(std::string_view value, ParsedOptions& parsed) {
  MachineOptions& m = parsed.machine;
  std::array<bool, 6> chosen{};
  std::string floppyAnswers = "YY";  // A: and B: on a two-drive machine
  const std::string wrong = "takes item names separated by commas (" +
                            std::string(kItemNames[0]) + "[=A|B|AB], hard-drive, base-memory, "
                            "serial-ports, video-card, cpu-functions) or all, not " + Quoted(value);
  // A second --run replaces the first; without the clear, the items of both would be listed while
  // the keys came from the last.
  m.runItems.clear();
  // The bound includes the size itself, so an empty value or one that ends in a comma still yields
  // an empty item, which is looked up as a name like the rest. After the last item, from is the
  // size plus 1 and the loop ends.
  for (std::size_t from = 0; from <= value.size();) {
    const std::size_t end = std::min(value.find(',', from), value.size());
    std::string_view item = value.substr(from, end - from);
    from = end + 1;
    std::string_view drives;
    if (const auto eq = item.find('='); eq != std::string_view::npos) {
      drives = item.substr(eq + 1);
      item = item.substr(0, eq);
      // Only the floppy item takes drives, so "all=A" is refused here. An equals sign with nothing
      // behind it matches none of the choices below and is refused too.
      if (item != kItemNames[0]) return wrong;
      if (drives == "A") floppyAnswers = "YN";
      else if (drives == "B") floppyAnswers = "NY";
      else if (drives == "AB") floppyAnswers = "YY";
      else return wrong;
    }
    if (item == "all") {
      chosen.fill(true);
      m.runItems.emplace_back(item);
      continue;
    }
    const auto found = std::find(kItemNames.begin(), kItemNames.end(), item);
    if (found == kItemNames.end()) return wrong;
    const auto index = static_cast<std::size_t>(found - kItemNames.begin());
    // A choice of drives for an item already chosen is refused, since it would change answers
    // settled earlier. A plain repeat passes, and its key is still typed once because chosen is
    // only a flag.
    if (chosen[index] && !drives.empty()) return wrong;
    chosen[index] = true;
    m.runItems.push_back(std::string(item) + (drives.empty() ? "" : "=" + std::string(drives)));
  }
  // The keys, as a technician types them: each item's key once (the floppy
  // item asks for A: and B: on a two-drive machine), then 7.
  m.runKeys.clear();
  // Goes by the item's place in kItemNames, not by the typed order, so that table must keep the
  // order of the menu's keys: place 0 is key 1, place 5 is key 6.
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (!chosen[i]) continue;
    m.runKeys += static_cast<char>('1' + i);
    if (i == 0) m.runKeys += floppyAnswers;  // read only where the menu asks
  }
  m.runKeys += '7';
  return {};
}

std::string ParseDisplay(std::string_view value, ParsedOptions& parsed) {
  if (value == "terminal") parsed.machine.display = MachineOptions::Display::Terminal;
  else if (value == "none") parsed.machine.display = MachineOptions::Display::None;
  else return "takes terminal or none, not " + Quoted(value);
  return {};
}

std::string ParseMetrics(std::string_view value, ParsedOptions& parsed) {
  if (value.empty()) return "needs a file name";
  parsed.machine.metrics = value;
  return {};
}

std::string ParseBlocks(std::string_view value, ParsedOptions& parsed) {
  if (value == "quadrant") parsed.machine.blocks = MachineOptions::Blocks::Quadrant;
  else if (value == "sextant") parsed.machine.blocks = MachineOptions::Blocks::Sextant;
  else return "takes quadrant or sextant, not " + Quoted(value);
  return {};
}

// The serial ports' further form, the same for both (so shown once).
constexpr std::string_view kFaultyHelp =
    "a UART whose reads come back with one bit flipped at\n"
    "that rate (0 to 1, e.g. faulty=0.02); the same SEED\n"
    "repeats a run (without one, a seed is chosen)";

// The machine's options. A new one is an entry here and its parse function
// above: the parser and --help take it from here, and the docs test asks the
// man page and the README for it with each of its value's forms.
constexpr MachineOption kOptions[] = {
    {"--floppies", "N", "floppy drives in the BIOS equipment byte, 1 or 2", "2", ParseFloppies},
    {"--drive-dir", "L=DIR", "host folder that is drive L (A, B or C)",
     "default $XDG_STATE_HOME/zyntraplex/drives/L", ParseDriveDir},
    {"--drive-size", "L=SIZE", "usable bytes of drive L; suffix K = 1024, M = 1048576",
     "A and B 1457664; C the host's free space", ParseDriveSizeOption},
    {"--write-protect", "L", "drive L refuses writes like a protected diskette", "",
     ParseWriteProtect},
    {"--drive-sync", "L",
     "every write on drive L is made durable (fdatasync)\n"
     "before the next step, so the disk itself is exercised",
     "", ParseDriveSync},
    {"--drive-speed", "L=RATE",
     "bytes a second drive L moves on the machine's clock;\n"
     "suffix K or M, or max for the host's own speed",
     "A and B 62500; C max", ParseDriveSpeed},
    {"--drive-verify", "none|LETTERS",
     "the drives that check what comes back against what\n"
     "was written (reads, and images read back before\n"
     "they are deleted)",
     "all", ParseDriveVerify},
    {"--adapter", "vga|cga|mda", "display adapter", "vga", ParseAdapter},
    {"--com1", "uart|none", "8250 UART at 3F8h, or no port: every read FFh", "uart", ParseCom1,
     "faulty=RATE[,SEED]", kFaultyHelp},
    {"--com2", "uart|none", "8250 UART at 2F8h, or no port", "uart", ParseCom2,
     "faulty=RATE[,SEED]", kFaultyHelp},
    {"--time-scale", "N",
     "run the machine's periods N times faster, 0.001 to\n"
     "1000000",
     "1", ParseTimeScale},
    {"--stop-after", "DURATION",
     "stop as Esc would after DURATION of the machine's\n"
     "time: a whole number with s, m or h (90m, 72h)",
     "", ParseStopAfter},
    {"--journal", "FILE",
     "append a record of the run to FILE, one JSON object\n"
     "a line",
     "", ParseJournal},
    {"--screenshots", "DIR",
     "save PNG pictures of the screen into DIR: on SIGUSR1\n"
     "and when the run ends",
     "none", ParseScreenshots},
    {"--run", "ITEMS",
     "type the menu's keys at power-on: a comma list of\n"
     "floppy-drives[=A|B|AB], hard-drive, base-memory,\n"
     "serial-ports, video-card, cpu-functions, or all;\n"
     "then 7 starts the cycle",
     "", ParseRun},
    {"--display", "terminal|none",
     "where the screen is shown; none needs no terminal\n"
     "(and --run), the screen model still runs",
     "terminal", ParseDisplay},
    {"--metrics", "FILE",
     "the run's figures for a monitoring system, in the\n"
     "text format of a node exporter's textfile folder",
     "", ParseMetrics},
    {"--blocks", "quadrant|sextant",
     "the block symbols the graphics modes are drawn with:\n"
     "quadrants every terminal font has, or sextants",
     "quadrant", ParseBlocks},
    {"--help", "", "this text", "", ParseHelp},
    {"--version", "", "the program's version", "", ParseVersion},
};

// The whole name must match, dashes included; a shortened name is not found. The pointer leads
// into the constant table and stays valid for the whole run.
const MachineOption* FindOption(std::string_view name) {
  for (const MachineOption& option : kOptions)
    if (option.name == name) return &option;
  return nullptr;
}

// --help's lines for one option: its heading ("  --floppies N"), then the
// help from the column, beside the heading when it leaves room, else under
// it; the default in brackets after the last line, or on a line of its own
// where the line would pass the width.
constexpr std::size_t kHelpColumn = 25;
// Used only to place the default. Help lines are not wrapped to it, so the line breaks in the
// table's texts have to keep within it themselves.
constexpr std::size_t kHelpWidth = 79;

void AppendHelpEntry(std::string& text, const std::string& heading, std::string_view help,
                     std::string_view byDefault) {
  std::vector<std::string> lines;
  // Runs at least once even for an empty help, so there is a last line to add the default to and a
  // first one to set beside the heading.
  for (std::size_t from = 0; from <= help.size();) {
    const std::size_t end = std::min(help.find('\n', from), help.size());
    lines.emplace_back(help.substr(from, end - from));
    from = end + 1;
  }
  if (!byDefault.empty()) {
    const std::string shown = "(" + std::string(byDefault) + ")";
    // Column, text, a space and the bracketed default together: for --floppies 25 + 48 + 1 + 3 =
    // 77, which fits beside the text; for --drive-dir the sum is 110, so its default gets its own
    // line.
    if (kHelpColumn + lines.back().size() + 1 + shown.size() <= kHelpWidth)
      lines.back() += " " + shown;
    else
      lines.push_back(shown);
  }
  std::string line = "  " + heading;
  std::size_t next = 0;
  // Asks for at least two blanks between the heading and the help. "  --floppies N" is 14 wide and
  // shares its line; "  --display terminal|none" is 25 wide and stands alone, with its help
  // starting on the next line.
  if (line.size() + 2 <= kHelpColumn) {
    line.resize(kHelpColumn, ' ');
    line += lines[next++];
  }
  text += line + "\n";
  for (; next < lines.size(); ++next) text += std::string(kHelpColumn, ' ') + lines[next] + "\n";
}

std::string Heading(std::string_view name, std::string_view value) {
  return std::string(name) + (value.empty() ? "" : " ") + std::string(value);
}

// Two options without a further form also count as the same here; MachineOptionsHelp leaves those
// out before it asks.
bool SameMoreForm(const MachineOption& a, const MachineOption& b) {
  return a.moreValue == b.moreValue && a.moreHelp == b.moreHelp;
}

}  // namespace

std::span<const MachineOption> MachineOptionTable() { return kOptions; }

std::string MachineOptionsHelp() {
  std::string text =
      "Usage: zyntraplex [machine options]\n"
      "Burn-in exerciser for PC compatibles, on a virtual PC built from this host.\n"
      "Pick the equipment on the menu with 1 to 6, start with 7; Esc ends the program.\n"
      "\n"
      "Machine options:\n";
  const std::span<const MachineOption> options = MachineOptionTable();
  for (std::size_t i = 0; i < options.size(); ++i) {
    const MachineOption& option = options[i];
    AppendHelpEntry(text, Heading(option.name, option.value), option.help, option.byDefault);
    if (option.moreValue.empty()) continue;
    // The further form is held back until the last of the neighbours that share it, so --com1
    // prints nothing more here and --com2 prints it for both. This works only while such options
    // stand next to each other in the table.
    if (i + 1 < options.size() && SameMoreForm(options[i + 1], option)) continue;
    // From the last sharer, walks back to the first, to name them all in one heading: "--com1
    // faulty=RATE[,SEED], --com2 faulty=RATE[,SEED]".
    std::size_t first = i;
    while (first > 0 && SameMoreForm(options[first - 1], option)) --first;
    std::string heading;
    for (std::size_t k = first; k <= i; ++k)
      heading += (k == first ? "" : ", ") + Heading(options[k].name, option.moreValue);
    AppendHelpEntry(text, heading, option.moreHelp, {});
  }
  return text +
         "\n"
         "Journal events (the \"event\" of each line): start, test-start, test-end,\n"
         "waiting, failure, failure-repeated, serial-changed, corruption, pass-end,\n"
         "screenshot, stopping, end, summary.\n"
         "\n"
         "Exit status:\n"
         "  0  Esc, or the end of --stop-after with nothing unexpected seen\n"
         "  1  an unhandled failure, or the hard drive test's terminal error\n"
         "  2  a bad machine option or a refused set-up (no terminal, a missing hard\n"
         "     disk folder, a journal that cannot be opened, a metrics file that\n"
         "     cannot be written)\n"
         "  3  the end of --stop-after after something unexpected was seen (a failure,\n"
         "     a changed serial byte, corruption, a wait at a prompt, a file left)\n"
         "  After SIGTERM, SIGHUP or SIGINT the program takes the way out Esc takes,\n"
         "  gives the terminal back and dies of that signal. SIGQUIT gives the\n"
         "  terminal back and dies of it at once.\n";
}

// Reads from left to right and stops at the first mistake, so one line of error comes back. On an
// error, parsed may already hold options read before it; the outcome has to be looked at first.
ParsedOptions ParseMachineOptions(int argc, const char* const* argv) {
  ParsedOptions parsed;
  auto fail = [&](std::string message) {
    parsed.outcome = OptionsOutcome::Error;
    parsed.error = std::move(message);
    return parsed;
  };
  // Each option reads its value, given after an equals sign or as the next
  // argument, until one ends the reading (--help, --version) or is wrong.
  for (int i = 1; i < argc && parsed.outcome == OptionsOutcome::Run; ++i) {
    std::string_view name = argv[i];
    // Kept apart from an empty value: "--journal=" has one attached, which is empty and refused by
    // its parse function, while "--journal" goes on to take the next argument.
    std::optional<std::string_view> attached;
    // Cut at the first equals sign only, so "--drive-dir=C=/x" leaves "C=/x" whole for the option
    // to split again.
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string_view::npos) {
      attached = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const MachineOption* option = FindOption(name);
    if (option == nullptr)
      return fail("unknown option '" + EscapedForMessage(argv[i]) + "' (try --help)");
    std::string_view value;
    if (!option->value.empty()) {
      // An attached value wins, and the next argument is then read as an option. Otherwise the
      // next argument is consumed as the value whatever it looks like, even if it starts with two
      // dashes.
      if (attached) value = *attached;
      else if (i + 1 < argc) value = argv[++i];
      else return fail("option " + std::string(name) + " needs a value");
    }
    // An empty text means success. The parse functions word a mistake to follow the name, which
    // gives "--floppies takes 1 or 2, not '3'".
    if (const std::string wrong = option->parse(value, parsed); !wrong.empty())
      return fail(std::string(name) + " " + wrong);
  }
  // Checked after the loop because --run may come after --display. The test of the outcome lets
  // --help and --version through, even beside a --display none without items.
  if (parsed.outcome == OptionsOutcome::Run &&
      parsed.machine.display == MachineOptions::Display::None && parsed.machine.runKeys.empty())
    return fail("--display none needs --run: with no terminal, nothing could choose the items");
  return parsed;
}
