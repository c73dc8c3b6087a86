/*
 * Enlarges the canvas around the picture, either with a frame in a colour or pattern, or with a
 * shadow and a margin. On OK each dialog checks its fields and the resulting size, closes, and
 * calls Apply, which hands its drawing steps to RunOuterDecoration. That function pushes the undo
 * item, runs the steps, moves the other layers by the offset they answer and registers Apply for
 * repeating. A repeat thus enters at Apply, past the checks in BOkClick, and uses the values the
 * controls hold at that time. The drawing steps rebuild the background bitmap and take the former
 * picture from OperationImage.
 */
#include "dialogs/image/CadreExt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <exception>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MainImages.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "dialogs/image/ImageUnits.h"
#include "dialogs/image/PatternChoice.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/Blurs.h"
#include "pixel/GeometryOps.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "platform/core/Texts.h"
#include "platform/ui/ControlUtils.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

TLayeredDocument* Document() {
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = s ? s->ActiveImage() : nullptr;
  return view ? &view->Document() : nullptr;
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, const char* Text, int X, int Y, int W = 90) {
  auto* l = new QLabel(U(Text), Parent);
  l->setObjectName(QString::fromLatin1(Name));
  // Keeps a translated caption from being interpreted as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(X, Y, W, 17);
  return l;
}

// Length counts characters and must leave room for Max: 500 needs 3, 50 needs 2.
TSpinEdit2* MakeSpin(QWidget* Parent, const char* Name, int Min, int Max, int Value, int Length, int X, int Y) {
  auto* e = new TSpinEdit2(Parent);
  e->setObjectName(QString::fromLatin1(Name));
  e->SetMinValue(Min);
  e->SetMaxValue(Max);
  e->setMaxLength(Length);
  e->SetValue(Value);
  e->setGeometry(X, Y, 70, 21);
  return e;
}

// Creates the three controls and hands them back through the reference parameters; both forms
// share this row. The field is two pixels taller than the box and starts one pixel higher, so
// their centres line up.
void MakePatternRow(QWidget* Parent, int Y, QCheckBox*& Box, QLineEdit*& Field, QToolButton*& Browse) {
  Box = new QCheckBox(U("Motif de fond :"), Parent);
  Box->setObjectName(QStringLiteral("CBMotif"));
  Box->setGeometry(8, Y, 120, 19);
  Field = new QLineEdit(Parent);
  Field->setObjectName(QStringLiteral("EdiMotif"));
  Field->setGeometry(130, Y - 1, 150, 21);
  Browse = new QToolButton(Parent);
  Browse->setObjectName(QStringLiteral("SBMotif"));
  Browse->setText(QStringLiteral("..."));
  Browse->setGeometry(284, Y - 1, 23, 22);
}

// The repeat of Edit > Repeat skips the menu's rules: the frame and the
// shadow need a background without transparency (the shadow also true
// colour), or the colour and alpha planes would part sizes.
bool BackgroundFitsOuterDecoration(bool NeedsTrueColour) {
  TMainFormServices* s = MainFormServices();
  const TLayeredDocument* d = Document();
  if (!s || !d || d->IsBackgroundTransparent() || (NeedsTrueColour && !s->IsTrueColor())) {
    // A refusal comes before any undo push, so the document and the registered repeat stay as they
    // were.
    MessageBeep();
    return false;
  }
  return true;
}

