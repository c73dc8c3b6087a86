/*
 * Exports the layers of a document as an animated GIF, one frame per layer with a delay above
 * zero, and runs the dialog that sets the options. The dialog keeps one delay per combo entry,
 * where entry 0 stands for all layers and entry i for layer i, and passes them on in the options.
 * TGifAnimBuilder works through its own copy of the document, adds the frames, then the loop,
 * palette and comment, and saves. The preview builds the same GIF into a temporary folder beside
 * an HTML page and opens that page; export asks for a name and closes the dialog before building.
 */
#include "dialogs/files/GifAnim.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/Spin2.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/files/Icon.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "formats/FileRoutines.h"
#include "formats/GifImage.h"
#include "pixel/ColorCount.h"
#include "pixel/GreyMask.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "platform/core/FailureText.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace fs = std::filesystem;

const char* const GifAnimComment = "Animation Brindlewick Kestra";

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

// The page refers to the GIF and the brush by bare name, so all three have to lie in one folder.
const char* const GifFileName = "GIFTest-Brindlewick.gif";
const char* const BrushFileName = "BrushTest-Brindlewick.gif";
const char* const PageFileName = "HtmlTest-Brindlewick.htm";

// Null when there are no services or no active image; callers test for it before using the
// document.
TMyImageLayered* View() {
  TMainFormServices* s = MainFormServices();
  return s ? s->ActiveImage() : nullptr;
}

// A caption as plain text for the page: mnemonics dropped, then escaped.
std::string PageText(const QString& Caption) {
  QString t = Caption;
  t.remove(QLatin1Char('&'));
  return t.toHtmlEscaped().toStdString();
}

