// Printing: the layout rules without a printer, then the print dialog
// printing into a PDF of a fixed A4 page at 300 dpi, read back with
// poppler's pdfinfo and pdftoppm and a short Python script that finds the
// picture and the crop marks; last, Fichier > Imprimer on a real main window
// with the cancel box.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <array>
#include <cstdio>
#include <sstream>

#include "MainWindowDriving.h"
#include "controls/Spin2.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/ui/Printers.h"
#include "shell/MainForm.h"
#include "shell/print/Impr.h"
#include "shell/print/PrintLayout.h"

namespace {

std::string ShellOutput(const std::string& Command) {
  std::string out;
  FILE* p = popen(Command.c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), int(buf.size()), p)) out += buf.data();
  pclose(p);
  return out;
}

bool HavePoppler() { return !ShellOutput("command -v pdftoppm").empty() && !ShellOutput("command -v pdfinfo").empty(); }

// A4 without margins at 300 dpi: 2480 x 3508 pixels.
TPrintLayout A4(int W, int H, int Unit = puCm) {
  TPrintLayout l;
  l.Unit = Unit;
  l.SetPicture(W, H);
  const bool landscape = l.Landscape();
  l.ReadPageMetrics(landscape ? 3508 : 2480, landscape ? 2480 : 3508, 300, 300);
  l.ResetLayout();
  return l;
}

// A PDF printer of a fixed A4 page, 300 dpi, no margins.
struct TPdfPrinter {
  QTemporaryDir dir;
  std::string file = dir.path().toStdString() + "/out.pdf";
  QPrinter printer{QPrinter::HighResolution};
  TPdfPrinter() {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  }
};

// What the script finds on the page rendered at 150 dpi: the bounding box of
// the red picture (left top right bottom, inclusive) and the dark pixels
// outside it.
struct TPageScan {
  int Width = 0, Height = 0;
  int L = -1, T = -1, R = -1, B = -1;
  std::vector<std::pair<int, int>> Dark;
  bool Has(int X, int Y, int Slack = 1) const {
    for (auto [x, y] : Dark)
      if (std::abs(x - X) <= Slack && std::abs(y - Y) <= Slack) return true;
    return false;
  }
};

TPageScan ScanPdf(const std::string& Pdf) {
  TPageScan s;
  const std::string png = Pdf + "-page";
  ShellOutput("pdftoppm -r 150 -aaVector no -png -singlefile '" + Pdf + "' '" + png + "'");
  const std::string script =
      "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\nw,h=im.size\npx=im.load()\n"
      "xs=[];ys=[];dark=[]\n"
      "for y in range(h):\n"
      " for x in range(w):\n"
      "  r,g,b=px[x,y]\n"
      "  if r>180 and g<90 and b<90: xs.append(x); ys.append(y)\n"
      "  elif r+g+b<300: dark.append((x,y))\n"
      "print(w,h)\n"
      "print(min(xs) if xs else -1,min(ys) if ys else -1,max(xs) if xs else -1,max(ys) if ys else -1)\n"
      "print(len(dark))\n"
      "for x,y in dark[:20000]: print(x,y)\n";
  const std::string py = Pdf + ".py";
  std::ofstream(py) << script;
  std::istringstream in(ShellOutput("/usr/bin/python3 '" + py + "' '" + png + ".png'"));
  size_t n = 0;
  in >> s.Width >> s.Height >> s.L >> s.T >> s.R >> s.B >> n;
  for (size_t i = 0; i < n && i < 20000; ++i) {
    int x, y;
    if (in >> x >> y) s.Dark.emplace_back(x, y);
  }
  return s;
}

QImage Red(int W, int H) { return PlainPicture(W, H, QColor(255, 0, 0)); }

class PrintFormTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTextsForTesting(); }
  TFakeUiServices ui;
  TScopedUiServices scoped{ui};
  TPdfPrinter pdf;
  TImprForm form;
  // Prints what the dialog shows into the PDF.
  bool Print() {
    QPainter painter;
    if (!painter.begin(&pdf.printer)) return false;
    const bool done = form.PrintImage(painter, nullptr);
    painter.end();
    return done;
  }
};

}  // namespace

