// The column drag rules of the sortable list's header, without a display.
#include <gtest/gtest.h>

#include "console/ui/HeaderCtrlEx2.h"

namespace {

struct Moves {
  std::vector<std::pair<int, int>> calls;
  static void Record(void* owner, int source, int target) {
    static_cast<Moves*>(owner)->calls.emplace_back(source, target);
  }
};

const std::vector<int> kWidths = {100, 50, 80};  // edges at 100, 150, 230

// A press at `from`, moves to each x with the button held, and the release.
void Drag(CHeaderCtrlEx2& header, int from, std::initializer_list<int> path) {
  BOOL changed = FALSE;
  header.DragButtonDown(from, kWidths);
  header.DragMove(from + 1, TRUE, kWidths, 24, changed);
  for (int x : path) header.DragMove(x, TRUE, kWidths, 24, changed);
  header.DragButtonUp();
}

TEST(HeaderCtrlEx2Test, DropPlaces) {
  struct Case {
    int from;
    int to;
    std::vector<std::pair<int, int>> calls;
  } cases[] = {
      {120, 130, {}},          // its own place
      {120, 180, {}},          // just after it
      {120, 400, {{1, 3}}},    // after the last column: to the end
      {120, -5, {{1, 0}}},     // before the first
      {20, 160, {{0, 2}}},
      {200, 10, {{2, 0}}},
  };
  for (const Case& c : cases) {
    Moves moves;
    CHeaderCtrlEx2 header(&moves, &Moves::Record);
    header.EnableDrag(TRUE);
    Drag(header, c.from, {c.to});
    EXPECT_EQ(c.calls, moves.calls) << c.from << " -> " << c.to;
    EXPECT_FALSE(header.IsDragging());
  }
}

TEST(HeaderCtrlEx2Test, OnlyAnArmedTitleWithTheButtonHeldDrags) {
  Moves moves;
  CHeaderCtrlEx2 header(&moves, &Moves::Record);
  Drag(header, 20, {200});  // drag not enabled
  EXPECT_FALSE(header.EnableDrag(TRUE));
  Drag(header, 99, {200});  // on the divider between 0 and 1: a resize, not a drag
  BOOL changed = FALSE;
  header.DragButtonDown(20, kWidths);
  EXPECT_TRUE(header.DragMove(30, FALSE, kWidths, 24, changed));  // button released elsewhere: disarmed
  EXPECT_TRUE(header.DragMove(200, TRUE, kWidths, 24, changed));
  EXPECT_FALSE(header.DragButtonUp());
  EXPECT_TRUE(moves.calls.empty());

  // The marker: a triangle's box at the target's left edge, only when the target changes.
  header.DragButtonDown(20, kWidths);
  EXPECT_FALSE(header.DragMove(25, TRUE, kWidths, 24, changed));
  EXPECT_TRUE(header.IsDragging());
  header.DragMove(160, TRUE, kWidths, 24, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(wxRect(wxPoint(150 - 6 - 1, 24 - 12 - 1), wxPoint(150 + 6, 24)), header.GetMarkerRect());
  header.DragMove(170, TRUE, kWidths, 24, changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(2, header.GetTargetPosition());
}

}  // namespace
