// The File and View menus' waits on a 6000 x 4000 picture, each beside the
// outside tool a user would pick instead, in the same run:
// - "Nouveau" with a tiled pattern, against ImageMagick's tile: fill;
// - the save-options dialog's JPEG "Aperçu" (compose, encode at quality 75,
//   decode), against ImageMagick encoding and decoding the same picture;
// - "Propriétés de l'image" (its colour count), against identify -format %k;
// - a zoom step of the active view with its repaint (the frame budget).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/BenchForeign.h"
#include "bench/BenchMainWindow.h"
#include "dialogs/files/New.h"
#include "pixel/ColorCount.h"
#include "platform/graphics/JpegImage.h"

namespace {

namespace fs = std::filesystem;

// A 64 x 64 pattern with some detail, as the user's pattern file.
const fs::path& PatternFile() {
  static const fs::path file = [] {
    const fs::path f = bench::ScratchDir() / "pattern.png";
    QImage p(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) p.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
    p.save(QString::fromStdString(f.string()), "PNG");
    return f;
  }();
  return file;
}

// The process time of an outside command as the iteration time.
void TimeCommand(benchmark::State& state, const std::string& cmd) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) {
      state.SkipWithError("tool missing or failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_NewImageWithPattern(benchmark::State& state) {
  bench::WidgetApp();
  TNewImageRequest r;
  r.Width = bench::kWidth;
  r.Height = bench::kHeight;
  r.PatternFile = PatternFile().string();
  for (auto _ : state) {
    TBitmap b = RenderNewImage(r);
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
}
BENCHMARK(BM_NewImageWithPattern)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewImageWithPattern_ImageMagick(benchmark::State& state) {
  TimeCommand(state, "/usr/bin/convert -size " + std::to_string(bench::kWidth) + "x" + std::to_string(bench::kHeight) +
                         " tile:'" + PatternFile().string() + "' -depth 8 rgb:/dev/null");
}
BENCHMARK(BM_NewImageWithPattern_ImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// What "Aperçu" does to the flattened picture: encode in memory, decode.
void BM_JpegPreview(benchmark::State& state) {
  const TBitmap& picture = bench::ForeignPicture();
  for (auto _ : state) {
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.CompressionQuality = 75;
    const std::vector<uint8_t> bytes = jpeg.Encode();
    jpeg.LoadFromMemory(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(jpeg.Bitmap().ScanLine(0));
    state.counters["bytes"] = double(bytes.size());
  }
}
BENCHMARK(BM_JpegPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegPreview_ImageMagick(benchmark::State& state) {
  const std::string jpg = (bench::ScratchDir() / "preview.jpg").string();
  const std::string ppm = bench::ForeignPpm().string();
  TimeCommand(state, "/usr/bin/convert '" + ppm + "' -quality 75 '" + jpg + "' && /usr/bin/convert '" + jpg +
                         "' -depth 8 rgb:/dev/null");
}
BENCHMARK(BM_JpegPreview_ImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PropertiesColourCount(benchmark::State& state) {
  const TBitmap& picture = bench::ForeignPicture();
  for (auto _ : state) benchmark::DoNotOptimize(CountColors24(picture));
}
BENCHMARK(BM_PropertiesColourCount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PropertiesColourCount_identify(benchmark::State& state) {
  TimeCommand(state, "/usr/bin/identify -format %k '" + bench::ForeignPpm().string() + "'");
}
BENCHMARK(BM_PropertiesColourCount_identify)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One step in or out on a document of the picture, with the view's repaint.
void BM_ZoomStepWithRepaint(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  bench::CloseAllDocuments();
  TNewImgForm* doc = form.NewImageWindow(TBitmap(bench::ForeignPicture()), std::string(), 1, 16777216);
  if (!doc || !doc->Image) {
    state.SkipWithError("no document");
    return;
  }
  QApplication::processEvents();
  doc->Image->SetZoom(0.5);
  bool in = true;
  for (auto _ : state) {
    form.ZoomStep(in);
    in = !in;
    doc->Image->viewport()->repaint();
  }
  bench::CloseAllDocuments();
}
BENCHMARK(BM_ZoomStepWithRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
