/*
 * Joins the clipboard image to one side of the document. AssembleLayout does the arithmetic alone,
 * AssembleImage applies it to the background and its alpha, and BOkClick checks the clipboard and
 * the size, records the undo item and shifts the other layers. The layout is computed twice from
 * the same sizes, once for the checks and the layer shift and once for the pixels, so both sides
 * agree as long as BOkClick computes its own before the bitmaps change.
 */
#include "dialogs/edit/Assembl.h"

#include <QPushButton>
#include <QRadioButton>
#include <QString>

#include <algorithm>
#include <exception>
#include <utility>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/image/ImageUnits.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "document/undo/Undo.h"
#include "pixel/GeometryOps.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {
TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }
}  // namespace

// Adds the sizes along the joined direction and takes the larger one across it. For a 100 x 80
// document and a 30 x 50 clip, right gives 130 x 80 with the clip at (100, 0), below gives 100 x
// 130 with it at (0, 80). Left also gives 130 x 80, but the clip stays at (0, 0) and the old image
// moves right by 30.
TAssembleLayout AssembleLayout(int Side, int DocW, int DocH, int ClipW, int ClipH) {
  TAssembleLayout l;
  const bool across = Side == 0 || Side == 2;
  l.Width = across ? DocW + ClipW : std::max(DocW, ClipW);
  l.Height = across ? std::max(DocH, ClipH) : DocH + ClipH;
  switch (Side) {
    case 1: l.ClipAt = TPoint{0, DocH}; break;
    case 2: l.Anchor = 2; l.LayerShift = TPoint{ClipW, 0}; break;
    case 3: l.Anchor = 6; l.LayerShift = TPoint{0, ClipH}; break;
    default: l.ClipAt = TPoint{DocW, 0}; break;
  }
  return l;
}

// Clip and ClipMask come by value because both are altered here: the clip's format and
// transparency, and a mask that may be dropped or made up.
void AssembleImage(TBitmap& Background, TBitmap* Alpha, TBitmap Clip, TBitmap ClipMask, int Side,
                   TColor BackColour) {
  Clip.SetPixelFormat(TPixelFormat::pf24bit);
  Clip.SetTransparent(false);
  const bool maskFits = !ClipMask.Empty() && ClipMask.Width() == Clip.Width() && ClipMask.Height() == Clip.Height();
  // A mask of another size cannot be matched to the clip pixel by pixel, so it counts as no mask
  // at all.
  if (!maskFits) ClipMask = TBitmap();
  // Black is opaque in an alpha bitmap, so a clip without a mask gets an all-black one and stays
  // fully visible.
  if (Alpha && ClipMask.Empty()) {
    ClipMask = TBitmap(Clip.Width(), Clip.Height(), TPixelFormat::pf24bit);
    BlendRectWithColor24(ClipMask, clBlack, 100, WholeOf(ClipMask));
  }
  // With no alpha to hold the transparency, it is flattened into the clip's own pixels before they
  // are copied.
  if (!Alpha && !ClipMask.Empty())
    PaintColorThroughAlpha(ClipMask, WholeOf(ClipMask), Clip, 0, 0, WholeOf(Clip), BackColour, 100);
  const TAssembleLayout l = AssembleLayout(Side, Background.Width(), Background.Height(), Clip.Width(), Clip.Height());
  TRect placed;
  // ResizeCanvas reads one bitmap and writes another. The layout above had to be computed first,
  // since Background's size cannot be relied on after the move.
  TBitmap before = std::move(Background);
  ResizeCanvas(before, Background, l.Width, l.Height, BackColour, l.Anchor, placed);
  CopyBitmap24At(Clip, Background, l.ClipAt.X, l.ClipAt.Y);
  // The same size, anchor and clip position as for the pixels keep the alpha in register with
  // them. White makes the new area transparent wherever the clip does not cover it.
  if (Alpha && !Alpha->Empty()) {
    ResizeCanvasInPlace(*Alpha, l.Width, l.Height, clWhite, l.Anchor, placed);
    CopyBitmap24At(ClipMask, *Alpha, l.ClipAt.X, l.ClipAt.Y);
  }
}