TEST(PrintLayoutRules, OrientationScaleAndPlace) {
  EXPECT_TRUE(A4(3000, 2000).Landscape());
  EXPECT_FALSE(A4(2000, 3000).Landscape());
  EXPECT_TRUE(A4(1000, 1000).Landscape());
  const TPrintLayout l = A4(3000, 2000);
  // Fitting: the height limits (2480 / 2000 = 1.24 against 3508 / 3000).
  EXPECT_NEAR(l.FitZoom, 3508.0 / 3000, 1e-9);
  EXPECT_NEAR(l.Zoom, 0.8 * l.FitZoom, 1e-9);
  EXPECT_EQ(l.ScaleBarPosition(), 80);
  EXPECT_EQ(l.Left, (3508 - l.ZoomedWidth()) / 2);
  EXPECT_EQ(l.Top, (2480 - l.ZoomedHeight()) / 2);
  EXPECT_NEAR(l.PageWidth, 3508 / 300.0 * 2.54, 1e-9);
}

TEST(PrintLayoutRules, UnequalResolutionsKeepThePictureUndistorted) {
  TPrintLayout l;
  l.SetPicture(1000, 1000);
  l.ReadPageMetrics(4800, 13200, 600, 1200);  // 8 x 11 inches
  l.ResetLayout();
  EXPECT_NEAR(l.PageWidth, 8 * 2.54, 1e-9);
  EXPECT_NEAR(l.PageHeight, 11 * 2.54, 1e-9);
  // A square prints square: twice the pixels down as across.
  EXPECT_EQ(l.ZoomedHeight(), 2 * l.ZoomedWidth());
  const TRect r = l.PrintRect(10, 10, 1, 1);
  EXPECT_EQ(r.Right - r.Left, l.UnitsToPixels(10, true));
  EXPECT_EQ(r.Bottom - r.Top, 2 * (r.Right - r.Left));
  // The vertical crop marks reach twice as many pixels.
  const std::vector<TPrintLine> m = l.CropMarks(r);
  EXPECT_EQ(m[0].X1, r.Left - l.UnitsToPixels(0.8, true));
  EXPECT_EQ(m[1].Y1, r.Top - l.UnitsToPixels(0.8, false));
  EXPECT_EQ(r.Top - m[1].Y1, 2 * (r.Left - m[0].X1));
}

TEST(PrintLayoutRules, ChecksRealSizeAndCropMarks) {
  TPrintLayout l = A4(2000, 3000);
  int field = -1;
  EXPECT_EQ(l.CheckFieldRanges(0.5, 10, 0, 0, field), "La largeur doit être comprise entre 1.00 et 21.00 !");
  EXPECT_EQ(field, 0);
  EXPECT_EQ(l.CheckFieldRanges(10, 40, 0, 0, field), "La hauteur doit être comprise entre 1.00 et 29.70 !");
  EXPECT_EQ(l.CheckFieldRanges(10, 10, 11.5, 0, field), "La marge de gauche doit être inférieure ou égale à 11.00 !");
  EXPECT_EQ(l.CheckFieldRanges(10, 10, 11, 0, field), "");  // within the tolerance
  // Real size: 2000 x 3000 at 300 dpi is 16.93 x 25.4 cm; a resolution of 0 counts as 72 and is too large.
  double w = 0, h = 0;
  EXPECT_TRUE(l.RealSize(300, w, h));
  EXPECT_NEAR(h, 25.4, 1e-9);
  EXPECT_FALSE(l.RealSize(0, w, h));
  EXPECT_NEAR(w, 2000 / 72.0 * 2.54, 1e-9);
  // Crop marks: 8 for a square, 10 at 2:1; in inches D and d are 0.8 cm and 1 mm.
  TPrintLayout in = A4(1000, 1000, puInches);
  const TRect sq{500, 500, 1500, 1500}, wide{500, 500, 2500, 1500};
  EXPECT_EQ(in.CropMarks(sq).size(), 8u);
  const std::vector<TPrintLine> m = in.CropMarks(wide);
  ASSERT_EQ(m.size(), 10u);
  EXPECT_EQ(m[0], (TPrintLine{500 - 94, 500, 500 - 12, 500}));
  EXPECT_EQ(m[8], (TPrintLine{1500, 500 - 94, 1500, 500 - 12}));
  EXPECT_EQ(m[9], (TPrintLine{1500, 1500 + 94, 1500, 1500 + 12}));
}

