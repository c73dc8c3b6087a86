/*
 * Reads a WMF or EMF picture and replays its drawing records on a QPainter. LoadFromStream
 * identifies the format, works out the pixel size and logical bounds and keeps the raw bytes; Draw
 * builds the bounds-to-target transform and hands the bytes to PlayWmf or PlayEmf. Those loops
 * walk the records through TRecord and feed TPlayer, which holds the device-context state, its
 * save stack and the object table, and passes changes to the painter with Apply. RenderToBitmap
 * draws over a filled image. Loading must come first: with no data, Draw does nothing and
 * RenderToBitmap clears the bitmap.
 */
#include "platform/ui/Metafile.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/ui/BitmapImage.h"

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("Invalid metafile"); }

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr int kMaxObjects = 65535;
// Bounds the memory that a file full of save records can make the player use.
constexpr int kMaxSavedStates = 1024;
// A bitmap inside a record may hold at most this many pixels.
constexpr int64_t kMaxDibPixels = int64_t(1) << 26;

// A bounded little-endian reader over one record's bytes.
class TRecord {
 public:
  // Keeps only the pointer, so the bytes must outlive the reader.
  TRecord(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t Size() const { return n_; }
  // Compares by subtraction because at + count could wrap around for offsets taken from a file.
  // With n_ = 10, at = 8 and count = 4 the test is 4 <= 2, so the range is refused.
  bool Has(size_t at, size_t count) const { return at <= n_ && count <= n_ - at; }
  // A read past the end gives 0, here and in the readers built on this one, so the record cases
  // can fetch fields of a short record without a test of their own.
  uint16_t U16(size_t at) const { return Has(at, 2) ? uint16_t(p_[at] | (p_[at + 1] << 8)) : 0; }
  int16_t I16(size_t at) const { return int16_t(U16(at)); }
  uint32_t U32(size_t at) const { return Has(at, 4) ? uint32_t(U16(at)) | (uint32_t(U16(at + 2)) << 16) : 0; }
  int32_t I32(size_t at) const { return int32_t(U32(at)); }
  float F32(size_t at) const {
    const uint32_t v = U32(at);
    float f;
    std::memcpy(&f, &v, 4);
    // Infinity or NaN from the file would spread through every later transform product, so it
    // becomes 0.
    return std::isfinite(f) ? f : 0.0f;
  }
  // Unlike the number readers this one checks nothing: callers test the range with Has before they
  // read through the pointer.
  const uint8_t* At(size_t at) const { return p_ + at; }

 private:
  const uint8_t* p_;
  size_t n_;
};

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. The top byte is ignored.
QColor ColorOf(uint32_t ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }

// One graphics object of the table.
struct TObject {
  // The kind tells which of the fields below count; Select reads no others. None marks a free
  // slot.
  enum Kind { None, Pen, Brush, Font, Other } kind = None;
  QPen pen;
  QBrush brush;
  QFont font;
  double fontHeight = 0;  // logical units; 0 = default
  double escapement = 0;  // degrees
};

// What a save record stacks and a restore record brings back. The painter holds its own copy of
// the pen, brush, transform and clip, so a change to those needs TPlayer::Apply; colours of text
// and background, alignment and fill rule are read at each drawing call and need none.
struct TDcState {
  QPen pen{QColor(Qt::black), 0};
  QBrush brush{QColor(Qt::white)};
  QFont font;
  double fontHeight = 12;
  double escapement = 0;
  QColor textColor{Qt::black};
  QColor bkColor{Qt::white};
  bool opaqueBk = true;
  unsigned textAlign = 0;
  Qt::FillRule fillRule = Qt::OddEvenFill;
  QPointF position;
  int mapMode = 1;  // MM_TEXT
  QPointF windowOrg, viewportOrg;
  QSizeF windowExt{1, 1}, viewportExt{1, 1};
  bool windowExtSet = false, viewportExtSet = false;
  QTransform world;
  std::optional<QRectF> clip;  // logical rectangle
};

QPen MakePen(unsigned style, double width, uint32_t color) {
  QPen pen(ColorOf(color));
  pen.setWidthF(std::clamp(width, 0.0, 100000.0));
  // Width 0 makes a cosmetic pen, a thin line whatever the scale; width 1 is one logical unit and
  // scales with the picture.
  if (width <= 1) pen.setCosmetic(width <= 0);
  // The low four bits hold the dash style. The bits above them are masked off, and values outside
  // 1 to 5 come out solid.
  switch (style & 0x0F) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    case 5: pen.setStyle(Qt::NoPen); break;
    default: pen.setStyle(Qt::SolidLine); break;
  }
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

QBrush MakeBrush(unsigned style, uint32_t color, unsigned hatch) {
  if (style == 1) return QBrush(Qt::NoBrush);  // BS_NULL
  if (style == 2) {                            // BS_HATCHED
    static const Qt::BrushStyle kHatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                            Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // The index comes from the file, so one past the table's six patterns falls back to a solid
    // brush.
    return QBrush(ColorOf(color), hatch < 6 ? kHatch[hatch] : Qt::SolidPattern);
  }
  return QBrush(ColorOf(color));  // solid; patterns are drawn in their colour
}

QFont MakeFont(double height, int weight, bool italic, bool underline, bool strikeOut, const QString& face) {
  QFont font(face.isEmpty() ? QStringLiteral("Sans Serif") : face);
  // The sign of the height is dropped, so -16 and 16 both give 16 pixels. The lower limit matters
  // because Qt refuses a pixel size of 0 or less.
  font.setPixelSize(std::clamp(int(std::lround(std::fabs(height))), 1, 10000));
  // Weight 0 means no preference and keeps the font's default; others are held to the 100 to 900
  // scale.
  if (weight > 0) font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStrikeOut(strikeOut);
  return font;
}

// A DIB (header, colour table, bits) as an image, through the bitmap's own
// checked reader; a null image when it is refused.
QImage DecodeDib(const TRecord& r, size_t infoAt, size_t infoSize, size_t bitsAt, size_t bitsSize) {
  // Both ranges are checked before any pointer is formed from them, and 12 bytes is the smallest
  // DIB header there is.
  if (!r.Has(infoAt, infoSize) || !r.Has(bitsAt, bitsSize) || infoSize < 12) return {};
  const uint32_t headerSize = r.U32(infoAt);
  if (headerSize >= 40) {
    const int64_t w = r.I32(infoAt + 4), h = r.I32(infoAt + 8);
    // Refuses oversized pictures before anything is allocated for them. A negative height marks
    // rows stored top-down, hence the absolute value; the 64-bit product of two 32-bit sides
    // cannot overflow.
    if (w <= 0 || h == 0 || w * std::llabs(h) > kMaxDibPixels) return {};
  }
  // The reader expects a BMP file, so the 14-byte file header that a DIB lacks is built in front
  // of it. With 40 bytes of info and 1000 of bits, the total is 1054 and the bits start at offset
  // 54.
  std::vector<uint8_t> file(14);
  file[0] = 'B';
  file[1] = 'M';
  const uint32_t total = uint32_t(14 + infoSize + bitsSize), offset = uint32_t(14 + infoSize);
  std::memcpy(&file[2], &total, 4);
  std::memcpy(&file[10], &offset, 4);
  file.insert(file.end(), r.At(infoAt), r.At(infoAt) + infoSize);
  file.insert(file.end(), r.At(bitsAt), r.At(bitsAt) + bitsSize);
  // A bitmap the reader refuses costs only its own record: the null image makes the caller skip it
  // and the rest of the picture still plays.
  try {
    TMemoryStream stream(std::move(file));
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    return BitmapToImage(bitmap);
  } catch (const Exception&) {
    return {};
  }
}

// Whether the font engine can render glyphs of PixelSize under Device: a
// transform taken from a file may squash them to a sliver, stretch them
// hugely or pull them far out of shape, and the engine then fails (or
// crashes) rendering them. The rest is drawn as outlines.
bool GlyphTransformFits(const QTransform& Device, int PixelSize) {
  if (!Device.isAffine()) return false;
  const double a = Device.m11(), b = Device.m12(), c = Device.m21(), d = Device.m22();
  // The largest and smallest stretch of the linear part (its singular values).
  const double squares = a * a + b * b + c * c + d * d, det = std::fabs(a * d - b * c);
  // For a scale of 2 by 0.5, squares is 4.25 and det is 1, so this is sqrt((4.25 + 3.75) / 2) = 2
  // and the smallest stretch is 1 / 2 = 0.5. The max guards the inner root against a tiny negative
  // from rounding when both stretches are equal.
  const double largest = std::sqrt((squares + std::sqrt(std::max(0.0, squares * squares - 4 * det * det))) / 2);
  // A zero determinant flattens the glyphs to a line; leaving here also keeps the division below
  // meaningful.
  if (!std::isfinite(largest) || largest <= 0 || det <= 0) return false;
  const double smallest = det / largest;
  // With stretches 2 and 0.5 the ratio is 4, within 8, and a 12 pixel font lands between 6 and 24
  // device pixels, so it fits.
  return largest <= 8 * smallest && PixelSize * smallest >= 1 && PixelSize * largest <= 4096;
}

class TPlayer {
 public:
  // The object table gets its full size here and is not resized later, so pointers from NewObject
  // stay valid while records are played.
  TPlayer(QPainter& painter, const QTransform& toTarget, int objects)
      : p_(painter), toTarget_(toTarget), objects_(size_t(std::clamp(objects, 0, kMaxObjects))) {
    state_.font = MakeFont(state_.fontHeight, 400, false, false, false, {});
    Apply();
  }