// The road both dialogs share: push, Work (which answers the layers'
// offset), offsets on the undo item, layers moved, repeat registered.
bool RunOuterDecoration(const std::string& Caption, QObject* Sender, TPipetteForm* Form, int NewW, int NewH,
                        const std::function<TPoint()>& Work,
                        const std::function<void(QObject* Target, QObject* Sender)>& Repeat) {
  TMainFormServices* s = MainFormServices();
  // BOkClick has made this check before closing its dialog, but a repeat doesn't pass there, so it
  // is made again before anything is touched.
  if (!SizeWithinBitmapCap(NewW, NewH)) {
    s->DialogMessage(TooLargeMessage(NewW, NewH), MsgWarning, MsgBtnOk);
    return false;
  }
  s->BeginProgress(std::string(), true);
  // Becomes true with the undo push, not with the end of the work: an exception thrown by Work
  // still answers true, as the undo step exists by then.
  bool changed = false;
  try {
    if (s->PushToolUndo(1, Caption)) {
      changed = true;
      TUndoList* undo = s->ActiveUndoList();
      // The other layers move back by the item's offset, not from copies.
      if (undo && undo->Current()) undo->Current()->SubItems().Clear();
      // Runs after the push because it overwrites the background. The answer is where the old
      // picture's top left corner now lies on the new canvas.
      const TPoint at = Work();
      if (undo && undo->Current()) {
        // Undo needs this offset to move the other layers back, as their copies were dropped
        // above.
        undo->Current()->SetParam(upOffsetX, at.X);
        undo->Current()->SetParam(upOffsetY, at.Y);
      }
      // The other layers follow the picture, so they keep their place over it on the larger
      // canvas.
      OffsetAllLayers(at.X, at.Y, true);
      s->ResetDocumentState();
      s->RepaintImage();
      // Registered last: when the work fails, the earlier repeat stays in force.
      s->SetRepeatLast(Caption, Sender, Repeat, Form, 0);
    }
  } catch (const std::exception& e) {
    s->ResetDocumentState();
    s->EndOperation();
    s->ShowErrorMessage(e.what());
  }
  s->EndProgress();
  s->UpdateCommandStates();
  return changed;
}

}  // namespace

// The canvas grows by the shadow size once and by the margin on both sides. A 100 x 80 picture
// with size 12, margin 5 and side 3 gives a canvas of 122 x 102, the image at (5, 5) and the
// shadow at (17, 17). Side 0 swaps the two positions.
TShadowLayout ShadowLayoutFor(int W, int H, int Size, int Margin, int Side) {
  TShadowLayout l;
  l.CanvasW = W + Size + 2 * Margin;
  l.CanvasH = H + Size + 2 * Margin;
  // Side is the item index of RGPos: 0 top left, 1 bottom left, 2 top right, 3 bottom right.
  const bool right = Side == 2 || Side == 3, bottom = Side == 1 || Side == 3;
  // On each axis exactly one of shadow and image is shifted by Size, so both W x H rectangles end
  // within the margins.
  l.Shadow = TPoint{Margin + (right ? Size : 0), Margin + (bottom ? Size : 0)};
  l.Image = TPoint{Margin + (right ? 0 : Size), Margin + (bottom ? 0 : Size)};
  return l;
}

// ---- The outer frame -----------------------------------------------------------

