/*
 * Exercises TDirectionEdit, a control that shows numbered points on a circle and keeps one of them
 * as its direction. The geometry is pinned down first, then the property setters with their
 * refusals and resets, and then the same direction is changed by mouse and arrow keys. A
 * QSignalSpy on OnChange tells a real change from a write that leaves the value as it was.
 * Painting is checked by reading single pixels from a bitmap filled by PaintTo.
 */
#include "controls/MyDirection.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <numbers>

#include "ControlsTestSupport.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "platform/graphics/Bitmap.h"

// Lets googletest print a rectangle when a comparison fails. It stands outside the unnamed
// namespace because argument-dependent lookup would not find it there.
static void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}

namespace {

// A shown direction edit in a window.
TDirectionEdit* ShownEdit(brwtest::THost& host) {
  // The host is the parent and deletes the edit, so the returned pointer must not be used after
  // the host is gone.
  auto* edit = new TDirectionEdit(&host);
  edit->move(10, 3);
  host.Show();
  return edit;
}

QPoint CenterOf(const TDirectionEdit* edit, int item) {
  const TPoint p = edit->ItemCenter(item);
  return {p.X, p.Y};
}

// Reads a 24-bit row and packs it with red in the lowest byte, the order TColor uses; 0xC4C4FF
// below is therefore red FF with green and blue C4.
TColor PixelAt(TBitmap& bitmap, int x, int y) {
  const auto* row = reinterpret_cast<const TPixel24*>(bitmap.ScanLine(y));
  return TColor(row[x].R | row[x].G << 8 | row[x].B << 16);
}

}  // namespace

TEST(DirectionEdit, Defaults) {
  TDirectionEdit edit;
  EXPECT_EQ(edit.size(), QSize(54, 54));
  EXPECT_EQ(edit.Direction(), 0);
  EXPECT_EQ(edit.ItemCount(), 8);
  EXPECT_EQ(edit.ItemRadius(), 6);
  EXPECT_EQ(edit.ActiveColor(), clRed);
  EXPECT_FALSE(edit.Symmetry());
  EXPECT_EQ(edit.focusPolicy(), Qt::StrongFocus);
}

