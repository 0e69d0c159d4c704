// The floppy test's file work as a careful plain POSIX program does it: the
// baseline of the benchmarks. Appends collect in a 64 KB buffer and go out
// in one write(2) when the next line would not fit, and at the close (the
// test's text may wait until the close); reads go through a 64 KB buffer,
// so that the 9,240-byte source is one read.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace plain_floppy {

inline constexpr std::size_t kBufferBytes = 64 * 1024;

// A file open for append, lines buffered.
class Appender {
 public:
  explicit Appender(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)) {}
  ~Appender() { Close(); }
  bool Valid() const { return fd_ >= 0; }
  void Line(const char* text, std::size_t length) {
    if (used_ + length + 2 > kBufferBytes) Flush();
    std::memcpy(buffer_ + used_, text, length);
    buffer_[used_ + length] = '\r';
    buffer_[used_ + length + 1] = '\n';
    used_ += length + 2;
  }
  void Close() {
    if (fd_ < 0) return;
    Flush();
    ::close(fd_);
    fd_ = -1;
  }

 private:
  void Flush() {
    for (std::size_t done = 0; done < used_;) {
      const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }
  int fd_;
  std::size_t used_ = 0;
  char buffer_[kBufferBytes];
};

// A file open for input, read line by line through the buffer.
class Reader {
 public:
  explicit Reader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Valid() const { return fd_ >= 0; }
  // The next line without its CR LF into line; false at the end.
  bool Line(std::string& line) {
    line.clear();
    for (;;) {
      if (at_ == end_) {
        const ssize_t n = ::read(fd_, buffer_, kBufferBytes);
        if (n <= 0) return !line.empty();
        at_ = 0;
        end_ = static_cast<std::size_t>(n);
      }
      const char* start = buffer_ + at_;
      const void* newline = std::memchr(start, '\n', end_ - at_);
      const std::size_t take = newline != nullptr
                                   ? static_cast<std::size_t>(static_cast<const char*>(newline) - start)
                                   : end_ - at_;
      line.append(start, take);
      at_ += take;
      if (newline != nullptr) {
        ++at_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
    }
  }

 private:
  int fd_;
  std::size_t at_ = 0, end_ = 0;
  char buffer_[kBufferBytes];
};

// One copy step: the source opened for input, ten lines read and appended.
inline void CopyStep(const std::string& source, Appender& copy, std::string& line) {
  Reader in(source);
  for (int i = 0; i < 10; ++i) {
    in.Line(line);
    copy.Line(line.data(), line.size());
  }
}

// The whole drive run: the source built (40 lines), three passes of 235 copy
// steps into the copy file, both files deleted.
inline void DriveRun(const std::string& folder) {
  const std::string source = folder + "/SOURCE.ASC", copyName = folder + "/TESTFILE.ASC";
  const std::string sourceLine(229, 'N');
  {
    Appender out(source);
    for (int i = 0; i < 40; ++i) out.Line(sourceLine.data(), sourceLine.size());
  }
  std::string line;
  line.reserve(256);
  for (int pass = 0; pass < 3; ++pass) {
    Appender copy(copyName);
    for (int step = 0; step < 235; ++step) CopyStep(source, copy, line);
  }
  ::unlink(copyName.c_str());
  ::unlink(source.c_str());
}

}  // namespace plain_floppy
