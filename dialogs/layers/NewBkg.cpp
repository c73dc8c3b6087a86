/*
 * Puts a single-colour bitmap under the layers of the active document and completes the undo step
 * that goes with it. The dialog supplies the colour, typed or picked: OK closes it, then
 * InsertBackground reads the colour field and runs InsertBackgroundStep between the start and end
 * of a progress display. The step does the drawing and the undo by itself, so it can be called
 * without the dialog. It needs a document with at least one layer, because the size comes from
 * layer 0.
 */
#include "dialogs/layers/NewBkg.h"

#include <QLabel>
#include <QPushButton>

#include <exception>

#include "controls/ColorEditor.h"
#include "controls/FormTexts.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {
// The undo kind of an inserted background.
constexpr uint8_t UndoInsertBackground = 19;
}  // namespace

bool InsertBackgroundStep(TColor Colour, bool AutoTransparent, const std::string& Caption) {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* d = ActiveDocument();
  if (!s || !d || d->Layers.Count() == 0) return false;
  // Read before the insertion, because afterwards the answer would describe the changed picture.
  const bool hadAlpha = s->ImageHasAlpha(false);
  TBitmap bitmap;
  NewBitmap24(bitmap, d->Layers[0].Image.Width(), d->Layers[0].Image.Height(), Colour);
  InsertNewBackground(bitmap, AutoTransparent);
  if (!s->PushUndo(UndoInsertBackground, Caption)) return false;
  // The details go into the list's current item after the push; an item of another type is left as
  // it is.
  if (TUndoList* list = s->ActiveUndoList())
    if (auto* item = dynamic_cast<TUndoInsertBakground*>(list->Current())) {
      // The new background took index 0, so the former one is now at index 1.
      item->OldBackgroundName = d->Layers.Count() > 1 ? d->Layers[1].Name : std::string();
      item->HadAlpha = hadAlpha;
      item->AutoTransparent = AutoTransparent;
    }
  s->UpdateCommandStates();
  s->UpdateStatusBar();
  return true;
}

TNewBkgForm::TNewBkgForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("NewBkgForm"));
  setWindowTitle(QString::fromUtf8("Insérer un nouveau fond"));
  PlacementMode = dpPicksColors;
  KeyHandling = true;
  setFixedSize(240, 96);
  LblCouleur = new QLabel(QStringLiteral("Couleur :"), this);
  LblCouleur->setObjectName(QStringLiteral("LblCouleur"));
  LblCouleur->setTextFormat(Qt::PlainText);
  LblCouleur->setGeometry(12, 16, 70, 16);
  ColorEdit = new TColorEdit(this);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->setGeometry(88, 12, 136, 22);
  ColorEdit->SetColor(clWhite);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(68, 60, 75, 25);
  BOk->setDefault(true);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(152, 60, 75, 25);
  TMainFormServices* s = MainFormServices();
  const std::string caption = s ? s->MenuItemCaption("MenuCalqueFond") : std::string();
  std::vector<TFormText> texts{FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                               FormCaption(LblCouleur, GetTrLblColor)};
  if (!caption.empty()) texts.push_back(FormCaption(this, caption));
  ApplyFormTexts(texts);
  OkButton = BOk;
  CancelButton = BAnnuler;
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

void TNewBkgForm::ColorPicked(TColor Color) { ColorEdit->SetColor(Color); }

void TNewBkgForm::BOkClick() {
  // The form must outlive this call, since the colour is still read from ColorEdit afterwards.
  CloseAccepted();
  InsertBackground();
}

void TNewBkgForm::InsertBackground() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  s->BeginProgress(std::string(), true);
  try {
    InsertBackgroundStep(ColorEdit->Color(), false, s->MenuItemCaption("MenuCalqueFond"));
  } catch (const std::exception& e) {
    // Progress ends before the message appears, and the return keeps it from being ended twice.
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
}
