// The batch run over a folder (see BatchRun.h).
#include "shell/batch/BatchRun.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "document/tools/Pattern.h"
#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/FileRoutines.h"
#include "formats/PngUtils.h"
#include "pixel/Blurs.h"
#include "pixel/ColorCount.h"
#include "pixel/Convolution.h"
#include "pixel/GeometryOps.h"
#include "pixel/NoiseTextures.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "pixel/Shadows.h"
#include "pixel/StretchEx.h"
#include "pixel/ArtisticFilters.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/JpegImage.h"
#include "shell/AppRoutines.h"
#include "shell/batch/BatchPipeline.h"

namespace {

TRect Whole(const TBitmap& b) { return TRect{0, 0, b.Width(), b.Height()}; }

// The middle half of the picture: the rectangle shrunk by three quarters of
// each side on both ends, then put the right way round.
TRect SampleArea(const TBitmap& b) {
  // For a width of 100, dx is 75, so the span 75..25 is turned round to 25..75. A width of 2 gives
  // 1..1, an empty area.
  const int w = b.Width(), h = b.Height();
  const int dx = 3 * w / 4, dy = 3 * h / 4;
  TRect r{dx, dy, w - dx, h - dy};
  return NormalizeRect(r);
}

// An empty folder stays empty, so a file name joined to it remains relative instead of moving to
// the root.
std::string WithSlash(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '/') return Folder;
  return Folder + '/';
}

// Thrown when a file cannot be opened or saved; ProcessFile catches it as a std::exception and
// counts the file as failed.
struct TInvalidGraphic : std::runtime_error {
  TInvalidGraphic() : std::runtime_error("invalid graphic") {}
};

// The path a file name reaches, links and "." / ".." resolved, to tell
// whether an output replaces a later source.
std::string PlaceOf(const std::string& Path) {
  std::error_code ec;
  // The weak form also accepts a path whose last parts do not exist yet, which an output's path
  // often does not. On an error the fallback only tidies the text, without following links.
  std::filesystem::path p = std::filesystem::weakly_canonical(Path, ec);
  if (ec) p = std::filesystem::absolute(Path, ec).lexically_normal();
  return p.string();
}

// An open on this thread while a pipelined run has workers: neither the
// reader nor the saver may use the dispatcher's options meanwhile.
struct TOpenLock {
  std::unique_lock<std::mutex> read, save;
  explicit TOpenLock(TBatchPipeline* Pipe) {
    // With no pipeline both locks stay empty and nothing is held. Otherwise the read lock is taken
    // first; a worker holds only its own one of the two, so waiting here cannot deadlock.
    if (!Pipe) return;
    read = std::unique_lock<std::mutex>(Pipe->ReadLock());
    save = std::unique_lock<std::mutex>(Pipe->SaveLock());
  }
};

}  // namespace

std::string BatchProcessedHeading() { return std::string(GetTrLblFilesOk) + " :"; }
std::string BatchFailedHeading() { return std::string(GetTrLblFilesError) + " :"; }
std::string BatchDoneText() { return GetTrLblbatchSuccess; }
std::string BatchStoppedText() { return GetTrLblBatchInterrupted; }
std::string BatchDoneWithErrorsText() { return BatchEndWithErrorsText; }
// A run that did not get through its files counts as stopped, whatever Clean says.
std::string BatchEndText(bool Attempted, bool Clean) {
  if (!Attempted) return BatchStoppedText();
  return Clean ? BatchDoneText() : BatchDoneWithErrorsText();
}
std::string BatchCancelQuestion() { return GetTrDlgBatch5; }

std::string BatchExportExtension(int Format) {
  // The order follows ExportFormat, where 0 is JPEG; a number out of range takes the nearest end
  // of the table.
  static const char* const ext[] = {".jpg", ".bmp", ".gif", ".tga", ".png", ".tif"};
  return ext[std::clamp(Format, 0, 5)];
}

