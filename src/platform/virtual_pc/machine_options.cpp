// Reading the machine options. Every mistake gives one line that says what
// is wrong; the caller prints it and exits with status 2.
#include "platform/virtual_pc/machine_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string_view>

#include "platform/utf8.h"

namespace {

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
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A seed for a faulty port that was given none: different from run to run.
std::uint64_t ChooseSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

std::optional<SerialPortOptions> ParseSerialPort(std::string_view text, std::uint64_t chosenSeed,
                                                 std::string& reason) {
  SerialPortOptions port;
  if (text == "uart") return port;
  if (text == "none") {
    port.kind = SerialKind::None;
    return port;
  }
  constexpr std::string_view kFaulty = "faulty";
  if (text.substr(0, kFaulty.size()) != kFaulty ||
      (text.size() > kFaulty.size() && text[kFaulty.size()] != '=')) {
    reason = "takes uart, none or faulty=RATE[,SEED], not '" + EscapedForMessage(text) + "'";
    return std::nullopt;
  }
  if (text.size() <= kFaulty.size() + 1) {
    reason = "faulty needs a rate, the chance from 0 to 1 that a read comes back changed "
             "(faulty=RATE[,SEED], e.g. faulty=0.02)";
    return std::nullopt;
  }
  const std::string_view rest = text.substr(kFaulty.size() + 1);
  const auto comma = rest.find(',');
  const std::string rate(rest.substr(0, comma));
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(rate.c_str(), &end);
  const bool plain = !rate.empty() && ((rate[0] >= '0' && rate[0] <= '9') || rate[0] == '.');
  if (!plain || end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(value) ||
      value < 0 || value > 1) {
    reason = "faulty=RATE[,SEED]: the rate '" + EscapedForMessage(rate) + "' is not a number from 0 to 1";
    return std::nullopt;
  }
  port.kind = SerialKind::Faulty;
  port.faultRate = value;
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

std::optional<std::uint64_t> ParseDriveSize(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t unit = 1;
  std::string digits = text;
  const char last = digits.back();
  if (last == 'K' || last == 'k') unit = 1024;
  if (last == 'M' || last == 'm') unit = 1048576;
  if (unit != 1) digits.pop_back();
  if (digits.empty()) return std::nullopt;
  const auto value = ParseWhole(digits);
  if (!value || *value > UINT64_MAX / unit) return std::nullopt;
  return *value * unit;
}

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
    if (value > static_cast<std::uint64_t>(kStopAfterMaxHours) * 3600) return std::nullopt;
  }
  const double seconds = static_cast<double>(value) * unit;
  if (seconds <= 0 || seconds > kStopAfterMaxHours * 3600.0) return std::nullopt;
  return seconds;
}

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
      default: out += "\\x"; out += kHex[b >> 4]; out += kHex[b & 15]; return;
    }
  };
  for (std::size_t i = 0; i < text.size();) {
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
      escape(static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    out.append(text.substr(i, c.length));
    i += c.length;
  }
  return out;
}

std::string MachineOptionsHelp() {
  return
      "Usage: zyntraplex [machine options]\n"
      "Burn-in exerciser for PC compatibles, on a virtual PC built from this host.\n"
      "Pick the equipment on the menu with 1 to 6, start with 7; Esc ends the program.\n"
      "\n"
      "Machine options:\n"
      "  --floppies N           floppy drives in the BIOS equipment byte, 1 or 2 (2)\n"
      "  --drive-dir L=DIR      host folder that is drive L (A, B or C)\n"
      "                         (default $XDG_STATE_HOME/zyntraplex/drives/L)\n"
      "  --drive-size L=SIZE    usable bytes of drive L; suffix K = 1024, M = 1048576\n"
      "                         (A and B 1457664; C the host's free space)\n"
      "  --write-protect L      drive L refuses writes like a protected diskette\n"
      "  --drive-sync L         every write on drive L is made durable (fdatasync)\n"
      "                         before the next step, so the disk itself is exercised\n"
      "  --adapter vga|cga|mda  display adapter (vga)\n"
      "  --com1 uart|none       8250 UART at 3F8h, or no port: every read FFh (uart)\n"
      "  --com2 uart|none       8250 UART at 2F8h, or no port (uart)\n"
      "  --com1 faulty=RATE[,SEED], --com2 faulty=RATE[,SEED]\n"
      "                         a UART whose reads come back with one bit flipped at\n"
      "                         that rate (0 to 1, e.g. faulty=0.02); the same SEED\n"
      "                         repeats a run (without one, a seed is chosen)\n"
      "  --time-scale N         run the machine's periods N times faster, 0.001 to\n"
      "                         1000000 (1)\n"
      "  --stop-after DURATION  stop as Esc would after DURATION of the machine's\n"
      "                         time: a whole number with s, m or h (90m, 72h)\n"
      "  --journal FILE         append a record of the run to FILE, one JSON object\n"
      "                         a line\n"
      "  --screenshots DIR      save PNG pictures of the screen into DIR: on SIGUSR1\n"
      "                         and when the run ends (none)\n"
      "  --help                 this text\n"
      "  --version              the program's version\n"
      "\n"
      "Journal events (the \"event\" of each line): start, test-start, test-end,\n"
      "failure, failure-repeated, serial-changed, pass-end, screenshot, stopping,\n"
      "end, summary.\n"
      "\n"
      "Exit status:\n"
      "  0  Esc, or the end of --stop-after\n"
      "  1  an unhandled failure, or the hard drive test's terminal error\n"
      "  2  a bad machine option or a refused set-up (no terminal, a missing hard\n"
      "     disk folder, a journal that cannot be opened)\n"
      "  After SIGTERM, SIGHUP or SIGINT the program takes the way out Esc takes,\n"
      "  gives the terminal back and dies of that signal. SIGQUIT gives the\n"
      "  terminal back and dies of it at once.\n";
}