// Point i at pi/2 - i x 2 pi / 8 on a circle of radius 20 about (26, 26).
TEST(DirectionEdit, GeometryOfTheDefaultControl) {
  TDirectionEdit edit;
  EXPECT_EQ(edit.CircleRadius(), 20);
  // Each square is 2 x 6 + 1 = 13 pixels wide around its point, with right and bottom exclusive.
  // Point 1 lies 20 x 0.707 = 14 to the right of and above (26, 26), so its centre is (40, 12).
  const TRect squares[8] = {Rect(20, 0, 33, 13),  Rect(34, 6, 47, 19),  Rect(40, 20, 53, 33),
                            Rect(34, 34, 47, 47), Rect(20, 40, 33, 53), Rect(6, 34, 19, 47),
                            Rect(0, 20, 13, 33),  Rect(6, 6, 19, 19)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(edit.ItemRect(i), squares[i]) << i;

  const struct {
    TPoint p;
    int item;
  } hits[] = {{{20, 0}, 0}, {{32, 12}, 0}, {{33, 12}, -1}, {{26, 26}, -1},
              {{40, 20}, 2}, {{52, 32}, 2}, {{0, 20}, 6},  {{53, 53}, -1}};
  for (const auto& h : hits) EXPECT_EQ(edit.ItemAt(h.p), h.item) << h.p.X << ", " << h.p.Y;

  // A wider than high control: the circle follows the smaller side and
  // stays in the top-left corner.
  edit.resize(80, 40);
  // The radius leaves room for the points: 40 / 2 - 6 - 1 = 13, as 54 / 2 - 6 - 1 = 20 before.
  EXPECT_EQ(edit.CircleRadius(), 13);
  EXPECT_EQ(edit.ItemRect(0), Rect(13, 0, 26, 13));
}

TEST(DirectionEdit, PropertyWrites) {
  TDirectionEdit edit;
  QSignalSpy changes(&edit, &TDirectionEdit::OnChange);

  const struct {
    // The rows build on each other: a refused value keeps what the row before left, and the second
    // 3 fires nothing because the direction is already 3.
    int asked, kept, fired;
  } directions[] = {{-1, 0, 0}, {8, 0, 0}, {0, 0, 0}, {3, 3, 1}, {3, 3, 0}, {7, 7, 1}};
  for (const auto& d : directions) {
    changes.clear();
    edit.SetDirection(d.asked);
    EXPECT_EQ(edit.Direction(), d.kept) << d.asked;
    EXPECT_EQ(changes.count(), d.fired) << d.asked;
  }

  // Radii from 3 to 20 are taken; 2 and 21 leave the earlier value in place instead of being
  // clamped.
  for (const auto& [asked, kept] : {std::pair{2, 6}, {21, 6}, {3, 3}, {20, 20}}) {
    edit.SetItemRadius(asked);
    EXPECT_EQ(edit.ItemRadius(), kept) << asked;
  }

  edit.SetDirection(3);
  // The angle is the index times 360 / 8, so it counts clockwise from the top point: 3 x 45 = 135.
  EXPECT_DOUBLE_EQ(edit.AngleDegree(), 135);
  EXPECT_DOUBLE_EQ(edit.AngleRadian(), 3 * std::numbers::pi / 4);
}

TEST(DirectionEdit, ItemCountResetsDirectionAndSymmetry) {
  TDirectionEdit edit;
  QSignalSpy changes(&edit, &TDirectionEdit::OnChange);
  edit.SetDirection(3);
  edit.SetSymmetry(true);
  changes.clear();

  // 2 and 34 are out of range and 8 is the current count; none of them may trigger the reset that
  // a real change brings.
  for (int refused : {2, 34, 8}) {
    edit.SetItemCount(refused);
    EXPECT_EQ(edit.ItemCount(), 8) << refused;
    EXPECT_EQ(edit.Direction(), 3) << refused;
    EXPECT_TRUE(edit.Symmetry()) << refused;
  }
  EXPECT_EQ(changes.count(), 0);

  // Direction 3 falls back to 0, and that is the one change reported.
  edit.SetItemCount(12);
  EXPECT_EQ(edit.ItemCount(), 12);
  EXPECT_EQ(edit.Direction(), 0);
  EXPECT_FALSE(edit.Symmetry());
  EXPECT_EQ(changes.count(), 1);

  // Already at 0: no change to report.
  edit.SetItemCount(6);
  EXPECT_EQ(changes.count(), 1);
  edit.SetItemCount(33);
  edit.SetDirection(32);
  EXPECT_EQ(edit.Direction(), 32);
}

TEST(DirectionEdit, SymmetryOnlyOnMultiplesOfFour) {
  TDirectionEdit edit;
  // Six points do have opposite partners, yet the setter refuses because 6 is not a multiple of
  // four.
  edit.SetItemCount(6);
  edit.SetSymmetry(true);
  EXPECT_FALSE(edit.Symmetry());

  edit.SetItemCount(8);
  edit.SetDirection(1);
  edit.SetSymmetry(true);
  ASSERT_TRUE(edit.Symmetry());
  // With symmetry the point half a circle away is active too: 1 + 8 / 2 = 5.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(edit.IsItemActive(i), i == 1 || i == 5) << i;
  edit.SetSymmetry(false);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(edit.IsItemActive(i), i == 1) << i;
}

TEST(DirectionEdit, MousePicksThePointUnderThePointer) {
  brwtest::THost host(80, 60);
  TDirectionEdit* edit = ShownEdit(host);
  QSignalSpy changes(edit, &TDirectionEdit::OnChange);
  QSignalSpy clicks(edit, &TDirectionEdit::OnClick);

  QTest::mouseClick(edit, Qt::LeftButton, {}, CenterOf(edit, 2));
  EXPECT_EQ(edit->Direction(), 2);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_TRUE(edit->hasFocus());

  // The middle of the circle is no point: nothing changes, the click stays.
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(26, 26));
  EXPECT_EQ(edit->Direction(), 2);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(clicks.count(), 2);

  // Any button picks; only the left one clicks.
  QTest::mouseClick(edit, Qt::RightButton, {}, CenterOf(edit, 6));
  EXPECT_EQ(edit->Direction(), 6);
  EXPECT_EQ(clicks.count(), 2);

  // Both presses of a double click pick.
  QTest::mouseDClick(edit, Qt::LeftButton, {}, CenterOf(edit, 5));
  EXPECT_EQ(edit->Direction(), 5);
  EXPECT_EQ(changes.count(), 3);
}

