// Terminal input as PC keys: the bytes a terminal sends (characters, control
// codes, escape sequences in the xterm, kitty and Linux console forms) in,
// the keys a PC keyboard would give out (which key each names, bios_keys.h
// says). Pure: the time a byte arrived is given in, so that a lone Esc can
// be told from the start of a sequence.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/virtual_pc/host/terminal/bios_keys.h"

class KeyDecoder {
 public:
  // How long an Esc waits for the rest of a sequence before it counts as the
  // Esc key: a terminal sends a sequence in one piece, a person cannot type
  // the next key that fast.
  static constexpr std::int64_t kEscTimeoutNanos = 50'000'000;

  // Bytes that arrived at now (monotonic nanoseconds); the keys they
  // complete are appended to out.
  void Feed(std::string_view bytes, std::int64_t now, std::vector<KeyEvent>& out);
  // At now: a lone Esc that waited its time is the Esc key; a sequence cut
  // short is dropped.
  void Expire(std::int64_t now, std::vector<KeyEvent>& out);
  // When Expire next has something to do (INT64_MAX: nothing waits).
  std::int64_t Deadline() const {
    return length_ == 0 ? INT64_MAX : since_ + kEscTimeoutNanos;
  }

 private:
  // Decodes pending_ from its start until it is empty or holds only the
  // beginning of a sequence; now is when its last byte arrived.
  void Drain(std::int64_t now, std::vector<KeyEvent>& out);

  // Longer than any sequence a key sends: a run this long is garbage.
  std::array<std::uint8_t, 48> pending_{};
  std::size_t length_ = 0;
  std::int64_t since_ = 0;  // when the first pending byte arrived
  // A sequence ran too long: its remaining parameter bytes and its final
  // byte are skipped, not typed.
  bool skipping_ = false;
};
