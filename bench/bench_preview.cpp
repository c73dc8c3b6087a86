// The picture open dialog's preview of a 6000 x 4000 JPEG, PNG and layered
// file: the decode and render of the loader's thread alone, and the whole
// road from the selection to the painted preview in a dialog on the
// offscreen platform. Beside them: Pillow's thumbnail (with JPEG draft mode,
// its reduced decode) and vipsthumbnail (shrink-on-load) of the same files.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchQtApp.h"
#include "bench/BenchForeign.h"
#include "dialogs/MyDlgs.h"
#include "dialogs/PreviewLoader.h"
#include "document/model/LayeredDocument.h"
#include "formats/PngUtils.h"
#include "platform/graphics/JpegImage.h"

namespace {

namespace fs = std::filesystem;

const fs::path& PreviewFile(int Kind) {
  static fs::path files[3];
  if (files[Kind].empty()) {
    const TBitmap& picture = bench::ForeignPicture();
    const fs::path dir = bench::ScratchDir();
    if (Kind == 0) {
      TJPEGImage j;
      j.Assign(picture);
      j.CompressionQuality = 90;
      files[0] = dir / "preview.jpg";
      j.SaveToFile(files[0]);
    } else if (Kind == 1) {
      TPngImage p;
      p.Assign(picture);
      files[1] = dir / "preview.png";
      p.SaveToFile(files[1]);
    } else {
      TLayeredDocument doc;
      doc.NewFromBitmap(&picture, nullptr, "Fond");
      files[2] = dir / "preview.zri";
      doc.SaveToFile(files[2]);
    }
  }
  return files[Kind];
}

const char* KindName(int Kind) { return Kind == 0 ? "jpeg" : Kind == 1 ? "png" : "zri"; }

QApplication& App() { return bench::WidgetApp(); }


void BM_PreviewDecode(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::string file = PreviewFile(kind).string();
  for (auto _ : state) {
    TPreviewResult r = LoadPreview(file, TSize{188, 141}, clSilver);
    if (!r.Loaded) {
      state.SkipWithError("preview failed");
      break;
    }
    benchmark::DoNotOptimize(r.Bitmap.ScanLine(0));
  }
  state.SetLabel(KindName(kind));
}
BENCHMARK(BM_PreviewDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through the loader's thread, as the dialog runs it.
void BM_PreviewLoaderThread(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::string file = PreviewFile(kind).string();
  std::mutex m;
  std::condition_variable cv;
  bool done = false, loaded = false;
  TPreviewLoader loader([&](TPreviewResult r) {
    std::lock_guard lock(m);
    loaded = r.Loaded;
    done = true;
    cv.notify_all();
  });
  uint64_t generation = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(m);
      done = false;
    }
    loader.Request(++generation, file, TSize{188, 141}, clSilver);
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    if (!loaded) {
      state.SkipWithError("preview failed");
      break;
    }
  }
  state.SetLabel(KindName(kind));
}
BENCHMARK(BM_PreviewLoaderThread)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the selection to the preview painted in the dialog's paint box.
void BM_PreviewSelectToPaint(benchmark::State& state) {
  const int kind = int(state.range(0));
  App();
  const std::string file = PreviewFile(kind).string();
  TOpenPictureDialog dialog;
  dialog.resize(760, 420);
  dialog.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    QEventLoop loop;
    QObject::connect(&dialog, &TOpenPictureDialog::PreviewReady, &loop, &QEventLoop::quit);
    dialog.UpdatePreviewFor(file);
    if (dialog.PreviewPending()) loop.exec();
    dialog.PaintBox->repaint();
    if (!dialog.LastPreview().Loaded) {
      state.SkipWithError("preview failed");
      break;
    }
    state.PauseTiming();
    dialog.UpdatePreviewFor(std::string());  // the next selection starts from an empty panel
    state.ResumeTiming();
  }
  state.SetLabel(KindName(kind));
}
BENCHMARK(BM_PreviewSelectToPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peers on the JPEG and PNG: Pillow's own timing of open + thumbnail (draft
// mode lets libjpeg reduce), and the process time of vipsthumbnail.
void BM_PreviewPeer(benchmark::State& state) {
  const int kind = int(state.range(0));
  const bool pillow = state.range(1) == 0;
  const std::string file = PreviewFile(kind).string();
  const std::string times = (bench::ScratchDir() / "preview-times.txt").string();
  const std::string out = (bench::ScratchDir() / "preview-thumb.png").string();
  const std::string cmd =
      pillow ? "/usr/bin/python3 -c \"import time,sys;from PIL import Image;t=time.perf_counter();"
               "im=Image.open(sys.argv[1]);im.draft('RGB',(188,141));im.thumbnail((188,141));"
               "open(sys.argv[2],'w').write(str(time.perf_counter()-t))\" '" + file + "' '" + times +
               "' 2>/dev/null"
             : "vipsthumbnail '" + file + "' --size 188x141 -o '" + out + "' 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tool missing or failed");
      break;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (pillow) std::ifstream(times) >> s;
    state.SetIterationTime(s);
  }
  state.SetLabel(std::string(KindName(kind)) + (pillow ? " pillow" : " vipsthumbnail (process)"));
}
BENCHMARK(BM_PreviewPeer)
    ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
