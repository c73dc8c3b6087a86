// Printing and scanning on 6000 x 4000 pictures: the print preview redrawn
// while the scale bar moves (a 16 ms frame), the whole print to a PDF at
// 600 dpi beside ImageMagick's "convert picture.png -page A4 out.pdf", and
// a 600 dpi A4 colour frame of 16 bits per sample made 24-bit (goal 100 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bench/BenchForeign.h"
#include "bench/BenchQtApp.h"
#include "platform/graphics/ScanSource.h"
#include "shell/print/Impr.h"

namespace {

namespace fs = std::filesystem;

// Built on the first call and kept for the whole run. Returning it by value is cheap because
// QImage copies share their pixels until one is written. The 32-bit format is what allows a scan
// line to be filled as QRgb values. At x = 300, y = 5 the pixel is red 44, green 5, blue 41.
QImage Picture() {
  static QImage picture = [] {
    QImage q(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < q.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(q.scanLine(y));
      for (int x = 0; x < q.width(); ++x) line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return q;
  }();
  return picture;
}

// file is declared before printer, so the path exists when the constructor body hands it over. The
// resolution has to be set before a painter starts on the printer. Each instance names the same
// print.pdf, so a later print replaces the earlier one.
struct TPdf {
  std::string file = (bench::ScratchDir() / "print.pdf").string();
  QPrinter printer{QPrinter::HighResolution};
  explicit TPdf(int Dpi) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    printer.setResolution(Dpi);
    printer.setPageSize(QPageSize(QPageSize::A4));
  }
};

void BM_PrintPreviewScaleDrag(benchmark::State& state) {
  bench::WidgetApp();
  TPdf pdf(600);
  TImprForm form;
  form.FormShow(Picture(), 300, "bench.png", pdf.printer, "Imprimer...");
  form.show();
  int position = 30;
  for (auto _ : state) {
    // Runs 31, 32 up to 90, then back to 30. Two successive values always differ, which matters
    // because a Qt scroll bar signals only a changed value.
    position = position >= 90 ? 30 : position + 1;
    form.ScrollBarZoom->setValue(position);
    // repaint() paints before it returns, whereas update() would only queue the work and leave it
    // outside the timed iteration.
    form.repaint();
  }
}
BENCHMARK(BM_PrintPreviewScaleDrag)->Unit(benchmark::kMillisecond);

void BM_PrintImageToPdf600(benchmark::State& state) {
  bench::WidgetApp();
  for (auto _ : state) {
    // Printer and form are made anew for each pass, so their set-up counts in the time.
    TPdf pdf(600);
    TImprForm form;
    form.FormShow(Picture(), 300, "bench.png", pdf.printer, "Imprimer...");
    QPainter painter(&pdf.printer);
    form.PrintImage(painter, nullptr);
    // Ending the painter closes the print job, so finishing the PDF falls inside the measured
    // pass.
    painter.end();
  }
}
BENCHMARK(BM_PrintImageToPdf600)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImageMagickPngToPdf(benchmark::State& state) {
  const fs::path png = bench::ScratchDir() / "print.png";
  // Saved before the timed loop, and only when the scratch directory has no such file yet, so PNG
  // encoding never counts against convert.
  if (!fs::exists(png)) Picture().save(QString::fromStdString(png.string()));
  const std::string cmd = "convert '" + png.string() + "' -page A4 '" + (bench::ScratchDir() / "im.pdf").string() +
                          "' 2>/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("convert failed");
}
BENCHMARK(BM_ImageMagickPngToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

// One RGB frame of 16-bit samples, as a scanner sends it.
class TFrameDevice : public TScanDevice {
 public:
  // Holds one row only, three samples of two bytes per pixel: 4960 pixels take 29760 bytes. Every
  // row of the frame repeats it, which saves keeping some 209 MB in memory.
  TFrameDevice(int W, int H) : w_(W), h_(H), line_(size_t(W) * 6) {
    for (size_t i = 0; i < line_.size(); ++i) line_[i] = uint8_t(i * 7);
  }
  std::string Mode() override { return "Color"; }
  std::vector<std::string> Modes() override { return {"Color"}; }
  bool SetMode(const std::string&) override { return true; }
  double Resolution() override { return 600; }
  bool SetResolution(double) override { return true; }
  // Rewinds the frame. Without this, a second scan would meet the end of data at its first Read.
  int Start() override {
    pos_ = 0;
    return ssGood;
  }
  int GetParameters(TScanParameters& P) override {
    P = TScanParameters{sfRgb, true, int(line_.size()), w_, h_, 16};
    return ssGood;
  }
  // Gives at most Max bytes and may stop anywhere in a row. The end is reported by a separate call
  // with Length 0, not along with the last bytes.
  int Read(uint8_t* Buffer, int Max, int& Length) override {
    const int64_t total = int64_t(line_.size()) * h_;
    if (pos_ >= total) {
      Length = 0;
      return ssEof;
    }
    Length = int(std::min<int64_t>(Max, total - pos_));
    // Copies piecewise, since a request can cross the end of the stored row. With Max = 32768 at
    // position 0, it copies 29760 bytes, then 3008 from the row's start; the next call resumes at
    // offset 3008. pos_ stays fixed until the loop is over.
    for (int done = 0; done < Length;) {
      const size_t at = size_t((pos_ + done) % int64_t(line_.size()));
      const int n = int(std::min<size_t>(size_t(Length - done), line_.size() - at));
      std::memcpy(Buffer + done, line_.data() + at, size_t(n));
      done += n;
    }
    pos_ += Length;
    return ssGood;
  }
  void Cancel() override {}

 private:
  int w_, h_;
  std::vector<uint8_t> line_;
  int64_t pos_ = 0;
};

void BM_ScanFrame16BitA4At600(benchmark::State& state) {
  TFrameDevice device(4960, 7016);  // A4 at 600 dpi
  for (auto _ : state) {
    TBitmap b;
    int status = 0;
    std::string error;
    device.Start();
    benchmark::DoNotOptimize(ReadScanImage(device, b, status, error));
  }
}
BENCHMARK(BM_ScanFrame16BitA4At600)->Unit(benchmark::kMillisecond);

}  // namespace