// A 1 x 1 frame of the key colour, marked transparent (a layer wholly
// outside the picture).
TBitmap EmptyFrame() {
  TBitmap b;
  NewBitmap24(b, 1, 1, KeyColor);
  b.SetTransparentColor(KeyColor);
  b.SetTransparent(true);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- the builder

TGifAnimBuilder::TGifAnimBuilder(const TLayeredDocument& Source, const TGifAnimOptions& Options)
    : options_(Options), document_(std::make_unique<TLayeredDocument>()) {
  // BuildGif hides, crops and merges layers, so it needs a document of its own to leave the source
  // as it was.
  document_->AssignLayered(&Source);
}

TGifAnimBuilder::~TGifAnimBuilder() = default;

// An entry beyond the list counts as 0, which means no frame for that layer. Larger values are
// held to the 16 bits of the field: 70000 becomes 65535.
int TGifAnimBuilder::DelayOf(int Entry) const {
  if (Entry < 0 || Entry >= static_cast<int>(options_.Delays.size())) return 0;
  return std::clamp(options_.Delays[static_cast<size_t>(Entry)], 0, 65535);
}

// Runs in two passes over the layers above the background: the first hides and prepares them, the
// second shows them in turn and adds frames. It throws when there are no layers, when the picture
// exceeds the GIF limits or when no layer has a delay. The preparation changes the document copy.
void TGifAnimBuilder::BuildGif(const fs::path& FileName) {
  FirstFrameTransparent = false;
  Crop = options_.Crop;
  TLayeredDocument& d = *document_;
  if (d.Layers.Count() == 0) throw std::runtime_error(GifImageEmptyText);
  if (d.Picture.Empty()) d.FlattenToPicture(false);
  const int width = d.Picture.Width(), height = d.Picture.Height();
  // The screen and frame fields hold 16 bits: a larger picture would wrap.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) throw std::runtime_error(GifExceedsScreenText);
  // Every transparent frame keeps its key at entry 255, so that the frames
  // of the web palette share one table; restored when the build ends.
  struct TFixedIndex {
    bool Old = FixedTransparentIndex;
    TFixedIndex() { FixedTransparentIndex = true; }
    ~TFixedIndex() { FixedTransparentIndex = Old; }
  } fixedIndex;
  gif_ = std::make_unique<TGIFImage>();
  gif_->DitherKind = TDitherKind::Nearest;
  gif_->ReductionMode = options_.WebPalette ? TReductionMode::WebSafe : TReductionMode::Octree;

  const int count = d.Layers.Count();
  for (int i = 1; i < count; ++i) {
    TLayerItem& layer = d.Layers[i];
    layer.Visible = 0;
    // The shadow comes before the crop, so that CropToContent measures the layer as ApplyShadow
    // left it.
    if (options_.Transparent || Crop) d.ApplyShadow(layer);
    if (Crop) layer.CropToContent();
  }
  for (int i = 1; i < count; ++i) {
    TLayerItem& layer = d.Layers[i];
    layer.Visible = 1;
    if (options_.Transparent) {
      if (options_.RestoreBackground) MergeOverBackground(i);
    } else {
      // Without RestoreBackground earlier layers stay visible and pile up: the picture for layer 3
      // shows layers 1 to 3 over the background. With it, each layer is hidden again after its
      // turn.
      d.FlattenToPicture(false);
    }
    // A layer with delay 0 gets no frame, yet in the opaque mode without RestoreBackground it
    // stays visible in the pictures of later frames.
    if (DelayOf(i) > 0) {
      // Adjustment and colour layers are shown through their effect on the flattened picture, so
      // that whole picture is the frame, at 0, 0 and without a mask.
      if (layer.Kind == lkAdjustment || layer.Kind == lkColor)
        AddFrame(d.Picture, nullptr, nullptr, 0, 0, i);
      else
        AddFrame(layer.Image, &layer.Mask, &d.Picture, layer.Offset.X, layer.Offset.Y, i);
    }
    if (options_.RestoreBackground || options_.Transparent) layer.Visible = 0;
  }
  // Reached when every delay is 0. The loop extension and the shared palette both start from frame
  // 0, so this check stands before them.
  if (gif_->Frames.Count() == 0) throw std::runtime_error(GifImageEmptyText);
  AddLoopExtension();
  UseGlobalPalette();
  AddGifComment(*gif_, GifAnimComment);
  gif_->SetWidth(width);
  gif_->SetHeight(height);
  gif_->SaveToFile(FileName);
}

// Makes one frame by one of three ways: a masked layer with a transparent key, a layer without an
// effective mask in transparent mode, or an opaque cut from the flattened picture. X and Y are
// local copies that ExpandFrame and ClipFrame move along with the bitmap; their final values
// become the frame's offset.
void TGifAnimBuilder::AddFrame(const TBitmap& Image, const TBitmap* Mask, const TBitmap* Canvas, int X, int Y,
                               int Entry) {
  const bool hasFrames = gif_->Frames.Count() > 0;
  // With Crop and three ordinary layers, frame 0 covers the whole canvas and frames 1 and 2 are
  // only clipped to it. Without Crop each frame covers the canvas. With Crop and no canvas, the
  // image is used as it is.
  const bool fullFrame = !Crop || (!hasFrames && Canvas);
  const bool clipOnly = !fullFrame && hasFrames && Canvas;
  TBitmap f;
  int index;
  // An absent, empty or uniformly 0 mask goes to the next branch, which does not read the mask.
  if (options_.Transparent && Mask && !Mask->Empty() &&
      !IsMaskUniform(*Mask, 0, TRect{0, 0, Mask->Width(), Mask->Height()})) {
    MaskedBitmapToTransparent256(Image, *Mask, f, options_.Dither, options_.WebPalette ? 2 : 0);
    if (fullFrame)
      ExpandFrame(f, Canvas, X, Y);
    else if (clipOnly)
      ClipFrame(f, Canvas, X, Y);
    index = gif_->AddFrame(f);
    SetGifFrameTransparentColor(*gif_, index, KeyColor);
  } else if (options_.Transparent) {
    f = Image;
    // Clipping before the reduction keeps colours outside the picture from taking palette entries.
    if (clipOnly) ClipFrame(f, Canvas, X, Y);
    uint8_t flags = 0;
    if (options_.Dither) flags |= ReduceFlags::Dither;
    if (options_.WebPalette) flags |= ReduceFlags::WebSafe;
    // ExpandFrame brings in the key colour after the reduction, so the palette must have room left
    // for it.
    if (fullFrame) flags |= ReduceFlags::KeepTwoFree;
    ReduceColorCount24(&f, 256, flags, nullptr);
    if (fullFrame) ExpandFrame(f, Canvas, X, Y);
    index = gif_->AddFrame(f);
    if (fullFrame) SetGifFrameTransparentColor(*gif_, index, KeyColor);
  } else {
    if (!Canvas) {
      f = Image;
    } else if (fullFrame) {
      f = *Canvas;
      X = Y = 0;
    } else {
      f = Image;
      // Clipping first brings X and Y inside the picture, so that the copy covers the frame: at X
      // 20 and Y 10, picture pixel 20, 10 lands on frame pixel 0, 0.
      if (clipOnly) ClipFrame(f, Canvas, X, Y);
      // The flattened picture inside the layer's bounds.
      CopyBitmap24At(*Canvas, f, -X, -Y);
    }
    // Clears a flag that may have come along with the copied bitmap or from EmptyFrame, since this
    // branch makes opaque frames.
    f.SetTransparent(false);
    uint8_t flags = 0;
    if (options_.Dither) flags |= ReduceFlags::Dither;
    if (options_.WebPalette) flags |= ReduceFlags::WebSafe;
    ReduceColorCount24(&f, 256, flags, nullptr);
    index = gif_->AddFrame(f);
  }
  // Frame 0 decides the disposal of all frames: 2 clears each frame's area before the next, 1
  // leaves it standing. The value must therefore be set before the disposal method below.
  if (index == 0) FirstFrameTransparent = f.Transparent();
  TGIFSubImage* frame = gif_->Frames[index];
  // The offset fields are 16 bits wide and unsigned, so a negative offset becomes 0.
  frame->SetFrameBound(1, std::clamp(X, 0, 65535));
  frame->SetFrameBound(2, std::clamp(Y, 0, 65535));
  if (!frame->ControlExtension) frame->ExtensionItems.Add(std::make_unique<TGIFGraphicControlExtension>(frame));
  frame->ControlExtension->SetDelayTime(DelayOf(Entry));
  frame->ControlExtension->SetDisposalMethod(FirstFrameTransparent ? 2 : 1);
}

// Puts the frame on a canvas-sized bitmap filled with the key colour, so the area around the layer
// is transparent, and resets the offset to 0, 0. A frame that already matches the canvas is
// returned unchanged, including its transparency flag.
void TGifAnimBuilder::ExpandFrame(TBitmap& Frame, const TBitmap* Canvas, int& X, int& Y) {
  if (!Canvas || Canvas->Empty()) return;
  if (X == 0 && Y == 0 && Frame.Width() == Canvas->Width() && Frame.Height() == Canvas->Height()) return;
  TBitmap expanded;
  NewBitmap24(expanded, Canvas->Width(), Canvas->Height(), KeyColor);
  if (!Frame.Empty()) CopyBitmap24At(Frame, expanded, X, Y);
  expanded.SetTransparentColor(KeyColor);
  expanded.SetTransparent(true);
  Frame = std::move(expanded);
  X = Y = 0;
}

// Cuts the frame to the canvas and moves X and Y to the remaining part. On a canvas 100 wide, a
// frame 60 wide at X -10 keeps 50 columns at X 0, while one at X 70 keeps 30 columns and stays at
// 70.
void TGifAnimBuilder::ClipFrame(TBitmap& Frame, const TBitmap* Canvas, int& X, int& Y) {
  if (!Canvas || Canvas->Empty()) return;
  const int cw = Canvas->Width(), ch = Canvas->Height();
  // Summed in 64 bits, as a large layer offset plus the width could overflow an int.
  const int64_t right = int64_t(X) + Frame.Width(), bottom = int64_t(Y) + Frame.Height();
  if (X >= 0 && Y >= 0 && right <= cw && bottom <= ch) return;
  const int left = std::max(X, 0), top = std::max(Y, 0);
  const int w = static_cast<int>(std::min<int64_t>(right, cw)) - left;
  const int h = static_cast<int>(std::min<int64_t>(bottom, ch)) - top;
  // A layer wholly outside still yields a frame of one transparent pixel, so that its delay keeps
  // its place in the animation.
  if (w <= 0 || h <= 0) {
    Frame = EmptyFrame();
    X = Y = 0;
    return;
  }
  TBitmap clipped;
  NewBitmap24(clipped, w, h, KeyColor);
  // Only a negative offset shifts the copy: at X -10 the first ten columns fall off the left edge,
  // while at X 70 the copy starts at 0.
  CopyBitmap24At(Frame, clipped, std::min(X, 0), std::min(Y, 0));
  // The clipped bitmap is new and has to be given the frame's transparent colour again.
  if (Frame.Transparent()) {
    clipped.SetTransparentColor(Frame.TransparentColor());
    clipped.SetTransparent(true);
  }
  Frame = std::move(clipped);
  X = left;
  Y = top;
}

void TGifAnimBuilder::MergeOverBackground(int Index) {
  TLayeredDocument& d = *document_;
  d.MergeLayerInto(d.Layers[Index], d.Layers[0], false, true);
}

void TGifAnimBuilder::AddLoopExtension() {
  if (!options_.Loop || gif_->Frames.Count() == 0) return;
  TGIFSubImage* first = gif_->Frames[0];
  auto loop = std::make_unique<TGIFAppExtNSLoop>(first);
  // A count of 0 repeats the animation without end.
  loop->Loops = 0;
  first->ExtensionItems.Add(std::move(loop));
}

// Moves the palette from the frames into one global table. This holds only for the web palette,
// where the frames list their colours in the same order, because pixel indices are not remapped.
// With the optimised palette each frame keeps its own table.
void TGifAnimBuilder::UseGlobalPalette() {
  if (!options_.WebPalette || gif_->Frames.Count() == 0) return;
  TGIFGlobalColorMap& global = gif_->GlobalColorMap();
  global.Assign(gif_->Frames[0]->LocalColorMap);
  // Every frame holds the same web colours first; a frame whose table goes
  // further (the fixed transparent entry 255) lends the global table its
  // remaining entries, so that no frame points past the table.
  for (int i = 1; i < gif_->Frames.Count(); ++i) {
    const TGIFColorMap& local = gif_->Frames[i]->LocalColorMap;
    if (local.Count() <= global.Count()) continue;
    global.Reserve(local.Count());
    // Entries are appended at their own index: if the global table has 216 colours and this frame
    // 256, entries 216 to 255 are added, and the frame's pixels keep their meaning.
    for (int k = global.Count(); k < local.Count(); ++k) {
      const uint8_t* e = local.Entries() + size_t(k) * 3;
      global.AppendColor(RGB(e[0], e[1], e[2]));
    }
  }
  // Done in a loop of its own, after the tables have been read for the global one.
  for (int i = 0; i < gif_->Frames.Count(); ++i) {
    TGIFSubImage* frame = gif_->Frames[i];
    frame->LocalColorMap.FreeEntries();
  }
}

// Builds without the dialog. The answer tells whether the first frame is transparent; failures
// come out as exceptions.
bool BuildAnimatedGif(const TLayeredDocument& Document, const TGifAnimOptions& Options, const fs::path& FileName) {
  TGifAnimBuilder builder(Document, Options);
  builder.BuildGif(FileName);
  return builder.FirstFrameTransparent;
}

// ---------------------------------------------------------------- the private folder

TPrivateTempFolder::~TPrivateTempFolder() { Remove(); }

// Makes the folder on the first call and answers the same path until Remove. An empty path means
// that it could not be made, and the next call tries again.
fs::path TPrivateTempFolder::Path() {
  if (!path_.empty()) return path_;
  std::string pattern = (fs::path(QDir::tempPath().toStdString()) / "brindlewick-XXXXXX").string();
  // mkdtemp makes the folder with mode 0700, under a name nobody had.
  if (char* made = mkdtemp(pattern.data())) path_ = made;
  return path_;
}

// Errors in deleting are ignored, as the destructor also comes through here. The path is forgotten
// even then, so a later Path makes a new folder.
void TPrivateTempFolder::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  path_.clear();
}

