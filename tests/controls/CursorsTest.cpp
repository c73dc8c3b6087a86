/*
 * Checks how cursor ids turn into Qt cursors: fixed shapes for standard ids, a registry for
 * positive ids, and bitmap cursors loaded from resources. Lookups go through CursorFor, which
 * gives the arrow for an id it does not know. The tests do not unregister what they add.
 */
#include "platform/ui/Cursors.h"

#include <gtest/gtest.h>

#include <QPixmap>

TEST(Cursors, StandardIdsMapToQtShapes) {
  const struct {
    TCursor id;
    Qt::CursorShape shape;
  } cases[] = {
      {crDefault, Qt::ArrowCursor},     {crNone, Qt::BlankCursor},
      {crArrow, Qt::ArrowCursor},       {crCross, Qt::CrossCursor},
      {crIBeam, Qt::IBeamCursor},       {crSizeNESW, Qt::SizeBDiagCursor},
      {crSizeNS, Qt::SizeVerCursor},    {crSizeNWSE, Qt::SizeFDiagCursor},
      {crSizeWE, Qt::SizeHorCursor},    {crHourGlass, Qt::WaitCursor},
      {crNo, Qt::ForbiddenCursor},      {crHandPoint, Qt::PointingHandCursor},
      {crSizeAll, Qt::SizeAllCursor},   {-5, Qt::ArrowCursor},
      {-1000, Qt::ArrowCursor},
  };
  // Ids -5 and -1000 exercise the arrow fallback for negative ids; the streamed id tells which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(CursorFor(c.id).shape(), c.shape) << "id " << c.id;
}

TEST(Cursors, RegistryHoldsPositiveIdsOnly) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  RegisterCursor(15, QCursor(pixmap, 3, 4));
  EXPECT_EQ(CursorFor(15).shape(), Qt::BitmapCursor);
  EXPECT_EQ(CursorFor(15).hotSpot(), QPoint(3, 4));

  RegisterCursor(15, QCursor(Qt::SizeAllCursor));  // replaces
  EXPECT_EQ(CursorFor(15).shape(), Qt::SizeAllCursor);

  EXPECT_EQ(CursorFor(16).shape(), Qt::ArrowCursor);  // never registered

  // Neither call takes effect: the lookups below still give the cross and the arrow, with 0 as the
  // edge just outside the positive range.
  RegisterCursor(crCross, QCursor(Qt::WaitCursor));  // standard ids stay fixed
  RegisterCursor(0, QCursor(Qt::WaitCursor));
  EXPECT_EQ(CursorFor(crCross).shape(), Qt::CrossCursor);
  EXPECT_EQ(CursorFor(crDefault).shape(), Qt::ArrowCursor);
}

TEST(Cursors, ProgramCursorsComeFromTheResourcesWithTheirHotSpots) {
  // Must precede the lookups, since an unregistered id would give the arrow and fail the bitmap
  // check.
  LoadProgramCursors();
  const struct {
    TCursor id;
    QPoint hotSpot;
  } cases[] = {{crPipette, {1, 30}}, {crEditPoint, {1, 30}}, {crMoveAll, {15, 15}}};
  for (const auto& c : cases) {
    const QCursor cursor = CursorFor(c.id);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << "id " << c.id;
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32)) << "id " << c.id;
    EXPECT_EQ(cursor.hotSpot(), c.hotSpot) << "id " << c.id;
  }
}
