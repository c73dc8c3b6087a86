// The save-options dialog: the TIFF list by image kind, the values its pages
// give, the EXIF choice offered only for a JPEG source, OK and Cancel while
// the save waits, and the JPEG preview that Cancel takes back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "dialogs/files/SaveOp.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "formats/TiffUtils.h"

namespace {

// Runs Check while the dialog waits, then presses OK (or Cancel).
bool ShowAndAnswer(TSaveOpForm& Form, int Kind, const std::function<void()>& Check, bool Ok = true) {
  // The timer is queued before ShowForFormat starts to wait, so the lambda runs once the dialog's
  // event loop turns, when visibility and geometry are real. The reference captures stay valid
  // because the call below does not return before the answer. A failed ASSERT inside Check leaves
  // only Check, so the click still comes and the test cannot hang there.
  QTimer::singleShot(0, &Form, [&] {
    if (Check) Check();
    QTest::mouseClick(Ok ? Form.BOk : Form.BAnnuler, Qt::LeftButton);
  });
  return Form.ShowForFormat(Kind);
}

QStringList Items(QComboBox* Box) {
  QStringList l;
  for (int i = 0; i < Box->count(); ++i) l << Box->itemText(i);
  return l;
}

TEST(SaveOpModel, TiffKindsAndTheirCompressions) {
  // Alpha is paired with kind 7 and true colour without alpha with 6; only the other rows depend
  // on the colour count. The counts sit on both sides of each limit: 2 gives 1, 3 and 16 give 2,
  // 17 gives 3.
  struct TCase {
    bool Alpha, TrueColor;
    int Colours, Kind;
  } cases[] = {{true, true, 0, 7}, {false, true, 0, 6}, {false, false, 2, 1}, {false, false, 1, 1},
               {false, false, 3, 2}, {false, false, 16, 2}, {false, false, 17, 3}, {false, false, 256, 3}};
  for (const TCase& c : cases) EXPECT_EQ(TiffImageKind(c.Alpha, c.TrueColor, c.Colours), c.Kind) << c.Colours;
  auto codes = [](int kind) {
    std::vector<int> v;
    for (const TTiffChoice& c : TiffCompressionChoices(kind)) v.push_back(c.Code);
    return v;
  };
  // The order matters as well as the content: the form's test below picks JPEG for kind 6 by its
  // index, 1.
  EXPECT_EQ(codes(1), (std::vector<int>{tcPackBits, tcCCITTGroup4}));
  EXPECT_EQ(codes(6), (std::vector<int>{tcLZW, tcJPEG}));
  for (int k : {2, 3, 7}) EXPECT_EQ(codes(k), (std::vector<int>{tcLZW})) << k;
  // Items 0 to 4 each give a single bit, 1 << i. Item 5 gives their sum, 1 + 2 + 4 + 8 + 16 = 31,
  // and item 6 gives the same set.
  const int sets[] = {1, 2, 4, 8, 16, 31, 31};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(PngFilterSetOfItem(i), sets[i]) << i;
}

TEST(SaveOpForm, TiffPageListsByKindAndShowsTheQualityForJpeg) {
  TSaveOpForm form;
  form.Context.TiffKind = 1;
  EXPECT_TRUE(ShowAndAnswer(form, sokTiff, [&] {
    EXPECT_EQ(Items(form.CmbTiffList), (QStringList{"RLE", "CCITT FAX 4"}));
    EXPECT_FALSE(form.TBN2->isVisible());
  }));
  // Nothing was picked in the list, so this is the code of the entry selected on opening, "RLE".
  // It is read after the dialog has closed, as a caller would do.
  EXPECT_EQ(form.TiffCompression(), tcPackBits);
  // The same form is shown again with another kind: the list has to be rebuilt on each showing, or
  // the two entries of kind 1 would still be there.
  form.Context.TiffKind = 2;
  ShowAndAnswer(form, sokTiff, [&] { EXPECT_EQ(Items(form.CmbTiffList), (QStringList{"LZW"})); });
  EXPECT_EQ(form.TiffCompression(), tcLZW);
  form.Context.TiffKind = 6;
  EXPECT_TRUE(ShowAndAnswer(form, sokTiff, [&] {
    EXPECT_EQ(Items(form.CmbTiffList), (QStringList{"LZW", "JPEG"}));
    // Selecting JPEG has to show the slider and its label at once. Both are tested inside the
    // callback because isVisible is false for a child of a hidden window.
    form.CmbTiffList->setCurrentIndex(1);
    EXPECT_TRUE(form.TBN2->isVisible());
    EXPECT_TRUE(form.LblN2->isVisible());
    form.TBN2->setValue(60);
    EXPECT_EQ(form.LblN2->text(), QString::fromUtf8("Compression : 60"));
    // The buttons sit below the page, inside the window.
    EXPECT_GT(form.BOk->geometry().top(), form.PageControl->geometry().bottom());
    EXPECT_LE(form.BOk->geometry().bottom(), form.height());
  }));
  EXPECT_EQ(form.TiffCompression(), tcJPEG);
  EXPECT_EQ(form.TiffJpegQuality(), 60);
  // Compression off: code 0 whatever the list shows.
  ShowAndAnswer(form, sokTiff, [&] { form.CBCompressTiff->setChecked(false); });
  EXPECT_EQ(form.TiffCompression(), 0);
}

TEST(SaveOpForm, PagesCaptionsAndWhatTheyGive) {
  TSaveOpForm form;
  EXPECT_TRUE(ShowAndAnswer(form, sokPng, [&] {
    EXPECT_EQ(form.windowTitle(), "PNG");
    EXPECT_FALSE(form.BApercu->isVisible());
    EXPECT_EQ(form.RBFiltres->ItemIndex(), 0);
    // Item 5 stands for the full set, hence the 31 read after OK; item 0, chosen in the next
    // showing, gives 1.
    form.RBFiltres->SetItemIndex(5);
    form.CBEntrelacer->setChecked(true);
  }));
  EXPECT_EQ(form.PngFilterSet(), 31);
  EXPECT_TRUE(form.InterlaceChecked());
  ShowAndAnswer(form, sokPng, [&] { form.RBFiltres->SetItemIndex(0); });
  EXPECT_EQ(form.PngFilterSet(), 1);

  // GIF, Targa and the layered page start from the shared options each time.
  form.Context.GifInterlaced = true;
  // The two GIF options get opposite values, so a page that swapped them would fail. CBEntrelacer2
  // is the GIF page's own box, separate from the CBEntrelacer ticked on the PNG page above.
  form.Context.GifOptimizedPalette = false;
  ShowAndAnswer(form, sokGif, [&] {
    EXPECT_EQ(form.windowTitle(), "GIF");
    EXPECT_TRUE(form.CBEntrelacer2->isChecked());
    EXPECT_FALSE(form.CBPalette->isChecked());
  });
  form.Context.TargaRle = false;
  ShowAndAnswer(form, sokTarga, [&] { EXPECT_FALSE(form.CBTargaRLE->isChecked()); });
  form.Context.LayeredCompressed = false;
  ShowAndAnswer(form, sokLayered, [&] {
    EXPECT_EQ(form.windowTitle(), "ZRI");
    EXPECT_FALSE(form.CBCompressZRI->isChecked());
  });
}

TEST(SaveOpForm, JpegPageOffersExifOnlyWhenToldAndCancelRefuses) {
  TSaveOpForm form;
  form.Context.ExifOffered = false;
  // The last argument presses Cancel, so the call has to return false. The slider is untouched
  // here, which makes 90 the quality on opening.
  EXPECT_FALSE(ShowAndAnswer(form, sokJpeg, [&] {
    EXPECT_EQ(form.windowTitle(), "JPEG");
    EXPECT_TRUE(form.BApercu->isVisible());
    EXPECT_FALSE(form.CBExif->isVisible());
    EXPECT_EQ(form.LblN->text(), QString::fromUtf8("Compression : 90"));
  }, false));
  form.Context.ExifOffered = true;
  EXPECT_TRUE(ShowAndAnswer(form, sokJpeg, [&] {
    EXPECT_TRUE(form.CBExif->isVisible());
    form.TBN->setValue(75);
  }));
  // A showing that ended in Cancel does not spoil the next one: the same form now gives the value
  // set before OK.
  EXPECT_EQ(form.JpegQuality(), 75);
  // Closing the window is a Cancel too.
  QTimer::singleShot(0, &form, [&] { form.close(); });
  // ShowAndAnswer is not used because no button is pressed; the close queued above is what ends
  // the wait.
  EXPECT_FALSE(form.ShowForFormat(sokPng));
}

TEST(SaveOpForm, PreviewShowsTheCompressedPictureUntilTheDialogHides) {
  TMyImageLayered view;
  TBitmap bg(96, 64, TPixelFormat::pf24bit);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      // Three bytes per pixel. The first channel wraps at 256 and jumps between neighbours (x = 7,
      // y = 0 gives 259, stored as 3), while the others rise smoothly to 190 and 252. Such detail
      // makes the JPEG loss visible and lets the file size depend on the quality.
      uint8_t* p = bg.ScanLine(y) + 3 * x;
      p[0] = uint8_t((x * 37) ^ (y * 11)), p[1] = uint8_t(x * 2), p[2] = uint8_t(y * 4);
    }
  view.Document().NewFromBitmap(&bg, nullptr, "#0");
  TSaveOpForm form;
  // The form gets a plain pointer to the view, which is declared first and therefore outlives it.
  form.Context.Image = &view;
  int64_t small = 0, large = 0;
  EXPECT_FALSE(ShowAndAnswer(form, sokJpeg, [&] {
    form.TBN->setValue(10);
    // The handler is called directly rather than through a click because its return value, the
    // size compared after the dialog, is needed.
    small = form.BApercuClick();
    EXPECT_TRUE(view.ShowPictureOnly);
    // The document shows the decoded picture: not the layer's bytes.
    const TBitmap& shown = view.Document().Picture;
    // If this fails, only the lambda ends: Cancel is still pressed and large stays 0, so the size
    // comparison below fails too.
    ASSERT_EQ(shown.Width(), 96);
    int differ = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96 * 3; ++x) differ += shown.ScanLine(y)[x] != bg.ScanLine(y)[x];
    // One changed byte is enough, since the exact decoded values depend on the JPEG codec.
    EXPECT_GT(differ, 0);
    form.TBN->setValue(100);
    large = form.BApercuClick();
    EXPECT_TRUE(form.LblStatut->text().startsWith(QString::fromUtf8("Taille du fichier : ")));
  }, false));
  EXPECT_GT(small, 0);
  EXPECT_GT(large, small);
  // The flag was true during the preview, so this shows that Cancel has put the normal display
  // back.
  EXPECT_FALSE(view.ShowPictureOnly);
}

}  // namespace