// ---------------------------------------------------------------- the dialog

TGifAnimForm::TGifAnimForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("GifAnimForm"));
  setWindowTitle(U("Gif animé"));
  PlacementMode = dpModal;
  StorageFlags = dsfPosition;
  KeyHandling = true;
  auto check = [this](const char* Caption, const char* Name, int X, int Y, int W) {
    auto* c = new QCheckBox(U(Caption), this);
    c->setObjectName(QString::fromLatin1(Name));
    c->setGeometry(X, Y, W, 20);
    return c;
  };
  CmbImages = new QComboBox(this);
  CmbImages->setObjectName(QStringLiteral("CmbImages"));
  CmbImages->setGeometry(12, 12, 396, 22);
  Label1 = new QLabel(U("Durée (1/100 s) :"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(12, 46, 104, 17);
  SEDelai = new TSpinEdit2(this);
  SEDelai->setObjectName(QStringLiteral("SEDelai"));
  SEDelai->SetMinValue(0);
  SEDelai->SetMaxValue(999);
  SEDelai->setMaxLength(3);
  SEDelai->SetValue(100);
  SEDelai->setGeometry(118, 44, 56, 21);
  LblDelai = new QLabel(U("<== Entrez 0 pour ignorer ce calque"), this);
  LblDelai->setObjectName(QStringLiteral("LblDelai"));
  LblDelai->setTextFormat(Qt::PlainText);
  LblDelai->setGeometry(182, 46, 230, 17);
  LblDelai->setVisible(false);
  CBLoop = check("Boucler", "CBLoop", 12, 78, 200);
  CBLoop->setChecked(true);
  CBTransp = check("Transparence", "CBTransp", 12, 100, 200);
  CBrestoreBkg = check("Restaurer le fond", "CBrestoreBkg", 12, 122, 200);
  CBOptimiser = check("Rogner les bords transparents", "CBOptimiser", 12, 144, 396);
  RBNetscape = new QRadioButton(U("Web 216 couleurs"), this);
  RBNetscape->setObjectName(QStringLiteral("RBNetscape"));
  RBNetscape->setGeometry(220, 78, 188, 20);
  RBNetscape->setChecked(true);
  RBOptimiser = new QRadioButton(U("Palette optimisée"), this);
  RBOptimiser->setObjectName(QStringLiteral("RBOptimiser"));
  RBOptimiser->setGeometry(220, 100, 188, 20);
  CBDiffuse = check("Diffusion", "CBDiffuse", 220, 122, 188);
  CBDiffuse->setChecked(true);
  BApercu = new QPushButton(U("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  BApercu->setGeometry(12, 180, 84, 25);
  BOk = new QPushButton(U("Exporter"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(232, 180, 84, 25);
  BOk->setDefault(true);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(324, 180, 84, 25);
  setFixedSize(420, 217);
  OkButton = BOk;
  CancelButton = BAnnuler;
  FocusControl = BApercu;
  // Kept as a replaceable function; ShowPreviewPage tests that it is set and ignores its answer.
  OpenPage = [](const std::string& Path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Path)));
  };

  // Connected after the first SetValue above, so that setting up the field does not run the
  // handler.
  connect(SEDelai, &TSpinEdit2::OnChange, this, [this] { SEDelaiChanged(); });
  // The activated signal comes only from the user's choice, so filling the list and setting its
  // index in code do not run CmbImagesChange.
  connect(CmbImages, QOverload<int>::of(&QComboBox::activated), this, [this](int) { CmbImagesChange(); });
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });

  delayCaption_ = FormatCaptionText(GetTrLblDelay + " (1/100 s)", 2);
  ApplyFormTexts({FormCaption(BOk, GetTrBtnExport), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(BApercu, GetTrBtnPreview), FormCaption(Label1, delayCaption_),
                  FormCaption(LblDelai, GetTrLblDelay2), FormCaption(CBLoop, GetTrLblLoop),
                  FormCaption(CBDiffuse, GetTrLblDiffusion), FormCaption(RBOptimiser, GetTrLblOptimizedPalette),
                  FormCaption(RBNetscape, DerivedWebPaletteLabel), FormCaption(CBTransp, GetTrLblTransparent),
                  FormCaption(CBrestoreBkg, GetTrLblRestoreBkg), FormCaption(CBOptimiser, GetTrMnuCropTransp)});
}

