// The Image menu's geometry commands on a document of three 6000 x 4000
// layers in the real main window: a photo background and two full-size
// layers with alpha above it. Each command is timed from its OK (or its
// menu item) to the repainted view, the undo snapshot the command takes on
// OK included; the document is put back by Undo between runs, untimed.
// Beside them, ImageMagick's nearest command, the whole process timed from
// the same pictures written as PPM (the background) and PAM with alpha (the
// layers), on the three layers where the program changes the three, on the
// background alone where it only moves the other layers. Then the offset's
// live-preview step on the document, and the rotation and skew dialogs'
// thumbnail step.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench/BenchForeign.h"
#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "controls/ColorEditor.h"
#include "controls/Spin2.h"
#include "dialogs/image/CadreExt.h"
#include "dialogs/image/Decaler.h"
#include "dialogs/image/ImageUnits.h"
#include "dialogs/image/Inclin.h"
#include "dialogs/image/Rec.h"
#include "dialogs/image/Redim.h"
#include "dialogs/image/Rot.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int W = bench::kWidth, H = bench::kHeight;

// CPU seconds of every thread of this process (Who = RUSAGE_SELF) or of
// its finished children (RUSAGE_CHILDREN), user and system.
double CpuSeconds(int Who) {
  rusage u{};
  getrusage(Who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The two layers above the background: grain with a left-to-right alpha
// ramp, and a plain colour opaque in bands of 400 rows.
const TBitmap& LayerImage(int I) {
  static const TBitmap one = bench::NoiseBitmap(W, H, 7);
  static const TBitmap two = [] {
    TBitmap b;
    NewBitmap24(b, W, H, 0x3060C0);
    return b;
  }();
  return I == 1 ? one : two;
}

const TBitmap& LayerMask(int I) {
  static const TBitmap one = [] {
    TBitmap m;
    NewBitmap24(m, W, H, clWhite);
    for (int y = 0; y < H; ++y) {
      uint8_t* row = m.ScanLine(y);
      for (int x = 0; x < W; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(x * 255 / (W - 1));
    }
    return m;
  }();
  static const TBitmap two = [] {
    TBitmap m;
    NewBitmap24(m, W, H, clWhite);
    for (int y = 0; y < H; ++y)
      if ((y / 400) % 2 == 0) std::memset(m.ScanLine(y), 0, size_t(3 * W));
    return m;
  }();
  return I == 1 ? one : two;
}

const TBitmap& Background() {
  static const TBitmap photo = bench::PhotoBitmap(W, H);
  return photo;
}

// The document, the background current, the whole document in view.
TNewImgForm* ThreeLayers() {
  TMainForm& form = bench::BenchMainForm();
  TNewImgForm* d = form.NewImageWindow(&Background(), nullptr, "", 3, 16777216);
  d->ActivateDocument();
  QApplication::processEvents();
  for (int i = 1; i <= 2; ++i) AddImageLayer("#" + std::to_string(i), LayerImage(i), &LayerMask(i), 0, 0);
  SelectLayer(0);
  form.UpdateCommands();
  QApplication::processEvents();
  return d;
}

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

QAction* ImageItem(TMainForm& Form, const char* Name) {
  emit Form.MenuImage->aboutToShow();
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Name));
  for (QObject* p = a ? a->parent() : nullptr; p; p = p->parent())
    if (auto* m = qobject_cast<QMenu*>(p)) emit m->aboutToShow();
  return a && a->isEnabled() ? a : nullptr;
}

// One command per run: Prepare opens its dialog and fills it in (untimed),
// Run presses OK (or chooses the item) and the clock stops at the view's
// repaint; Check answers whether the document took the change; Undo then
// puts the document back and its step is dropped, untimed.
void TimeCommand(benchmark::State& state, const std::function<bool(TMainForm&)>& Prepare,
                 const std::function<void(TMainForm&)>& Run, const std::function<bool(TLayeredDocument&)>& Check,
                 const std::string& Label) {
  TMainForm& form = bench::BenchMainForm();
  TNewImgForm* d = ThreeLayers();
  bench::TPaintCounter paints;
  double cpu = 0;
  for (auto _ : state) {
    // Counted before the opening: the offset records its step there.
    const int steps = form.ActiveUndoList()->ItemIndex();
    if (!Prepare(form)) {
      state.SkipWithError("the command could not be prepared (dialog or item missing)");
      break;
    }
    QApplication::processEvents();
    const int before = paints.Count;
    const double c0 = CpuSeconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    Run(form);
    const bool painted = bench::ProcessUntilPainted(paints, before);
    state.SetIterationTime(bench::SecondsSince(t0));
    cpu += CpuSeconds(RUSAGE_SELF) - c0;
    const std::string fault = !painted                                      ? "the view was not repainted"
                              : !Check(Doc(d))                                ? "the document did not take the change"
                              : form.ActiveUndoList()->ItemIndex() != steps + 1 ? "the command did not record one step"
                                                                              : "";
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      break;
    }
    form.Undo();
    // The undone step freed here, so that every run starts as the first.
    form.ActiveUndoList()->DeleteRedoTail();
    QApplication::processEvents();
    if (Doc(d).Layers[0].Image.Width() != W || Doc(d).Layers[0].Image.Height() != H) {
      state.SkipWithError("Undo did not give the document back");
      break;
    }
  }
  state.counters["cpu_all_threads_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.SetLabel(Label);
  bench::CloseAllDocuments();
}

bool SizeIs(TLayeredDocument& D, int Layer, int Width, int Height) {
  return D.Layers[Layer].Image.Width() == Width && D.Layers[Layer].Image.Height() == Height;
}

void BM_ImageSizeLanczosAllLayers(benchmark::State& state) {
  TimeCommand(
      state,
      [](TMainForm& f) {
        QAction* a = ImageItem(f, "MenuImageRedim");
        if (!a) return false;
        a->trigger();
        TRedimForm* r = f.RedimForm;
        if (!r || !r->isVisible()) return false;
        r->CmbUnit->setCurrentIndex(iuPixels);
        if (!r->CBProportions->isChecked()) r->CBProportions->click();
        if (!r->CBResample->isChecked()) r->CBResample->click();
        r->CmbFiltres->setCurrentIndex(6);  // "Lanczos"
        if (!r->CBTous->isChecked()) r->CBTous->click();
        r->EdiL->SetValue(3000.0);
        return r->CBTous->isVisible() && r->NewWidthPixels() == 3000 && r->NewHeightPixels() == 2000;
      },
      [](TMainForm& f) { f.RedimForm->BOk->click(); },
      [](TLayeredDocument& d) { return SizeIs(d, 0, 3000, 2000) && SizeIs(d, 1, 3000, 2000) && SizeIs(d, 2, 3000, 2000); },
      "3 layers to 3000 x 2000");
}
BENCHMARK(BM_ImageSizeLanczosAllLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_FreeRotation15SmoothGrownAllLayers(benchmark::State& state) {
  int64_t nw = 0, nh = 0;
  RotatedSize(W, H, 15, true, nw, nh);
  TimeCommand(
      state,
      [](TMainForm& f) {
        QAction* a = ImageItem(f, "MenuImageRotLibre");
        if (!a) return false;
        a->trigger();
        TRotForm* r = f.RotForm;
        if (!r || !r->isVisible()) return false;
        if (!r->CBAjuster->isChecked()) r->CBAjuster->click();
        if (!r->CBLisser->isChecked()) r->CBLisser->click();
        if (!r->CBTous->isChecked()) r->CBTous->click();
        r->ColorEdit->SetColor(clWhite);
        r->SEAngle->SetValue(15.0);
        return r->SmoothChosen() && r->AllLayersChosen();
      },
      [](TMainForm& f) { f.RotForm->BOk->click(); },
      [nw, nh](TLayeredDocument& d) { return SizeIs(d, 0, int(nw), int(nh)) && d.Layers[1].Image.Width() > W; },
      "3 layers, " + std::to_string(nw) + " x " + std::to_string(nh));
}
BENCHMARK(BM_FreeRotation15SmoothGrownAllLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Canvas grown to 6600 x 4400 about the centre, filled with white; the
// layers only move.
void BM_CanvasSizeCentred(benchmark::State& state) {
  TimeCommand(
      state,
      [](TMainForm& f) {
        QAction* a = ImageItem(f, "MenuImageZone");
        if (!a) return false;
        a->trigger();
        TRecadrerForm* r = f.RecadrerForm;
        if (!r || !r->isVisible()) return false;
        r->CmbUnit->setCurrentIndex(iuPixels);
        if (r->CBMotif->isChecked()) r->CBMotif->click();
        r->ColorEdit->SetColor(clWhite);
        r->TB[4]->click();
        r->EdiL->SetValue(6600.0);
        r->EdiH->SetValue(4400.0);
        return r->NewWidthPixels() == 6600 && r->NewHeightPixels() == 4400;
      },
      [](TMainForm& f) { f.RecadrerForm->BOk->click(); },
      [](TLayeredDocument& d) { return SizeIs(d, 0, 6600, 4400) && d.Layers[1].Offset == TPoint{300, 200}; },
      "6600 x 4400, centred");
}
BENCHMARK(BM_CanvasSizeCentred)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Offset by (600, 400) with the live preview off: OK shifts the background
// and its undo copy was taken when the dialog opened.
void BM_OffsetOk(benchmark::State& state) {
  TimeCommand(
      state,
      [](TMainForm& f) {
        QAction* a = ImageItem(f, "MenuImageDecaler");
        if (!a) return false;
        a->trigger();
        TDecalerForm* r = f.DecalerForm;
        if (!r || !r->isVisible()) return false;
        if (r->CBPreview->isChecked()) r->CBPreview->click();
        r->RBDroite->setChecked(true);
        r->RBBas->setChecked(true);
        r->SEDX->SetValue(600);
        r->SEDY->SetValue(400);
        return r->DX() == 600 && r->DY() == 400 && !r->PreviewShown;
      },
      [](TMainForm& f) { f.DecalerForm->BOk->click(); },
      [](TLayeredDocument& d) { return d.Layers[1].Offset == TPoint{600, 400}; },
      "(600, 400), preview off");
}
BENCHMARK(BM_OffsetOk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_QuarterTurnAllLayers(benchmark::State& state) {
  QAction* item = nullptr;
  TimeCommand(
      state,
      [&item](TMainForm& f) { return (item = ImageItem(f, "MenuImageRot90_2")) != nullptr; },
      [&item](TMainForm&) { item->trigger(); },
      [](TLayeredDocument& d) { return SizeIs(d, 0, H, W) && SizeIs(d, 1, H, W) && SizeIs(d, 2, H, W); },
      "3 layers, 90 degrees clockwise");
}
BENCHMARK(BM_QuarterTurnAllLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_OuterFrame20(benchmark::State& state) {
  TimeCommand(
      state,
      [](TMainForm& f) {
        QAction* a = ImageItem(f, "MenuImageEncadrerExt");
        if (!a) return false;
        a->trigger();
        TCadreExtForm* r = f.CadreExtForm;
        if (!r || !r->isVisible()) return false;
        if (r->CBMotif->isChecked()) r->CBMotif->click();
        r->ColorEdit->SetColor(TColor(0x0000FF));
        r->SELargeur->SetValue(20);
        return true;
      },
      [](TMainForm& f) { f.CadreExtForm->BOk->click(); },
      [](TLayeredDocument& d) { return SizeIs(d, 0, W + 40, H + 40) && d.Layers[1].Offset == TPoint{20, 20}; },
      "red, 20 pixels");
}
BENCHMARK(BM_OuterFrame20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The shadow at the dialog's defaults: 12 pixels, 80 %, no margin, bottom
// right; style 0 "Plat", 1 "Contour progressif".
void BM_OuterShadow12(benchmark::State& state) {
  const int style = int(state.range(0));
  TimeCommand(
      state,
      [style](TMainForm& f) {
        QAction* a = ImageItem(f, "MenuImageOmbrageExt");
        if (!a) return false;
        a->trigger();
        TOmbreExtForm* r = f.OmbreExtForm;
        if (!r || !r->isVisible()) return false;
        if (r->CBMotif->isChecked()) r->CBMotif->click();
        r->ColorEdit1->SetColor(clWhite);
        r->ColorEdit2->SetColor(clBlack);
        r->SE1->SetValue(12);
        r->SE2->SetValue(80);
        r->SE3->SetValue(0);
        r->RGPos->SetItemIndex(3);
        r->RGStyle->SetItemIndex(style);
        return true;
      },
      [](TMainForm& f) { f.OmbreExtForm->BOk->click(); },
      [](TLayeredDocument& d) { return SizeIs(d, 0, W + 12, H + 12); },
      style ? "soft edge" : "flat");
}
BENCHMARK(BM_OuterShadow12)->Arg(0)->Arg(1)->ArgName("soft")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- Previews ------------------------------------------------------------------

// The offset dialog with its live preview on: each step is one value typed
// into the horizontal field (600 and 601 in turn), the shown preview taken
// back, the new shift of the background, and the view's repaint.
void BM_OffsetLivePreviewStep(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  ThreeLayers();
  QAction* a = ImageItem(form, "MenuImageDecaler");
  if (a) a->trigger();
  TDecalerForm* r = form.DecalerForm;
  if (!r || !r->isVisible()) {
    state.SkipWithError("the offset dialog did not open");
    bench::CloseAllDocuments();
    return;
  }
  r->RBDroite->setChecked(true);
  r->RBBas->setChecked(true);
  r->SEDY->SetValue(400);
  if (!r->CBPreview->isChecked()) r->CBPreview->click();
  r->SEDX->SetValue(600);
  QApplication::processEvents();
  bench::TPaintCounter paints;
  int i = 0;
  for (auto _ : state) {
    const int before = paints.Count;
    r->SEDX->SetValue(600 + (++i & 1));
    if (!bench::ProcessUntilPainted(paints, before) || !r->PreviewShown || r->ShownDX != r->DX()) {
      state.SkipWithError("the preview was not shown and repainted");
      break;
    }
  }
  r->BAnnuler->click();
  QApplication::processEvents();
  state.SetLabel("restore + wrap shift + repaint; budget 50 ms");
  bench::CloseAllDocuments();
}
BENCHMARK(BM_OffsetLivePreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The rotation (0) or skew (1) dialog open on the document with "Tous les
// calques" (the preview made from the merged picture): each step is one
// angle typed, or one slider step let go, to the repainted thumbnail.
void BM_GeometryThumbnailStep(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  ThreeLayers();
  const bool skew = state.range(0) == 1;
  QAction* a = ImageItem(form, skew ? "MenuImageIncliner" : "MenuImageRotLibre");
  if (a) a->trigger();
  TGeometryPreviewForm* g = skew ? static_cast<TGeometryPreviewForm*>(form.InclinerForm) : form.RotForm;
  if (!g || !g->isVisible() || g->PreviewSource().Empty()) {
    state.SkipWithError("the dialog or its preview did not open");
    bench::CloseAllDocuments();
    return;
  }
  if (!g->CBLisser->isChecked()) g->CBLisser->click();
  if (!g->CBTous->isChecked()) g->CBTous->click();
  if (skew) form.InclinerForm->RBHorz->click();
  QApplication::processEvents();
  bench::TPaintCounter paints(g->ImgApercu);
  int i = 0;
  for (auto _ : state) {
    const int before = paints.Count;
    if (skew) {
      form.InclinerForm->TB->setValue(20 + (++i & 1));
      emit form.InclinerForm->TB->sliderReleased();
    } else {
      form.RotForm->SEAngle->SetValue(15.0 + (++i & 1));
    }
    if (!bench::ProcessUntilPainted(paints, before)) {
      state.SkipWithError("the thumbnail was not repainted");
      break;
    }
  }
  state.SetLabel(std::string(skew ? "skew" : "rotation") + ", source " + std::to_string(g->PreviewSource().Width()) +
                 " x " + std::to_string(g->PreviewSource().Height()) + "; budget 16 ms");
  (skew ? form.InclinerForm->BAnnuler : form.RotForm->BAnnuler)->click();
  QApplication::processEvents();
  bench::CloseAllDocuments();
}
BENCHMARK(BM_GeometryThumbnailStep)->Arg(0)->Arg(1)->ArgName("skew")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// ---- ImageMagick beside them ---------------------------------------------------

// The three layers as files: the background as PPM, the two layers as PAM
// with their alpha, written once.
const std::vector<fs::path>& LayerFiles() {
  static const std::vector<fs::path> files = [] {
    std::vector<fs::path> out;
    std::vector<uint8_t> row;
    {
      const fs::path f = bench::ScratchDir() / "layer0.ppm";
      std::ofstream s(f, std::ios::binary);
      s << "P6\n" << W << " " << H << "\n255\n";
      row.resize(size_t(W) * 3);
      for (int y = 0; y < H; ++y) {
        const uint8_t* p = Background().ScanLine(y);
        for (int x = 0; x < W; ++x) {
          row[3 * x] = p[3 * x + 2];
          row[3 * x + 1] = p[3 * x + 1];
          row[3 * x + 2] = p[3 * x];
        }
        s.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
      }
      out.push_back(f);
    }
    for (int i = 1; i <= 2; ++i) {
      const fs::path f = bench::ScratchDir() / ("layer" + std::to_string(i) + ".pam");
      std::ofstream s(f, std::ios::binary);
      s << "P7\nWIDTH " << W << "\nHEIGHT " << H << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
      row.resize(size_t(W) * 4);
      for (int y = 0; y < H; ++y) {
        const uint8_t* p = LayerImage(i).ScanLine(y);
        const uint8_t* m = LayerMask(i).ScanLine(y);
        for (int x = 0; x < W; ++x) {
          row[4 * x] = p[3 * x + 2];
          row[4 * x + 1] = p[3 * x + 1];
          row[4 * x + 2] = p[3 * x];
          row[4 * x + 3] = m[3 * x];
        }
        s.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
      }
      out.push_back(f);
    }
    return out;
  }();
  return files;
}

// One process of convert on the first range(0) layer files with Args,
// the output thrown away.
void ImageMagick(benchmark::State& state, const std::string& Args) {
  const int n = int(state.range(0));
  std::string files;
  for (int i = 0; i < n; ++i) files += "'" + LayerFiles()[size_t(i)].string() + "' ";
  const fs::path errors = bench::ScratchDir() / "convert-errors.txt";
  const std::string cmd = "/usr/bin/convert " + files + Args + " null: 2>'" + errors.string() + "'";
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = CpuSeconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      // ImageMagick's own words (its resource limits, most often).
      std::string first;
      std::getline(std::ifstream(errors) >> std::ws, first);
      state.SkipWithError(("ImageMagick missing or failed: " + first).c_str());
      break;
    }
    state.SetIterationTime(bench::SecondsSince(t0));
    cpu += CpuSeconds(RUSAGE_CHILDREN) - c0;
  }
  state.counters["cpu_all_threads_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.SetLabel(std::to_string(n) + (n == 1 ? " layer" : " layers"));
}

void BM_ImageMenuMagickReadOnly(benchmark::State& state) { ImageMagick(state, ""); }
void BM_ImageMenuMagickResizeLanczos(benchmark::State& state) { ImageMagick(state, "-filter Lanczos -resize '3000x2000!'"); }
void BM_ImageMenuMagickRotate15(benchmark::State& state) { ImageMagick(state, "-background white -rotate 15"); }
void BM_ImageMenuMagickExtentCentred(benchmark::State& state) {
  ImageMagick(state, "-background white -gravity center -extent 6600x4400");
}
void BM_ImageMenuMagickRoll(benchmark::State& state) { ImageMagick(state, "-roll +600+400"); }
void BM_ImageMenuMagickRotate90(benchmark::State& state) { ImageMagick(state, "-rotate 90"); }
void BM_ImageMenuMagickBorder20(benchmark::State& state) { ImageMagick(state, "-bordercolor red -border 20"); }
// The flat shadow: a canvas of the grown size, a black rectangle at 80 %
// offset by 12, the picture over it.
void BM_ImageMenuMagickFlatShadow(benchmark::State& state) {
  ImageMagick(state, "\\( -size " + std::to_string(W + 12) + "x" + std::to_string(H + 12) +
                         " xc:white -fill 'rgba(0,0,0,0.8)' -draw 'rectangle 12,12," + std::to_string(W + 11) + "," +
                         std::to_string(H + 11) + "' \\) +swap -geometry +0+0 -composite");
}
// The soft shadow: the usual drop-shadow composite, sigma 3 as our edge.
void BM_ImageMenuMagickSoftShadow(benchmark::State& state) {
  ImageMagick(state, "\\( +clone -background black -shadow 80x3+12+12 \\) +swap -background white -layers merge +repage");
}

#define IM_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)
IM_BENCH(BM_ImageMenuMagickReadOnly)->Arg(1)->Arg(3);
IM_BENCH(BM_ImageMenuMagickResizeLanczos)->Arg(1)->Arg(3);
IM_BENCH(BM_ImageMenuMagickRotate15)->Arg(1)->Arg(3);
IM_BENCH(BM_ImageMenuMagickExtentCentred)->Arg(1);
IM_BENCH(BM_ImageMenuMagickRoll)->Arg(1);
IM_BENCH(BM_ImageMenuMagickRotate90)->Arg(1)->Arg(3);
IM_BENCH(BM_ImageMenuMagickBorder20)->Arg(1);
IM_BENCH(BM_ImageMenuMagickFlatShadow)->Arg(1);
IM_BENCH(BM_ImageMenuMagickSoftShadow)->Arg(1);
#undef IM_BENCH

}  // namespace