// Index counts from 1 and matters only in a sequence: 7 gives the prefix and "0007", while 12345
// keeps its five digits. Otherwise the last extension is replaced, so "a.b.png" becomes "a.b.jpg".
std::string BatchOutputName(const TBatchOptions& Options, const std::string& FileName, int Index) {
  const std::string ext = BatchExportExtension(Options.ExportFormat);
  if (Options.Sequence) {
    std::string number = std::to_string(Index);
    if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
    return Options.SequencePrefix + number + ext;
  }
  const auto slash = FileName.find_last_of('/');
  const auto dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a folder, so the name has no extension and the new one
  // is appended.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FileName + ext;
  return FileName.substr(0, dot) + ext;
}

void BatchAutoLevels(TBitmap& Bitmap) {
  uint8_t r = 0, g = 0, b = 0;
  AverageChannelsInRange24(Bitmap, SampleArea(Bitmap), 77, 177, r, g, b);
  // A zero average would divide by zero, so the picture is then left alone. An average of 100
  // gives a factor of 1.33, and 133 gives 1, no change.
  if (r > 0 && g > 0 && b > 0) ChannelGammaRect24(Bitmap, Whole(Bitmap), 133.0 / r, 133.0 / g, 133.0 / b);
}

void BatchAutoContrast(TBitmap& Bitmap) {
  int dark = 0, mid = 0, light = 0;
  CountToneZones24(Bitmap, SampleArea(Bitmap), 77, 177, dark, mid, light);
  const int t = dark + mid + light;
  // A picture too small to sample (2 pixels wide or high) is left as it is.
  if (t == 0) return;
  // Percentages of the sampled pixels; t is not zero here.
  const auto pct = [t](int n) { return static_cast<int>(std::lround(n * 100.0 / t)); };
  const int midP = pct(mid), darkP = pct(dark), lightP = pct(light);
  // Dark and light halves are adjusted separately, by half the lead of the middle tones. With 20%
  // dark, 60% middle and 20% light both get 20; with 50% dark and 30% middle the dark half gets
  // -10.
  RangeContrastRect24(Bitmap, (midP - darkP) / 2, 0, 127, 127, Whole(Bitmap));
  RangeContrastRect24(Bitmap, (midP - lightP) / 2, 128, 255, 128, Whole(Bitmap));
}

// Work starts on the run's own bitmap; Steps switches work_ to the host's if OpenWorkDocument
// answers another one.
TBatchRun::TBatchRun(const TBatchOptions& Options, TBatchHost& Host, TMode Mode)
    : o_(Options), host_(Host), mode_(Mode), own_(std::make_unique<TBitmap>()), work_(own_.get()) {}

TBatchRun::~TBatchRun() = default;

// Pumps the host's events, then asks about a pending cancel. A yes is remembered, so later calls
// answer true without asking again; a no clears the request and the run goes on.
bool TBatchRun::CancelRequested() {
  host_.ProcessEvents();
  if (confirmed_) return true;
  if (!host_.CancelPending()) return false;
  if (host_.ConfirmCancel()) {
    confirmed_ = true;
    return true;
  }
  host_.ClearCancel();
  return false;
}

