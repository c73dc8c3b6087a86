// Reading and writing the path file (.zrv); see PathFile.h for the layout.
#include "formats/PathFile.h"

#include <array>
#include <cstring>

#include "platform/core/ByteOrder.h"
#include "platform/core/Stream.h"

bool ShowPathFileErrors = true;

namespace {

// The limit itself is allowed: 1048576 passes and 1048577 raises EPathFileError.
int32_t Coordinate(const uint8_t* p) {
  const int32_t v = GetInt32(p);
  if (v < -PathCoordinateLimit || v > PathCoordinateLimit) throw EPathFileError();
  return v;
}

TPoint PointAt(const uint8_t* p) { return TPoint{Coordinate(p), Coordinate(p + 4)}; }

}  // namespace

void ReadPathData(TStream& Stream, TPathFileData& Data) {
  uint8_t head[PathFileHeaderSize];
  // The signature is read and compared before the rest of the header, so a file of another kind is
  // called invalid even when it is shorter than 60 bytes.
  Stream.ReadBuffer(head, 16);
  if (std::memcmp(head, PathFileSignature.data(), 16) != 0) throw EPathFileError();
  Stream.ReadBuffer(head + 16, PathFileHeaderSize - 16);
  Data.Bezier = GetInt32(head + 48) > 0;
  Data.Closed = GetInt32(head + 52) > 0;
  const int32_t n = GetInt32(head + 56);
  Data.Vertices.clear();
  // A zero or negative count gives an empty path, not an error.
  if (n <= 0) return;
  const int64_t recordSize = Data.Bezier ? PathVertexSizeBezier : PathVertexSizeLine;
  // The count is checked against what the file holds before any allocation.
  if (int64_t(n) * recordSize > Stream.Remaining()) throw EReadError("Path file too short");
  // The check above bounds this by the bytes present: three Bezier records need 96.
  Data.Vertices.reserve(size_t(n));
  uint8_t rec[PathVertexSizeBezier];
  for (int32_t i = 0; i < n; ++i) {
    Stream.ReadBuffer(rec, recordSize);
    TPathVertexData v;
    v.Point = PointAt(rec);
    if (Data.Bezier) {
      v.Control1 = PointAt(rec + 8);
      v.Control1Enabled = GetInt32(rec + 16) > 0;
      v.Control2 = PointAt(rec + 20);
      v.Control2Enabled = GetInt32(rec + 28) > 0;
    }
    Data.Vertices.push_back(v);
  }
}

void WritePathData(TStream& Stream, const TPathFileData& Data) {
  // The buffer starts as zeros, which is what fills the reserved bytes 16 to 47; only the
  // signature, flags and count are put over them.
  std::vector<uint8_t> out(size_t(PathFileHeaderSize), 0);
  std::memcpy(out.data(), PathFileSignature.data(), 16);
  PutInt32(out.data() + 48, Data.Bezier ? 1 : 0);
  PutInt32(out.data() + 52, Data.Closed ? 1 : 0);
  PutInt32(out.data() + 56, static_cast<int32_t>(Data.Vertices.size()));
  const size_t recordSize = Data.Bezier ? PathVertexSizeBezier : PathVertexSizeLine;
  out.reserve(out.size() + Data.Vertices.size() * recordSize);
  for (const TPathVertexData& v : Data.Vertices) {
    uint8_t rec[PathVertexSizeBezier];
    PutInt32(rec, v.Point.X);
    PutInt32(rec + 4, v.Point.Y);
    if (Data.Bezier) {
      PutInt32(rec + 8, v.Control1.X);
      PutInt32(rec + 12, v.Control1.Y);
      PutInt32(rec + 16, v.Control1Enabled ? 1 : 0);
      PutInt32(rec + 20, v.Control2.X);
      PutInt32(rec + 24, v.Control2.Y);
      PutInt32(rec + 28, v.Control2Enabled ? 1 : 0);
    }
    // Without Bezier only the first 8 bytes of rec have been set, and recordSize keeps the other
    // 24 out of the file.
    out.insert(out.end(), rec, rec + recordSize);
  }
  // The file goes out in one write, after the whole of it has been built.
  Stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}