TAssemblerForm::TAssemblerForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("AssemblerForm"));
  setWindowTitle(QString::fromUtf8("Assembler le collage"));
  PlacementMode = dpModal;
  KeyHandling = true;
  setFixedSize(286, 132);
  RGPos = new TRadioGroup(this);
  RGPos->setObjectName(QStringLiteral("RGPos"));
  RGPos->setTitle(QString::fromUtf8(" Coller le contenu du presse-papiers à "));
  RGPos->SetColumns(2);
  // The order of the items is the Side code of AssembleLayout: BOkClick passes the index on
  // unchanged.
  RGPos->SetItems({QStringLiteral("Droite"), QStringLiteral("Bas"), QStringLiteral("Gauche"), QStringLiteral("Haut")});
  RGPos->SetItemIndex(0);
  RGPos->setGeometry(8, 8, 270, 80);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(112, 98, 75, 25);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(198, 98, 75, 25);
  TMainFormServices* s = MainFormServices();
  const std::string caption = s ? s->MenuItemCaption("MenuEditionAssembler") : std::string();
  const std::string group = " " + CaptionToPlainText(GetTrLblAssemblePos) + " ";
  ApplyFormTexts({FormCaption(this, caption), FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(RGPos, group), FormCaption(RGPos->Button(0), GetTrLblRight),
                  FormCaption(RGPos->Button(1), GetTrLblBottom), FormCaption(RGPos->Button(2), GetTrLblLeft),
                  FormCaption(RGPos->Button(3), GetTrLblTop)});
  OkButton = BOk;
  CancelButton = BAnnuler;
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

// Each refusal comes before CloseAccepted and before the undo item, so the user can correct the
// cause and press OK again with nothing to take back.
bool TAssemblerForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  if (!bg) return false;
  // The dialog is modeless: the clipboard may have changed since it opened.
  TBitmap clip, mask;
  if (!ClipboardData().GetImage(clip, mask) || clip.Empty()) {
    s->DialogMessage(GetTrDlgGlb7, MsgWarning, MsgBtnOk);
    return false;
  }
  // With no item chosen the index is -1, which becomes 0, the right side.
  const int side = std::clamp(RGPos->ItemIndex(), 0, 3);
  const TAssembleLayout l = AssembleLayout(side, bg->Width(), bg->Height(), clip.Width(), clip.Height());
  if (!SizeWithinBitmapCap(l.Width, l.Height)) {
    s->DialogMessage(QString::fromUtf8(ImageTooLargeFormat).arg(l.Width).arg(l.Height).toStdString(), MsgWarning,
                     MsgBtnOk);
    return false;
  }
  CloseAccepted();
  s->BeginProgress(std::string(), true);
  bool done = false;
  try {
    // The undo item must be pushed before the pixels change; when the push is refused, the
    // document is left as it is.
    if (s->PushToolUndo(1, s->MenuItemCaption("MenuEditionAssembler"))) {
      // Set before the work: once the undo item exists the result is true, even if the assembly
      // then throws.
      done = true;
      TUndoList* undo = s->ActiveUndoList();
      // The other layers move back by the item's offset, not from copies.
      if (undo && undo->Current()) undo->Current()->SubItems().Clear();
      TBitmap* alpha = s->ImageHasAlpha(false) ? s->ActiveLayerAlpha() : nullptr;
      AssembleImage(*bg, alpha, std::move(clip), std::move(mask), side, s->ToolBackgroundColor());
      // Only left and above move the old image. The shift is also written to the undo item, so
      // undoing can move the layers back: a clip 30 wide on the left gives an upOffsetX of 30.
      if (l.LayerShift.X != 0 || l.LayerShift.Y != 0) {
        if (undo && undo->Current()) {
          undo->Current()->SetParam(upOffsetX, l.LayerShift.X);
          undo->Current()->SetParam(upOffsetY, l.LayerShift.Y);
        }
        OffsetAllLayers(l.LayerShift.X, l.LayerShift.Y, true);
      }
      s->ResetDocumentState();
      s->EndOperation();
    }
  } catch (const std::exception& e) {
    // A failure still resets the state and ends the operation before the message, as the undo item
    // is already pushed and the canvas may have a new size.
    s->ResetDocumentState();
    s->EndOperation();
    s->ShowErrorMessage(e.what());
  }
  s->EndProgress();
  s->UpdateCommandStates();
  return done;
}