// Resets the global flag that FormShow sets, in case the form is destroyed without being hidden.
TGifAnimForm::~TGifAnimForm() { FixedTransparentIndex = false; }

// The delays and the chosen entry belong to the layers of one document, so they are kept out of
// the stored settings; remembered_ carries the delays between showings.
void TGifAnimForm::FilterStoredControl(QWidget* Component, bool& Store) {
  if (Component == SEDelai || Component == CmbImages) Store = false;
}

// Without the guard, showing a value would count as an edit, and with entry 0 selected
// SEDelaiChanged would write it to every layer.
void TGifAnimForm::SetDelayFieldSilently(int Value) {
  settingDelay_ = true;
  SEDelai->SetValue(Value);
  settingDelay_ = false;
}

std::vector<int> TGifAnimForm::EntryDelays() const {
  std::vector<int> delays;
  for (int i = 0; i < CmbImages->count(); ++i) delays.push_back(CmbImages->itemData(i).toInt());
  return delays;
}

// An entry out of range is ignored; EnsureOneFrame relies on this when the document has only a
// background.
void TGifAnimForm::SetEntryDelay(int Entry, int Delay) {
  if (Entry >= 0 && Entry < CmbImages->count()) CmbImages->setItemData(Entry, Delay);
}

TGifAnimOptions TGifAnimForm::Options() const {
  TGifAnimOptions o;
  o.Delays = EntryDelays();
  o.Loop = CBLoop->isChecked();
  // The box may still be ticked while disabled, so both states are asked.
  o.Transparent = CBTransp->isChecked() && CBTransp->isEnabled();
  o.RestoreBackground = CBrestoreBkg->isChecked();
  o.Crop = CBOptimiser->isChecked();
  o.WebPalette = RBNetscape->isChecked();
  o.Dither = CBDiffuse->isChecked();
  return o;
}