TEST_F(PrintFormTest, OrientationAndTheCentredPictureInThePdf) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) missing";
  struct {
    int W, H;
    const char* Size;
  } cases[] = {{300, 200, "842 x 595 pts"}, {200, 300, "595 x 842 pts"}, {200, 200, "842 x 595 pts"}};
  for (const auto& c : cases) {
    TPdfPrinter p;
    form.FormShow(Red(c.W, c.H), 300, "/x/pic.png", p.printer, "&Imprimer...");
    ASSERT_TRUE([&] {
      QPainter painter;
      if (!painter.begin(&p.printer)) return false;
      const bool done = form.PrintImage(painter, nullptr);
      painter.end();
      return done;
    }());
    EXPECT_NE(ShellOutput("pdfinfo '" + p.file + "'").find(std::string(c.Size)), std::string::npos)
        << c.W << "x" << c.H << ShellOutput("pdfinfo '" + p.file + "'");
    const TPageScan s = ScanPdf(p.file);
    const TPrintLayout& l = form.Layout;
    // At 150 dpi every place is half the printer's.
    EXPECT_NEAR(s.L, l.Left / 2.0, 1.5);
    EXPECT_NEAR(s.T, l.Top / 2.0, 1.5);
    EXPECT_NEAR(s.R + 1, (l.Left + l.ZoomedWidth()) / 2.0, 1.5);
    EXPECT_NEAR(s.B + 1, (l.Top + l.ZoomedHeight()) / 2.0, 1.5);
    // Centred at 80 % of the fitting scale.
    EXPECT_NEAR(s.L + s.R + 1, s.Width, 2);
    EXPECT_NEAR(s.T + s.B + 1, s.Height, 2);
    EXPECT_EQ(form.ScrollBarZoom->value(), 80);
    EXPECT_EQ(form.windowTitle().toStdString(), "Imprimer - pic.png");
  }
  // The dialog as a user sees it, for a look.
  TPdfPrinter look;
  form.FormShow(PlainPicture(300, 200, QColor(40, 120, 200)), 300, "pic.png", look.printer, "Imprimer...");
  form.grab().save(QStringLiteral(BRW_TEST_OUTPUT_DIR "/print-dialog.png"));
}

TEST_F(PrintFormTest, WholePageContourAndCropMarksInCentimetres) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) missing";
  form.FormShow(Red(600, 300), 300, "a.png", pdf.printer, "Imprimer...");
  // The whole page: the fields' checks are skipped even with a wrong field.
  form.CBAjuster->setChecked(true);
  form.SEL->setText(QString());
  ASSERT_TRUE(form.CheckFieldsFilled() && form.CheckFieldRanges());
  ASSERT_TRUE(Print());
  TPageScan s = ScanPdf(pdf.file);
  EXPECT_LE(s.L, 1);
  EXPECT_GE(s.R, s.Width - 2);  // a 2:1 picture on a landscape A4 fills its width
  EXPECT_NEAR(s.T + s.B + 1, s.Height, 2);
  EXPECT_TRUE(ui.Messages.empty());

  // Outline only with crop marks, back at 80 %.
  TPdfPrinter second;
  form.FormShow(Red(600, 300), 300, "a.png", second.printer, "Imprimer...");
  form.CBContours->setChecked(true);
  form.CBTraits->setChecked(true);
  ASSERT_TRUE([&] {
    QPainter painter;
    if (!painter.begin(&second.printer)) return false;
    return form.PrintImage(painter, nullptr);
  }());
  s = ScanPdf(second.file);
  EXPECT_EQ(s.L, -1);  // no red: only the frame
  const TRect r = form.Layout.PrintRect(form.SEL->Value(), form.SEH->Value(), form.SEX->Value(), form.SEY->Value());
  // The frame's corners and each mark's two ends at 150 dpi.
  EXPECT_TRUE(s.Has(r.Left / 2, r.Top / 2));
  EXPECT_TRUE(s.Has((r.Right - 1) / 2, (r.Bottom - 1) / 2));
  const int D = form.Layout.UnitsToPixels(0.8, true), d = form.Layout.UnitsToPixels(0.1, true);
  for (int x : {r.Left, r.Right})
    for (int y : {r.Top, r.Bottom}) {
      const int sx = x == r.Left ? -1 : 1, sy = y == r.Top ? -1 : 1;
      EXPECT_TRUE(s.Has((x + sx * D) / 2, y / 2)) << x << "," << y;
      EXPECT_TRUE(s.Has((x + sx * (d + 2)) / 2, y / 2)) << x << "," << y;
      EXPECT_FALSE(s.Has((x + sx * (d - 6)) / 2, y / 2 + sy * 4, 0)) << x << "," << y;
      EXPECT_TRUE(s.Has(x / 2, (y + sy * D) / 2)) << x << "," << y;
    }
  // The middle marks of the 2:1 picture, above and below.
  const int cx = (r.Left + r.Right) / 2;
  EXPECT_TRUE(s.Has(cx / 2, (r.Top - D) / 2));
  EXPECT_TRUE(s.Has(cx / 2, (r.Bottom + D) / 2));
}

