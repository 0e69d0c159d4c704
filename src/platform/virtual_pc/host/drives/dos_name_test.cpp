// DOS names and DEL patterns: which texts are names, and what a pattern
// matches, case and padding included.
#include "platform/virtual_pc/host/drives/dos_name.h"

#include <gtest/gtest.h>

#include <string>

// Everything below is this file's own, kept apart from the test files built with it.
namespace dos_name_test {

namespace {

std::string Form(const std::optional<DosName>& name) {
  return name ? std::string(name->chars.data(), name->chars.size()) : "<none>";
}

TEST(DosNameTest, TextsAndTheNamesTheyStandFor) {
  struct Case { std::string text; const char* form; };
  const Case cases[] = {
      {"TESTFILE.ASC", "TESTFILEASC"},
      {"testfile.asc", "TESTFILEASC"},
      {"TESTFILE", "TESTFILE   "},
      {"a.b", "A       B  "},
      {"TESTFILE.", "TESTFILE   "},
      {"$~!#%&'(.)@^", "$~!#%&'()@^"},
      {"\xC3\xA9T\xC3\xA9.TXT", "\xC3\xA9T\xC3\xA9   TXT"},  // bytes from 128 up are name characters
      // No DOS names: nothing of these can reach a file outside the folder.
      {"", "<none>"},
      {".", "<none>"},
      {"..", "<none>"},
      {".profile", "<none>"},
      {"../TESTFILE.ASC", "<none>"},
      {"SUB/TESTFILE.ASC", "<none>"},
      {"SUB\\TESTFILE.ASC", "<none>"},
      {"C:TESTFILE.ASC", "<none>"},
      {std::string("TEST\0.ASC", 9), "<none>"},
      {"TESTFILE9.ASC", "<none>"},   // nine name characters
      {"TESTFILE.ASCI", "<none>"},   // four extension characters
      {"A.B.C", "<none>"},
      {"TEST FILE.ASC", "<none>"},
      {"TEST*.ASC", "<none>"},       // a wildcard is no name
      {"TEST?.ASC", "<none>"},
      {"TESTFILE.ASC~", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Form(ParseDosName(c.text)), c.form);
  }
}

TEST(DosNameTest, PatternsAsDosReadsThem) {
  struct Case { const char* text; const char* form; };
  const Case cases[] = {
      {"TESTFILE.*", "TESTFILE???"},
      {"*.*", "???????????"},
      {"*", "????????   "},  // no extension given: only names without one
      {"test?.a?c", "TEST?   A?C"},
      {"T*.ASC", "T???????ASC"},
      {"TESTFILE.0?1", "TESTFILE0?1"},
      {"*X.ASC", "<none>"},  // nothing may follow a star in its part
      {"TESTFILEX*.ASC", "<none>"},
      {"../*.*", "<none>"},
      {"*.*.*", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Form(ParseDosPattern(c.text)), c.form);
  }
}

TEST(DosNameTest, WhatAPatternMatches) {
  struct Case { const char* pattern; const char* name; bool matches; };
  const Case cases[] = {
      {"TESTFILE.*", "TESTFILE.ASC", true},
      {"TESTFILE.*", "testfile.001", true},
      {"TESTFILE.*", "TESTFILE", true},  // '?' matches the padding blank too
      {"TESTFILE.*", "TESTFIL.ASC", false},
      {"TESTFILE.*", "TESTFILX.ASC", false},
      {"TESTFIL?.ASC", "TESTFIL.ASC", true},
      {"TESTFIL?.ASC", "TESTFILE.ASC", true},
      {"TESTFILE.ASC", "testFile.Asc", true},
      {"TESTFILE.ASC", "TESTFILE.ASD", false},
      {"*", "TESTFILE", true},
      {"*", "TESTFILE.ASC", false},
      {"*.ASC", "SOURCE.ASC", true},
      {"*.ASC", "SOURCE.AS", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    const auto pattern = ParseDosPattern(c.pattern);
    const auto name = ParseDosName(c.name);
    ASSERT_TRUE(pattern && name);
    EXPECT_EQ(Matches(*pattern, *name), c.matches);
  }
}

}  // namespace

}  // namespace dos_name_test