void TGifAnimForm::FillLayerList() {
  SetDelayFieldSilently(100);
  CmbImages->clear();
  CmbImages->addItem(QString::fromStdString(GetOeAll), 100);
  if (TMyImageLayered* view = View()) {
    const TLayerList& layers = view->Document().Layers;
    for (int i = 1; i < layers.Count(); ++i)
      CmbImages->addItem(QString::fromStdString(FormatText("%d : %s", i, layers[i].GetDisplayName())), 100);
  }
  CmbImages->setCurrentIndex(0);
  LblDelai->setVisible(false);
}

// Delays are matched by position, not by layer. With 3 remembered and 5 entries, the first 3 are
// restored and the last 2 keep 100; surplus values are dropped.
void TGifAnimForm::RestoreDelays() {
  const int n = std::min<int>(static_cast<int>(remembered_.size()), CmbImages->count());
  for (int i = 0; i < n; ++i) SetEntryDelay(i, remembered_[static_cast<size_t>(i)]);
  if (n > 0) SetDelayFieldSilently(CmbImages->itemData(0).toInt());
}

void TGifAnimForm::RememberDelays() { remembered_ = EntryDelays(); }

// Entry 0 does not count, as it makes no frame. If all layers are at 0, the first one gets 100, so
// that the build has something to write.
void TGifAnimForm::EnsureOneFrame() {
  const std::vector<int> delays = EntryDelays();
  for (size_t i = 1; i < delays.size(); ++i)
    if (delays[i] > 0) return;
  SetEntryDelay(1, 100);
}

