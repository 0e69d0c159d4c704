// Opening a file of a drive folder safely: never through a symbolic link,
// never waiting on a pipe, only a plain file, and to be written only one
// with no second name, whatever has taken its name since the listing was read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/machine.h"
#include "platform/virtual_pc/host/unique_fd.h"

// How a file of a drive is opened.
enum class FileAccess : unsigned char { Read, Append, Create };

// Opens a file of the folder by its host name: never through a symbolic
// link, never waiting on a pipe, and only a plain file (which, to be
// written, must have no second name). 0 and the file with its size, or the
// code; a refused thing is left as it was. A name the listing lacks is
// first made new with O_EXCL, which takes nothing that is there already;
// made, when given, tells whether that happened.
[[nodiscard]] ErrorCode OpenDriveFile(int folder, const std::string& hostName, FileAccess access,
                                      bool listed, UniqueFd& file, std::uint64_t& bytes,
                                      bool* made = nullptr);

// Opens a file of the folder for input, with the same guards, and reads its
// first part into buffer: 0 and the file with `got` bytes of it from its
// start, or the code. Only a plain file is read: anything else that took
// the name since the listing was read (a link, a pipe, a folder, a device
// node) is refused before a byte of it is read. fromTheDisk: the file's
// cached pages are dropped first, so that the read reaches the disk. The
// file's own offset stays at its start. A read that fails gives the file
// with nothing read (and readFailed set): the next read meets it again.
[[nodiscard]] ErrorCode OpenDriveFileToRead(int folder, const std::string& hostName, UniqueFd& file,
                                            std::span<char> buffer, std::size_t& got,
                                            bool fromTheDisk = false, bool* readFailed = nullptr);