TCadreExtForm::TCadreExtForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("CadreExtForm"));
  setWindowTitle(U("Encadrement extérieur"));
  PlacementMode = dpPicksColors;
  Label1 = MakeLabel(this, "Label1", "Largeur :", 8, 10);
  SELargeur = MakeSpin(this, "SELargeur", 1, 500, 20, 3, 100, 8);
  Label2 = MakeLabel(this, "Label2", "Couleur :", 8, 40);
  ColorEdit = new TColorEdit(this);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->setGeometry(100, 38, 130, 22);
  ColorEdit->SetColor(clWhite);
  MakePatternRow(this, 72, CBMotif, EdiMotif, SBMotif);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(146, 104, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(232, 104, 75, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(315, 138);

  ApplyFormTexts({FormCaption(Label1, GetTrLblWidth), FormCaption(Label2, GetTrLblColor),
                  FormCaption(CBMotif, GetTrLblBkgPattern), FormCaption(BOk, GetTrBtnOk),
                  FormCaption(BAnnuler, GetTrBtnCancel)});

  // The clicked signal comes from the user only; setting the box from code doesn't run the
  // handler.
  connect(CBMotif, &QCheckBox::clicked, this, [this] { PatternBoxClicked(CBMotif, EdiMotif, SBMotif); });
  connect(SBMotif, &QToolButton::clicked, this, [this] { PatternBrowseClicked(EdiMotif); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

// Without true colour the frame may not bring in new colours: the pattern is disabled and the
// colour is locked to that of the picture's top left pixel, which the picture already uses.
void TCadreExtForm::DialogShown() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  const bool trueColour = s && s->IsTrueColor();
  ColorEdit->SetReadOnly(!trueColour);
  CBMotif->setEnabled(trueColour);
  if (!trueColour && bg && !bg->Empty()) ColorEdit->SetColor(bg->GetPixelColor(0, 0));
  // Comes after CBMotif has been enabled or disabled, so the row is refreshed in its final state.
  PatternControlsShown(CBMotif, EdiMotif, SBMotif);
}

void TCadreExtForm::ColorPicked(TColor Color) {
  // A locked colour must survive a pick from the image, or a limited palette would get a foreign
  // colour.
  if (!ColorEdit->ReadOnly()) ColorEdit->SetColor(Color);
}

void TCadreExtForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  if (SELargeur->text().trimmed().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return;
  }
  const TBitmap* bg = s->BackgroundBitmap();
  const int w = SELargeur->Value();
  // The frame adds its width on both sides: 800 x 600 with 20 becomes 840 x 640. The sums are made
  // in 64 bits so that they can't overflow before the comparison, and a refusal leaves the dialog
  // open for another width.
  if (bg && !SizeWithinBitmapCap(int64_t(bg->Width()) + 2 * w, int64_t(bg->Height()) + 2 * w)) {
    s->DialogMessage(TooLargeMessage(int64_t(bg->Width()) + 2 * w, int64_t(bg->Height()) + 2 * w), MsgWarning,
                     MsgBtnOk);
    return;
  }
  CloseAccepted();
  // Apply reads the controls itself instead of taking values from here, since it also serves the
  // repeat.
  Apply(BOk);
}

void TCadreExtForm::BuildFrameCanvas(int Width, const std::string& PatternFile) {
  TMainFormServices* s = MainFormServices();
  TBitmap& bg = *s->BackgroundBitmap();
  // The picture as it was before the operation. It has to be a bitmap apart from the background,
  // which the next step replaces.
  const TBitmap& before = *s->OperationImage();
  NewBitmap24(bg, before.Width() + 2 * Width, before.Height() + 2 * Width, ColorEdit->Color());
  // The pattern covers the whole canvas, the middle included, so the picture must be copied in
  // after it.
  if (!PatternFile.empty()) FillRectWithPatternFile(PatternFile, bg, TRect{0, 0, bg.Width(), bg.Height()});
  CopyBitmap24Rect(before, TRect{0, 0, before.Width(), before.Height()}, bg, Width, Width,
                   TRect{0, 0, bg.Width(), bg.Height()});
}

bool TCadreExtForm::Apply(QObject* Sender) {
  // The frame also works with a limited palette, so true colour is not asked for.
  if (!BackgroundFitsOuterDecoration(false)) return false;
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s->BackgroundBitmap();
  const int w = SELargeur->Value();
  const std::string pattern = ChosenPatternFile(CBMotif, EdiMotif);
  return RunOuterDecoration(
      Caption, Sender, this, bg->Width() + 2 * w, bg->Height() + 2 * w,
      [this, w, &pattern] {
        BuildFrameCanvas(w, pattern);
        // The frame is equally wide on all sides, so the picture and the other layers move by the
        // same amount on both axes.
        return TPoint{w, w};
      },
      [](QObject* Target, QObject* S) {
        // Captures nothing, because it outlives this call: the form comes in as Target and the
        // cast ignores any other object. The size is computed afresh, so repeating a 20 pixel
        // frame on 840 x 640 gives 880 x 680.
        if (auto* f = qobject_cast<TCadreExtForm*>(Target)) f->Apply(S);
      });
}

// ---- The outer shadow ----------------------------------------------------------

TOmbreExtForm::TOmbreExtForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("OmbreExtForm"));
  setWindowTitle(U("Ombre extérieure"));
  PlacementMode = dpPicksColors;
  auto pipette = [this](const char* name, int x, int y) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    // Checking one pipette releases the other, and ColorPicked relies on this to know which colour
    // is meant.
    b->setAutoExclusive(true);
    SetPipetteGlyph(b);
    b->setGeometry(x, y, 23, 22);
    return b;
  };
  Label3 = MakeLabel(this, "Label3", "Couleur :", 8, 10);
  ColorEdit2 = new TColorEdit(this);
  ColorEdit2->setObjectName(QStringLiteral("ColorEdit2"));
  ColorEdit2->setGeometry(100, 8, 130, 22);
  ColorEdit2->SetColor(clBlack);
  SB2 = pipette("SB2", 234, 8);
  LblEpaisseur = MakeLabel(this, "LblEpaisseur", "Largeur :", 8, 40);
  SE1 = MakeSpin(this, "SE1", 3, 50, 12, 2, 100, 38);
  LblPct = MakeLabel(this, "LblPct", "Opacité :", 8, 68);
  SE2 = MakeSpin(this, "SE2", 10, 100, 80, 3, 100, 66);
  Label2 = MakeLabel(this, "Label2", "Marge :", 8, 96);
  SE3 = MakeSpin(this, "SE3", 0, 500, 0, 3, 100, 94);
  RGPos = new TRadioGroup(this);
  RGPos->setObjectName(QStringLiteral("RGPos"));
  RGPos->setTitle(U(" Position "));
  RGPos->SetColumns(2);
  // The order is fixed by ShadowLayoutFor, which takes the item index as its Side.
  RGPos->SetItems({U("Haut / Gauche"), U("Bas / Gauche"), U("Haut / Droite"), U("Bas / Droite")});
  RGPos->SetItemIndex(3);
  RGPos->setGeometry(8, 124, 260, 62);
  RGStyle = new TRadioGroup(this);
  RGStyle->setObjectName(QStringLiteral("RGStyle"));
  RGStyle->setTitle(U(" Style "));
  // PaintShadow tests for index 1, so the soft style must stay second.
  RGStyle->SetItems({U("Plat"), U("Contour progressif")});
  RGStyle->SetItemIndex(1);
  RGStyle->setGeometry(8, 190, 260, 62);
  Label1 = MakeLabel(this, "Label1", "Fond :", 8, 262);
  ColorEdit1 = new TColorEdit(this);
  ColorEdit1->setObjectName(QStringLiteral("ColorEdit1"));
  ColorEdit1->setGeometry(100, 260, 130, 22);
  ColorEdit1->SetColor(clWhite);
  SB1 = pipette("SB1", 234, 260);
  MakePatternRow(this, 292, CBMotif, EdiMotif, SBMotif);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(146, 322, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(232, 322, 75, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(315, 356);

  static std::string position, style;
  position = FormatCaptionText(GetTrLblPosition, 0);
  style = FormatCaptionText(GetTrLblStyle, 0);
  ApplyFormTexts({FormCaption(Label1, GetTrLblBkg), FormCaption(Label3, GetTrLblColor),
                  FormCaption(LblEpaisseur, GetTrLblWidth), FormCaption(LblPct, GetTrLblOpacity),
                  FormCaption(Label2, GetTrLblMargin), FormCaption(RGPos, position),
                  FormItem(RGPos, 0, GetTrLblTopLeft), FormItem(RGPos, 1, GetTrLblBottomLeft),
                  FormItem(RGPos, 2, GetTrLblTopRight), FormItem(RGPos, 3, GetTrLblBottomRight),
                  FormCaption(RGStyle, style), FormItem(RGStyle, 0, GetTrLblFlat),
                  FormItem(RGStyle, 1, GetTrMnuProgressiveContour), FormCaption(CBMotif, GetTrLblBkgPattern),
                  FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel)});

  connect(CBMotif, &QCheckBox::clicked, this, [this] { PatternBoxClicked(CBMotif, EdiMotif, SBMotif); });
  connect(SBMotif, &QToolButton::clicked, this, [this] { PatternBrowseClicked(EdiMotif); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  PatternControlsShown(CBMotif, EdiMotif, SBMotif);
}

void TOmbreExtForm::DialogShown() {
  // Each showing starts with picks going to the shadow colour; the background's pipette is
  // released by the exclusivity.
  SB2->setChecked(true);
  PatternControlsShown(CBMotif, EdiMotif, SBMotif);
}

// Goes to the background colour only while SB1 is down, otherwise to the shadow colour.
void TOmbreExtForm::ColorPicked(TColor Color) {
  (SB1->isChecked() ? ColorEdit1 : ColorEdit2)->SetColor(Color);
}

void TOmbreExtForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  if (SE1->text().trimmed().isEmpty() || SE2->text().trimmed().isEmpty() || SE3->text().trimmed().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return;
  }
  const TBitmap* bg = s->BackgroundBitmap();
  if (bg) {
    // Apply uses the same function with the same controls, so the size checked here is the size
    // that will be built.
    const TShadowLayout l = ShadowLayoutFor(bg->Width(), bg->Height(), SE1->Value(), SE3->Value(), RGPos->ItemIndex());
    if (!SizeWithinBitmapCap(l.CanvasW, l.CanvasH)) {
      s->DialogMessage(TooLargeMessage(l.CanvasW, l.CanvasH), MsgWarning, MsgBtnOk);
      return;
    }
  }
  CloseAccepted();
  Apply(BOk);
}

// Must be the first of the three drawing steps, since it replaces the background bitmap and would
// wipe out a shadow or picture already drawn.
void TOmbreExtForm::BuildShadowCanvas(const TShadowLayout& Layout, const std::string& PatternFile) {
  TBitmap& bg = *MainFormServices()->BackgroundBitmap();
  NewBitmap24(bg, Layout.CanvasW, Layout.CanvasH, ColorEdit1->Color());
  if (!PatternFile.empty()) FillRectWithPatternFile(PatternFile, bg, TRect{0, 0, bg.Width(), bg.Height()});
}

void TOmbreExtForm::PaintShadow(const TShadowLayout& Layout, int W, int H) {
  TBitmap& bg = *MainFormServices()->BackgroundBitmap();
  TBitmap mask;
  // Black lets the shadow colour through and white holds it back. Left all black, as in the flat
  // style, the mask gives a plain rectangle of the picture's size.
  NewBitmap24(mask, W, H, clBlack);
  if (RGStyle->ItemIndex() == 1) {
    // A white frame inside the edge, blurred: the soft edge.
    AddBorder(mask, 6, clWhite, false);
    // The blur spreads the white border into the black, so the shadow fades towards its edge while
    // staying within W x H.
    GaussianBlurMask(&mask, TRect{0, 0, W, H}, 3.0);
  }
  // The shadow is blended over the canvas colour or pattern at the chosen percentage, so the
  // canvas must be filled by now.
  PaintColorThroughMask(mask, TRect{0, 0, W, H}, bg, Layout.Shadow.X, Layout.Shadow.Y,
                        TRect{0, 0, bg.Width(), bg.Height()}, ColorEdit2->Color(), SE2->Value());
}

// Comes last and covers the shadow where the two overlap. With size 12 at bottom right, a 12 pixel
// strip stays visible along the right and bottom edges.
void TOmbreExtForm::PlaceImage(const TShadowLayout& Layout) {
  TMainFormServices* s = MainFormServices();
  CopyBitmap24At(*s->OperationImage(), *s->BackgroundBitmap(), Layout.Image.X, Layout.Image.Y);
}

bool TOmbreExtForm::Apply(QObject* Sender) {
  if (!BackgroundFitsOuterDecoration(true)) return false;
  const TBitmap* bg = MainFormServices()->BackgroundBitmap();
  // Taken before the work starts and captured by value: once BuildShadowCanvas has run, the
  // background has the canvas size, and a shadow measured from it would be too large.
  const int w = bg->Width(), h = bg->Height();
  const TShadowLayout layout = ShadowLayoutFor(w, h, SE1->Value(), SE3->Value(), RGPos->ItemIndex());
  const std::string pattern = ChosenPatternFile(CBMotif, EdiMotif);
  return RunOuterDecoration(
      Caption, Sender, this, layout.CanvasW, layout.CanvasH,
      [&, w, h] {
        BuildShadowCanvas(layout, pattern);
        PaintShadow(layout, w, h);
        PlaceImage(layout);
        // The other layers follow the image, not the shadow. At bottom right without a margin this
        // is (0, 0) and they stay put; at top left with size 12 it is (12, 12).
        return layout.Image;
      },
      [](QObject* Target, QObject* S) {
        // The layout is computed again from the picture as it then is, so each repeat surrounds
        // the result of the one before.
        if (auto* f = qobject_cast<TOmbreExtForm*>(Target)) f->Apply(S);
      });
}
