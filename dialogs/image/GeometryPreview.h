// The shared half of the free rotation and skew dialogs: the fill colour of
// the uncovered corners (picked on the image), the options shown for the
// image at hand, and the small preview beside the controls, rendered from a
// reduced copy of the document made at each showing.
#pragma once

#include <functional>
#include <string>

#include "controls/DlgMain.h"
#include "platform/graphics/Bitmap.h"

class QCheckBox;
class QLabel;
class TColorEdit;

// The size of the reduced preview source for a W x H document: fitted into
// BoxW x BoxH (enlarged when smaller), but never beyond the document's own
// size in either direction.
void PreviewSourceSize(int W, int H, int BoxW, int BoxH, int& OutW, int& OutH);


class TGeometryPreviewForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TGeometryPreviewForm(QWidget* Owner = nullptr);

  QLabel* ImgApercu = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QCheckBox* CBLisser = nullptr;
  QCheckBox* CBTous = nullptr;
  std::string Caption;  // the history caption, set by the opener

  // The all-layers box is shown and checked.
  bool AllLayersChosen() const;
  // The smoothing box is shown and checked.
  bool SmoothChosen() const;
  bool PreviewFromPicture(bool AllLayers) const;
  void BuildPreviewSource();
  void RenderPreview();
  void ColorPicked(TColor Color) override;
  // The preview source (empty while hidden) and the last rendered result.
  const TBitmap& PreviewSource() const { return source_; }
  const TBitmap& PreviewResult() const { return result_; }
  // The colour the preview fills with.
  TColor PreviewColour() const;

 protected:
  void DialogShown() override;
  // The transform of the preview source into Dst with Colour.
  virtual void TransformPreview(const TBitmap& Src, TBitmap& Dst, TColor Colour) = 0;
  // The show-time refresh of the dialog's own labels.
  virtual void RefreshLabels() {}
  // Runs the dialog's whole-document transform on the road: Transform gets
  // the alpha plane (or null), the background and its before copy;
  // Layers moves the other layers. Answers whether the document changed.
  // NewSize gives the size a W x H layer takes; every layer to be made is
  // checked against the bitmap's cap before anything is recorded.
  using TNewSize = std::function<void(int W, int H, int64_t& NewW, int64_t& NewH)>;
  bool ApplyTransform(const TNewSize& NewSize,
                      const std::function<void(TBitmap* Alpha, TBitmap& Bg, const TBitmap& Before)>& Transform,
                      const std::function<void(int OldW, int OldH)>& Layers);
  // Shows the options that fit the image (called on every showing).
  void PrepareShow();
  void FreePreview();
  int previewW_ = 169, previewH_ = 169;

 private:
  TBitmap source_, result_;
  TColor userColour_ = clWhite;
};