TEST_F(PrintFormTest, RealSizeTypedFieldsAndEnter) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) missing";
  form.FormShow(Red(600, 900), 300, "r.png", pdf.printer, "Imprimer...");
  form.CBTailleReelle->setChecked(true);
  EXPECT_NEAR(form.SEL->Value(), 5.08, 0.005);
  EXPECT_NEAR(form.SEH->Value(), 7.62, 0.005);
  EXPECT_FALSE(form.GBTaille->isEnabled());
  ASSERT_TRUE(Print());
  const TPageScan s = ScanPdf(pdf.file);
  // 2 x 3 inches at 150 dpi.
  EXPECT_NEAR(s.R - s.L + 1, 300, 2);
  EXPECT_NEAR(s.B - s.T + 1, 450, 2);

  // Too large at 10 dpi: the message, the box off and disabled.
  form.FormShow(Red(600, 900), 10, "r.png", pdf.printer, "Imprimer...");
  form.CBTailleReelle->setChecked(true);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages.back().Msg, GetTrDlgPrint5);
  EXPECT_FALSE(form.CBTailleReelle->isChecked());
  EXPECT_FALSE(form.CBTailleReelle->isEnabled());

  // A typed width of 0.5 is refused with its bounds.
  form.FormShow(Red(600, 900), 300, "r.png", pdf.printer, "Imprimer...");
  form.SEL->setText(QStringLiteral("0.5"));
  form.BOkTailleClick();
  // The bounds with two decimals: 1 and the printer's page width.
  EXPECT_EQ(ui.Messages.back().Msg, FormatText(GetTrDlgPrint1, 1.0, form.Layout.PageWidth));
  EXPECT_EQ(ui.Messages.back().Msg.rfind("La largeur doit être comprise entre 1.00 et 2", 0), 0u);

  // Enter in the left field places the picture there.
  form.FormShow(Red(600, 900), 300, "r.png", pdf.printer, "Imprimer...");
  form.CBCentrer->setChecked(false);
  EXPECT_TRUE(form.GBMarges->isEnabled());
  form.SEX->setFocus();
  form.SEX->setText(QStringLiteral("1"));
  QTest::keyClick(form.SEX, Qt::Key_Return);
  EXPECT_EQ(form.Layout.Left, form.Layout.UnitsToPixels(1, true));
  EXPECT_EQ(form.PreviewPictureRect().left(),
            form.PreviewPageRect().left() + int(std::lround(form.Layout.Left * form.PreviewScale)));
}

// ---- Fichier > Imprimer on a real main window -------------------------------------

TEST(MainPrint, PrintsTheDocumentAtHalfScaleAndAnnulerLeavesNoJob) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) missing";
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TPdfPrinter pdf;
  program.ui.PrinterOverride = &pdf.printer;
  // A file printer: "Imprimer" asks for the file, the set-up's name proposed.
  program.ui.SaveAnswers = {pdf.file, pdf.file};
  form.PrinterAvailable = true;
  TNewImgForm* doc = OpenPicture(program, form, Red(1200, 800), "p.png");
  ASSERT_TRUE(doc);
  form.UpdateCommands();
  QAction* item = form.findChild<QAction*>(QStringLiteral("MenuFichierImprimer"));
  ASSERT_TRUE(item && item->isEnabled());
  EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
  QTimer::singleShot(0, &form, [&] {
    ASSERT_TRUE(form.ImprForm && form.ImprForm->isVisible());
    TImprForm& f = *form.ImprForm;
    f.ScrollBarZoom->setValue(50);
    f.CBTraits->setChecked(true);
    f.BConfigurer->click();
    EXPECT_EQ(program.ui.PrinterSetups, 1);
    f.ScrollBarZoom->setValue(50);
    f.BImprimer->click();
  });
  item->trigger();
  ASSERT_TRUE(std::filesystem::exists(pdf.file));
  EXPECT_EQ(pdf.printer.docName().toStdString(), "p.png");
  const TPageScan s = ScanPdf(pdf.file);
  const double fit = form.ImprForm->Layout.FitZoom;
  EXPECT_NEAR(s.R - s.L + 1, 1200 * fit * 0.5 / 2, 2);
  EXPECT_NEAR(s.L + s.R + 1, s.Width, 2);

  // Annuler in the waiting box during the bands: no file is left.
  std::filesystem::remove(pdf.file);
  QTimer::singleShot(0, &form, [&] {
    // The waiting box's button is pressed while the first band is sent.
    QTimer::singleShot(0, &form, [&] {
      ASSERT_TRUE(form.AnnulerForm && form.AnnulerForm->isVisible());
      form.AnnulerForm->BAnnuler->click();
    });
    form.ImprForm->BImprimer->click();
  });
  item->trigger();
  EXPECT_EQ(form.AnnulerForm->Cancelled, -1);
  EXPECT_FALSE(form.AnnulerForm->isVisible());
  EXPECT_FALSE(std::filesystem::exists(pdf.file));
  CloseDocuments();
}

