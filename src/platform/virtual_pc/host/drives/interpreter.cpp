// The command interpreter: parsing a command line, and the one-line notices
// it writes at the cursor, worded as the virtual PC's own interpreter words them.
#include "platform/virtual_pc/host/drives/interpreter.h"

#include <string>

#include "platform/console.h"
#include "platform/virtual_pc/host/drives/dos_name.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kInvalidDrive = "Invalid drive";
constexpr std::string_view kNoFile = "File not found";
constexpr std::string_view kRequiredParameter = "Required parameter missing";
constexpr std::string_view kTooManyParameters = "Too many parameters";
constexpr std::string_view kAccessDenied = "Access denied";
// Device troubles end the command as if "Fail" had been answered: the
// interpreter of an unattended run does not stop for "Abort, Retry, Fail?".
constexpr std::string_view kWriteProtect = "Write protect error writing drive ";
constexpr std::string_view kNotReady = "Not ready reading drive ";
constexpr std::string_view kGeneralFailure = "General failure reading drive ";
constexpr std::string_view kInsertDiskette = "Insert diskette for drive ";
constexpr std::string_view kPressAnyKey = ": and press any key when ready";

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameWord(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (c != upper[i]) return false;
  }
  return true;
}

char Letter(int drive) { return static_cast<char>('A' + drive); }

void Say(ConsoleModel& screen, std::string_view text) {
  for (char c : text) screen.Draw(static_cast<std::uint8_t>(c));
  screen.NewLine();
}

void SayAboutDrive(ConsoleModel& screen, std::string_view text, int drive) {
  std::string line(text);
  line += Letter(drive);
  Say(screen, line);
}

void ChangeDrive(DriveSet& drives, ConsoleModel& screen, char letter) {
  const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  const int drive = upper - 'A';
  if (drive >= kDriveLetters) {
    Say(screen, kInvalidDrive);
    return;
  }
  if (drives.NeedsDiskette(drive)) {
    // One diskette drive serves as A: and B:; the operator swaps diskettes.
    std::string prompt(kInsertDiskette);
    prompt += Letter(drive);
    prompt += kPressAnyKey;
    Say(screen, prompt);
    // A stop asked from outside while a way out is running (which is when
    // it is not delivered here) must not wait for a key no one will press.
    while (PollKey().Empty() && !VirtualPc::Current().StopRequested()) {
    }
  }
  drives.Select(drive);
}

void Delete(DriveSet& drives, ConsoleModel& screen, std::string_view arguments) {
  if (arguments.empty()) {
    Say(screen, kRequiredParameter);
    return;
  }
  for (char c : arguments) {
    if (Blank(c)) {
      Say(screen, kTooManyParameters);
      return;
    }
  }
  // A text that is no 8.3 pattern (a path, a drive, a long name) matches no
  // file of the current directory.
  const auto pattern = ParseDosPattern(arguments);
  const ErrorCode code = pattern ? drives.Delete(*pattern) : kFileNotFound;
  const int drive = drives.CurrentDrive();
  switch (code) {
    case 0: return;
    case kFileNotFound: Say(screen, kNoFile); return;
    case kDiskNotReady: SayAboutDrive(screen, kNotReady, drive); return;
    case kPermissionDenied:
      if (drives.CurrentFolder().WriteProtected()) {
        SayAboutDrive(screen, kWriteProtect, drive);
      } else {
        Say(screen, kAccessDenied);
      }
      return;
    case kDeviceIoError: SayAboutDrive(screen, kGeneralFailure, drive); return;
    default: Say(screen, kAccessDenied); return;
  }
}

}  // namespace

void RunCommandLine(DriveSet& drives, ConsoleModel& screen, std::string_view line) {
  line = Trim(line);
  if (line.empty()) return;
  if (line.size() == 2 && line[1] == ':') {
    const char c = line[0];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      ChangeDrive(drives, screen, c);
      return;
    }
  }
  std::size_t end = 0;
  while (end < line.size() && !Blank(line[end])) ++end;
  const std::string_view command = line.substr(0, end);
  if (SameWord(command, "DEL") || SameWord(command, "ERASE")) {
    Delete(drives, screen, Trim(line.substr(end)));
    return;
  }
  Say(screen, kBadCommand);
}