// Answers true only when every file was gone through, failed ones included, and true for an empty
// list. A confirmed cancel or the tenth failure ends it early with false.
bool TBatchRun::Run(const std::vector<std::string>& Files) {
  host_.ClearCancel();
  confirmed_ = false;
  errors_.clear();
  incomplete_.clear();
  // The run's own file hook: the JPEG quality and the strongest PNG packing.
  // Whatever happens, the workers end before the hook they call goes.
  struct TRestore {
    TFileHookEvent previousHook = FileHook;
    std::unique_ptr<TBatchPipeline>& pipe;
    ~TRestore() {
      // Destroying the pipeline joins its threads, so no save can still be calling the hook when
      // it is replaced.
      pipe.reset();
      FileHook = previousHook;
    }
  } restore{FileHook, pipe_};
  // Installed before the pipeline exists, because the saver's writes go through it too. Only the
  // stage before a write matters, and only JPEG and PNG objects are changed.
  FileHook = [this](TPersistent* g, const std::string&, int stage, bool&) {
    if (stage != fhBeforeWrite) return;
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(g)) jpeg->CompressionQuality = o_.JpegQuality;
    else if (auto* png = dynamic_cast<TPngImage*>(g)) png->DeflateLevel = 9;
  };
  host_.AddReportLine("");
  host_.AddReportLine(BatchProcessedHeading());
  const int total = static_cast<int>(Files.size());
  // Kept for the results that arrive later: a pipelined save and the list of incomplete files find
  // their names by index.
  names_ = Files;
  pendingIndex_ = shownIndex_ = -1;
  // A single file has no next file to overlap with, so it runs without workers.
  if (mode_ == TMode::Pipelined && total > 1) {
    // Which earlier output replaces each source: that source is read only
    // once the output is written.
    std::vector<std::string> sources;
    std::vector<int> waitFor(Files.size(), -1);
    std::map<std::string, int> lastOutput;
    for (int i = 0; i < total; ++i) {
      const std::string& name = Files[size_t(i)];
      sources.push_back(WithSlash(o_.SourceFolder) + name);
      // Looked up before this file's own output is recorded, so a file that overwrites itself does
      // not wait for itself. Exporting a.png then a.jpg as JPEG into the same folder gives
      // waitFor[1] = 0.
      const auto found = lastOutput.find(PlaceOf(sources.back()));
      if (found != lastOutput.end()) waitFor[size_t(i)] = found->second;
      const std::string out = BatchOutputName(o_, name.substr(name.find_last_of('/') + 1), i + 1);
      // A later output at the same place replaces the earlier index, so a source waits for the
      // last file that writes it.
      lastOutput[PlaceOf(WithSlash(o_.ExportFolder) + out)] = i;
    }
    pipe_ = std::make_unique<TBatchPipeline>(std::move(sources), std::move(waitFor), o_.ExifRotation);
  }
  // The number of files gone through so far; Run compares it with the total at the end.
  int n = 0;
  for (const std::string& name : Files) {
    const int i = n + 1;
    // With nine failures counted the files go one at a time: the previous
    // save's result decides whether this file is read at all.
    if (pipe_ && pipe_->SavePending() && errors_.size() >= 9 && CommitPendingSave() < 0) {
      // The pending save was that of file i - 1 and was the tenth failure, so neither it nor this
      // file counts.
      n = i - 2;
      break;
    }
    host_.SetCaption(FormatText("%s - %d/%d (%d%%)", BatchTitle, i, total, i * 100 / total));
    // 0 is done, 1 is failed but the run goes on, -1 ends the run. With workers, 0 only means the
    // save was handed over, so CommitPendingSave writes the report line instead.
    const int r = ProcessFile(name, i);
    if (r < 0) break;
    if (r == 0 && !pipe_ && !incomplete_.count(i - 1)) host_.AddReportLine("  - " + name);
    n = i;
  }
  if (pipe_) {
    // A stop drops what was read ahead; the save in flight ends and counts.
    pipe_->StopReading();
    // Noted first, because CommitPendingSave resets pendingIndex_.
    const int last = pendingIndex_;
    // last counts from 0, so it is also the number of files before the pending one. If that save
    // is the tenth failure, n drops to it and the run reads as stopped.
    if (pipe_->SavePending() && CommitPendingSave() < 0) n = std::min(n, last);
    pipe_.reset();
  }
  FileHook = restore.previousHook;
  if (!Clean()) {
    host_.AddReportLine("");
    host_.AddReportLine(BatchFailedHeading());
    for (const std::string& e : errors_) host_.AddReportLine("  - " + e);
    for (const auto& [index, reason] : incomplete_)
      host_.AddReportLine("  - " + FormatText(BatchReportReasonFormat, names_[size_t(index)], reason));
  }
  host_.RestoreCaption();
  return total == n;
}