  TDcState state_;

  // The logical-to-device transform of the current state.
  QTransform PageTransform() const {
    QTransform page;
    const TDcState& s = state_;
    if (s.mapMode == 8 || s.mapMode == 7) {  // anisotropic, isotropic
      // Without a viewport extent, or with a zero window extent that would divide by zero, the
      // axis keeps the factor 1.
      double sx = s.viewportExtSet && s.windowExt.width() != 0 ? s.viewportExt.width() / s.windowExt.width() : 1;
      double sy = s.viewportExtSet && s.windowExt.height() != 0 ? s.viewportExt.height() / s.windowExt.height() : 1;
      // Isotropic mapping uses the smaller factor on both axes but keeps each axis's direction: 2
      // and -3 become 2 and -2.
      if (s.mapMode == 7) {
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      // QTransform applies the last call to a point first: subtract the window origin, scale, add
      // the viewport origin. With window origin 100, factor 2 and viewport origin 10, x = 150
      // becomes 50 * 2 + 10 = 110.
      page.translate(s.viewportOrg.x(), s.viewportOrg.y());
      page.scale(sx, sy);
      page.translate(-s.windowOrg.x(), -s.windowOrg.y());
    } else {
      page.translate(s.viewportOrg.x() - s.windowOrg.x(), s.viewportOrg.y() - s.windowOrg.y());
    }
    return page;
  }
  // WMF: the window is mapped onto the whole picture.
  bool wmf = false;
  QRectF wmfBounds;

  // Hands the current state to the painter. Any code that changes the pen, brush, mapping, world
  // transform or clip in state_ has to call this before the next figure is drawn.
  void Apply() {
    QTransform t;
    if (wmf) {
      const TDcState& s = state_;
      QRectF window = s.windowExtSet ? QRectF(s.windowOrg, s.windowExt) : wmfBounds;
      // A window of zero width or height would divide by zero below, so the picture's own bounds
      // stand in for it.
      if (window.width() == 0 || window.height() == 0) window = wmfBounds;
      t.translate(wmfBounds.left(), wmfBounds.top());
      // A window of 2000 by 1000 over bounds of 1000 by 500 gives the factor 0.5 on both axes, so
      // the window's far corner lands on that of the bounds.
      t.scale(wmfBounds.width() / window.width(), wmfBounds.height() / window.height());
      t.translate(-window.left(), -window.top());
    } else {
      // In Qt's products the left factor acts first: the world transform, then the page mapping
      // and, below, the step to the target.
      t = state_.world * PageTransform();
    }
    p_.setTransform(t * toTarget_);
    p_.setPen(state_.pen);
    p_.setBrush(state_.brush);
    // QPainter reads the clip rectangle through the transform in force, so this has to follow
    // setTransform.
    if (state_.clip) p_.setClipRect(*state_.clip, Qt::ReplaceClip);
    else p_.setClipping(false);
  }

  void Save() {
    if (stack_.size() < size_t(kMaxSavedStates)) stack_.push_back(state_);
  }
  void Restore(int relative) {
    // -1 the last saved state, -2 the one before, ...; a positive value
    // names a level counted from the bottom.
    int n = int(stack_.size());
    // With three saved states, -1 gives level 2 and -3 gives level 0; a positive 1 also gives
    // level 0. Zero gives -1 and is ignored by the test below.
    int level = relative < 0 ? n + relative : relative - 1;
    if (level < 0 || level >= n) return;
    state_ = stack_[size_t(level)];
    // Drops the restored state as well as those saved after it, so each saved state can be
    // restored once.
    stack_.resize(size_t(level));
    Apply();
  }

  // The first free slot (WMF), or a given index (EMF).
  TObject* NewObject(int index = -1) {
    // WMF creation records carry no index; the object takes the lowest free slot, and later
    // records refer to it by that number.
    if (index < 0) {
      for (auto& o : objects_)
        if (o.kind == TObject::None) return &o;
      return nullptr;
    }
    // The caller skips the record when the index lies outside the table that the header announced.
    if (size_t(index) >= objects_.size()) return nullptr;
    return &objects_[size_t(index)];
  }
  void Select(uint32_t index) {
    // The top bit marks one of the system's stock objects, which have no slot in the table.
    if (index & 0x80000000u) return SelectStock(index & 0x7FFFFFFFu);
    if (index >= objects_.size()) return;
    // The object's values are copied into the state, so deleting or replacing a selected object
    // later does not disturb what is being drawn with it.
    const TObject& o = objects_[index];
    if (o.kind == TObject::Pen) state_.pen = o.pen;
    else if (o.kind == TObject::Brush) state_.brush = o.brush;
    else if (o.kind == TObject::Font) {
      state_.font = o.font;
      state_.fontHeight = o.fontHeight;
      state_.escapement = o.escapement;
    }
    Apply();
  }
  void SelectStock(uint32_t id) {
    switch (id) {
      case 0: state_.brush = QBrush(Qt::white); break;           // WHITE_BRUSH
      case 1: state_.brush = QBrush(QColor(192, 192, 192)); break;
      case 2: state_.brush = QBrush(QColor(128, 128, 128)); break;
      case 3: state_.brush = QBrush(QColor(64, 64, 64)); break;
      case 4: state_.brush = QBrush(Qt::black); break;
      case 5: state_.brush = QBrush(Qt::NoBrush); break;        // NULL_BRUSH
      case 6: state_.pen = MakePen(0, 0, 0xFFFFFF); break;      // WHITE_PEN
      case 7: state_.pen = MakePen(0, 0, 0); break;             // BLACK_PEN
      case 8: state_.pen = QPen(Qt::NoPen); break;              // NULL_PEN
      // Stock ids without a case, fonts among them, leave the state as it is.
      default: break;
    }
    Apply();
  }
  void Delete(uint32_t index) {
    // Resetting the slot to kind None makes it free again for NewObject's search.
    if (index < objects_.size()) objects_[index] = TObject{};
  }

  // Drawing with the current pen and brush.
  void Polygon(const QPolygonF& poly) { p_.drawPolygon(poly, state_.fillRule); }
  void Polyline(const QPolygonF& poly) { p_.drawPolyline(poly); }
  void Path(const QPainterPath& path, bool fill, bool stroke) {
    // The fill comes first so that it does not cover the inner half of the outline.
    if (fill) p_.fillPath(path, state_.brush);
    if (stroke) p_.strokePath(path, state_.pen);
  }
  void Rectangle(QRectF r) { p_.drawRect(r.normalized()); }
  // The records give the full width and height of the corner ellipse, Qt wants its radii, hence
  // the halves.
  void RoundRect(QRectF r, double w, double h) { p_.drawRoundedRect(r.normalized(), w / 2, h / 2); }
  void Ellipse(QRectF r) { p_.drawEllipse(r.normalized()); }
  // kind 0 arc, 1 chord, 2 pie; the arc runs counter-clockwise from the
  // start radial to the end radial.
  void Arc(QRectF r, QPointF start, QPointF end, int kind) {
    r = r.normalized();
    // An empty rectangle would make the angle computation divide by zero.
    if (r.width() <= 0 || r.height() <= 0) return;
    const QPointF c = r.center();
    // Dividing by the sides turns the ellipse into a circle, and negating y gives Qt's
    // counter-clockwise angles. In a rectangle of 100 by 50 at the origin, the point (100, 25)
    // gives 0 degrees and (50, 0) gives 90.
    auto angle = [&](QPointF p) {
      return std::atan2(-(p.y() - c.y()) / r.height(), (p.x() - c.x()) / r.width()) * 180 / M_PI;
    };
    const double a0 = angle(start);
    double span = angle(end) - a0;
    // The way from start to end has to be positive: from 90 to 0 degrees is -90, so 270. Equal
    // radials give 360, the whole ellipse.
    if (span <= 0) span += 360;
    // In a y-up world (negative vertical scale) counter-clockwise flips.
    if (p_.transform().m22() < 0) span = span - 360;
    // Qt measures arcs in sixteenths of a degree, so 90 degrees is 1440.
    const int qa = int(std::lround(a0 * 16)), qs = int(std::lround(span * 16));
    if (kind == 0) p_.drawArc(r, qa, qs);
    else if (kind == 1) p_.drawChord(r, qa, qs);
    else p_.drawPie(r, qa, qs);
  }
  void LineTo(QPointF to) {
    p_.drawLine(state_.position, to);
    state_.position = to;
  }
  void Text(QPointF at, const QString& text) {
    if (text.isEmpty()) return;
    // The translation, flips, rotation, colours and render hint set below belong to this text
    // alone; the matching restore takes them all back.
    p_.save();
    QFont font = state_.font;
    p_.setFont(font);
    QFontMetricsF m(font, p_.device());
    const double width = m.horizontalAdvance(text);
    const unsigned align = state_.textAlign;
    // In this mode the text starts at the current position and the point in the record is ignored.
    if (align & 1) at = state_.position;  // TA_UPDATECP
    double dx = 0, dy = 0;
    // Bits 2 and 4 together mean centred, so they are tested before bit 2 alone, which means
    // right-aligned. A text 80 wide gets dx = -40 when centred and -80 when right-aligned.
    if ((align & 6) == 6) dx = -width / 2;
    else if (align & 2) dx = -width;
    // Qt draws from the baseline, so dy is the distance from the reference point to it. Again both
    // bits together are tested first, as 8 alone means bottom.
    if ((align & 24) == 24) dy = 0;            // baseline
    else if (align & 8) dy = -m.descent();     // bottom
    else dy = m.ascent();                      // top
    // Moving the origin to the reference point first makes the flips and the rotation below turn
    // about that point.
    p_.translate(at);
    // A y-up page would draw the glyphs upside down: undo its flip locally.
    const QTransform t = p_.transform();
    if (t.m22() < 0) p_.scale(1, -1);
    if (t.m11() < 0) p_.scale(-1, 1);
    // Escapement runs counter-clockwise while QPainter::rotate turns clockwise, hence the sign. It
    // follows the flips so that it turns the same way on a y-up page.
    if (state_.escapement != 0) p_.rotate(-state_.escapement);
    if (state_.opaqueBk) p_.fillRect(QRectF(dx, dy - m.ascent(), width, m.height()), state_.bkColor);
    // The transform is tested after the flips and the rotation, as it is the one the glyphs would
    // be rendered under.
    if (GlyphTransformFits(p_.transform(), font.pixelSize())) {
      p_.setPen(state_.textColor);
      p_.drawText(QPointF(dx, dy), text);
    } else {
      // The glyphs laid out at the font's own size, their outlines then
      // taken through the file's transform like any other figure.
      QPainterPath outline;
      outline.addText(QPointF(dx, dy), font, text);
      p_.setRenderHint(QPainter::Antialiasing, true);  // smoothed as drawn text is
      p_.fillPath(outline, state_.textColor);
    }
    p_.restore();
    // Moves the current position past the text, so that a following text in the same mode
    // continues there.
    if (align & 1) state_.position.setX(state_.position.x() + width);
  }
  void Image(const QImage& image, QRectF dest, QRectF src) {
    if (image.isNull()) return;
    p_.save();
    // A negative width means mirrored. With left 100 and width -50 the origin moves to 100 and x
    // is reversed, so the new rectangle from 0 to 50 covers 100 back to 50.
    if (dest.width() < 0) {
      p_.translate(dest.left() + dest.width() + (-dest.width()), 0);
      p_.scale(-1, 1);
      dest = QRectF(0, dest.top(), -dest.width(), dest.height());
    }
    if (dest.height() < 0) dest = QRectF(dest.left(), dest.top() + dest.height(), dest.width(), -dest.height());
    p_.drawImage(dest, image, src);
    p_.restore();
  }
  QPainter& Painter() { return p_; }

  // The open path bracket (EMF), if any.
  std::optional<QPainterPath> path;

 private:
  QPainter& p_;
  QTransform toTarget_;
  std::vector<TObject> objects_;
  std::vector<TDcState> stack_;
};

// ---------------------------------------------------------------- WMF

QString AnsiText(const uint8_t* p, size_t n) { return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n)); }