ParsedOptions ParseMachineOptions(int argc, const char* const* argv) {
  ParsedOptions parsed;
  MachineOptions& m = parsed.machine;
  auto fail = [&](std::string message) {
    parsed.outcome = OptionsOutcome::Error;
    parsed.error = std::move(message);
    return parsed;
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    std::string value;
    bool hasValue = false;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string_view::npos) {
      value = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "--help") { parsed.outcome = OptionsOutcome::Help; return parsed; }
    if (name == "--version") { parsed.outcome = OptionsOutcome::Version; return parsed; }
    const bool takesValue = name == "--floppies" || name == "--drive-dir" ||
                            name == "--drive-size" || name == "--write-protect" ||
                            name == "--drive-sync" ||
                            name == "--adapter" || name == "--com1" || name == "--com2" ||
                            name == "--time-scale" || name == "--stop-after" ||
                            name == "--journal" || name == "--screenshots";
    if (!takesValue)
      return fail("unknown option '" + EscapedForMessage(argv[i]) + "' (try --help)");
    if (!hasValue) {
      if (i + 1 >= argc) return fail("option " + std::string(name) + " needs a value");
      value = argv[++i];
    }
    // The value as messages echo it.
    const std::string shown = EscapedForMessage(value);
    if (name == "--floppies") {
      if (value == "1") m.floppies = 1;
      else if (value == "2") m.floppies = 2;
      else return fail("--floppies takes 1 or 2, not '" + shown + "'");
    } else if (name == "--drive-dir" || name == "--drive-size") {
      int drive = 0;
      std::string rest;
      if (!SplitDriveValue(value, drive, rest))
        return fail(std::string(name) + " takes L=VALUE with drive letter A, B or C, not '" +
                    shown + "'");
      if (name == "--drive-dir") {
        if (rest.empty()) return fail("--drive-dir " + shown + ": the folder is empty");
        m.drives[static_cast<std::size_t>(drive)].folder = rest;
      } else {
        const auto size = ParseDriveSize(rest);
        if (!size) return fail("--drive-size " + shown + ": '" + EscapedForMessage(rest) +
                               "' is not a size (bytes, or a number with K or M)");
        m.drives[static_cast<std::size_t>(drive)].size = size;
      }
    } else if (name == "--write-protect") {
      const auto drive = DriveIndex(value);
      if (!drive) return fail("--write-protect takes drive letter A, B or C, not '" + shown + "'");
      m.drives[static_cast<std::size_t>(*drive)].writeProtected = true;
    } else if (name == "--drive-sync") {
      const auto drive = DriveIndex(value);
      if (!drive) return fail("--drive-sync takes drive letter A, B or C, not '" + value + "'");
      m.drives[static_cast<std::size_t>(*drive)].sync = true;
    } else if (name == "--adapter") {
      if (value == "vga") m.adapter = Adapter::Vga;
      else if (value == "cga") m.adapter = Adapter::Cga;
      else if (value == "mda") m.adapter = Adapter::Mda;
      else return fail("--adapter takes vga, cga or mda, not '" + shown + "'");
    } else if (name == "--com1" || name == "--com2") {
      std::string reason;
      const auto port = ParseSerialPort(value, value.rfind("faulty", 0) == 0 ? ChooseSeed() : 0, reason);
      if (!port) return fail(std::string(name) + " " + reason);
      (name == "--com1" ? m.com1 : m.com2) = *port;
    } else if (name == "--time-scale") {
      errno = 0;
      char* end = nullptr;
      const double scale = std::strtod(value.c_str(), &end);
      if (value.empty() || end == nullptr || *end != '\0' || errno != 0 ||
          !std::isfinite(scale) || scale < kTimeScaleMin || scale > kTimeScaleMax)
        return fail("--time-scale takes a number from 0.001 to 1000000, not '" + shown + "'");
      m.timeScale = scale;
    } else if (name == "--stop-after") {
      const auto seconds = ParseDuration(value);
      if (!seconds)
        return fail("--stop-after takes a whole number with s, m or h (90m, 72h; at most " +
                    std::to_string(kStopAfterMaxHours) + "h), not '" + shown + "'");
      m.stopAfterSeconds = *seconds;
    } else if (name == "--journal") {
      if (value.empty()) return fail("--journal needs a file name");
      m.journal = value;
    } else if (name == "--screenshots") {
      if (value.empty()) return fail("--screenshots takes a folder, not an empty name");
      m.screenshots = value;
    }
  }
  return parsed;
}