// The list has to be filled before the delays can be restored into it. The transparent index stays
// fixed at 255 while the dialog is shown.
void TGifAnimForm::FormShow() {
  FillLayerList();
  RestoreDelays();
  CBTransp->setEnabled(NoParamLayers());
  FixedTransparentIndex = true;
}

void TGifAnimForm::DialogShown() {
  // PreviewPageLines lists the options by their tick alone, so a disabled box must not stay
  // ticked.
  if (!CBTransp->isEnabled()) CBTransp->setChecked(false);
}

void TGifAnimForm::FormHide() {
  // BuildGif sets this flag for itself, so an export that runs after the dialog has closed does
  // not depend on it.
  FixedTransparentIndex = false;
  DeleteTempFiles();
  RememberDelays();
}

// An empty field while typing changes nothing. With entry 0 selected the value goes to all
// entries, itself included; otherwise only to the selected one.
void TGifAnimForm::SEDelaiChanged() {
  if (settingDelay_ || SEDelai->text().isEmpty()) return;
  const int value = SEDelai->Value();
  const int current = CmbImages->currentIndex();
  if (current == 0) {
    for (int i = 0; i < CmbImages->count(); ++i) SetEntryDelay(i, value);
  } else {
    SetEntryDelay(current, value);
  }
}