int TBatchRun::ProcessFile(const std::string& FileName, int Index) {
  // Steps changes this only when it reaches its end, so any early return from it, after a
  // confirmed cancel, means stop.
  int result = -1;
  // Steps puts the output's name here once it is known: an earlier failure is listed under the
  // source's name, a later one under the output's.
  std::string current = FileName;
  try {
    Steps(WithSlash(o_.SourceFolder) + FileName, Index, current, result);
  } catch (const std::exception&) {
    // The previous file's result comes first.
    if (pipe_ && pipe_->SavePending() && CommitPendingSave() < 0) return -1;
    // The tenth failure ends the run. A failed file is still committed below, or a source waiting
    // for its output would never be read.
    errors_.push_back(current);
    result = errors_.size() >= 10 ? -1 : 1;
    if (pipe_) pipe_->SetCommitted(Index);
  }
  return result;
}

// Waits for the save in flight and books its result on the interface thread: 0 saved, 1 failed, -1
// for the tenth failure. Call it only while a save is pending.
int TBatchRun::CommitPendingSave() {
  TBatchSaveJob job = pipe_->WaitSave();
  pendingIndex_ = -1;
  int result = 0;
  if (job.Saved) {
    if (!incomplete_.count(job.Index)) host_.AddReportLine("  - " + job.Name);
  } else {
    errors_.push_back(job.OutputName);
    // The document never took the output's name.
    if (shownIndex_ == job.Index) {
      // Steps gave the document the output's name when it submitted the save; it goes back to the
      // source unless a later file is already shown.
      host_.SetDocumentFile(job.Source);
      documentFile_ = job.Source;
    }
    result = errors_.size() >= 10 ? -1 : 1;
  }
  // Done after a failure too, since the reader may be waiting for this file before it reads a
  // source. The count is one more than the index from 0.
  pipe_->SetCommitted(job.Index + 1);
  return result;
}