TEST(DirectionEdit, ArrowKeysStepAndWrap) {
  brwtest::THost host(80, 60);
  TDirectionEdit* edit = ShownEdit(host);
  edit->setFocus();
  // Left and Up step back, Right and Down step forward, and both wrap between 0 and 7.
  const struct {
    int from;
    Qt::Key key;
    int to;
  } steps[] = {{0, Qt::Key_Left, 7}, {7, Qt::Key_Right, 0}, {0, Qt::Key_Up, 7},
               {7, Qt::Key_Down, 0}, {3, Qt::Key_Left, 2},  {3, Qt::Key_Down, 4}};
  for (const auto& s : steps) {
    edit->SetDirection(s.from);
    QTest::keyClick(edit, s.key);
    EXPECT_EQ(edit->Direction(), s.to) << s.from << " " << s.key;
  }
  // Created after the loop so that only the Home key could be counted.
  QSignalSpy changes(edit, &TDirectionEdit::OnChange);
  QTest::keyClick(edit, Qt::Key_Home);
  EXPECT_EQ(changes.count(), 0);
}

TEST(DirectionEdit, PaintedPoints) {
  TDirectionEdit edit;
  TBitmap bitmap;
  edit.PaintTo(bitmap);
  ASSERT_EQ(bitmap.Width(), 54);
  ASSERT_EQ(bitmap.Height(), 54);
  // The background is the colour behind the control; the active point is
  // red with its middle lit 77 % toward white; the others are highlights.
  EXPECT_EQ(PixelAt(bitmap, 0, 0), ColorToRGB(clBtnFace));
  EXPECT_EQ(PixelAt(bitmap, 26, 26), ColorToRGB(clBtnFace));
  // The middle of point 0: red stays at 255, while green and blue rise to 255 x 77 / 100 = 196,
  // which is C4.
  EXPECT_EQ(PixelAt(bitmap, 26, 6), TColor(0xC4C4FF));
  EXPECT_EQ(PixelAt(bitmap, 46, 26), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(PixelAt(bitmap, 20, 46), TColor(0x000000)) << "the outline of point 4";

  // A filter that was cut short leaves the lit spot alone.
  FilterProgressState().Aborted = true;
  edit.PaintTo(bitmap);
  EXPECT_TRUE(FilterProgressState().Aborted);
  ResetFilterProgress();
  EXPECT_EQ(PixelAt(bitmap, 26, 6), TColor(0xC4C4FF));

  // Disabled: outlines only.
  edit.setEnabled(false);
  // The same bitmap is used again, so the background must be repainted to remove the filled
  // points.
  edit.PaintTo(bitmap);
  EXPECT_EQ(PixelAt(bitmap, 26, 6), ColorToRGB(clBtnFace));
  EXPECT_EQ(PixelAt(bitmap, 46, 26), ColorToRGB(clBtnFace));
}

TEST(DirectionEdit, Render) {
  brwtest::THost host(250, 70);
  auto* plain = new TDirectionEdit(&host);
  plain->move(4, 8);
  plain->SetDirection(1);
  auto* axis = new TDirectionEdit(&host);
  axis->setGeometry(64, 8, 54, 54);
  // The count has to come first, since changing it clears both symmetry and direction.
  axis->SetItemCount(12);
  axis->SetSymmetry(true);
  axis->SetDirection(2);
  axis->SetActiveColor(clBlue);
  auto* big = new TDirectionEdit(&host);
  big->setGeometry(124, 4, 62, 62);
  big->SetItemCount(4);
  big->SetItemRadius(10);
  big->SetActiveColor(clGreen);
  big->SetDirection(3);
  auto* disabled = new TDirectionEdit(&host);
  disabled->move(192, 8);
  disabled->setEnabled(false);
  host.Show();
  brwtest::SaveRender(&host, "DirectionEdit");
}