void TGifAnimForm::CmbImagesChange() {
  // The index is -1 when nothing is selected; that is treated as entry 0.
  const int current = std::max(0, CmbImages->currentIndex());
  SetDelayFieldSilently(CmbImages->itemData(current).toInt());
  SelectLayer(current);
  LblDelai->setVisible(current > 0);
}

void TGifAnimForm::BuildGif(const fs::path& FileName) {
  FirstFrameTransparent = false;
  TMyImageLayered* view = View();
  if (!view) throw std::runtime_error(GifImageEmptyText);
  TGifAnimBuilder builder(view->Document(), Options());
  // A failure still leaves what the first frame was.
  struct TKeep {
    TGifAnimForm* Form;
    TGifAnimBuilder& Builder;
    ~TKeep() { Form->FirstFrameTransparent = Builder.FirstFrameTransparent; }
  } keep{this, builder};
  builder.BuildGif(FileName);
}

fs::path TGifAnimForm::TempFolder() const { return temp_.Current(); }

void TGifAnimForm::DeleteTempFiles() { temp_.Remove(); }

// Must be called after BuildGif, since FirstFrameTransparent decides whether the cell gets the
// checker background.
std::vector<std::string> TGifAnimForm::PreviewPageLines(int Width, int Height) const {
  std::vector<std::string> l;
  l.push_back("<html>");
  l.push_back("<head>");
  l.push_back("<meta charset=\"utf-8\">");
  l.push_back("<title>" + PageText(windowTitle()) + "</title>");
  l.push_back("</head>");
  l.push_back("<body bgcolor=\"#FFFFFF\">");
  l.push_back("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" align=\"center\">");
  l.push_back("<tr>");
  l.push_back(FirstFrameTransparent ? std::string("<td background=\"") + BrushFileName + "\">" : std::string("<td>"));
  l.push_back(std::string("<img src=\"") + GifFileName + "\" width=\"" + std::to_string(Width) + "\" height=\"" +
              std::to_string(Height) + "\">");
  l.push_back("</td>");
  l.push_back("</tr>");
  l.push_back("</table>");
  l.push_back("<p align=\"center\">");
  std::string summary = PageText((RBNetscape->isChecked() ? RBNetscape : RBOptimiser)->text());
  for (QCheckBox* c : {CBDiffuse, CBLoop, CBTransp, CBrestoreBkg, CBOptimiser})
    if (c->isChecked()) summary += " / " + PageText(c->text());
  l.push_back(summary);
  l.push_back("<br>");
  l.push_back(FormatText("(%d x %d)", Width, Height));
  l.push_back("</p>");
  l.push_back("</body>");
  l.push_back("</html>");
  return l;
}

