// TGifAnimForm, the animated GIF made of the layers: every layer above the
// background is one frame, shown for its own delay (hundredths of a
// second; 0 leaves the layer out). The GIF is built by TGifAnimBuilder from
// a private copy of the document and the options, so the document never
// changes; the dialog, its preview page and its export all go through it.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/DlgMain.h"
#include "platform/core/Types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TBitmap;
class TGIFImage;
class TLayeredDocument;
class TSpinEdit2;

// The comment every built GIF carries.
extern const char* const GifAnimComment;  // "Animation Brindlewick Kestra"

struct TGifAnimOptions {
  // Delays[i]: the delay of layer i (i >= 1) in hundredths of a second; a
  // missing entry counts as 0. Delays[0] is the "all images" entry.
  std::vector<int> Delays;
  bool Loop = true;
  bool Transparent = false;        // frames of the layers alone, transparent around them
  bool RestoreBackground = false;  // each frame one layer over the background
  bool Crop = false;               // frames cut to their layer's content
  bool WebPalette = true;          // "Web 216 couleurs", else an optimised palette
  bool Dither = true;
};

// One build: the private document, the GIF and the frame recipes.
class TGifAnimBuilder {
 public:
  TGifAnimBuilder(const TLayeredDocument& Source, const TGifAnimOptions& Options);
  ~TGifAnimBuilder();
  TGifAnimBuilder(const TGifAnimBuilder&) = delete;
  TGifAnimBuilder& operator=(const TGifAnimBuilder&) = delete;

  // Builds the GIF and writes it to FileName (a safe save). Raises on
  // failure; a picture wider or higher than a GIF can hold (65535) is
  // refused before anything is written.
  void BuildGif(const std::filesystem::path& FileName);
  // The steps, public for the dialog's wrappers and the tests.
  void AddFrame(const TBitmap& Image, const TBitmap* Mask, const TBitmap* Canvas, int X, int Y, int Entry);
  void ExpandFrame(TBitmap& Frame, const TBitmap* Canvas, int& X, int& Y);
  void ClipFrame(TBitmap& Frame, const TBitmap* Canvas, int& X, int& Y);
  void MergeOverBackground(int Index);
  void AddLoopExtension();
  void UseGlobalPalette();

  bool FirstFrameTransparent = false;
  bool Crop = false;
  TGIFImage& Gif() { return *gif_; }
  TLayeredDocument& Document() { return *document_; }

 private:
  int DelayOf(int Entry) const;
  TGifAnimOptions options_;
  std::unique_ptr<TLayeredDocument> document_;
  std::unique_ptr<TGIFImage> gif_;
};

// Builds the GIF of Document with Options at FileName; answers whether the
// first frame is transparent. Raises on failure.
bool BuildAnimatedGif(const TLayeredDocument& Document, const TGifAnimOptions& Options,
                      const std::filesystem::path& FileName);

// A folder of this process only (mode 0700) for the preview's files,
// created on first use; removed with its files by Remove and at exit.
class TPrivateTempFolder {
 public:
  TPrivateTempFolder() = default;
  ~TPrivateTempFolder();
  TPrivateTempFolder(const TPrivateTempFolder&) = delete;
  TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;
  // The folder, made now when there is none; empty when it cannot be made.
  std::filesystem::path Path();
  bool Exists() const { return !path_.empty(); }
  const std::filesystem::path& Current() const { return path_; }
  void Remove();

 private:
  std::filesystem::path path_;
};

class TGifAnimForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TGifAnimForm(QWidget* Owner = nullptr);
  ~TGifAnimForm() override;

  QLabel* Label1 = nullptr;
  TSpinEdit2* SEDelai = nullptr;
  QComboBox* CmbImages = nullptr;
  QLabel* LblDelai = nullptr;
  QCheckBox* CBLoop = nullptr;
  QCheckBox* CBTransp = nullptr;
  QCheckBox* CBrestoreBkg = nullptr;
  QCheckBox* CBOptimiser = nullptr;
  QRadioButton* RBNetscape = nullptr;
  QRadioButton* RBOptimiser = nullptr;
  QCheckBox* CBDiffuse = nullptr;
  QPushButton* BApercu = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // Set by the opener: where the file dialog starts, the document's name,
  // the progress text of the export.
  std::string SaveFolder, DocumentName, ExportProgressText;
  // Opens the preview page (a local file) in the user's browser; the
  // opener installs the desktop's, tests record the call.
  std::function<bool(const std::string& Path)> OpenPage;

  // The delay of each entry of CmbImages, entry 0 first.
  std::vector<int> EntryDelays() const;
  void SetEntryDelay(int Entry, int Delay);
  TGifAnimOptions Options() const;
  bool FirstFrameTransparent = false;

  void FillLayerList();
  void RestoreDelays();
  void RememberDelays();
  void EnsureOneFrame();
  // Builds the active document's GIF at FileName; raises on failure.
  void BuildGif(const std::filesystem::path& FileName);
  void ShowPreviewPage();
  void DeleteTempFiles();
  // The private folder of the preview (empty until a preview made it).
  std::filesystem::path TempFolder() const;
  // The lines of the preview page for a picture of Width x Height.
  std::vector<std::string> PreviewPageLines(int Width, int Height) const;

  void SEDelaiChanged();
  void CmbImagesChange();
  void BApercuClick();
  // Asks the name and writes the GIF; false when nothing was written
  // (empty field, no name chosen, or the error box).
  bool BOkClick();

 protected:
  void DialogShown() override;
  void FilterStoredControl(QWidget* Component, bool& Store) override;

 private:
  void FormShow();
  void FormHide();
  void SetDelayFieldSilently(int Value);
  std::vector<int> remembered_;
  TPrivateTempFolder temp_;
  bool settingDelay_ = false;
  std::string delayCaption_;
};
