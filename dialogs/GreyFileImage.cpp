/*
 * Loads a picture as a grey 24-bit bitmap and lets the user invert it or turn it in quarter steps.
 * Load, Negate and Rotate each prepare a separate bitmap and pass it to Replace, which swaps it
 * in, redraws the thumbnail and then notifies the owner. Negative and Rotation record what has
 * been done to the pixels, so that the dialog memory can save them. Restoring works the other way:
 * SetExtraValue only sets the two fields, and a later Load with ApplyRemembered applies them.
 */
#include "dialogs/GreyFileImage.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

#include "controls/SpecialEdit.h"
#include "formats/BmpOE2.h"
#include "pixel/GeometryOps.h"
#include "pixel/PixelFilters.h"
#include "pixel/Thumbnails.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/ControlUtils.h"
#include "controls/DlgMain.h"

namespace {
TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

QToolButton* Button(QWidget* Parent, const char* Name, const QString& Text, int X, int Y) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QString::fromLatin1(Name));
  b->setText(Text);
  b->setGeometry(X, Y, 25, 25);
  return b;
}
}  // namespace

TGreyFileImage::TGreyFileImage(QGroupBox* Box, const char* EditName, const char* BrowseName,
                               const char* ThumbnailName)
    : QObject(Box) {
  Edit = new TSpecialEdit(Box);
  Edit->setObjectName(QString::fromLatin1(EditName));
  Edit->setGeometry(12, 22, 164, 21);
  Edit->SetReadOnly(true);
  Edit->SetMinimizeText(true);
  SetTag(Edit, TagExistingFile);
  BtnBrowse = Button(Box, BrowseName, QStringLiteral("…"), 180, 20);
  Thumbnail = new QLabel(Box);
  Thumbnail->setObjectName(QString::fromLatin1(ThumbnailName));
  Thumbnail->setGeometry(12, 52, 180, 164);
  Thumbnail->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter watches for the mouse release instead.
  Thumbnail->installEventFilter(this);
  BtnNegatif = Button(Box, "BtnNegatif", QStringLiteral("◐"), 12, 222);
  BtnRotation = Button(Box, "BtnRotation", QStringLiteral("↻"), 40, 222);
  connect(BtnBrowse, &QToolButton::clicked, this, [this] { Load(std::string(), false); });
  connect(Edit, &TSpecialEdit::OnClick, this, [this] { Load(std::string(), false); });
  connect(BtnNegatif, &QToolButton::clicked, this, [this] { Negate(); });
  connect(BtnRotation, &QToolButton::clicked, this, [this] { Rotate(); });
}

bool TGreyFileImage::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Thumbnail && Event->type() == QEvent::MouseButtonRelease) Load(std::string(), false);
  // False lets the event continue to its normal handling, for the thumbnail as well.
  return false;
}

std::string TGreyFileImage::FileName() const { return Edit->Text().toStdString(); }

bool TGreyFileImage::Load(const std::string& FileName, bool ApplyRemembered) {
  // Decoded into a bitmap of its own: a refused or failed read leaves the
  // image in use whole.
  auto fresh = std::make_shared<TBitmap>();
  std::string name = FileName;
  // The checks precede every change to the name, the flags and Image, so leaving here keeps those
  // three consistent with each other.
  if (OpenImageFile(name, *fresh, Folder) != 1 || fresh->Empty()) return false;
  // The grey, invert and rotate steps that follow work on 24-bit pixels, so the conversion has to
  // come before them.
  fresh->SetPixelFormat(TPixelFormat::pf24bit);
  GrayscaleRect24(*fresh, WholeOf(*fresh));
  {
    // Keeps Edit from emitting its signals while the name is set by program.
    const QSignalBlocker block(Edit);
    Edit->SetText(QString::fromStdString(name));
  }
  if (ApplyRemembered) {
    ApplyTransforms(*fresh);
  } else {
    // The new pixels are untransformed, so flags left from the previous picture would misdescribe
    // them.
    Negative = false;
    Rotation = 0;
  }
  Replace(std::move(fresh));
  return true;
}

bool TGreyFileImage::OpenFromBrowser(const std::string& FileName) {
  // Set ahead of the load so that a Changed handler called from it already sees the flag.
  OpenedFromBrowser = true;
  return Load(FileName, false);
}

void TGreyFileImage::ApplyTransforms(TBitmap& Bitmap) const {
  if (Negative) InvertRect24(Bitmap, WholeOf(Bitmap));
  switch (Rotation) {
    case 90: Rotate90(Bitmap, true); break;
    case 180: RotateBitmap180(Bitmap); break;
    // 270 degrees clockwise is reached with one quarter turn the other way instead of three.
    case 270: Rotate90(Bitmap, false); break;
    default: break;
  }
}

void TGreyFileImage::Negate() {
  if (!Loaded()) return;
  // Other holders of the old shared pointer keep their pixels, as the change is made on a copy.
  auto copy = std::make_shared<TBitmap>(*Image);
  InvertRect24(*copy, WholeOf(*copy));
  Negative = !Negative;
  Replace(std::move(copy));
}

void TGreyFileImage::Rotate() {
  if (!Loaded()) return;
  auto copy = std::make_shared<TBitmap>(*Image);
  Rotate90(*copy, true);
  // Wraps a full circle: 270 + 90 = 360 becomes 0.
  Rotation = (Rotation + 90) % 360;
  Replace(std::move(copy));
}

void TGreyFileImage::Replace(std::shared_ptr<TBitmap> Bitmap) {
  // The order matters to the Changed handler, which finds the new image and its thumbnail both in
  // place.
  Image = std::move(Bitmap);
  DrawThumbnail();
  if (Changed) Changed();
}

void TGreyFileImage::DrawThumbnail() {
  if (!Loaded()) {
    ThumbnailPicture.Clear();
    Thumbnail->clear();
    return;
  }
  ThumbnailPicture = TBitmap(Thumbnail->width(), Thumbnail->height(), TPixelFormat::pf24bit);
  // Drawing from a copy keeps the shared image out of reach of the thumbnail code.
  TBitmap source(*Image);
  TRect placed{};
  ::DrawThumbnail(source, ThumbnailPicture, clWhite, 2, 4, ColorToRGB(clBtnFace), placed);
  Thumbnail->setPixmap(QPixmap::fromImage(BitmapToImage(ThumbnailPicture)));
}

// Drops this object's hold on the image without calling Changed; the file name, Negative and
// Rotation stay as they were.
void TGreyFileImage::Free() {
  Image.reset();
  ThumbnailPicture.Clear();
  Thumbnail->clear();
}

void TGreyFileImage::GetExtraValue(int Index, QString& Value) const {
  if (OpenedFromBrowser) return;
  // Index 0 is the rotation and any other index the negative flag. For a browser file the early
  // return leaves the caller's Value untouched.
  Value = Index == 0 ? QString::number(Rotation) : QString::fromLatin1(Negative ? "1" : "0");
}

void TGreyFileImage::SetExtraValue(int Index, const QString& Value) {
  if (OpenedFromBrowser) return;
  if (Index == 0) {
    bool ok = false;
    const int r = Value.toInt(&ok);
    // Text that is not an integer counts as no rotation. The current image is not turned here.
    Rotation = ok ? r : 0;
  } else {
    Negative = Value == QLatin1String("1");
  }
}

void TGreyFileImage::FilterStoredControl(QWidget* Control, bool& Store) const {
  // Store is only ever switched off, so a decision already made by the caller survives in the
  // other cases.
  if (Control == Edit && OpenedFromBrowser) Store = false;
}
