/*
 * Applies a grey picture as a texture to the layer, with a scale, an opacity and an optional
 * relief pass. A TGreyFileImage holds the file, its transforms and its thumbnail, and reports
 * changes to TextureChanged, which updates the buttons and tells the base. MakeRender takes a
 * snapshot of the texture and the sliders for the render function. The bitmap is dropped after OK,
 * cancel or a repeat, while the file name is used to read it again when the dialog is next shown
 * or the filter repeated.
 */
#include "dialogs/filters/TextureDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/SpecialEdit.h"
#include "dialogs/GreyFileImage.h"
#include "pixel/Convolution.h"
#include "pixel/MainFormServices.h"
#include "pixel/NoiseTextures.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

TTextureForm* TextureForm = nullptr;

namespace {
QSlider* Track(QWidget* Parent, const char* Name, int Y, int Min, int Max, int Position, int Page) {
  auto* t = new QSlider(Qt::Horizontal, Parent);
  t->setObjectName(QString::fromLatin1(Name));
  t->setGeometry(8, Y, 205, 25);
  t->setRange(Min, Max);
  t->setValue(Position);
  t->setPageStep(Page);
  t->setTickInterval(Page);
  t->setTickPosition(QSlider::TicksBelow);
  return t;
}
QLabel* Label(QWidget* Parent, const char* Name, int Y) {
  auto* l = new QLabel(Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->move(16, Y);
  return l;
}
}  // namespace

TTextureForm::TTextureForm(QWidget* Owner) : TFilterNForm(Owner) {
  setObjectName(QStringLiteral("TextureForm"));
  setWindowTitle(QStringLiteral("Texture"));
  CaptionFromMenu("MenuTexture");
  RemoveSlider();
  setFixedSize(458, height());
  CBPreview = CBRealTime;
  ExtraValueCount = 2;

  GroupBox2 = new QGroupBox(QStringLiteral(" Masque "), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 8, 213, 256);
  Texture = new TGreyFileImage(GroupBox2, "EdiTexture", "BtnParcourir", "ImgMasque");
  // Without main form services the folder keeps the value TGreyFileImage gave it.
  if (TMainFormServices* s = MainFormServices()) Texture->Folder = s->TexturesDataFolder();
  Texture->Changed = [this] { TextureChanged(); };
  EdiTexture = Texture->Edit;
  BtnParcourir = Texture->BtnBrowse;
  ImgMasque = Texture->Thumbnail;
  BtnNegatif = Texture->BtnNegatif;
  BtnRotation = Texture->BtnRotation;
  BtnNegatif->setToolTip(QString::fromStdString(ItemText("MenuReglageNegatif")));
  BtnRotation->setToolTip(QString::fromStdString(ItemText("MenuImageRot90")));

  GroupBox1 = new QGroupBox(QString::fromUtf8(" Paramètres "), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(229, 8, 221, 256);
  LblOpacite = Label(GroupBox1, "LblOpacite", 24);
  TBOpacite = Track(GroupBox1, "TBOpacite", 40, 10, 100, 50, 5);
  LblEchelle = Label(GroupBox1, "LblEchelle", 96);
  TBEchelle = Track(GroupBox1, "TBEchelle", 112, 30, 300, 100, 10);
  LblRelief = Label(GroupBox1, "LblRelief", 168);
  TBRelief = Track(GroupBox1, "TBRelief", 184, 0, 100, 0, 5);

  const std::string mask = FormatCaptionText(GetTrLblMask, 0);
  const std::string settings = FormatCaptionText(GetTrLblSettings, 0);
  ApplyFormTexts({FormCaption(GroupBox2, mask), FormCaption(GroupBox1, settings)});
  LinkTrackBarLabel(TBOpacite, LblOpacite, GetTrFmtOpacity, FindTextKey("GetTrFmtOpacity")->BuiltIn);
  LinkTrackBarLabel(TBEchelle, LblEchelle, GetTrFmtScale, FindTextKey("GetTrFmtScale")->BuiltIn);
  // The relief's label is the menu's caption glued to its value.
  std::string relief = ItemText("MenuRelief");
  // The format below needs some text before the colon even when the menu yields none.
  if (relief.empty()) relief = "Relief";
  // The caption becomes part of a format string, so a percent sign in it has to be escaped. The %d
  // takes the slider's value and %% prints one percent sign, as in "Relief : 25%".
  const std::string reliefFormat = EscapePercent(relief) + " : %d%%";
  LinkTrackBarLabel(TBRelief, LblRelief, reliefFormat, reliefFormat);
  for (QSlider* t : {TBOpacite, TBEchelle, TBRelief}) WatchSliderRelease(t);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnParcourir, BtnNegatif, BtnRotation, TBOpacite, TBEchelle,
                                                    TBRelief})
    TakeTabOrder(w);

