/*
 * Maps integer cursor ids to QCursor values. CursorFor splits them by sign: positive ids are
 * looked up in a process-wide registry, the rest go through a switch to a Qt shape, and both paths
 * fall back to the arrow. LoadProgramCursors fills the registry through RegisterCursor, whose
 * first accepted call also hooks the clean-up that empties it when the application object goes.
 */
#include "platform/ui/Cursors.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QString>
#include <map>

namespace {

std::map<TCursor, QCursor>& Registry() {
  static std::map<TCursor, QCursor> registry;
  return registry;
}

bool cleanupHooked = false;

// Run by the application object's destructor.
void ClearRegistry() {
  Registry().clear();
  // Qt runs a post routine once, so the flag is reset and a registration under a later application
  // object hooks the clean-up again.
  cleanupHooked = false;
}

Qt::CursorShape StandardShape(TCursor id) {
  switch (id) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;  // crDefault, crArrow and unknown ids
  }
}

}  // namespace

void RegisterCursor(TCursor id, const QCursor& cursor) {
  if (id <= 0) return;
  if (!cleanupHooked) {
    qAddPostRoutine(ClearRegistry);
    cleanupHooked = true;
  }
  Registry()[id] = cursor;
}

QCursor CursorFor(TCursor id) {
  if (id > 0) {
    // Uses find rather than operator[], so that asking for an unknown id adds no entry to the map.
    auto it = Registry().find(id);
    return it != Registry().end() ? it->second : QCursor(Qt::ArrowCursor);
  }
  return QCursor(StandardShape(id));
}

// Outside any namespace, as the resource initialiser must be.
static void InitCursorResources() { Q_INIT_RESOURCE(cursors); }

void LoadProgramCursors() {
  InitCursorResources();
  struct TCursorPicture {
    TCursor id;
    const char* file;
    int hotX, hotY;
  };
  static constexpr TCursorPicture kPictures[] = {
      {crPipette, ":/cursors/pipette.png", 1, 30},
      {crEditPoint, ":/cursors/pen.png", 1, 30},
      {crMoveAll, ":/cursors/move.png", 15, 15},
  };
  for (const TCursorPicture& p : kPictures) {
    const QPixmap picture(QString::fromLatin1(p.file));
    // A picture that fails to load is not registered, so CursorFor answers the arrow for its id.
    if (!picture.isNull()) RegisterCursor(p.id, QCursor(picture, p.hotX, p.hotY));
  }
}
