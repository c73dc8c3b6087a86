// The selection file's reader and drawer for the picture of a .zrs file
// (formats/ZrsImage.h), over the selection shapes.
#include "document/selection/selection.h"
#include "formats/BmpOE2.h"
#include "formats/ZrsImage.h"

namespace {

class TShapeFileReader : public TZrsShapeReader {
 public:
  bool Read(TStream& Stream, int& Kind, TRect& Rect) override {
    // A bad file is the dispatcher's error to report; on a worker a
    // message box cannot be shown at all.
    manager_.QuietFileErrors = QuietReading;
    TMyShape shape = ssRect;
    if (!manager_.LoadFromStream(Stream, shape, Rect)) return false;
    Kind = shape;
    return true;
  }
  void Draw(TBitmap& Target, const TRect& Rect, int Kind) override {
    manager_.ClipRect = TRect{0, 0, Target.Width(), Target.Height()};
    manager_.DrawShape(Target, Rect, 0, static_cast<TMyShape>(Kind));
  }

 private:
  TShapeManager manager_;
};

std::unique_ptr<TZrsShapeReader> CreateShapeFileReader() { return std::make_unique<TShapeFileReader>(); }

const bool ShapeFileReaderInstalled = (SetZrsShapeReaderFactory(&CreateShapeFileReader), true);

}  // namespace