// Without any print queue the platform still offers the PDF file printer:
// Imprimer, Ctrl+P and the bar's button are enabled with a picture, and
// "Imprimer" asks for the PDF file and writes the picture at the size
// chosen, through a temporary file beside it.
TEST(MainPrint, WithoutAPrinterThePdfFilePrinterWritesThePicture) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) missing";
  EXPECT_EQ(PrinterNames().back(), PdfFilePrinterName());
  EXPECT_EQ(PdfFilePrinterName().toStdString(), TextPdfFilePrinter);
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  // What Qt's printer is when the system has no queue: a PDF writer without a file.
  QPrinter filePrinter(QPrinter::HighResolution);
  filePrinter.setOutputFormat(QPrinter::PdfFormat);
  filePrinter.setOutputFileName(QString());
  filePrinter.setPageSize(QPageSize(QPageSize::A4));
  filePrinter.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  filePrinter.setResolution(300);
  ASSERT_TRUE(PrintsToFile(filePrinter));
  program.ui.PrinterOverride = &filePrinter;
  form.DetectDevices();
  ASSERT_TRUE(OpenPicture(program, form, Red(900, 600), "photo.png"));
  form.UpdateCommands();
  QAction* item = form.findChild<QAction*>(QStringLiteral("MenuFichierImprimer"));
  QAction* button = form.findChild<QAction*>(QStringLiteral("BtnImprimer"));
  ASSERT_TRUE(item && button);
  EXPECT_TRUE(item->isEnabled());
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));

  QTemporaryDir out;
  const std::string target = out.path().toStdString() + "/photo.pdf";
  // A cancelled file dialog keeps the print dialog open; the next Imprimer writes.
  program.ui.SaveAnswers = {};
  bool stayedOpen = false;
  QTimer::singleShot(0, &form, [&] {
    TImprForm& f = *form.ImprForm;
    f.ScrollBarZoom->setValue(50);
    f.BImprimer->click();
    stayedOpen = f.isVisible();
    program.ui.SaveAnswers = {target};
    f.BImprimer->click();
  });
  item->trigger();
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(program.ui.FileRequests.size(), 2u);
  const TFileDialogRequest& asked = program.ui.FileRequests.back();
  EXPECT_EQ(asked.FileName, "photo.pdf");
  EXPECT_EQ(asked.InitialDir, program.dir.path().toStdString());
  EXPECT_EQ(asked.Filter, TextPdfFileType + "|*.pdf");
  EXPECT_NE(asked.Options & ofOverwritePrompt, 0u);

  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_NE(ShellOutput("pdfinfo '" + target + "'").find("842 x 595 pts"), std::string::npos);
  const TPageScan s = ScanPdf(target);
  const double fit = form.ImprForm->Layout.FitZoom;
  // Half of the fitting scale, at 150 dpi against the printer's 300, centred.
  EXPECT_NEAR(s.R - s.L + 1, 900 * fit * 0.5 / 2, 2);
  EXPECT_NEAR(s.B - s.T + 1, 600 * fit * 0.5 / 2, 2);
  EXPECT_NEAR(s.L + s.R + 1, s.Width, 2);
  EXPECT_NEAR(s.T + s.B + 1, s.Height, 2);
  // Only the PDF (and what the scan left) is in the folder: no temporary file;
  // the printer asks again next time.
  for (const auto& e : std::filesystem::directory_iterator(out.path().toStdString()))
    EXPECT_TRUE(e.path().filename().string().rfind("photo.pdf", 0) == 0) << e.path();
  EXPECT_TRUE(filePrinter.outputFileName().isEmpty());
  CloseDocuments();
}
