// TColorEdit, the field through which colours are chosen everywhere: a
// colour swatch with a drop button that opens the colour popup. A click on
// the swatch opens the system colour dialog instead when the form gave the
// edit one (TColorDialog).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "controls/ColorPicker.h"
#include "controls/PrevNextBtn.h"
#include "controls/XPParams.h"

class QWidget;

// Program-wide texts of the popups' special entries: while not empty they
// replace the CustomText / DefaultText of every colour edit created (the
// main window sets them at start-up).
extern QString ColorEditCustomText;
extern QString ColorEditDefaultText;
void SetColorEditCustomText(const QString& Text);
void SetColorEditDefaultText(const QString& Text);
// Sets ColorPopupDefaultColor (ColorPicker.h).
void SetColorPopupDefaultColor(TColor Color);

// Runs the system colour dialog from color; answers whether it was
// confirmed, with the new colour in color. The default shows QColorDialog;
// tests install a fake. SetColorDialogHook answers the previous hook, and
// an empty function puts the default back.
using TColorDialogHook = std::function<bool(TColor& color, QWidget* parent)>;
TColorDialogHook SetColorDialogHook(TColorDialogHook hook);

// The system colour dialog as a component of a form, handed to its colour
// edits.
class TColorDialog : public QObject {
  Q_OBJECT
 public:
  explicit TColorDialog(QObject* parent = nullptr) : QObject(parent) {}
  TColor Color() const { return color_; }
  void SetColor(TColor value) { color_ = value; }
  // Shows the dialog at Color; confirmed, Color is the new colour.
  bool Execute(QWidget* parent = nullptr);

 private:
  TColor color_ = clBlack;
};

class TColorEdit : public TThemedCustomControl {
  Q_OBJECT
 public:
  static constexpr int ButtonWidth = 15;

  // 80 wide, the font's height; a flat transparent picker without
  // drop-down on click, and the drop button.
  explicit TColorEdit(QWidget* parent = nullptr);

  // The picker's SelectionColor; a change fires OnChange. (It hides the
  // base's background colour, which stays clWindow.)
  TColor Color() const { return picker_->SelectionColor(); }
  void SetColor(TColor value);
  QString CustomText() const { return picker_->CustomText(); }
  // Passed to the picker only while the program-wide text is empty.
  void SetCustomText(const QString& value);
  QString DefaultText() const { return picker_->DefaultText(); }
  void SetDefaultText(const QString& value);
  TColorDialog* ColorDialog() const { return colorDialog_; }
  void SetColorDialog(TColorDialog* dialog) { colorDialog_ = dialog; }
  bool ReadOnly() const { return readOnly_; }
  // The drop button works only while the edit is enabled and not read-only.
  void SetReadOnly(bool value);

  TColorPicker* Picker() const { return picker_; }
  TPrevNextButton* DropButton() const { return button_; }
  // The height the font needs, as for the special edit.
  int CalcHeight() const;

  // Focuses the edit and opens the popup, unless a colour popup opened or
  // closed less than 0.3 s ago.
  void DropDown();
  // A click on the swatch: focuses the edit; nothing when read-only; the
  // colour dialog when there is one, else the popup.
  void SwatchClick();

 signals:
  void OnChange();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PickerChanged();
  void LayoutControls();
  QPointer<TColorDialog> colorDialog_;
  TColorPicker* picker_;
  TPrevNextButton* button_;
  bool readOnly_ = false;
};
