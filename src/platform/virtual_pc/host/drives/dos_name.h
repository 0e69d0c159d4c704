// DOS file names on the host: the 8.3 form a host file name stands for, and
// matching against a DEL pattern with * and ?, without regard to case.
#pragma once

#include <array>
#include <optional>
#include <string_view>

// Eight name and three extension characters, upper case, blank-padded, as a
// directory entry holds them. A wildcard pattern holds '?' where any
// character (the padding blank included) matches.
struct DosName {
  std::array<char, 11> chars{};
  bool operator==(const DosName&) const = default;
};

// The DOS name a text stands for: one to eight name characters, at most one
// dot, at most three extension characters, only characters DOS allows in a
// name. Anything else (a path, "." or "..", a long name) is no DOS name.
std::optional<DosName> ParseDosName(std::string_view text);

// A DEL pattern: a name in which '?' matches any one character and '*'
// matches the rest of its part (so "TESTFILE.*" is "TESTFILE.???"). A part
// longer than DOS allows is no pattern, so that it matches nothing.
std::optional<DosName> ParseDosPattern(std::string_view text);

bool Matches(const DosName& pattern, const DosName& name);