// Takes one file from reading to saving, Index counting from 1. The edits run in a fixed order,
// each on the result of the one before, with a cancel check after each; Result stays as it came
// unless the save is reached.
void TBatchRun::Steps(const std::string& Source, int Index, std::string& Output, int& Result) {
  TBitmap& w0 = *work_;
  TBatchSource ahead;
  // Without the commit below, Take would wait for a source the reader holds back until that very
  // save is committed. Its result can be ignored: Run commits beforehand once nine failures are
  // counted, so this cannot be the tenth.
  if (pipe_) {
    // A source an earlier output replaces is read once that output exists.
    if (pipe_->SavePending() && pipe_->WaitFor(Index - 1) >= pendingIndex_) CommitPendingSave();
    // Comes back not loaded if the read failed or the reader stopped; the file is then opened
    // below.
    ahead = pipe_->Take(Index - 1);
  }
  std::string warning;
  if (ahead.Loaded) {
    w0 = std::move(ahead.Bitmap);
    orientation_ = ahead.Orientation;
    warning = std::move(ahead.Warning);
  } else {
    // Read here, at the file's turn, so an unreadable file's box comes now.
    if (pipe_ && pipe_->SavePending()) CommitPendingSave();
    std::string src = Source;
    {
      TOpenLock lock(pipe_.get());
      // Set for each open, because a save leaves it true in the shared options.
      OptionsOE.Silent = false;
      if (OpenImageFile(src, w0, "") < 1) throw TInvalidGraphic();
      warning = LoadWarning();
    }
    w0.SetTransparent(false);
    // The steps below work on 24-bit pixels, so the conversion comes before any of them.
    w0.SetPixelFormat(TPixelFormat::pf24bit);
    // Cleared so that the previous file's orientation cannot reach this file's save.
    orientation_ = 0;
    if (CanHoldMetadata(Source) && o_.ExifRotation) {
      orientation_ = ReadExifOrientation(Source);
      switch (orientation_) {
        case 3: RotateBitmap180(w0); break;
        case 6: Rotate90(w0, true); break;
        case 8: Rotate90(w0, false); break;
        default: break;
      }
    }
  }
  // Keeps the file out of the processed list and puts it, with the reason, in the failed one, even
  // if its save succeeds.
  if (!warning.empty()) incomplete_[Index - 1] = warning;
  shownIndex_ = Index - 1;
  if (!documentCreated_) {
    // Done for the first file only. If the host answers its own bitmap, the run works in that one
    // from then on and frees its own, which leaves w0 dangling.
    TBitmap* doc = host_.OpenWorkDocument(w0, Source);
    if (doc && doc != work_) {
      work_ = doc;
      own_.reset();
    }
    documentCreated_ = true;
  } else {
    host_.SetDocumentFile(Source);
    host_.ResetDocument();
  }
  documentFile_ = Source;
  if (ahead.FactsRead) {
    dpi_ = ahead.Dpi;
    comment_ = std::move(ahead.Comment);
  } else {
    // Facts that could not be read ahead are read here, where an exception counts as this file's
    // failure.
    dpi_ = ReadImageDpi(Source);
    comment_.clear();
    if (CanHoldMetadata(Source)) FileMetadataAndComment(Source, comment_);
    else ReadImageComment(Source, comment_);
  }
  const auto check = [this] { return CancelRequested(); };
  if (check()) return;

  // Taken afresh from work_, since w0 may refer to the bitmap just freed.
  TBitmap& w = *work_;
  if (o_.Resize) {
    int nw = w.Width(), nh = w.Height();
    if (o_.ResizePercent) {
      // The sizes are percentages here: a width of 800 at 50 gives 400. In the other two cases
      // they are pixels, with any fraction dropped.
      nw = static_cast<int>(std::lround(nw * o_.ResizeWidth / 100));
      nh = static_cast<int>(std::lround(nh * o_.ResizeHeight / 100));
    } else if (o_.KeepProportions) {
      FitSizeInBox(nw, nh, static_cast<int>(o_.ResizeWidth), static_cast<int>(o_.ResizeHeight));
    } else {
      nw = static_cast<int>(o_.ResizeWidth);
      nh = static_cast<int>(o_.ResizeHeight);
    }
    ResizeBitmapInPlace(nw, nh, o_.Optimise ? 3 : 0, w);
    host_.ResetDocument();
    if (check()) return;
  }
  // Held in tenths, so 10 is a factor of 1 and is skipped, and 15 means 1.5.
  if (o_.Gamma10 != 10) {
    double r, g, b;
    SplitChannelFactor(r, g, b, o_.Gamma10 / 10.0, o_.GammaChannel);
    ChannelGammaRect24(w, Whole(w), r, g, b);
    if (check()) return;
  }
  // Answers true when the run must stop. A value of 0 changes nothing and skips the cancel check
  // as well.
  const auto channelStep = [&](int value, int channel, void (*fn)(TBitmap&, int, int, int, TRect)) {
    if (value == 0) return false;
    int r, g, b;
    SplitChannelValue(r, g, b, value, channel);
    fn(w, r, g, b, Whole(w));
    return check();
  };
  if (channelStep(o_.Saturation, o_.SaturationChannel, ChannelSaturationRect24)) return;
  if (channelStep(o_.Brightness, o_.BrightnessChannel, ChannelBrightnessRect24)) return;
  if (channelStep(o_.Contrast, o_.ContrastChannel, ChannelContrastRect24)) return;
  host_.Repaint();
  if (o_.ColorFilter) {
    // The sign of the opacity carries the inversion: 40 is passed as -40.
    BlendRectWithColor24(w, o_.FilterColor, o_.FilterInvert ? -o_.FilterOpacity : o_.FilterOpacity, Whole(w));
    if (check()) return;
  }
  if (o_.Soften) {
    ApplyKernel3x3(&w, KernelSoften, 100, Whole(w));
    if (check()) return;
  }
  if (o_.Sharpen) {
    ApplyKernel3x3(&w, KernelSharpen, 100, Whole(w));
    if (check()) return;
  }
  if (o_.Blur) {
    Blur3x3(&w, Whole(w));
    if (check()) return;
  }
  if (o_.Relief) {
    ApplyKernel3x3(&w, KernelRelief, 100, Whole(w));
    if (check()) return;
  }
  if (o_.Noise) {
    AddGrayNoise24(w, 15, Whole(w), o_.RandomFromClock);
    if (check()) return;
  }
  if (o_.ScanLines) {
    PaintStripes24(w, 1, 1, 0, 40, Whole(w));
    if (check()) return;
  }
  if (o_.InnerBlur) {
    TBitmap copy;
    copy.Assign(w);
    FilterInnerBlur(w, copy, Whole(w));
    if (check()) return;
  }
  if (o_.SharperEdges) {
    TBitmap copy;
    copy.Assign(w);
    FilterSharperEdges(w, copy, Whole(w));
    if (check()) return;
  }
  if (o_.Negative) {
    InvertRect24(w, Whole(w));
    if (check()) return;
  }
  if (o_.AutoLevels) {
    BatchAutoLevels(w);
    if (check()) return;
  }
  if (o_.AutoContrast) {
    BatchAutoContrast(w);
    if (check()) return;
  }
  if (o_.Sepia) {
    // Made grey first, so that the three unequal gamma factors give the same tint whatever the
    // original colours were.
    GrayscaleRect24(w, Whole(w));
    ChannelGammaRect24(w, Whole(w), 1.2, 1, 0.5);
    if (check()) return;
  }
  host_.Repaint();
  if (o_.Frame) {
    AddBorder(w, o_.FrameWidth, o_.FrameColor, o_.FrameOutside);
    host_.ResetDocument();
    if (check()) return;
  }
  if (o_.Canvas) {
    const int shadow = o_.Shadow ? o_.ShadowWidth : 0;
    // A size below 10 means the picture's own plus the shadow: 640 with a shadow of 8 gives 648.
    // If both sizes already match the picture, the whole step is skipped, background included.
    const int cw = o_.CanvasWidth < 10 ? w.Width() + shadow : o_.CanvasWidth;
    const int ch = o_.CanvasHeight < 10 ? w.Height() + shadow : o_.CanvasHeight;
    if (w.Width() != cw || w.Height() != ch) {
      TBitmap canvas(cw, ch, TPixelFormat::pf24bit);
      // Picture and shadow are aligned as one block; the shadow's width is taken off again before
      // DropShadow24, which gets the picture's rectangle alone.
      TRect obj{0, 0, w.Width() + shadow, w.Height() + shadow};
      AlignRectInRect(obj, TRect{0, 0, cw, ch}, static_cast<uint8_t>(std::clamp(o_.CanvasPosition, 0, 8)));
      // The colour goes down first, so it remains as the background if the pattern cannot be
      // loaded.
      BlendRectWithColor24(canvas, o_.CanvasColor, 100, Whole(canvas));
      if (!o_.CanvasPattern.empty()) {
        TPattern32 pattern;
        if (pattern.LoadFromFile(o_.CanvasPattern)) pattern.FillRect(canvas, Whole(canvas));
      }
      CopyBitmap24At(w, canvas, obj.Left, obj.Top);
      if (o_.Shadow) {
        obj.Right -= shadow;
        obj.Bottom -= shadow;
        DropShadow24(canvas, obj, shadow, 70, true, o_.RandomFromClock);
      }
      // Put back into the same bitmap object, because it may be the host's document.
      w.Assign(canvas);
      host_.ResetDocument();
      if (check()) return;
    }
  }
  if (o_.Rotation) {
    if (o_.RotationKind == 0) Rotate90(w, true);
    else if (o_.RotationKind == 1) Rotate90(w, false);
    else RotateBitmap180(w);
    host_.ResetDocument();
    if (check()) return;
  }
  if (o_.Flip) {
    if (o_.FlipKind == 0) FlipBitmapVertical(w);
    else FlipBitmapHorizontal(w);
    if (check()) return;
  }
  host_.Repaint();
  if (o_.ForceDpi) dpi_ = o_.Dpi;

  const std::string name = BatchOutputName(o_, Source.substr(Source.find_last_of('/') + 1), Index);
  // From here on a failure is reported under the output's name.
  Output = name;
  std::string target = WithSlash(o_.ExportFolder) + name;
  const bool jpeg = o_.ExportFormat == 0;
  int colours = 0;
  // JPEG has no palette, so the choice is ignored for it. The picture itself stays 24-bit here;
  // colours makes the save turn its copy into an indexed one.
  if (!jpeg && o_.ColorCount > 0) {
    switch (o_.ColorCount) {
      case 1:
      case 2:
        colours = o_.ColorCount == 1 ? 256 : 16;
        ReduceColorCount24(&w, colours, 1, nullptr);
        break;
      case 3:
        ThresholdRect24(w, 128, 0, 0xFFFFFF, Whole(w));
        colours = 2;
        break;
      default:
        // Dithered before the threshold, so greys become dot patterns instead of being cut at 128.
        DitherBlackWhite24(w, Whole(w));
        ThresholdRect24(w, 128, 0, 0xFFFFFF, Whole(w));
        colours = 2;
        break;
    }
    if (check()) return;
  }
  // The kept EXIF block still holds the old orientation, so a picture saved upright would be
  // turned a second time by viewers that obey it.
  const bool turnBack = orientation_ >= 1 && jpeg && o_.PreserveExif;
  if (pipe_) {
    // One save in flight: the previous result is committed before this
    // save starts, and this one is written while the next file's steps run.
    if (pipe_->SavePending() && CommitPendingSave() < 0) return;
    TBatchSaveJob job;
    job.Index = Index - 1;
    job.Name = names_[size_t(Index - 1)];
    job.Source = documentFile_;
    job.Target = target;
    job.OutputName = name;
    // The worker needs its own picture, as the next file is loaded into w while this one is being
    // written.
    job.Bitmap.Assign(w);
    job.Colours = colours;
    job.TurnBack = turnBack ? orientation_ : 0;
    job.KeepExif = o_.PreserveExif;
    job.Comment = comment_;
    job.Dpi = dpi_;
    job.KeepDate = o_.PreserveFileDate;
    pipe_->Submit(std::move(job));
    pendingIndex_ = Index - 1;
    // Named before the save has ended; CommitPendingSave takes the name back if it fails.
    host_.SetDocumentFile(target);
    documentFile_ = target;
    Result = 0;
    // The answer is not needed: Result is already 0, so this file counts, and a confirmed cancel
    // stops the next file at its first check.
    check();
    return;
  }
  OptionsOE.Silent = true;
  OptionsOE.KeepExif = o_.PreserveExif;
  OptionsOE.NewExif = true;
  OptionsOE.SourceFile = documentFile_;
  OptionsOE.Comment = comment_;
  OptionsOE.GifInterlace = false;
  OptionsOE.GifPalette = true;
  OptionsOE.TargaRle = true;
  OptionsOE.Dpi = dpi_;
  OptionsOE.KeepDate = o_.PreserveFileDate;
  int saved;
  // Turning back and reducing are for the file only, so they are done on a copy and the shown
  // document keeps its look. The turn comes first, on 24-bit pixels, as in SaveBatchJob.
  if (colours > 0 || turnBack) {
    TBitmap copy;
    copy.Assign(w);
    if (turnBack) {
      switch (orientation_) {
        case 3: RotateBitmap180(copy); break;
        case 6: Rotate90(copy, false); break;
        case 8: Rotate90(copy, true); break;
        default: break;
      }
    }
    if (colours > 0) ReduceBitmapToColorCount(&copy, colours, false, false);
    saved = SaveImageFile(target, copy, "");
  } else {
    saved = SaveImageFile(target, w, "");
  }
  // Thrown before the document is renamed, so after a failed save it still bears the source's
  // name.
  if (saved <= 0) throw TInvalidGraphic();
  host_.SetDocumentFile(target);
  documentFile_ = target;
  Result = 0;
  check();
}
