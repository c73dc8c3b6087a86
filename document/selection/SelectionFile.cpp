// The selection file (.zrs) of the selection shapes, over its reader and
// writer (formats/ZrsFile.h).
#include <cstdlib>
#include <cstring>

#include "controls/MyMsgDlg.h"
#include "document/selection/selection.h"
#include "formats/ZrsFile.h"
#include "formats/ZrsImage.h"
#include "formats/registry.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"

namespace {

void ReportFileError(bool Quiet) {
  if (ShowFileErrors && !Quiet) ShowMessageBox(GetShpMsgStreamError, MsgError, MsgBtnOk);
}

}  // namespace

// ---------------------------------------------------------- writing

bool TShapeManager::SaveToStream(TStream& Stream, TMyShape Shape, const TRect& Rect) const {
  try {
    TZrsShapeView view;
    if (Shape == ssPolygon || Shape == ssPolyline) {
      view.Kind = TZrsKind::Polygon;
      view.Points = Points;
    } else if (Shape == ssBitmap) {
      view.Kind = TZrsKind::Binary;
      view.Points = Points;
      view.Flags = EdgeFlags;
    } else {
      view.Kind = TZrsKind::Predefined;
      view.Code = ShapeToFileCode(Shape);
      view.Width = std::llabs(int64_t(Rect.Right) - Rect.Left);
      view.Height = std::llabs(int64_t(Rect.Bottom) - Rect.Top);
    }
    WriteZrsFile(Stream, view);
    return true;
  } catch (const std::exception&) {
    ReportFileError(QuietFileErrors);
    return false;
  }
}

bool TShapeManager::SaveToFile(const std::filesystem::path& FileName, TMyShape Shape,
                               const TRect& Rect) const {
  // Creating the temporary file may raise to the caller; everything after
  // it answers false and leaves the old file as it was.
  TSafeSaveStream stream(FileName);
  if (!SaveToStream(stream, Shape, Rect)) return false;
  try {
    stream.Commit();
  } catch (const std::exception&) {
    ReportFileError(QuietFileErrors);
    return false;
  }
  return true;
}

// ---------------------------------------------------------- reading

bool TShapeManager::LoadFromStream(TStream& Stream, TMyShape& Shape, TRect& Rect) {
  try {
    TZrsFileContent content = ReadZrsFile(Stream);
    if (content.Kind == TZrsKind::Predefined) {
      if (!IsValidShapeCode(content.Code)) throw EReadError("Invalid selection file");
      // A predefined shape keeps the manager's stored points.
      Shape = FileCodeToShape(content.Code);
      Rect = TRect{0, 0, int32_t(content.Width), int32_t(content.Height)};
      return true;
    }
    const bool binary = content.Kind == TZrsKind::Binary;
    Clear();
    Points = std::move(content.Points);
    EdgeFlags = std::move(content.Flags);
    TRect b;
    PointsBounds(Points, b);
    OffsetPoints(Points, -b.Left, -b.Top);
    Bounds = TRect{0, 0, b.Right - b.Left, b.Bottom - b.Top};
    Shape = binary ? ssBitmap : ssPolygon;
    Rect = TRect{0, 0, Bounds.Right + 1, Bounds.Bottom + 1};
    return true;
  } catch (const std::exception&) {
    // Stream errors, bad data and allocation failures alike.
  }
  Clear();
  ReportFileError(QuietFileErrors);
  return false;
}

bool TShapeManager::LoadFromFile(const std::filesystem::path& FileName, TMyShape& Shape,
                                 TRect& Rect) {
  TFileStream stream(FileName, fmOpenRead);
  return LoadFromStream(stream, Shape, Rect);
}

// ---- registration with the image files --------------------------------------

// The picture class of selection files: the shape drawn as an image
// (formats/ZrsImage.h).
const TGraphicClassInfo TZrsImageClass{"TZrsImage", &CreateGraphicOf<TZrsImage>};

namespace {
const TFormatRegistration SelectionFormat(&TZrsImageClass,
                                          {{"zrs", &FormatNameSelection, {}, ftRaster}}, true);
}  // namespace
