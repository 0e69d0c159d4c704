// Small fixed-size texts for the program: no heap, no runtime library.
// The program's texts are short and of known size (8, 18 or 71 characters),
// so a fixed array with a length serves everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

template <std::size_t N>
struct FixedText {
  std::array<char, N> chars{};
  std::size_t length = 0;

  constexpr std::string_view View() const { return std::string_view(chars.data(), length); }
  constexpr operator std::string_view() const { return View(); }
  constexpr bool Empty() const { return length == 0; }
  constexpr void Clear() { length = 0; }

  // Keeps as much of the text as fits.
  constexpr void Assign(std::string_view text) {
    length = text.size() < N ? text.size() : N;
    for (std::size_t i = 0; i < length; ++i) chars[i] = text[i];
  }
  constexpr void Append(char c) {
    if (length < N) chars[length++] = c;
  }
  constexpr void Append(std::string_view text) {
    for (char c : text) Append(c);
  }
  constexpr bool operator==(std::string_view other) const { return View() == other; }
};

// One character code as a text of length one, for writes of a single cell
// (a frame corner, a progress mark, a pictogram cell).
struct CharText {
  char code;
  constexpr explicit CharText(std::uint8_t c) : code(static_cast<char>(c)) {}
  constexpr std::string_view View() const { return std::string_view(&code, 1); }
  constexpr operator std::string_view() const { return View(); }
};
