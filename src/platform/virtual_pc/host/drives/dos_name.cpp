// DOS names and wildcard patterns, as the directory of a DOS diskette keeps
// its entries: 8 + 3 characters, upper case, blank-padded.
#include "platform/virtual_pc/host/drives/dos_name.h"

namespace {

constexpr char kWild = '?';

// Characters DOS takes in a file name besides letters and digits. Codes from
// 128 up (the host's UTF-8 bytes among them) are allowed as on a DOS system.
constexpr std::string_view kNamePunctuation = "!#$%&'()-@^_`{}~";

bool NameCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return kNamePunctuation.find(c) != std::string_view::npos;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One part (name or extension) into its field; '*' fills the rest of the
// field with '?' and ends the part, as DOS reads it.
bool FillPart(std::string_view part, char* field, std::size_t width, bool wildcards) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (wildcards && c == '*') {
      // Nothing may follow the star in its part.
      if (i + 1 != part.size()) return false;
      while (at < width) field[at++] = kWild;
      return true;
    }
    if (at == width) return false;  // longer than DOS allows
    if (wildcards && c == '?') {
      field[at++] = kWild;
    } else if (NameCharacter(c)) {
      field[at++] = Upper(c);
    } else {
      return false;
    }
  }
  while (at < width) field[at++] = ' ';
  return true;
}

std::optional<DosName> Parse(std::string_view text, bool wildcards) {
  const auto dot = text.find('.');
  const std::string_view base = text.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (base.empty()) return std::nullopt;  // ".", "..", ".profile"
  if (extension.find('.') != std::string_view::npos) return std::nullopt;
  DosName name;
  if (!FillPart(base, name.chars.data(), 8, wildcards)) return std::nullopt;
  if (!FillPart(extension, name.chars.data() + 8, 3, wildcards)) return std::nullopt;
  return name;
}

}  // namespace

std::optional<DosName> ParseDosName(std::string_view text) { return Parse(text, false); }

std::optional<DosName> ParseDosPattern(std::string_view text) { return Parse(text, true); }

bool Matches(const DosName& pattern, const DosName& name) {
  for (std::size_t i = 0; i < pattern.chars.size(); ++i)
    if (pattern.chars[i] != kWild && pattern.chars[i] != name.chars[i]) return false;
  return true;
}