// Plays WMF records from start, the offset of the standard header, until the end record, a
// malformed record or the end of the data. The bounds are the logical rectangle that toTarget maps
// onto the target.
void PlayWmf(const std::vector<uint8_t>& data, size_t start, QPainter& painter, const QTransform& toTarget,
             QRectF bounds) {
  const TRecord header(data.data() + start, data.size() - start);
  TPlayer player(painter, toTarget, header.U16(10));
  player.wmf = true;
  player.wmfBounds = bounds;
  // The constructor has already applied a state with wmf off, so the transform has to be set again
  // now that the flag and the bounds are known.
  player.Apply();
  // WMF sizes count 16-bit words: a header size of 9 puts the first record 18 bytes after start.
  size_t pos = start + size_t(header.U16(2)) * 2;
  while (pos + 6 <= data.size()) {
    const TRecord head(data.data() + pos, data.size() - pos);
    const uint64_t words = head.U32(0);
    const uint16_t fn = head.U16(4);
    // A record has at least its own header of three words. A smaller size would stall the loop, a
    // larger one than the remaining bytes would read past the data; the 64-bit type keeps words *
    // 2 from wrapping.
    if (words < 3 || words * 2 > data.size() - pos) break;
    // The reader starts after the 6-byte record header, so offsets in the cases below count from
    // the first parameter.
    const TRecord r(data.data() + pos + 6, size_t(words * 2 - 6));
    // Advancing before the switch lets a case break out at any point and the loop still reaches
    // the next record.
    pos += size_t(words * 2);
    TDcState& s = player.state_;
    // WMF stores most parameters in reverse order, so y comes before x here, while the points of
    // polygons are stored x first.
    auto pt = [&](size_t at) { return QPointF(r.I16(at + 2), r.I16(at)); };  // y, x
    auto rect = [&](size_t at) {  // bottom, right, top, left
      return QRectF(QPointF(r.I16(at + 6), r.I16(at + 4)), QPointF(r.I16(at + 2), r.I16(at)));
    };
    auto points = [&](size_t countAt, size_t& at) {
      const size_t n = r.U16(countAt);
      QPolygonF poly;
      // A count that the record cannot hold gives an empty polygon rather than a partly read one.
      if (!r.Has(at, n * 4)) return poly;
      poly.reserve(qsizetype(n));
      for (size_t i = 0; i < n; ++i) poly << QPointF(r.I16(at + 4 * i), r.I16(at + 4 * i + 2));
      at += n * 4;
      return poly;
    };
    switch (fn) {
      case 0x0000: return;  // end of file
      case 0x020B: s.windowOrg = pt(0); player.Apply(); break;
      case 0x020C: s.windowExt = QSizeF(r.I16(2), r.I16(0)); s.windowExtSet = true; player.Apply(); break;
      // No Apply here: for a WMF the transform comes from the window and the bounds, without the
      // mapping mode.
      case 0x0103: s.mapMode = r.U16(0); break;
      case 0x0201: s.bkColor = ColorOf(r.U32(0)); break;
      case 0x0102: s.opaqueBk = r.U16(0) == 2; break;
      case 0x0209: s.textColor = ColorOf(r.U32(0)); break;
      case 0x0106: s.fillRule = r.U16(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
      case 0x012E: s.textAlign = r.U16(0); break;
      case 0x001E: player.Save(); break;
      case 0x0127: player.Restore(r.I16(0)); break;
      case 0x012D: player.Select(r.U16(0)); break;
      case 0x01F0: player.Delete(r.U16(0)); break;
      case 0x02FA:  // CREATEPENINDIRECT
        if (TObject* o = player.NewObject()) {
          o->kind = TObject::Pen;
          o->pen = MakePen(r.U16(0), r.I16(2), r.U32(6));
        }
        break;
      case 0x02FC:  // CREATEBRUSHINDIRECT
        if (TObject* o = player.NewObject()) {
          o->kind = TObject::Brush;
          o->brush = MakeBrush(r.U16(0), r.U32(2), r.U16(6));
        }
        break;
      case 0x02FB:  // CREATEFONTINDIRECT
        if (TObject* o = player.NewObject()) {
          // The face name takes at most 32 bytes and ends early at a zero byte or at the end of
          // the record.
          size_t n = 0;
          while (n < 32 && r.Has(18 + n, 1) && *r.At(18 + n) != 0) ++n;
          o->kind = TObject::Font;
          o->fontHeight = r.I16(0);
          // The file counts in tenths of a degree: 900 means 90 degrees.
          o->escapement = r.I16(4) / 10.0;
          o->font = MakeFont(o->fontHeight == 0 ? 12 : o->fontHeight, r.I16(8), r.Has(10, 1) && *r.At(10),
                             r.Has(11, 1) && *r.At(11), r.Has(12, 1) && *r.At(12), AnsiText(r.At(18), n));
        }
        break;
      // These objects still take a slot even though they are not reproduced. Objects are numbered
      // by the lowest free slot, so skipping one would shift the indices of those created after
      // it.
      case 0x00F7: case 0x01F9: case 0x0142: case 0x06FF:  // palette, pattern brushes, region
        if (TObject* o = player.NewObject()) {
          o->kind = fn == 0x0142 || fn == 0x01F9 ? TObject::Brush : TObject::Other;
          o->brush = QBrush(QColor(128, 128, 128));
        }
        break;
      case 0x0214: s.position = pt(0); break;
      case 0x0213: player.LineTo(pt(0)); break;
      case 0x041B: player.Rectangle(rect(0)); break;
      case 0x061C: player.RoundRect(rect(4), r.I16(2), r.I16(0)); break;
      case 0x0418: player.Ellipse(rect(0)); break;
      case 0x0817: case 0x0830: case 0x081A:  // ARC, CHORD, PIE
        // Reversed order again: the end point comes first, then the start point, then the
        // rectangle.
        player.Arc(rect(8), pt(4), pt(0), fn == 0x0817 ? 0 : fn == 0x0830 ? 1 : 2);
        break;
      case 0x0324: case 0x0325: {  // POLYGON, POLYLINE
        size_t at = 2;
        const QPolygonF poly = points(0, at);
        if (fn == 0x0324) player.Polygon(poly);
        else player.Polyline(poly);
        break;
      }
      case 0x0538: {  // POLYPOLYGON
        const size_t polys = r.U16(0);
        if (!r.Has(2, polys * 2)) break;
        size_t at = 2 + polys * 2;
        // All polygons go into one path so that the fill rule works across them and an inner
        // polygon can cut a hole.
        QPainterPath path;
        path.setFillRule(s.fillRule);
        for (size_t i = 0; i < polys; ++i) {
          const size_t n = r.U16(2 + 2 * i);
          // This leaves the inner loop only: the polygons that were read completely are still
          // drawn.
          if (!r.Has(at, n * 4)) break;
          QPolygonF poly;
          for (size_t k = 0; k < n; ++k) poly << QPointF(r.I16(at + 4 * k), r.I16(at + 4 * k + 2));
          at += n * 4;
          path.addPolygon(poly);
          path.closeSubpath();
        }
        player.Painter().drawPath(path);
        break;
      }
      case 0x0521: {  // TEXTOUT: count, string, y, x
        // The string is padded to an even length, and the position follows it. Five characters
        // take 6 bytes, so the point is read at offset 2 + 6 = 8.
        const size_t n = r.U16(0), padded = (n + 1) & ~size_t(1);
        if (!r.Has(2, padded + 4)) break;
        player.Text(pt(2 + padded), AnsiText(r.At(2), n));
        break;
      }
      case 0x0A32: {  // EXTTEXTOUT: y, x, count, options, [rect], string
        const size_t n = r.U16(4);
        // With the opaque or the clipping option a rectangle of 8 bytes precedes the string, which
        // then starts at 16 instead of 8.
        const size_t at = (r.U16(6) & 0x6) ? 16 : 8;
        if (!r.Has(at, n)) break;
        player.Text(pt(0), AnsiText(r.At(at), n));
        break;
      }
      case 0x041F: {  // SETPIXEL: colour, y, x
        const QPointF p = pt(4);
        // The pixel is one logical unit square, so it grows and shrinks with the picture.
        player.Painter().fillRect(QRectF(p, QSizeF(1, 1)), ColorOf(r.U32(0)));
        break;
      }
      case 0x0416:  // INTERSECTCLIPRECT: bottom, right, top, left
        s.clip = s.clip ? s.clip->intersected(rect(0).normalized()) : rect(0).normalized();
        player.Apply();
        break;
      case 0x0F43: {  // STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
        if (r.Size() < 22 + 40) break;
        // The DIB holds header, table and bits together: split them.
        const uint32_t hs = r.U32(22);
        const int bpp = r.U16(22 + 14);
        uint32_t used = r.U32(22 + 32);
        const uint32_t comp = r.U32(22 + 16);
        if (hs < 40 || hs > r.Size() - 22) break;
        // Zero colours used stands for the full palette: at 8 bits per pixel 256 entries of 4
        // bytes, so the bits begin 40 + 1024 = 1064 bytes into a DIB with a 40-byte header.
        if (bpp <= 8 && used == 0) used = 1u << bpp;
        if (bpp > 8) used = 0;
        // With compression 3 a plain 40-byte header is followed by three 4-byte colour masks,
        // which have to be counted or the bits would start 12 bytes too early.
        size_t table = size_t(used) * 4 + (comp == 3 && hs == 40 ? 12 : 0);
        const size_t info = hs + table;
        if (!r.Has(22, info)) break;
        const QImage dib = DecodeDib(r, 22, info, 22 + info, r.Size() - 22 - info);
        if (dib.isNull()) break;
        const double srcH = r.I16(4), srcW = r.I16(6), ySrc = r.I16(8), xSrc = r.I16(10);
        const double top = r.I32(22 + 8) > 0 ? dib.height() - ySrc - srcH : ySrc;
        player.Image(dib, QRectF(r.I16(18), r.I16(16), r.I16(14), r.I16(12)), QRectF(xSrc, top, srcW, srcH));
        break;
      }
      case 0x0B41: {  // DIBSTRETCHBLT: rop, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
        const size_t d = 20;
        if (r.Size() < d + 40) break;
        const uint32_t hs = r.U32(d);
        const int bpp = r.U16(d + 14);
        uint32_t used = r.U32(d + 32);
        if (hs < 40 || hs > r.Size() - d) break;
        // The same palette rule as for the record above: zero stands for all 2^bpp entries.
        if (bpp <= 8 && used == 0) used = 1u << bpp;
        if (bpp > 8) used = 0;
        const size_t info = hs + size_t(used) * 4;
        if (!r.Has(d, info)) break;
        const QImage dib = DecodeDib(r, d, info, d + info, r.Size() - d - info);
        if (dib.isNull()) break;
        const double srcH = r.I16(4), srcW = r.I16(6), ySrc = r.I16(8), xSrc = r.I16(10);
        // A positive height means that rows are stored bottom-up and ySrc counts from the bottom,
        // while the decoded image counts from the top. With 100 rows, ySrc 10 and srcH 30, the
        // part begins at row 60.
        const double top = r.I32(d + 8) > 0 ? dib.height() - ySrc - srcH : ySrc;
        player.Image(dib, QRectF(r.I16(18), r.I16(16), r.I16(14), r.I16(12)), QRectF(xSrc, top, srcW, srcH));
        break;
      }
      default: break;  // not played
    }
  }
}

// ---------------------------------------------------------------- EMF

void PlayEmf(const std::vector<uint8_t>& data, QPainter& painter, const QTransform& toTarget) {
  const TRecord header(data.data(), data.size());
  TPlayer player(painter, toTarget, header.U16(56));
  size_t pos = 0;
  while (pos + 8 <= data.size()) {
    const TRecord head(data.data() + pos, data.size() - pos);
    const uint32_t type = head.U32(0), size = head.U32(4);
    // EMF sizes count bytes, include the 8-byte record header and are multiples of 4. Any other
    // size ends the playing, as the next record could not be found.
    if (size < 8 || (size & 3) != 0 || size > data.size() - pos) break;
    const TRecord r(data.data() + pos, size);  // offsets count from the record's start
    pos += size;
    TDcState& s = player.state_;
    auto pointl = [&](size_t at) { return QPointF(r.I32(at), r.I32(at + 4)); };
    auto rectl = [&](size_t at) { return QRectF(pointl(at), pointl(at + 8)); };
    // Polygon records come in a 16-bit and a 32-bit form with the same layout: bounds, a count at
    // 24, points from 28. Only the size of a point differs, 4 or 8 bytes.
    auto polygon = [&](bool small) {
      const size_t n = r.U32(24), each = small ? 4 : 8;
      QPolygonF poly;
      if (!r.Has(28, n * each)) return poly;
      poly.reserve(qsizetype(n));
      for (size_t i = 0; i < n; ++i) {
        const size_t at = 28 + i * each;
        poly << (small ? QPointF(r.I16(at), r.I16(at + 2)) : pointl(at));
      }
      return poly;
    };
    auto polyPoly = [&](bool small, bool closed) {
      const size_t polys = r.U32(24), total = r.U32(28), each = small ? 4 : 8;
      QPainterPath path;
      path.setFillRule(s.fillRule);
      // The table of counts and the whole block of points are checked once here, so the loops
      // below need only keep within total.
      if (!r.Has(32, polys * 4) || !r.Has(32 + polys * 4, total * each)) return path;
      size_t at = 32 + polys * 4, used = 0;
      for (size_t i = 0; i < polys; ++i) {
        const size_t n = r.U32(32 + 4 * i);
        // The single counts are not bound to add up to total; one that asks for more points than
        // are left ends the figure with what was read before.
        if (n > total - used) break;
        QPolygonF poly;
        for (size_t k = 0; k < n; ++k, at += each)
          poly << (small ? QPointF(r.I16(at), r.I16(at + 2)) : pointl(at));
        used += n;
        path.addPolygon(poly);
        if (closed) path.closeSubpath();
      }
      return path;
    };
    // Each curve takes three points: two controls and an end. The start is the current position or
    // the first point of the list, so seven points without a current position give a start and two
    // curves.
    auto beziers = [&](const QPolygonF& poly, bool fromCurrent) {
      QPainterPath path;
      int i = 0;
      if (fromCurrent) path.moveTo(s.position);
      else if (!poly.isEmpty()) path.moveTo(poly[i++]);
      // One or two points left over at the end make no curve and are ignored.
      for (; i + 2 < poly.size(); i += 3) path.cubicTo(poly[i], poly[i + 1], poly[i + 2]);
      return path;
    };
    // Inside a path bracket, figures go into the path instead of the page.
    auto add = [&](const QPainterPath& figure, bool fill) {
      // The fill flag has no effect inside the bracket, since the record that later paints the
      // path decides between fill and stroke.
      if (player.path) player.path->addPath(figure);
      else player.Path(figure, fill, true);
    };
    switch (type) {
      case 14: return;  // EOF
      case 9: s.windowExt = QSizeF(r.I32(8), r.I32(12)); s.windowExtSet = true; player.Apply(); break;
      case 10: s.windowOrg = pointl(8); player.Apply(); break;
      case 11: s.viewportExt = QSizeF(r.I32(8), r.I32(12)); s.viewportExtSet = true; player.Apply(); break;
      case 12: s.viewportOrg = pointl(8); player.Apply(); break;
      case 17: s.mapMode = int(r.U32(8)); player.Apply(); break;
      case 18: s.opaqueBk = r.U32(8) == 2; break;
      case 19: s.fillRule = r.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
      case 22: s.textAlign = r.U32(8); break;
      case 24: s.textColor = ColorOf(r.U32(8)); break;
      case 25: s.bkColor = ColorOf(r.U32(8)); break;
      case 27: s.position = pointl(8); if (player.path) player.path->moveTo(s.position); break;
      case 54:
        // The position is moved by hand here because player.LineTo, which does so otherwise, would
        // also draw on the page.
        if (player.path) player.path->lineTo(pointl(8)), s.position = pointl(8);
        else player.LineTo(pointl(8));
        break;
      case 33: player.Save(); break;
      case 34: player.Restore(r.I32(8)); break;
      case 35: case 36: {  // SETWORLDTRANSFORM, MODIFYWORLDTRANSFORM
        const QTransform x(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
        const uint32_t mode = type == 35 ? 4 : r.U32(32);
        if (mode == 1) s.world = QTransform();
        else if (mode == 2) s.world = x * s.world;
        else if (mode == 3) s.world = s.world * x;
        else if (mode == 4) s.world = x;
        player.Apply();
        break;
      }
      case 37: player.Select(r.U32(8)); break;
      case 40: player.Delete(r.U32(8)); break;
      case 38:  // CREATEPEN: ih, style, width (x), colour
        if (TObject* o = player.NewObject(int(r.U32(8)))) {
          o->kind = TObject::Pen;
          o->pen = MakePen(r.U32(12), r.I32(16), r.U32(24));
        }
        break;
      case 95:  // EXTCREATEPEN: ih, offBmi, cbBmi, offBits, cbBits, style, width, brush style, colour
        if (TObject* o = player.NewObject(int(r.U32(8)))) {
          o->kind = TObject::Pen;
          // Only a geometric pen, marked by bit 0x10000, has a width in logical units; a cosmetic
          // one gets 0 and stays thin at any scale.
          o->pen = MakePen(r.U32(28), r.U32(28) & 0x10000 ? double(r.U32(32)) : 0, r.U32(40));
          if (r.U32(36) == 1) o->pen = QPen(Qt::NoPen);
        }
        break;
      case 39:  // CREATEBRUSHINDIRECT: ih, style, colour, hatch
        if (TObject* o = player.NewObject(int(r.U32(8)))) {
          o->kind = TObject::Brush;
          o->brush = MakeBrush(r.U32(12), r.U32(16), r.U32(20));
        }
        break;
      case 93: case 94:  // pattern brushes: their objects exist, drawn grey
        if (TObject* o = player.NewObject(int(r.U32(8)))) {
          o->kind = TObject::Brush;
          o->brush = QBrush(QColor(128, 128, 128));
        }
        break;
      case 82:  // EXTCREATEFONTINDIRECTW: ih, LOGFONTW
        if (TObject* o = player.NewObject(int(r.U32(8)))) {
          QString face;
          // The face name holds up to 32 UTF-16 units and stops at a zero or at the end of the
          // record.
          for (size_t i = 0; i < 32 && r.Has(40 + 2 * i, 2) && r.U16(40 + 2 * i) != 0; ++i)
            face += QChar(r.U16(40 + 2 * i));
          o->kind = TObject::Font;
          o->fontHeight = r.I32(12);
          o->escapement = r.I32(20) / 10.0;
          o->font = MakeFont(o->fontHeight == 0 ? 12 : o->fontHeight, r.I32(28), r.Has(32, 1) && *r.At(32),
                             r.Has(33, 1) && *r.At(33), r.Has(34, 1) && *r.At(34), face);
        }
        break;
      case 42: add([&] { QPainterPath p; p.addEllipse(rectl(8).normalized()); return p; }(), true); break;
      case 43: add([&] { QPainterPath p; p.addRect(rectl(8).normalized()); return p; }(), true); break;
      case 44:
        add([&] {
          QPainterPath p;
          p.addRoundedRect(rectl(8).normalized(), r.I32(24) / 2.0, r.I32(28) / 2.0);
          return p;
        }(), true);
        break;
      case 45: case 46: case 47: player.Arc(rectl(8), pointl(24), pointl(32), type == 45 ? 0 : type == 46 ? 1 : 2); break;
      case 3: case 86: {  // POLYGON, POLYGON16
        QPainterPath p;
        p.setFillRule(s.fillRule);
        p.addPolygon(polygon(type == 86));
        p.closeSubpath();
        add(p, true);
        break;
      }
      case 4: case 87: {  // POLYLINE
        QPainterPath p;
        p.addPolygon(polygon(type == 87));
        if (player.path) player.path->addPath(p);
        else player.Polyline(polygon(type == 87));
        break;
      }
      case 6: case 89: {  // POLYLINETO
        const QPolygonF poly = polygon(type == 89);
        QPainterPath p;
        p.moveTo(s.position);
        for (const QPointF& q : poly) p.lineTo(q);
        if (!poly.isEmpty()) s.position = poly.last();
        // connectPath continues the open figure; addPath would begin a separate one, and closing
        // or filling it would give another shape.
        if (player.path) player.path->connectPath(p);
        else player.Path(p, false, true);
        break;
      }
      case 2: case 85: case 5: case 88: {  // POLYBEZIER, POLYBEZIERTO
        const bool to = type == 5 || type == 88;
        const QPolygonF poly = polygon(type == 85 || type == 88);
        const QPainterPath p = beziers(poly, to);
        // The position changes only after the curves are built, as beziers starts them from the
        // old one.
        if (to && !poly.isEmpty()) s.position = poly.last();
        // The forms that start at the current position continue the open figure, the others begin
        // their own.
        if (player.path) to ? player.path->connectPath(p) : player.path->addPath(p);
        else player.Path(p, false, true);
        break;
      }
      case 7: case 90: {  // POLYPOLYLINE
        const QPainterPath p = polyPoly(type == 90, false);
        if (player.path) player.path->addPath(p);
        else player.Path(p, false, true);
        break;
      }
      case 8: case 91: add(polyPoly(type == 91, true), true); break;  // POLYPOLYGON
      case 59: player.path = QPainterPath(); player.path->setFillRule(s.fillRule); break;  // BEGINPATH
      // The path is kept past the end of the bracket, because the record that paints it comes
      // afterwards.
      case 60: break;                                                                    // ENDPATH
      case 61: if (player.path) player.path->closeSubpath(); break;                       // CLOSEFIGURE
      case 62: case 63: case 64:  // FILLPATH, STROKEANDFILLPATH, STROKEPATH
        if (player.path) {
          // The rule in force when the path is painted counts, which may differ from the one at
          // its beginning.
          player.path->setFillRule(s.fillRule);
          player.Path(*player.path, type != 64, type != 62);
          // Dropping the path sends the following figures to the page again.
          player.path.reset();
        }
        break;
      case 30:  // INTERSECTCLIPRECT
        s.clip = s.clip ? s.clip->intersected(rectl(8).normalized()) : rectl(8).normalized();
        player.Apply();
        break;
      case 84: {  // EXTTEXTOUTW: bounds, mode, scales, then the text: reference, count, offset
        const size_t n = r.U32(44), at = r.U32(48);
        // The cap refuses an absurd length; the range check covers two bytes for each UTF-16 unit,
        // counted from the record's start.
        if (n > 1 << 20 || !r.Has(at, n * 2)) break;
        QString text;
        text.reserve(qsizetype(n));
        for (size_t i = 0; i < n; ++i) text += QChar(r.U16(at + 2 * i));
        player.Text(pointl(36), text);
        break;
      }
      case 81: {  // STRETCHDIBITS
        const QImage dib = DecodeDib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60));
        if (dib.isNull()) break;
        const double xSrc = r.I32(32), ySrc = r.I32(36), cxSrc = r.I32(40), cySrc = r.I32(44);
        // Read after DecodeDib has accepted the ranges. As in the WMF case, a source row counted
        // from the bottom is turned into one from the top.
        const bool bottomUp = r.I32(r.U32(48) + 8) > 0;
        const double top = bottomUp ? dib.height() - ySrc - cySrc : ySrc;
        player.Image(dib, QRectF(r.I32(24), r.I32(28), r.I32(72), r.I32(76)), QRectF(xSrc, top, cxSrc, cySrc));
        break;
      }
      default: break;  // not played
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- TMetafile

bool TMetafile::Recognizes(const uint8_t* Head, size_t Size) {
  const TRecord r(Head, Size);
  // Each test asks for enough bytes first, so a short head is refused rather than matched on the
  // zeros TRecord gives past its end.
  if (Size >= 4 && r.U32(0) == kPlaceableKey) return true;
  if (Size >= 44 && r.U32(0) == 1 && r.U32(40) == kEmfSignature) return true;
  return Size >= 18 && (r.U16(0) == 1 || r.U16(0) == 2) && r.U16(2) == 9 &&
         (r.U16(4) == 0x0100 || r.U16(4) == 0x0300);
}

// Takes everything from the stream's position to its end. The results are gathered in locals and
// stored last, so a refused picture throws and leaves the one loaded before in place.
void TMetafile::LoadFromStream(TStream& Stream) {
  const int64_t size = Stream.Size() - Stream.Position();
  if (size < 18 || size > MaxBytes) Invalid();
  std::vector<uint8_t> data(static_cast<size_t>(size));
  Stream.ReadBuffer(data.data(), size);
  const TRecord r(data.data(), data.size());
  double left = 0, top = 0, w = 0, h = 0;
  int pixelsW = 0, pixelsH = 0;
  bool enhanced = false, placeable = false;
  if (r.U32(0) == kPlaceableKey) {
    if (data.size() < 22 + 18) Invalid();
    placeable = true;
    const double l = r.I16(6), t = r.I16(8), rr = r.I16(10), b = r.I16(12);
    // Logical units per inch; 1440 stands in for a zero, which could not be divided by. At 1440 a
    // width of 2880 units is 2 inches, so 192 pixels at 96 per inch.
    const double inch = r.U16(14) ? r.U16(14) : 1440;
    left = std::min(l, rr), top = std::min(t, b), w = std::fabs(rr - l), h = std::fabs(b - t);
    pixelsW = int(std::lround(w * 96 / inch));
    pixelsH = int(std::lround(h * 96 / inch));
    // The 22-byte placeable header is only a prefix, so what follows has to be recognized as well.
    if (!Recognizes(data.data() + 22, data.size() - 22)) Invalid();
  } else if (data.size() >= 88 && r.U32(0) == 1 && r.U32(40) == kEmfSignature) {
    enhanced = true;
    // The frame (0.01 mm) in reference-device pixels; the bounds when the
    // device size is unusable.
    const double devW = r.I32(72), devH = r.I32(76), mmW = r.I32(80), mmH = r.I32(84);
    if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) {
      // Pixels per hundredth of a millimetre. A device 1920 pixels and 480 mm wide gives 0.04, so
      // a frame 10000 units wide, 100 mm, becomes 400 pixels.
      const double fx = devW / (mmW * 100), fy = devH / (mmH * 100);
      left = r.I32(24) * fx, top = r.I32(28) * fy;
      w = (double(r.I32(32)) - r.I32(24)) * fx, h = (double(r.I32(36)) - r.I32(28)) * fy;
    }
    if (!(w > 0 && h > 0)) {
      left = r.I32(8), top = r.I32(12);
      // The bounds include their last pixel: 0 to 99 is 100 pixels wide.
      w = double(r.I32(16)) - left + 1, h = double(r.I32(20)) - top + 1;
    }
    // Clamping to one past MaxSide keeps the value within an int and still lets the size check
    // below refuse it.
    pixelsW = int(std::clamp(std::lround(w), 0L, long(MaxSide) + 1));
    pixelsH = int(std::clamp(std::lround(h), 0L, long(MaxSide) + 1));
  } else if (Recognizes(data.data(), data.size())) {
    // A plain WMF: its window gives the size.
    size_t pos = size_t(r.U16(2)) * 2;
    bool haveOrg = false;
    // Stops once both the extent and the origin are known, in whichever order they come. Without
    // an origin record left and top stay 0; without an extent the size stays 0 and the picture is
    // refused.
    while (pos + 6 <= data.size() && !(w > 0 && h > 0 && haveOrg)) {
      const TRecord rec(data.data() + pos, data.size() - pos);
      const uint64_t words = rec.U32(0);
      if (words < 3 || words * 2 > data.size() - pos) break;
      // This reader includes the 6-byte record header, so y is at 6 and x at 8. Extents may be
      // negative to flip an axis, hence the absolute values.
      if (rec.U16(4) == 0x020C) w = std::fabs(double(rec.I16(8))), h = std::fabs(double(rec.I16(6)));
      if (rec.U16(4) == 0x020B) left = rec.I16(8), top = rec.I16(6), haveOrg = true;
      if (rec.U16(4) == 0x0000) break;
      pos += size_t(words * 2);
    }
    pixelsW = int(std::min(w, double(MaxSide) + 1)), pixelsH = int(std::min(h, double(MaxSide) + 1));
  } else {
    Invalid();
  }
  // The area is computed in 64 bits so that it cannot overflow before the comparison. The positive
  // w and h demanded here are what Draw later divides by.
  if (pixelsW < 1 || pixelsH < 1 || pixelsW > MaxSide || pixelsH > MaxSide ||
      int64_t(pixelsW) * pixelsH > TBitmap::MaxPixels || !(w > 0 && h > 0))
    Invalid();
  data_ = std::move(data);
  enhanced_ = enhanced;
  placeable_ = placeable;
  width_ = pixelsW;
  height_ = pixelsH;
  boundsLeft_ = left, boundsTop_ = top, boundsWidth_ = w, boundsHeight_ = h;
}

// The player sets the painter's transform outright instead of adding to it, so Target is taken in
// device coordinates.
void TMetafile::Draw(QPainter& Painter, const QRectF& Target) const {
  if (data_.empty()) return;
  Painter.save();
  // Lines and edges are drawn without smoothing; TPlayer::Text turns it on for glyph outlines
  // alone.
  Painter.setRenderHint(QPainter::Antialiasing, false);
  if (enhanced_) {
    // Reference-device pixels of the frame onto the target.
    QTransform toTarget;
    toTarget.translate(Target.left(), Target.top());
    toTarget.scale(Target.width() / boundsWidth_, Target.height() / boundsHeight_);
    // Last in the code but first to act on a point. With bounds of 400 by 200 at (10, 20) and a
    // target of 200 by 100 at the origin, (410, 220) becomes (400, 200) and then (200, 100).
    toTarget.translate(-boundsLeft_, -boundsTop_);
    PlayEmf(data_, Painter, toTarget);
  } else {
    // The WMF window goes onto the target through the logical bounds.
    QTransform toTarget;
    toTarget.translate(Target.left(), Target.top());
    toTarget.scale(Target.width() / boundsWidth_, Target.height() / boundsHeight_);
    toTarget.translate(-boundsLeft_, -boundsTop_);
    // A placeable file has 22 bytes in front of the standard header, where the playing starts.
    PlayWmf(data_, placeable_ ? 22 : 0, Painter, toTarget,
            QRectF(boundsLeft_, boundsTop_, boundsWidth_, boundsHeight_));
  }
  Painter.restore();
}

void TMetafile::RenderToBitmap(TBitmap& Bitmap, TColor Background) const {
  if (data_.empty()) {
    Bitmap.Clear();
    return;
  }
  QImage image(width_, height_, QImage::Format_RGB32);
  // The records need not cover the whole picture, and a new QImage holds undefined pixels, so the
  // background is laid down first.
  image.fill(ColorOf(uint32_t(Background) & 0xFFFFFF));
  {
    // The inner block destroys the painter, which ends the drawing, before the image is read
    // below.
    QPainter painter(&image);
    Draw(painter, QRectF(0, 0, width_, height_));
  }
  Bitmap = ImageToBitmap(image);
}
