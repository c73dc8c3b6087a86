// TFilterNForm, the base of the parametric filter dialogs: one slider with
// its value label, "Aperçu", "Aperçu direct", "Ok" and "Annuler", builders
// that stack further controls below the slider, and the preview cycle on
// the current layer (put back, apply again, confine to the selection,
// repaint), the acceptance with Edit > Repeat and the cancellation.
//
// A dialog reads its controls into a render closure (MakeRender, on the UI
// thread); the closure holds only values and works on the layer, the
// before-operation copy and the operation rectangle it is given, so the
// preview, OK, Edit > Repeat and the tests all run the same work.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/DlgMain.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;
class TBitmap;
class TColorEdit;
class TDirectionEdit;
class TMyBevel;
class TSpinEdit2;

// The work of a dialog with its values: Layer is the current layer's colour
// plane, Before the copy taken before the operation, Rect the operation
// rectangle (already cut to the layer).
using TFilterRender = std::function<void(TBitmap& Layer, const TBitmap& Before, const TRect& Rect)>;

// Formats a label text holding one integer placeholder with FormatText. A
// text whose placeholders are not exactly those of Builtin (a translation
// gone wrong, or hostile) is replaced by Builtin.
std::string FormatLabel(const std::string& Format, int Value, const std::string& Builtin);

class TFilterNForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TFilterNForm(QWidget* Owner = nullptr);

  // Tests build the dialogs at another resolution (0: the screen's).
  static double DpiForTesting;
  // Where warnings go (tests record them); default the program's box.
  static std::function<void(const std::string& Text)> WarningHook;

  QLabel* LblN = nullptr;
  QSlider* TBN = nullptr;
  QCheckBox* CBRealTime = nullptr;
  QPushButton* BApercu = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  double DpiFactor = 1.0;
  std::string LabelFormat = "%d";
  std::string LabelBuiltin = "%d";  // the built-in text LabelFormat stands for
  int NameCounter = 0;
  int16_t TabCounter = 0;
  bool PreviewShown = false;
  bool PreviewControlsHidden = false;
  bool ParamsChanged = false;
  bool ConfineAfterApply = true;
  bool HasPickColorEdit = false;
  TColorEdit* PickColorEdit = nullptr;
  bool Repeatable = true;
  int RepeatCondition = 0;
  uint8_t RepeatUndoKind = 7;

  // The four operations a dialog overrides.
  virtual bool HasEffect() { return true; }
  virtual bool CheckParams() { return true; }
  // Runs MakeRender's closure on the current layer (a dialog that needs the
  // main window's selection routines overrides it instead).
  virtual void ApplyFilter();
  virtual void ResetParams() {}
  // The values of the controls as a closure; null: nothing to do.
  virtual TFilterRender MakeRender() { return nullptr; }

  // Construction aids.
  int Scale(int N) const;
  // The window caption from the main window's menu item (object name).
  void CaptionFromMenu(const std::string& MenuItem);
  void SetupSlider(int Min, int Max, int Frequency, int PageSize, int Position, const std::string& Format,
                   const std::string& Builtin = std::string());
  void RemoveSlider();
  void HidePreviewControls();
  int LowestBottom(const QWidget* Except) const;
  void TakeTabOrder(QWidget* Control);
  void NameControl(QWidget* Control, const char* Prefix);

  QLabel* AddLabel(const std::string& Caption, int Gap);
  QCheckBox* AddCheckBox(const std::string& Caption, bool Checked, int Gap);
  QRadioButton* AddRadioButton(const std::string& Caption, bool Checked, int Gap);
  QSlider* AddTrackBar(int Min, int Max, int Gap, int Position, int PageSize, int Frequency);
  TColorEdit* AddColorEdit(TColor Color, int Gap);
  TSpinEdit2* AddSpinEdit(int Min, int Max, int Value, int Gap);
  QComboBox* AddComboBox(int Gap);
  TRadioGroup* AddRadioGroup(const std::string& Caption, int Gap);
  TMyBevel* AddBevel(int Gap);
  QToolButton* AddPipetteButton(TColorEdit* Edit, bool Down);
  TDirectionEdit* AddDirectionEdit(int Direction, int Gap);
  QPushButton* AddButton(const std::string& Caption);
  QPushButton* AddResetButton();
  void LayoutControls();

  // Handlers.
  void TBNChange();
  void SliderReleased();
  void ParamChanged(bool PreviewNow);
  void ControlChanged() { ParamChanged(true); }
  void FocusOk();
  void ColorPicked(TColor Color) override;
  // Preview and application; true when the work ran to its end (or went
  // to the worker preview).
  bool BApercuClick();
  void CBRealTimeClick();
  void BOkClick();
  void ResetClick();
  virtual void RepeatLast();
  // The text LblN shows for Position.
  std::string SliderLabel(int Position) const;

  // The common start of a dialog's construction: its section name, the
  // caption of the menu item that opens it, the slider (Page is also the
  // tick frequency).
  void Setup(const char* Name, const char* MenuItem, int Min, int Max, int Position, int Page,
             const std::string& Format, const std::string& Builtin);
  // A menu item's caption as a control's text ("..." left out).
  static std::string ItemText(const char* MenuItem);
  int Level() const;
  // An added trackbar's label follows it ("Seuil : %d"); the preview waits
  // for the release.
  void LinkTrackBarLabel(QSlider* TrackBar, QLabel* Label, const std::string& Format, const std::string& Builtin);

  // ---- The preview on a worker thread ----
  // A dialog whose work reaches the document's selection routines (or
  // anything but the layer, the copy and the rectangle) answers true: its
  // previews then run on the interface thread, as an ApplyFilter override's
  // always do.
  virtual bool PreviewOnUiThread() const { return false; }
  // A preview is computing on the worker, or its result waits to go in.
  bool PreviewPending() const;
  // The preview for the current values on the interface thread, after the
  // same checks as "Aperçu" (OK and Edit > Repeat use it).
  bool PreviewNow();
  // The runner of this dialog (null until the first preview asked for it).
  class TPreviewRunner* PreviewRunner() const { return runner_; }

 protected:
  void FilterStoredControl(QWidget* Control, bool& Store) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // A trackbar's release handlers run on a mouse or key release and after
  // a wheel step.
  void WatchSliderRelease(QSlider* Slider);
  void Warn(const std::string& Text);

 private:
  // Guarded: a dialog may free a control its base built (the noise removal).
  std::vector<QPointer<QWidget>> tabChain_;
  std::vector<QPushButton*> addedButtons_;
  void RebuildTabOrder();
  class TPreviewRunner* runner_ = nullptr;
  bool Preview(bool MayUseWorker);
  bool StartWorkerPreview();
  // The worker's job stopped (and, settling, a finished result put in);
  // values that never reached the layer count as changed again.
  void DropWorkerPreview();
  void SettleWorkerPreview();
  // ApplyFilter is the base's: the work is MakeRender's closure alone.
  bool AppliesThroughBase();
};
