// The title screen with the equipment menu, and its key loop.
#include "control/menu.h"

#include <array>
#include <string_view>

#include "run/burn_in_state.h"
#include "control/cycle.h"
#include "run/exit_program.h"
#include "platform/machine.h"

namespace {

// ---- The screen, in the order it is drawn ----------------------------------

constexpr std::uint8_t kDiamond = 4;
// Code page 437 codes: 196 and 179 are the single horizontal and vertical lines, 254 the filled
// square used at the corners.
constexpr std::uint8_t kHorizontal = 196;
constexpr std::uint8_t kVertical = 179;
constexpr std::uint8_t kCorner = 254;

// The blue box covers rows 6 to 18 and columns 18 to 62. Its outline shares the top and bottom
// rows but stands one column inside at the left and right, so a blank blue column remains outside
// it.
constexpr int kBoxTop = 6, kBoxBottom = 18, kBoxLeft = 18, kBoxRight = 62;
constexpr int kOutlineLeft = 19, kOutlineRight = 61;

constexpr int kNoticeRow = 22, kNoticeColumn = 9;
// The maker's notice: 65 characters, black on bright white on every display.
constexpr std::string_view kMakerNotice =
    " ZYNTRAPLEX (C) 2026 ZYNTRAPLEX DEVELOPERS  PC BURN-IN EXERCISER ";
// From column 9, 65 characters end at column 73, so the notice stays within its row.
static_assert(kMakerNotice.size() == 65);

// The mark column is the middle of the three-character digit text: "[1]" at column 32 puts its
// digit at column 33, which WriteMark later overwrites.
constexpr int kDigitColumn = 32, kMarkColumn = 33, kLabelColumn = 35;
constexpr int kHeadingRow = 8, kHeadingColumn = 29;
constexpr std::string_view kHeading = " EQUIPENT TO BE TESTED ";

struct MenuLine {
  char key;
  char shiftedKey;  // the same key with Shift on a US keyboard
  int row;
  std::string_view digitText;
  std::string_view label;
};

// Items 1 to 6 in EquipmentItem order, then item 7.
constexpr std::array<MenuLine, 7> kMenu = {{
    {'1', '!', 10, "[1]", " FLOPPY DRIVES "},
    {'2', '@', 11, "[2]", " HARD DRIVE "},
    {'3', '#', 12, "[3]", " MEMORY BASE"},
    {'4', '$', 13, "[4]", " SERIAL PORTS "},
    {'5', '%', 14, "[5]", " VIDEO CARD "},
    {'6', '^', 15, "[6]", " CPU FUNCTIONS "},
    {'7', '&', 16, "[7]", " BEGIN TESTS "},
}};
// An index into kMenu, not a digit: the entry after the six equipment items, and the one with no
// selection flag.
constexpr std::size_t kBeginTests = 6;

// The floppy question, over the right part of the first menu line.
constexpr int kQuestionRow = 10, kQuestionColumn = 51;
constexpr std::string_view kQuestionA = "A: [Y/N]";
constexpr std::string_view kQuestionB = "B: [Y/N]";
// As long as the questions, so writing it wipes columns 51 to 58 completely.
constexpr std::string_view kQuestionBlank = "        ";

// Both bits zero mean a machine with one floppy drive; any other value makes FloppyItem ask about
// A and B.
constexpr std::uint8_t kDriveCountMask = 192;  // bits 6 and 7 of the equipment byte

// ---- Drawing -----------------------------------------------------------------

void PutAt(int row, int column, std::string_view text) {
  SetCursor(row, column);
  PutLine(text);
}

// N copies of one character code. View points into the object's own array, so the Run must outlive
// the view.
template <std::size_t N>
struct Run {
  std::array<char, N> chars{};
  constexpr explicit Run(std::uint8_t code) { chars.fill(static_cast<char>(code)); }
  constexpr std::string_view View() const { return std::string_view(chars.data(), N); }
};

// The brick pattern of " BURN-IN " and diamonds: odd rows have diamonds at
// columns 6, 16, ..., 76, even rows at 10, 20, ..., 70; both end in a blank.
constexpr std::array<char, kScreenColumns> BrickRow(bool odd) {
  constexpr std::string_view kBrick = " BURN-IN ";
  std::array<char, kScreenColumns> row{};
  for (int column = 1; column <= kScreenColumns; ++column) {
    // For an odd row, column 6 gives (6 + 4) % 10 = 0, a diamond, and column 1 gives 5, so
    // kBrick[4], the N of BURN. Values 1 to 9 map to indices 0 to 8, the full length of kBrick.
    const int u = (odd ? column + 4 : column) % 10;  // 0 at a diamond column
    row[static_cast<std::size_t>(column - 1)] =
        u == 0 ? static_cast<char>(kDiamond) : kBrick[static_cast<std::size_t>(u - 1)];
  }
  // Without this, column 80 would show a diamond in even rows (80 % 10 = 0) and an R in odd ones
  // (84 % 10 = 4).
  row[79] = ' ';
  return row;
}
constexpr std::array<char, kScreenColumns> kOddRow = BrickRow(true);
constexpr std::array<char, kScreenColumns> kEvenRow = BrickRow(false);

void HighlightColors(bool selected) {
  if (selected) {
    SetColors(1, 7);
  } else {
    SetColors(7, 1);
  }
}

// Takes its colours from the selection flag, so the flag must be changed before the call.
void WriteMark(std::size_t item) {
  HighlightColors(BurnInState.SelectionFlag[item]);
  SetCursor(kMenu[item].row, kMarkColumn);
  PutLine(CharText(static_cast<std::uint8_t>(kMenu[item].key)));
}

// ---- Keys -------------------------------------------------------------------------

FixedText<2> MenuKey;
FixedText<2> FloppyAnswerKey;

// The size test rejects the empty text of a poll without a key, and it must come before key[0] is
// read.
bool IsMenuKey(std::string_view key, std::size_t item) {
  return key.size() == 1 && (key[0] == kMenu[item].key || key[0] == kMenu[item].shiftedKey);
}

// Reads keys until one of Y, y, N, n; every other key is read and dropped.
bool AskYes() {
  // A poll that finds no key gives an empty text, which matches neither answer, so the loop goes
  // on polling. Esc does not leave the question either.
  for (;;) {
    FloppyAnswerKey.Assign(PollKey());
    const std::string_view a = FloppyAnswerKey;
    if (a == "Y" || a == "y") return true;
    if (a == "N" || a == "n") return false;
  }
}

// FloppyChoice ends as 0 for neither drive, 1 for A, 2 for B or 3 for both. With one drive nothing
// is asked: the flag flips and the choice is 1 even when the item is switched off, so the flag
// alone tells whether the test runs.
void FloppyItem() {
  const std::uint8_t equipment = PeekByte(0, kEquipmentByte);
  auto& selected = BurnInState.Selected(EquipmentItem::FloppyDrives);
  if ((equipment & kDriveCountMask) == 0) {
    selected = !selected;
    BurnInState.FloppyChoice = 1;
  } else {
    Beep();
    SetCursor(kQuestionRow, kQuestionColumn);
    SetColors(7, 1);
    PutLine(kQuestionA);
    BurnInState.FloppyChoice = AskYes() ? 1 : 0;

    SetCursor(kQuestionRow, kQuestionColumn);
    Beep();
    SetColors(7, 1);
    PutLine(kQuestionB);
    // A yes for B adds 2 to the first answer: N then Y goes from 0 to 2, Y then Y from 1 to 3. A
    // no leaves the first answer as it is.
    if (AskYes()) BurnInState.FloppyChoice = BurnInState.FloppyChoice == 0 ? 2 : 3;

    selected = BurnInState.FloppyChoice > 0;
  }
  SetColors(0, 1);
  SetCursor(kQuestionRow, kQuestionColumn);
  PutLine(kQuestionBlank);
  WriteMark(static_cast<std::size_t>(EquipmentItem::FloppyDrives));
}

// Guards item 7: RunBurnInCycle never returns, so starting it with nothing selected would leave
// the menu for passes without a test.
bool AnySelected() {
  for (bool flag : BurnInState.SelectionFlag)
    if (flag) return true;
  return false;
}

}  // namespace

