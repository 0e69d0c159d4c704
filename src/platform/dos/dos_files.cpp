// Files and the command interpreter of the DOS program, through the DOS
// services. A drive fault that DOS would answer with its own prompt goes
// to the program's critical-error handler (interrupts.S), which fails the
// call (or, where DOS allows only that, lets it go on); its code then
// becomes the error code handed to the error trap. Retry runs the one step
// again.
#include "platform/dos_files.h"

#include <array>

#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_services.h"
#include "platform/item_rules.h"
#include "platform/machine.h"
#include "platform/memory_image.h"

extern "C" {
volatile std::uint8_t gCriticalRaised = 0;
volatile std::uint8_t gCriticalCode = 0;
}

namespace {

constexpr int kChannels = 2;
constexpr std::size_t kNameMax = 80;
constexpr std::size_t kReadBuffer = 512;

struct DosChannel {
  bool open = false;
  FileMode mode = FileMode::Input;
  std::uint16_t handle = 0;
  std::array<char, kNameMax> name{};  // NUL-ended, upper case, for the open check
  std::array<char, kReadBuffer> buffer{};
  std::uint16_t readAt = 0;
  std::uint16_t readEnd = 0;
  ItemReading reading;
  // Where the file is to be cut back to, after a line that was not written
  // whole and whose cut failed as well.
  bool cutPending = false;
  std::uint32_t cutTo = 0;
};

std::array<DosChannel, kChannels + 1> gChannels;  // 1 and 2; 0 unused

// A DOS name as an ASCIIZ text for the services; false when too long.
bool ToAsciiz(std::string_view name, std::array<char, kNameMax>& out) {
  if (name.size() + 1 > out.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out[i] = c;
  }
  out[name.size()] = 0;
  return true;
}

bool SameName(const std::array<char, kNameMax>& a, const std::array<char, kNameMax>& b) {
  for (std::size_t i = 0; i < kNameMax; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// The error code for a failed DOS call: the critical error's, when the
// handler saw one (0 write-protected, 2 drive not ready), else the DOS
// error's.
[[nodiscard]] ErrorCode CodeFor(std::uint16_t dosError) {
  if (gCriticalRaised != 0) {
    gCriticalRaised = 0;
    switch (gCriticalCode) {
      case kCriticalWriteProtected: return kPermissionDenied;
      case kCriticalDriveNotReady: return kDiskNotReady;
      default: return kDeviceIoError;
    }
  }
  switch (dosError) {
    case kDosFileNotFound: return kFileNotFound;
    case kDosPathNotFound: return kPathNotFound;
    case kDosNoHandleLeft: return kFileAlreadyOpen;
    case kDosAccessDenied: return kPermissionDenied;
    case kDosNoSuchDrive: return kPathNotFound;
    case kDosWriteProtected: return kPermissionDenied;
    case kDosDriveNotReady: return kDiskNotReady;
    case kDosDiskFull: return kDiskFull;
    default: return kDeviceIoError;
  }
}

// The outcome of a DOS service call (dos_services.h): on failure (carry, or
// a critical error the handler failed) the error code, else 0.
[[nodiscard]] ErrorCode Checked(const Registers& regs) {
  if (regs.Carry()) return CodeFor(regs.ax);
  if (gCriticalRaised != 0) return CodeFor(0);
  return 0;
}

template <typename Step>
void UntilDoneOrSkipped(Step step) {
  for (ErrorCode code = step(); code != 0; code = step()) {
    if (RaiseError(code) == TrapAnswer::SkipStep) return;
  }
}

[[nodiscard]] ErrorCode Write(std::uint16_t handle, const char* data, std::uint16_t count) {
  if (count == 0) return 0;
  const Registers regs = DosWrite(handle, data, count);
  if (const ErrorCode code = Checked(regs); code != 0) return code;
  // Fewer bytes written and no error: the disk is full.
  return regs.ax == count ? 0 : kDiskFull;
}

[[nodiscard]] ErrorCode CloseHandle(std::uint16_t handle) { return Checked(DosClose(handle)); }

[[nodiscard]] ErrorCode Delete(const std::array<char, kNameMax>& name) {
  return Checked(DosDelete(name.data()));
}

// Cuts the file back to the given length.
[[nodiscard]] ErrorCode Truncate(std::uint16_t handle, std::uint32_t length) {
  if (const ErrorCode code = Checked(DosSeek(handle, DosOrigin::Start, length)); code != 0)
    return code;
  return Checked(DosWrite(handle, nullptr, 0));  // a write of no bytes sets the length
}

// The place a file is at, or the code of the failure to tell it.
struct [[nodiscard]] FilePlace {
  ErrorCode code = 0;
  std::uint32_t at = 0;
};

FilePlace Position(std::uint16_t handle) {
  const Registers regs = DosSeek(handle, DosOrigin::Current, 0);
  if (const ErrorCode code = Checked(regs); code != 0) return FilePlace{code, 0};
  return FilePlace{0, SeekPlace(regs)};
}

// The cut a line that was not written whole left to be made: a file only
// ever holds whole lines. Made, it is done with; failed, it stays to be
// made at the channel's next step, whose failure it is then.
[[nodiscard]] ErrorCode CutBack(DosChannel& ch) {
  if (!ch.cutPending) return 0;
  if (const ErrorCode code = Truncate(ch.handle, ch.cutTo); code != 0) return code;
  ch.cutPending = false;
  return 0;
}

[[nodiscard]] ErrorCode CloseStep(int channel) {
  if (channel < 1 || channel > kChannels) return 0;
  DosChannel& ch = gChannels[static_cast<std::size_t>(channel)];
  if (!ch.open) return 0;
  // Nothing is buffered here: every line went to DOS when it was written.
  // A cut still to be made is made first; when it fails, the close fails
  // with its code and the channel stays open, the cut given up (a second
  // close closes it). A channel whose handle DOS fails to close is closed
  // all the same.
  if (ch.cutPending) {
    ch.cutPending = false;
    if (const ErrorCode code = Truncate(ch.handle, ch.cutTo); code != 0) return code;
  }
  ch.open = false;
  return CloseHandle(ch.handle);
}

[[nodiscard]] ErrorCode OpenStep(std::string_view name, FileMode mode, int channel) {
  if (channel < 1 || channel > kChannels) return kIllegalFunctionCall;
  // A channel opened again is closed first, as CloseChannel closes it.
  if (const ErrorCode code = CloseStep(channel); code != 0) return code;
  DosChannel& ch = gChannels[static_cast<std::size_t>(channel)];
  std::array<char, kNameMax> asciiz{};
  if (!ToAsciiz(name, asciiz)) return kPathNotFound;
  for (const DosChannel& other : gChannels)
    if (other.open && SameName(other.name, asciiz) &&
        (mode == FileMode::Append || other.mode == FileMode::Append))
      return kFileAlreadyOpen;
  // Input: the file as it is; append: an existing file at its end, else a new one.
  const DosAccess access = mode == FileMode::Input ? DosAccess::Read : DosAccess::Write;
  Registers opened = DosOpen(asciiz.data(), access);
  ErrorCode code = Checked(opened);
  if (code == kFileNotFound && mode == FileMode::Append) {
    opened = DosCreate(asciiz.data());
    code = Checked(opened);
  }
  if (code != 0) {
    // A handle DOS gave after a critical error it was told to ignore.
    if (!opened.Carry()) (void)CloseHandle(opened.ax);
    return code;
  }
  const std::uint16_t handle = opened.ax;
  if (mode == FileMode::Append) {
    if (const ErrorCode seek = Checked(DosSeek(handle, DosOrigin::End, 0)); seek != 0) {
      (void)CloseHandle(handle);  // the step fails with the seek's code
      return seek;
    }
  }
  ch.open = true;
  ch.mode = mode;
  ch.handle = handle;
  ch.name = asciiz;
  ch.readAt = ch.readEnd = 0;
  ch.reading = ItemReading{};
  ch.cutPending = false;
  return 0;
}

[[nodiscard]] ErrorCode WriteLineStep(int channel, std::string_view text) {
  if (channel < 1 || channel > kChannels) return kIllegalFunctionCall;
  DosChannel& ch = gChannels[static_cast<std::size_t>(channel)];
  if (!ch.open || ch.mode != FileMode::Append) return kIllegalFunctionCall;
  if (const ErrorCode code = CutBack(ch); code != 0) return code;
  // Where the line begins: without it nothing is written, since a line
  // that failed could not be cut back off.
  const FilePlace before = Position(ch.handle);
  if (before.code != 0) return before.code;
  ErrorCode code = Write(ch.handle, text.data(), static_cast<std::uint16_t>(text.size()));
  if (code == 0) code = Write(ch.handle, "\r\n", 2);
  if (code != 0) {
    // What went out of the line is cut back off. The step fails with the
    // write's code; a cut that fails too is the failure of the next step.
    ch.cutPending = true;
    ch.cutTo = before.at;
    (void)CutBack(ch);
  }
  return code;
}

[[nodiscard]] ErrorCode ReadItemStep(int channel, FixedText<kMaxItem>& item) {
  item.Clear();
  if (channel < 1 || channel > kChannels) return kIllegalFunctionCall;
  DosChannel& ch = gChannels[static_cast<std::size_t>(channel)];
  if (!ch.open || ch.mode != FileMode::Input) return kIllegalFunctionCall;
  // The item rule every PC shares (item_rules.h), a buffer at a time.
  ch.reading.any = false;
  for (;;) {
    if (ch.readAt == ch.readEnd) {
      const Registers regs =
          DosRead(ch.handle, ch.buffer.data(), static_cast<std::uint16_t>(ch.buffer.size()));
      if (const ErrorCode code = Checked(regs); code != 0) return code;
      if (regs.ax == 0) return ch.reading.any ? 0 : kInputPastEnd;
      ch.readAt = 0;
      ch.readEnd = regs.ax;
    }
    bool ended = false;
    ch.readAt = static_cast<std::uint16_t>(
        ch.readAt + TakeItem(ch.reading, ch.buffer.data() + ch.readAt,
                             static_cast<std::size_t>(ch.readEnd - ch.readAt), item, ended));
    if (ended) return 0;
  }
}

// The environment's value of a name (COMSPEC), copied out of the
// environment block; empty when it is missing.
bool EnvironmentValue(std::string_view name, std::array<char, kNameMax>& out) {
  const std::uint16_t environment = FarReadWord(gPspSegment, kPspEnvironment);
  std::uint16_t at = 0;
  while (FarRead(environment, at) != 0) {
    std::size_t i = 0;
    while (i < name.size() && FarRead(environment, static_cast<std::uint16_t>(at + i)) ==
                                  static_cast<std::uint8_t>(name[i]))
      ++i;
    const bool match =
        i == name.size() && FarRead(environment, static_cast<std::uint16_t>(at + i)) == '=';
    if (match) {
      std::uint16_t from = static_cast<std::uint16_t>(at + i + 1);
      std::size_t n = 0;
      for (char c; (c = static_cast<char>(FarRead(environment, from))) != 0 && n + 1 < out.size();
           ++from)
        out[n++] = c;
      out[n] = 0;
      return n > 0;
    }
    while (FarRead(environment, at) != 0) ++at;
    ++at;
  }
  return false;
}

// The memory the program needs: its segment prefix up to the end of the
// stack, in paragraphs. Handing the rest back lets the interpreter load.
extern "C" char __stack_top[];
std::uint16_t ProgramParagraphs() {
  const std::uint16_t top = Near(__stack_top);
  return static_cast<std::uint16_t>(DataSegment() - gPspSegment + (top + 15u) / 16u);
}

}  // namespace

void CloseChannelsQuietly() {
  // Twice: the second close closes a channel whose cut failed at the first.
  for (int pass = 0; pass < 2; ++pass)
    for (int c = 1; c <= kChannels; ++c) (void)CloseStep(c);
}

void RunCommand(std::string_view commandText) {
  Checkpoint();
  std::array<char, kNameMax> comspec{};
  if (!EnvironmentValue("COMSPEC", comspec)) {
    RaiseError(kIllegalFunctionCall);
    return;
  }
  // The command tail: its length, " /C ", the text, CR.
  std::array<char, 132> tail{};
  std::size_t n = 1;
  for (char c : std::string_view(" /C ")) tail[n++] = c;
  for (char c : commandText)
    if (n < tail.size() - 1) tail[n++] = c;
  tail[0] = static_cast<char>(n - 1);
  tail[n] = '\r';
  // The parameter block: environment (0: the program's own), the tail, and
  // two file control blocks (unused: the ones of our own prefix).
  const DosExecBlock block{
      0, Near(tail.data()), DataSegment(), kPspFcb1, gPspSegment, kPspFcb2, gPspSegment};

  for (;;) {
    DosResizeBlock(gPspSegment, ProgramParagraphs());
    HandConsoleOver();
    const Registers regs = DosExec(comspec.data(), block);
    TakeConsoleBack();
    if (!regs.Carry()) return;
    // Not enough memory for the interpreter, or it could not be started.
    const ErrorCode code = regs.ax == kDosNotEnoughMemory ? kOutOfMemory : kIllegalFunctionCall;
    if (RaiseError(code) == TrapAnswer::SkipStep) return;
  }
}

void OpenFile(std::string_view name, FileMode mode, int channel) {
  Checkpoint();
  ScriptOpen();
  UntilDoneOrSkipped([&] { return OpenStep(name, mode, channel); });
}

void WriteLine(int channel, std::string_view text) {
  Checkpoint();
  UntilDoneOrSkipped([&] { return WriteLineStep(channel, text); });
}

FixedText<kMaxItem> ReadItem(int channel) {
  FixedText<kMaxItem> item;
  ReadItem(channel, item);
  return item;
}

void ReadItem(int channel, FixedText<kMaxItem>& item) {
  Checkpoint();
  UntilDoneOrSkipped([&] { return ReadItemStep(channel, item); });
}

void CloseChannel(int channel) {
  Checkpoint();
  UntilDoneOrSkipped([&] { return CloseStep(channel); });
}

void CloseAll() {
  Checkpoint();
  UntilDoneOrSkipped([&] {
    ErrorCode first = 0;
    for (int c = 1; c <= kChannels; ++c)
      if (const ErrorCode code = CloseStep(c); code != 0 && first == 0) first = code;
    return first;
  });
}

void DeleteFiles(std::string_view name) {
  Checkpoint();
  UntilDoneOrSkipped([&] {
    std::array<char, kNameMax> asciiz{};
    if (!ToAsciiz(name, asciiz)) return kFileNotFound;
    return Delete(asciiz);
  });
}

void WriteMemoryImage(std::string_view name, std::uint16_t offset, std::uint16_t length) {
  Checkpoint();
  ScriptOpen();
  UntilDoneOrSkipped([&]() -> ErrorCode {
    std::array<char, kNameMax> asciiz{};
    if (!ToAsciiz(name, asciiz)) return kPathNotFound;
    const std::uint16_t segment = CurrentSegment();
    const Registers regs = DosCreate(asciiz.data());
    if (const ErrorCode code = Checked(regs); code != 0) {
      if (!regs.Carry()) {
        // A file DOS made after a critical error it was told to ignore.
        (void)CloseHandle(regs.ax);
        (void)Delete(asciiz);
      }
      return code;
    }
    const std::uint16_t handle = regs.ax;
    const auto header = MemoryImageHeader(segment, offset, length);
    ErrorCode code = Write(handle, header.data(), static_cast<std::uint16_t>(header.size()));
    std::array<char, 512> chunk{};
    for (std::uint32_t done = 0; code == 0 && done < length;) {
      const std::uint32_t run = length - done < chunk.size() ? length - done : chunk.size();
      for (std::uint32_t i = 0; i < run; ++i)
        chunk[i] =
            static_cast<char>(FarRead(segment, static_cast<std::uint16_t>(offset + done + i)));
      code = Write(handle, chunk.data(), static_cast<std::uint16_t>(run));
      done += run;
    }
    const ErrorCode closed = CloseHandle(handle);
    if (code == 0) code = closed;
    if (code != 0) (void)Delete(asciiz);  // no partial image is left; the write's code is told
    return code;
  });
}
