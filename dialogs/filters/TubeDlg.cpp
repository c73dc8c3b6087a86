/*
 * Places a picture with an alpha channel, the tube, on the layer: stretched over the rectangle,
 * tiled across it, or scaled and aligned inside it. LoadTube splits the file into a colour bitmap
 * and a mask, which are turned together and held by shared pointers. Placement gathers them with
 * the settings, and PlaceTube does the drawing, either inside the render function or straight from
 * ApplyFilter when the alpha is drawn on. The bitmaps are released after use; the file name and
 * rotation remain, so the tube can be loaded again.
 */
#include "dialogs/filters/TubeDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <algorithm>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/SpecialEdit.h"
#include "controls/DlgMain.h"
#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "pixel/GeometryOps.h"
#include "pixel/LayerMerge.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/StretchEx.h"
#include "pixel/Thumbnails.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Numbers.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/ControlUtils.h"

TTubeForm* TubeForm = nullptr;

namespace {
TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

QSlider* Track(QWidget* Parent, const char* Name, int Y, int Min, int Max, int Position, int Page) {
  auto* t = new QSlider(Qt::Horizontal, Parent);
  t->setObjectName(QString::fromLatin1(Name));
  t->setGeometry(8, Y, 205, 25);
  t->setRange(Min, Max);
  t->setValue(Position);
  t->setPageStep(Page);
  // A page of 10 gets a tick at each position, which suits the short scale slider from 3 to 30;
  // other pages get one tick per page.
  t->setTickInterval(Page == 10 ? 1 : Page);
  t->setTickPosition(QSlider::TicksBelow);
  return t;
}
QLabel* Label(QWidget* Parent, const char* Name, const QString& Caption, int X, int Y) {
  auto* l = new QLabel(Caption, Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->move(X, Y);
  l->adjustSize();
  return l;
}

// Clicks on the thumbnail open the file.
class TClickFilter : public QObject {
 public:
  // The filter belongs to its Parent and is deleted with it, so the callback must stay valid as
  // long as the parent does.
  TClickFilter(QObject* Parent, std::function<void()> Clicked) : QObject(Parent), clicked_(std::move(Clicked)) {}

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonRelease) clicked_();
    // Returning false lets the watched widget handle the event as well.
    return false;
  }

 private:
  std::function<void()> clicked_;
};
}  // namespace

// Draws the tube into Layer, and into Alpha when that is given and not empty. Rect is a copy, so
// clipping it leaves the caller's rectangle alone. A missing image or mask, or a rectangle wholly
// outside the layer, draws nothing.
void PlaceTube(const TTubePlacement& P, TBitmap& Layer, TBitmap* Alpha, TRect Rect) {
  if (!P.Image || P.Image->Empty() || !P.Mask || P.Mask->Empty()) return;
  // Clipping comes before the sizes are taken, so a tube stretched over a rectangle that overhangs
  // the layer is fitted to the visible part.
  Rect.Left = std::max(Rect.Left, 0);
  Rect.Top = std::max(Rect.Top, 0);
  Rect.Right = std::min(Rect.Right, Layer.Width());
  Rect.Bottom = std::min(Rect.Bottom, Layer.Height());
  if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  // P may be shared with the dialog and other renders, so the resizing and tiling work from local
  // copies.
  TBitmap image(*P.Image), mask(*P.Mask), colour, shape;
  int x = Rect.Left, y = Rect.Top;
  switch (P.Mode) {
    case 0:
      ResizeBitmap(Rect.Width(), Rect.Height(), 3, image, colour);
      ResizeBitmap(Rect.Width(), Rect.Height(), 1, mask, shape);
      break;
    case 1:
      colour = TBitmap(Rect.Width(), Rect.Height(), TPixelFormat::pf24bit);
      shape = TBitmap(Rect.Width(), Rect.Height(), TPixelFormat::pf24bit);
      // Colour and mask are tiled from the same origin, which keeps each repeat of the picture
      // under its own mask.
      TileBitmap24(image, colour, 0, 0, WholeOf(colour));
      TileBitmap24(mask, shape, 0, 0, WholeOf(shape));
      break;
    default: {
      // Scale counts tenths: an image 120 wide at 15 becomes 180. The floor of 1 matters for tiny
      // tubes, as 1 wide at 3 gives 0.3, which rounds to 0.
      const int w = std::max<int>(1, int(Round(image.Width() * P.Scale / 10.0)));
      const int h = std::max<int>(1, int(Round(image.Height() * P.Scale / 10.0)));
      ResizeBitmap(w, h, 2, image, colour);
      ResizeBitmap(w, h, 1, mask, shape);
      // The scaled size starts at the origin and is then moved within Rect according to Position,
      // clamped to the nine places 0 to 8. The other modes keep Rect's own corner.
      TRect placed{0, 0, w, h};
      AlignRectInRect(placed, Rect, uint8_t(std::clamp(P.Position, 0, 8)));
      x = placed.Left;
      y = placed.Top;
      break;
    }
  }
  if (colour.Empty() || shape.Empty()) return;
  // A usable alpha bitmap is updated together with the colours; without one the mask just blends
  // the tube into the layer.
  if (Alpha && !Alpha->Empty())
    MergeBitmapIntoLayer(colour, &shape, WholeOf(colour), Layer, Alpha, x, y, Rect, P.Opacity);
  else
    MergeBitmap24Masked(colour, WholeOf(colour), Layer, x, y, Rect, P.Opacity, &shape);
}

