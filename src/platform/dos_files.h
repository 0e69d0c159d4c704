// Files and the command interpreter: what the storage tests need of DOS.
// Every file name is relative and resolves against the current directory of
// the current drive. A failing operation hands its code to the error trap.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/checkpoint.h"
#include "platform/text.h"

enum class FileMode : std::uint8_t { Input, Append };

// Runs one command line of the virtual PC's command interpreter: a drive
// letter and colon, or DEL with a DOS wildcard. The interpreter writes its
// own messages at the cursor; a command that fails raises nothing.
void RunCommand(std::string_view commandText);

// Channels 1 and 2. A file another channel has open for writing, or that
// would be written while another channel has it open, fails with 55. A
// channel that is open is closed first, as CloseChannel closes it (what it
// buffered goes to its file); when that close fails, the open fails with its
// code and the channel stays as it was. (A handler that starts a file afresh
// reopens its channel after a close of its own may have been skipped: the
// channel must end up on the new file, not left on the old one.)
void OpenFile(std::string_view name, FileMode mode, int channel);
// Writes the text and CR LF. A file only ever holds whole lines: a line the
// drive cannot take fails with 61 and is not written at all, and buffered
// lines that do not fit either are dropped with it.
void WriteLine(int channel, std::string_view text);
// The characters up to a comma or the line end, without the delimiter.
inline constexpr std::size_t kMaxItem = 255;
FixedText<kMaxItem> ReadItem(int channel);
// The same into item, which it replaces: a loop that reads many items into
// one text copies each item once.
void ReadItem(int channel, FixedText<kMaxItem>& item);
// Writes out what is buffered; does nothing when the channel is not open.
void CloseChannel(int channel);
void CloseAll();
// Fails with 53 when nothing matches.
void DeleteFiles(std::string_view name);
// Creates (or empties) the file and writes the 7-byte header and length bytes
// of the current segment from offset; closes it. When it fails, the file is
// removed: no partial image is left, and no channel is open.
void WriteMemoryImage(std::string_view name, std::uint16_t offset, std::uint16_t length);
