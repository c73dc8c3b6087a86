// TIconForm, the icon export: the active picture as a one-image icon of
// 16, 32, 48 or 64 pixels in 4, 8 or 24 bits, the four sizes previewed
// side by side. Created once, shown modeless.
#pragma once

#include <array>
#include <string>

#include "controls/DlgMain.h"
#include "platform/graphics/Bitmap.h"

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// A base name for a proposed file: the folder dropped, "/", NUL and control
// characters replaced, Ext in place of the extension.
std::string ProposedExportName(const std::string& DocumentName, const std::string& Ext);

class TIconForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TIconForm(QWidget* Owner = nullptr);

  static constexpr std::array<int, 4> Sizes{16, 32, 48, 64};
  std::array<QRadioButton*, 4> RB{};      // RB16 .. RB64
  std::array<QFrame*, 4> Panels{};        // Panel16 .. Panel64
  std::array<QLabel*, 4> Images{};        // Image16 .. Image64
  QGroupBox* RGFormat = nullptr;
  std::array<QRadioButton*, 3> Formats{};  // 4, 8, 24 bits
  QPushButton* BSauver = nullptr;
  QPushButton* BAnnuler = nullptr;
  // Set by the opener: where the file dialog starts, the document's name.
  std::string SaveFolder, DocumentName;

  // The previews of the four sizes (index 0..3), as drawn.
  const TBitmap& Preview(int Index) const { return previews_[Index]; }
  int ChosenSize() const;
  int ChosenDepth() const;  // 0 4 bits, 1 8 bits, 2 24 bits
  void RenderIconPreview(int Index);
  void RenderIconPreviews();
  // Asks the file name and writes the icon; false when no name was chosen
  // (the dialog stays open).
  bool BSauverClick();

 protected:
  void DialogShown() override;

 private:
  std::array<TBitmap, 4> previews_;
  std::string caption_;
};