TTubeForm::TTubeForm(QWidget* Owner) : TFilterNForm(Owner) {
  setObjectName(QStringLiteral("TubeForm"));
  setWindowTitle(QStringLiteral("Quessel"));
  RemoveSlider();
  RepeatUndoKind = 9;
  setFixedSize(458, height());
  CBPreview = CBRealTime;
  // The two values are the rotation at index 0 and the position at index 1, as GetExtraValue and
  // SetExtraValue read them.
  ExtraValueCount = 2;

  GroupBox2 = new QGroupBox(QStringLiteral(" Image "), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 8, 213, 256);
  EdiTube = new TSpecialEdit(GroupBox2);
  EdiTube->setObjectName(QStringLiteral("EdiTube"));
  EdiTube->setGeometry(12, 22, 164, 21);
  EdiTube->SetReadOnly(true);
  EdiTube->SetMinimizeText(true);
  SetTag(EdiTube, TagExistingFile);
  BtnParcourir = new QToolButton(GroupBox2);
  BtnParcourir->setObjectName(QStringLiteral("BtnParcourir"));
  BtnParcourir->setText(QStringLiteral("…"));
  BtnParcourir->setGeometry(180, 20, 25, 25);
  ImgTube = new QLabel(GroupBox2);
  ImgTube->setObjectName(QStringLiteral("ImgTube"));
  ImgTube->setGeometry(12, 52, 180, 164);
  // An empty name marks a request to choose a file, and false drops the old rotation, which
  // belonged to the previous picture.
  ImgTube->installEventFilter(new TClickFilter(ImgTube, [this] { LoadTube(std::string(), false); }));
  BtnRotation = new QToolButton(GroupBox2);
  BtnRotation->setObjectName(QStringLiteral("BtnRotation"));
  BtnRotation->setText(QStringLiteral("↻"));
  BtnRotation->setGeometry(12, 222, 25, 25);
  BtnRotation->setToolTip(QString::fromStdString(ItemText("MenuImageRot90")));
  connect(BtnParcourir, &QToolButton::clicked, this, [this] { LoadTube(std::string(), false); });
  connect(EdiTube, &TSpecialEdit::OnClick, this, [this] { LoadTube(std::string(), false); });
  connect(BtnRotation, &QToolButton::clicked, this, [this] { BtnRotationClick(); });

  GroupBox1 = new QGroupBox(QString::fromUtf8(" Paramètres "), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(229, 8, 221, 256);
  LblMode = Label(GroupBox1, "LblMode", QStringLiteral("Mode :"), 16, 26);
  CmbMode = new QComboBox(GroupBox1);
  CmbMode->setObjectName(QStringLiteral("CmbMode"));
  CmbMode->setGeometry(72, 22, 133, 21);
  CmbMode->addItems({QStringLiteral("Encadrement"), QStringLiteral("Motif"), QStringLiteral("Position")});
  LblOpacite = Label(GroupBox1, "LblOpacite", QString(), 16, 56);
  TBOpacite = Track(GroupBox1, "TBOpacite", 72, 10, 100, 100, 5);
  LblEchelle = Label(GroupBox1, "LblEchelle", QString(), 16, 108);
  TBEchelle = Track(GroupBox1, "TBEchelle", 124, 3, 30, 10, 10);
  for (int i = 0; i < 9; ++i) {
    auto* b = new QToolButton(GroupBox1);
    b->setObjectName(QStringLiteral("TB%1").arg(i));
    b->setCheckable(true);
    b->setAutoRaise(true);
    // Three to a row, 27 pixels apart, under the scale slider: button 5 is in column 2 of row 1,
    // at x = 12 + 54 = 66 and y = 161 + 27 = 188.
    b->setGeometry(LblEchelle->x() - 4 + 27 * (i % 3), TBEchelle->y() + TBEchelle->height() + 12 + 27 * (i / 3), 27, 27);
    SetTag(b, i);
    connect(b, &QToolButton::clicked, this, [this, i] { TBClick(i); });
    TB[size_t(i)] = b;
  }

  const std::string picture = FormatCaptionText(GetTrLblPicture, 0);
  const std::string settings = FormatCaptionText(GetTrLblSettings, 0);
  const std::string mode = FormatCaptionText(GetTrMnuMode, 2);
  ApplyFormTexts({FormCaption(GroupBox2, picture), FormCaption(GroupBox1, settings), FormCaption(LblMode, mode),
                  FormItem(CmbMode, 0, GetTrMnuFrame), FormItem(CmbMode, 1, GetTrLblPattern),
                  FormItem(CmbMode, 2, GetTrLblPosition)});
  // Set before the connection below, so filling the list and choosing the first mode do not reach
  // CmbModeChanged.
  CmbMode->setCurrentIndex(0);
  LinkTrackBarLabel(TBOpacite, LblOpacite, GetTrFmtOpacity, FindTextKey("GetTrFmtOpacity")->BuiltIn);
  // The scale shows in percent: the position times ten.
  const auto scaleLabel = [this] {
    LblEchelle->setText(QString::fromStdString(
        FormatLabel(GetTrFmtScale, TBEchelle->value() * 10, FindTextKey("GetTrFmtScale")->BuiltIn)));
    LblEchelle->adjustSize();
  };
  scaleLabel();
  // The other slider is labelled by LinkTrackBarLabel, but this one shows ten times its position,
  // so it has a handler of its own that updates the label and reports the change.
  connect(TBEchelle, &QSlider::valueChanged, this, [this, scaleLabel] {
    scaleLabel();
    ParamChanged(false);
  });
  for (QSlider* t : {TBOpacite, TBEchelle}) WatchSliderRelease(t);
  connect(CmbMode, &QComboBox::currentIndexChanged, this, [this] { CmbModeChanged(); });
  for (QWidget* w : std::initializer_list<QWidget*>{BtnParcourir, BtnRotation, CmbMode, TBOpacite, TBEchelle})
    TakeTabOrder(w);
  // Starts in the centre cell of the 3 x 3 grid.
  TBClick(4);

  disconnect(BOk, &QPushButton::clicked, nullptr, nullptr);
  connect(BOk, &QPushButton::clicked, this, [this] {
    TFilterNForm::BOkClick();
    // The tube is let go once the dialog has closed. If the base's OK leaves it open, the tube
    // stays for another try.
    if (!isVisible()) ReleaseTube();
  });
  LayoutControls();
  // Brings the scale and position controls in line with the starting mode, which hides them.
  CmbModeChanged();
  UpdateButtons();
}

void TTubeForm::ShowError(const std::string& Text) {
  // A hook, when set, takes the text in place of the message box.
  if (WarningHook)
    WarningHook(Text);
  else
    ShowMessageBox(Text, MsgError, MsgBtnOk);
}

// Loads a tube and returns true once it is in use. The new bitmaps are prepared in locals and
// moved into the members at the end, so each early return leaves the present tube, its name and
// its rotation as they were. ApplyStored turns the picture by TubeRotation; otherwise the rotation
// starts again at 0.
bool TTubeForm::LoadTube(const std::string& FileName, bool ApplyStored) {
  TBitmap loaded;
  std::string name = FileName;
  TMainFormServices* s = MainFormServices();
  if (OpenImageFile(name, loaded, s ? s->PngDataFolderPath() : std::string()) != 1) return false;
  if (loaded.PixelFormat() != TPixelFormat::pf32bit || loaded.Empty()) {
    // Without an alpha channel there is no tube: the one in use stays.
    ShowError(FormatText(GetOeMsgErrorOpening, name));
    return false;
  }
  auto image = std::make_shared<TBitmap>();
  auto mask = std::make_shared<TBitmap>();
  SplitBitmap32ToColorAndMask(loaded, *image, *mask);
  if (image->Empty() || mask->Empty()) return false;
  {
    // The name is set by code here, so the edit's signals are held back.
    const QSignalBlocker block(EdiTube);
    EdiTube->SetText(QString::fromStdString(name));
  }
  if (ApplyStored)
    ApplyStoredRotation(*image, *mask);
  else
    TubeRotation = 0;
  TubeImage = std::move(image);
  TubeMask = std::move(mask);
  // Both calls depend on the new bitmaps, so they follow the moves.
  UpdateButtons();
  RefreshThumbnail();
  return true;
}

void TTubeForm::ApplyStoredRotation(TBitmap& Image, TBitmap& Mask) const {
  // The image and its mask get the same turn. 270 is done as one quarter turn the other way, and a
  // value other than 90, 180 or 270 leaves both unturned.
  for (TBitmap* b : {&Image, &Mask}) switch (TubeRotation) {
      case 90: Rotate90(*b, true); break;
      case 180: RotateBitmap180(*b); break;
      case 270: Rotate90(*b, false); break;
      default: break;
    }
}

void TTubeForm::BtnRotationClick() {
  if (!TubeLoaded()) return;
  // The turn is made on copies, because a render function may still share the present bitmaps.
  auto image = std::make_shared<TBitmap>(*TubeImage);
  auto mask = std::make_shared<TBitmap>(*TubeMask);
  Rotate90(*image, true);
  Rotate90(*mask, true);
  TubeImage = std::move(image);
  TubeMask = std::move(mask);
  // Keeps the angle in step with the pixels for a later reload; after 270 comes 360 % 360 = 0.
  TubeRotation = (TubeRotation + 90) % 360;
  RefreshThumbnail();
}

void TTubeForm::RefreshThumbnail() {
  PaintTubeThumbnail();
  // The picture is repainted in either case, but during showing the change is not passed to the
  // base.
  if (InShow) return;
  ControlChanged();
}

void TTubeForm::PaintTubeThumbnail() {
  if (!TubeLoaded()) {
    ThumbnailSource.Clear();
    ThumbnailPicture.Clear();
    ImgTube->clear();
    return;
  }
  int w = TubeImage->Width(), h = TubeImage->Height();
  // The box is twice the label's size, 360 x 328 for a label of 180 x 164, so the reduced copy has
  // detail to spare.
  FitSizeInBox(w, h, 2 * ImgTube->width(), 2 * ImgTube->height());
  // A fitted size larger than the tube on either side is replaced by the tube's own, so a small
  // tube is not enlarged at this step.
  if (TubeImage->Width() < w || TubeImage->Height() < h) {
    w = TubeImage->Width();
    h = TubeImage->Height();
  }
  ThumbnailSource = TBitmap(w, h, TPixelFormat::pf24bit);
  // White goes in first, since the masked copy lets the ground show where the tube is transparent.
  // Each pixel has 3 bytes, and filling row by row makes no assumption about how rows follow each
  // other in memory.
  for (int y = 0; y < h; ++y) std::fill_n(ThumbnailSource.ScanLine(y), 3 * w, uint8_t(255));
  StretchCopy24Mask(*TubeImage, WholeOf(*TubeImage), ThumbnailSource, WholeOf(ThumbnailSource),
                    WholeOf(ThumbnailSource), TubeMask.get());
  ThumbnailPicture = TBitmap(ImgTube->width(), ImgTube->height(), TPixelFormat::pf24bit);
  // DrawThumbnail is given a copy, which keeps ThumbnailSource as it was painted.
  TBitmap source(ThumbnailSource);
  TRect placed{};
  DrawThumbnail(source, ThumbnailPicture, clWhite, 2, 4, ColorToRGB(clBtnFace), placed);
  ImgTube->setPixmap(QPixmap::fromImage(BitmapToImage(ThumbnailPicture)));
}

void TTubeForm::UpdateButtons() {
  const bool loaded = TubeLoaded();
  BtnRotation->setEnabled(loaded);
  CBPreview->setEnabled(loaded);
  BOk->setEnabled(loaded);
  // With the live box checked the separate preview button has no use, so it is off even with a
  // tube loaded.
  BApercu->setEnabled(loaded && !CBPreview->isChecked());
  if (loaded && isVisible()) BOk->setFocus();
}

void TTubeForm::ReleaseTube() {
  // This drops the dialog's share; a render function holding a placement keeps its bitmaps alive.
  // The name in EdiTube and TubeRotation are left for RepeatLast and DialogShown.
  TubeImage.reset();
  TubeMask.reset();
  ThumbnailSource.Clear();
  ThumbnailPicture.Clear();
  ImgTube->clear();
}

void TTubeForm::TBClick(int Tag) {
  TubePosition = std::clamp(Tag, 0, 8);
  // The buttons are checkable one by one, so a click on the chosen one would uncheck it. Setting
  // all nine leaves exactly one down, and since setChecked does not emit clicked, this does not
  // call itself.
  for (int i = 0; i < 9; ++i) TB[size_t(i)]->setChecked(i == TubePosition);
  if (InShow) return;
  ControlChanged();
}

void TTubeForm::CmbModeChanged() {
  // Scale and position are used by PlaceTube in the third mode, index 2, so their controls are
  // hidden in the others.
  const bool position = CmbMode->currentIndex() == 2;
  LblEchelle->setVisible(position);
  TBEchelle->setVisible(position);
  for (QToolButton* b : TB) b->setVisible(position);
  if (InShow) return;
  ControlChanged();
}

TTubePlacement TTubeForm::Placement() const {
  TTubePlacement p;
  // The pointers are shared, not the pixels copied, so code that changes the tube has to put new
  // bitmaps in its place.
  p.Image = TubeImage;
  p.Mask = TubeMask;
  p.Mode = CmbMode->currentIndex();
  p.Opacity = TBOpacite->value();
  p.Scale = TBEchelle->value();
  p.Position = TubePosition;
  return p;
}

TFilterRender TTubeForm::MakeRender() {
  if (!TubeLoaded()) return nullptr;
  // The job holds the tube it was given: a later load replaces, never
  // changes, these bitmaps.
  const TTubePlacement p = Placement();
  // No alpha is passed, so on this path the tube is blended into the colours alone.
  return [p](TBitmap& L, const TBitmap&, const TRect& R) { PlaceTube(p, L, nullptr, R); };
}

void TTubeForm::ApplyFilter() {
  TMainFormServices* s = MainFormServices();
  // Drawing on the alpha needs both layer bitmaps, which the render function does not receive.
  // That case is drawn here at once; the others go through the base.
  if (!s || !s->DrawOnAlpha()) {
    TFilterNForm::ApplyFilter();
    return;
  }
  TBitmap* layer = s->ActiveLayerBitmap();
  if (!layer || layer->Empty() || !TubeLoaded()) return;
  PlaceTube(Placement(), *layer, s->ActiveLayerAlpha(), s->GetOperationRect());
}

void TTubeForm::RepeatLast() {
  const std::string name = EdiTube->Text().toStdString();
  // The tube was released after the last use, so it is read again with its rotation first. No name
  // or a failed load ends here, before the base repeats anything.
  if (name.empty() || !LoadTube(name, true)) return;
  TFilterNForm::RepeatLast();
  ReleaseTube();
}

void TTubeForm::GetExtraValue(int Index, QString& Value) {
  Value = QString::number(Index == 0 ? TubeRotation : TubePosition);
}

void TTubeForm::SetExtraValue(int Index, const QString& Value) {
  bool ok = false;
  const int v = Value.toInt(&ok);
  // Text that is not a number gives rotation 0, and a position outside 0 to 8 falls back to the
  // centre, 4. TBClick also sets the buttons to match.
  if (Index == 0)
    TubeRotation = ok ? v : 0;
  else
    TBClick(ok && v >= 0 && v <= 8 ? v : 4);
}

void TTubeForm::DialogShown() {
  // The reload turns the picture by TubeRotation, so a stored rotation has to be set before this
  // point. If the file cannot be read, the buttons below follow what is still loaded.
  if (!EdiTube->Text().isEmpty()) LoadTube(EdiTube->Text().toStdString(), true);
  UpdateButtons();
  CmbModeChanged();
  TFilterNForm::DialogShown();
}

void TTubeForm::showEvent(QShowEvent* event) {
  TFilterNForm::showEvent(event);
  // An event from the window system, such as restoring a minimised window, is no new opening and
  // must not move the focus.
  if (event->spontaneous() || Suspended) return;
  UpdateButtons();
  if (!BOk->isEnabled()) BAnnuler->setFocus();
}

void TTubeForm::hideEvent(QHideEvent* event) {
  TFilterNForm::hideEvent(event);
  if (event->spontaneous() || Suspended) return;
  // After a cancel nothing more needs the tube. After an acceptance the OK handler releases it,
  // once the base has finished.
  if (!Accepted) ReleaseTube();
}
