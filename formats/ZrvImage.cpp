/*
 * Turns a path file into a picture by reading the vertices, measuring them, shrinking them in
 * preview mode and stroking the outline on a white bitmap. LoadFromStream runs these steps in that
 * order, and they share the vertex list: the bitmap takes its size from the same coordinates that
 * are later drawn. The functions at the end register the format and connect loading to the
 * dispatcher.
 */
#include "formats/ZrvImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "formats/BmpOE2.h"
#include "formats/FileRoutines.h"
#include "formats/PathFile.h"
#include "formats/ZrsImage.h"  // the preview box and the colours
#include "pixel/OutlineDrawers.h"
#include "pixel/Polygon24.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Numbers.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Canvas.h"

namespace {

[[noreturn]] void Refuse() { throw EReadError(""); }

// The cast relies on a scale between 0 and 1, the only kind FitPathToBox passes, so the result
// stays within 32 bits.
int32_t ScaleCoordinate(int32_t V, double Scale) { return static_cast<int32_t>(Round(V * Scale)); }

}  // namespace

void TZrvImage::ReadPath(TStream& Stream) {
  // The one reader of the path file, with its limits, the editor's too.
  TPathFileData data;
  // Replaces the path reader's own message with the empty one; exceptions of other types pass
  // through.
  try {
    ReadPathData(Stream, data);
  } catch (const EReadError&) {
    Refuse();
  }
  // A picture needs a line at least.
  if (data.Vertices.size() < 2) Refuse();
  std::vector<TZrvVertex> vertices;
  vertices.reserve(data.Vertices.size());
  for (const TPathVertexData& v : data.Vertices)
    vertices.push_back({v.Point.X, v.Point.Y, v.Control1.X, v.Control1.Y, v.Control1Enabled, v.Control2.X,
                        v.Control2.Y, v.Control2Enabled});
  // The members change only once every check has passed, so a refused file leaves the previous
  // path in place.
  Bezier = data.Bezier;
  Closed = data.Closed;
  Vertices = std::move(vertices);
}

TZrvImage::TBounds TZrvImage::PathBounds() const {
  TBounds b;
  if (Vertices.empty()) return b;
  // Starting from the opposite extremes lets the first point set all four sides. An empty path has
  // returned zero bounds before this.
  b.Left = b.Top = std::numeric_limits<int64_t>::max();
  b.Right = b.Bottom = std::numeric_limits<int64_t>::min();
  auto add = [&b](int64_t x, int64_t y) {
    b.Left = std::min(b.Left, x);
    b.Top = std::min(b.Top, y);
    b.Right = std::max(b.Right, x);
    b.Bottom = std::max(b.Bottom, y);
  };
  for (const TZrvVertex& v : Vertices) {
    add(v.X, v.Y);
    // Control points count whether or not their enabled flags are set, because BuildPolyline
    // passes them on without looking at the flags.
    if (Bezier) {
      add(v.C1X, v.C1Y);
      add(v.C2X, v.C2Y);
    }
  }
  // Makes the far sides exclusive: x from 10 to 19 gives Right 20 and a width of 10.
  b.Right += 1;
  b.Bottom += 1;
  return b;
}

void TZrvImage::FitPathToBox(int Box) {
  const TBounds b = PathBounds();
  // An axis one pixel long has nothing to scale (and would divide by zero).
  double scale = std::numeric_limits<double>::infinity();
  // A path 399 wide and 100 high in a box of 200 gets min(199/398, 199/99) = 0.5, so x from 0 to
  // 398 becomes 0 to 199, exactly 200 pixels.
  if (b.Width() > 1) scale = std::min(scale, double(Box - 1) / double(b.Width() - 1));
  if (b.Height() > 1) scale = std::min(scale, double(Box - 1) / double(b.Height() - 1));
  // Also catches the infinity left when neither axis could be scaled.
  if (!(scale < 1)) return;
  for (TZrvVertex& v : Vertices) {
    v.X = ScaleCoordinate(v.X, scale);
    v.Y = ScaleCoordinate(v.Y, scale);
    v.C1X = ScaleCoordinate(v.C1X, scale);
    v.C1Y = ScaleCoordinate(v.C1Y, scale);
    v.C2X = ScaleCoordinate(v.C2X, scale);
    v.C2Y = ScaleCoordinate(v.C2Y, scale);
  }
}