// Paints from back to front, each layer overwriting the one below: bricks, box, outline, notice,
// menu lines, heading. Moving the box fill after the texts would erase them.
void DrawMenuScreen() {
  SetScreen(kTextMode, 1, 0, 0);
  ClearScreen();
  SetTextWindow(1, 25);

  ApplyColorPair(9, 0);
  for (int row = 1; row <= 24; ++row) {
    const auto& text = row % 2 == 1 ? kOddRow : kEvenRow;
    PutAt(row, 1, std::string_view(text.data(), text.size()));
  }

  ApplyColorPair(1, 1);
  constexpr Run<kBoxRight - kBoxLeft + 1> kBoxBlank(32);
  for (int row = kBoxTop; row <= kBoxBottom; ++row) PutAt(row, kBoxLeft, kBoxBlank.View());

  ApplyColorPair(15, 1);
  // 61 - 19 - 1 = 41 characters, columns 20 to 60, leaving both corner cells free.
  constexpr Run<kOutlineRight - kOutlineLeft - 1> kLine(kHorizontal);
  PutAt(kBoxTop, kOutlineLeft + 1, kLine.View());
  PutAt(kBoxBottom, kOutlineLeft + 1, kLine.View());
  PutAt(kBoxTop, kOutlineLeft, CharText(kCorner));
  PutAt(kBoxTop, kOutlineRight, CharText(kCorner));
  PutAt(kBoxBottom, kOutlineLeft, CharText(kCorner));
  PutAt(kBoxBottom, kOutlineRight, CharText(kCorner));
  for (int row = kBoxTop + 1; row < kBoxBottom; ++row) {
    PutAt(row, kOutlineLeft, CharText(kVertical));
    PutAt(row, kOutlineRight, CharText(kVertical));
  }

  SetColors(0, 15);
  PutAt(kNoticeRow, kNoticeColumn, kMakerNotice);

  ApplyColorPair(7, 1);
  for (const MenuLine& line : kMenu) PutAt(line.row, kLabelColumn, line.label);
  for (const MenuLine& line : kMenu) PutAt(line.row, kDigitColumn, line.digitText);

  ApplyColorPair(15, 1);
  PutAt(kHeadingRow, kHeadingColumn, kHeading);

  SetColors(15, 0);
}

// Changes the stored state only; marks already on the screen keep their colours until they are
// drawn again.
void ResetMenu() {
  MenuKey.Clear();
  BurnInState.FloppyChoice = 0;
  BurnInState.SelectionFlag.fill(false);
}

void HandleMenuKey(KeyText key) {
  MenuKey.Assign(key);
  const std::string_view k = MenuKey;
  // The Esc trap is not enabled on the menu, so Esc arrives here as an ordinary key.
  if (k.size() == 1 && k[0] == 27) ExitProgram();
  if (IsMenuKey(k, 0)) {
    FloppyItem();
    return;
  }
  // Starts at 1 because item 0, the floppy drives, may need questions and has been handled above.
  for (std::size_t item = 1; item < kEquipmentItems; ++item) {
    if (IsMenuKey(k, item)) {
      BurnInState.SelectionFlag[item] = !BurnInState.SelectionFlag[item];
      WriteMark(item);
      return;
    }
  }
  if (IsMenuKey(k, kBeginTests) && AnySelected()) RunBurnInCycle();
}

void MenuKeyLoop() {
  // An empty poll matches no menu key and changes nothing, so the loop simply polls again.
  for (;;) HandleMenuKey(PollKey());
}