  // OK frees the texture once the step is done.
  disconnect(BOk, &QPushButton::clicked, nullptr, nullptr);
  connect(BOk, &QPushButton::clicked, this, [this] {
    TFilterNForm::BOkClick();
    // A dialog still visible after the base's OK has not closed, so its texture is kept for
    // another try.
    if (!isVisible()) FreeTexture();
  });
  LayoutControls();
  UpdateButtons();
}

void TTextureForm::OpenWithTextureFile(const std::string& FileName) { Texture->OpenFromBrowser(FileName); }

bool TTextureForm::LoadTexture(const std::string& FileName, bool ApplyRemembered) {
  const bool done = Texture->Load(FileName, ApplyRemembered);
  // Runs after a failed load too, so the buttons follow what is loaded now.
  UpdateButtons();
  return done;
}

void TTextureForm::TextureChanged() {
  UpdateButtons();
  // While the dialog is being shown the buttons are updated but the change is not passed to the
  // base.
  if (InShow) return;
  ControlChanged();
}

void TTextureForm::UpdateButtons() {
  const bool loaded = Texture->Loaded();
  BtnNegatif->setEnabled(loaded);
  BtnRotation->setEnabled(loaded);
  BOk->setEnabled(loaded);
  CBPreview->setEnabled(loaded);
  // The preview button is for use on demand, so it is also off while the live box is checked.
  BApercu->setEnabled(loaded && !CBPreview->isChecked());
  // Focus moves to OK when there is a texture to apply, but not before the window is visible.
  if (loaded && isVisible()) BOk->setFocus();
}

void TTextureForm::FreeTexture() { Texture->Free(); }

bool TTextureForm::CheckParams() { return Texture->Loaded(); }

TFilterRender TTextureForm::MakeRender() {
  // An empty render tells the caller that there is nothing to draw.
  if (!Texture->Loaded()) return nullptr;
  // The job keeps the texture it was given, whatever the dialog loads next.
  const std::shared_ptr<const TBitmap> texture = Texture->Image;
  // The slider holds percent: 30 to 300 becomes 0.3 to 3.0, and the starting 100 becomes 1.0.
  const double scale = TBEchelle->value() / 100.0;
  const int opacity = TBOpacite->value(), relief = TBRelief->value();
  return [texture, scale, opacity, relief](TBitmap& L, const TBitmap&, const TRect& R) {
    ApplyTextureReliefScaled(*texture, L, R, scale, opacity);
    // The relief works on the textured pixels, so it must come second. At 0 the pass is left out.
    if (relief > 0) ApplyKernel3x3(&L, KernelRelief, relief, R);
  };
}

void TTextureForm::RepeatLast() {
  // The texture was freed after OK: it is read again, with its transforms,
  // before anything is pushed; when the file cannot be read the open's own
  // message is all there is.
  if (Texture->FileName().empty() || !LoadTexture(Texture->FileName(), true)) return;
  // The base repeats with the texture just loaded, so it can be freed only once this call returns.
  TFilterNForm::RepeatLast();
  FreeTexture();
}

void TTextureForm::FilterStoredControl(QWidget* Control, bool& Store) {
  // The base decides first; the texture object then gets the same Store and may change the answer
  // for its own controls.
  TFilterNForm::FilterStoredControl(Control, Store);
  Texture->FilterStoredControl(Control, Store);
}

void TTextureForm::GetExtraValue(int Index, QString& Value) { Texture->GetExtraValue(Index, Value); }

void TTextureForm::SetExtraValue(int Index, const QString& Value) { Texture->SetExtraValue(Index, Value); }

void TTextureForm::DialogShown() {
  // A file set by the image browser is already loaded and must not be replaced by a reload with
  // the remembered transforms. The flag is then cleared, so it covers one opening and the next one
  // reloads normally.
  if (!Texture->OpenedFromBrowser && !Texture->FileName().empty()) LoadTexture(Texture->FileName(), true);
  Texture->OpenedFromBrowser = false;
  TFilterNForm::DialogShown();
}

void TTextureForm::showEvent(QShowEvent* event) {
  TFilterNForm::showEvent(event);
  // Spontaneous events come from the window system, for instance on restoring a minimised window,
  // and are not a new opening.
  if (event->spontaneous() || Suspended) return;
  UpdateButtons();
  // With no texture OK is disabled, so the keyboard focus goes to the cancel button.
  if (!BOk->isEnabled()) BAnnuler->setFocus();
}

void TTextureForm::hideEvent(QHideEvent* event) {
  TFilterNForm::hideEvent(event);
  if (event->spontaneous() || Suspended) return;
  // An accepted dialog still needs the texture for its step; the OK handler frees it afterwards.
  if (!Accepted) FreeTexture();
}