// Builds the GIF first, because the brush and the page depend on what its first frame was. It
// throws on failure, and BApercuClick turns that into a message.
void TGifAnimForm::ShowPreviewPage() {
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = View();
  if (!s || !view) return;
  QString progress = BApercu->text();
  progress.remove(QLatin1Char('&'));
  s->BeginProgress(progress.toStdString(), true);
  // Ends the progress display on every way out, exceptions included.
  struct TEnd {
    TMainFormServices* S;
    ~TEnd() { S->EndProgress(); }
  } end{s};
  const fs::path folder = temp_.Path();
  if (folder.empty()) throw std::runtime_error(GifInvalidStreamOpText);
  BuildGif(folder / GifFileName);
  if (FirstFrameTransparent) {
    TBitmap checker = CreateCheckerBitmap(8);
    std::string name = (folder / BrushFileName).string();
    OptionsOE.Silent = true;
    SaveImageFile(name, checker, std::string());
  }
  const TBitmap& background = view->Document().Layers[0].Image;
  std::string page;
  for (const std::string& line : PreviewPageLines(background.Width(), background.Height())) page += line + "\r\n";
  const fs::path pagePath = folder / PageFileName;
  std::error_code ec;
  // A page from an earlier preview of the same showing has to go first, as O_EXCL refuses an
  // existing file.
  fs::remove(pagePath, ec);
  // Made anew and never through a link, even inside the private folder.
  const int fd = ::open(pagePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(GifInvalidStreamOpText);
  size_t written = 0;
  // One write may take only part of the text, so the loop goes on from what was taken. An error or
  // 0 stops it, and the length check after closing reports the shortfall.
  while (written < page.size()) {
    const ssize_t n = ::write(fd, page.data() + written, page.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  if (written != page.size()) throw std::runtime_error(GifInvalidStreamOpText);
  if (OpenPage) OpenPage(pagePath.string());
}

void TGifAnimForm::BApercuClick() {
  if (HasEmptySpinEdit() || SEDelai->text().isEmpty()) {
    if (TMainFormServices* s = MainFormServices()) s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return;
  }
  EnsureOneFrame();
  try {
    ShowPreviewPage();
  } catch (const std::exception& e) {
    if (TMainFormServices* s = MainFormServices()) s->ShowErrorMessage(e.what());
  }
}

// Answers true only when the file has been written. An empty delay field or no chosen name leaves
// the dialog open; a failed build comes after it has closed.
bool TGifAnimForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (!s || !View()) return false;
  if (SEDelai->text().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return false;
  }
  EnsureOneFrame();
  const std::string proposed = ProposedExportName(DocumentName, ".gif");
  std::string name;
  AskSaveSingleFormatFile(proposed, std::string(), SaveFolder, windowTitle().toStdString(), name);
  if (name.empty()) return false;
  // The options are read before the dialog goes (its hiding keeps them).
  const TGifAnimOptions options = Options();
  TMyImageLayered* view = View();
  CloseAccepted();
  // The builder sees only the options read above, so changes to the controls no longer matter.
  s->BeginProgress(ExportProgressText, true);
  try {
    TGifAnimBuilder builder(view->Document(), options);
    builder.BuildGif(name);
    FirstFrameTransparent = builder.FirstFrameTransparent;
    s->EndProgress();
  } catch (...) {
    // The progress display is ended before the error is shown.
    s->EndProgress();
    s->ShowErrorMessage(SaveErrorMessage(name, FailureReason(std::current_exception())));
    return false;
  }
  return true;
}