TFloatPointArray TZrvImage::BuildPolyline() const {
  TFloatPointArray points;
  const size_t n = Vertices.size();
  if (n == 0) return points;
  auto vertex = [this](size_t i) { return TFloatPoint{double(Vertices[i].X), double(Vertices[i].Y)}; };
  if (!Bezier) {
    points.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) points.push_back(vertex(i));
    if (Closed) points.push_back(vertex(0));
    return points;
  }
  // A curve is a chain of vertex, its second control point, the next vertex's first control point,
  // next vertex. Neighbouring segments share their end, so three vertices give 7 points open and
  // 10 closed.
  points.reserve(3 * n + 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    points.push_back(vertex(i));
    points.push_back(TFloatPoint{double(Vertices[i].C2X), double(Vertices[i].C2Y)});
    points.push_back(TFloatPoint{double(Vertices[i + 1].C1X), double(Vertices[i + 1].C1Y)});
  }
  points.push_back(vertex(n - 1));
  if (Closed) {
    points.push_back(TFloatPoint{double(Vertices[n - 1].C2X), double(Vertices[n - 1].C2Y)});
    points.push_back(TFloatPoint{double(Vertices[0].C1X), double(Vertices[0].C1Y)});
    points.push_back(vertex(0));
  }
  return points;
}

void TZrvImage::DrawPath() {
  const TFloatPointArray points = BuildPolyline();
  const TRect whole{0, 0, Width(), Height()};
  if (Bezier)
    DrawBezierOutline(*this, points, OwnFileDrawColor, whole);
  else
    DrawPolyline(*this, points, OwnFileDrawColor, false, true, 100, whole);
}

void TZrvImage::LoadFromStream(TStream& Stream) {
  ReadPath(Stream);
  TBounds b = PathBounds();
  // Checked in 64 bits before the casts below, which would otherwise cut the value.
  if (b.Width() > std::numeric_limits<int32_t>::max() || b.Height() > std::numeric_limits<int32_t>::max())
    Refuse();
  // Kept before any shrinking, so the dispatcher reports the stored size even for a preview.
  PathWidth = int(b.Width());
  PathHeight = int(b.Height());
  if (ThumbnailMode) {
    FitPathToBox(OwnFilePreviewBox);
    // The vertices have moved, so the bitmap must be sized from fresh bounds.
    b = PathBounds();
  }
  CheckBitmapSize(b.Width(), b.Height(), 24);
  TBitmap drawing;
  drawing.SetPixelFormat(TPixelFormat::pf24bit);
  drawing.Canvas().Brush.Color = OwnFileBackColor;
  drawing.SetSize(int(b.Width()), int(b.Height()));
  drawing.Canvas().FillRect(TRect{0, 0, drawing.Width(), drawing.Height()});
  TBitmap::operator=(std::move(drawing));
  Canvas().Brush.Color = OwnFileBackColor;
  // Has to follow the move above, since it draws on this object and not on the local drawing.
  DrawPath();
}

namespace {

void LoadZrvForDispatcher(TGraphic& Graphic, const std::filesystem::path& FileName) {
  auto& image = static_cast<TZrvImage&>(Graphic);
  image.ThumbnailMode = PreviewMode;
  image.LoadFromFile(FileName);
  OptionsOE.LoadedWidth = image.PathWidth;
  OptionsOE.LoadedHeight = image.PathHeight;
}

void ZrvToBitmap(TGraphic& Graphic, TBitmap& Bitmap) {
  auto& image = static_cast<TZrvImage&>(Graphic);
  Bitmap = std::move(static_cast<TBitmap&>(image));
  Bitmap.Changed();
}

bool IsPathContent(const uint8_t* Head, size_t Size) {
  // The size test comes first so that a short head is not compared past its end.
  return Size >= PathFileSignature.size() && std::memcmp(Head, PathFileSignature.data(), PathFileSignature.size()) == 0;
}

const TGraphicClassInfo TZrvImageClass{"TZrvImage", &CreateGraphicOf<TZrvImage>, IsPathContent};
const TFormatRegistration PathFormat(&TZrvImageClass, {{"zrv", &FormatNamePath, {}, ftRaster}}, true);
const TReaderRegistration ZrvReader(TReaderSlot::Zrv, {IsZrvFileName, &CreateGraphicOf<TZrvImage>,
                                                       LoadZrvForDispatcher, ZrvToBitmap, IsPathContent});

}  // namespace
