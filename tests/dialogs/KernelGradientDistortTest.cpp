// The custom kernel, gradient and distortion dialogs against a recording
// fake of the main window's services: their work on the layer (checked
// against independent references), their refusals and their steps.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/MyDirection.h"
#include "controls/Spin2.h"
#include "dialogs/filters/FiltreDegrade.h"
#include "dialogs/filters/Lens.h"
#include "dialogs/filters/Perso.h"
#include "dialogs/filters/Spir.h"
#include "dialogs/filters/TextureDlg.h"
#include "dialogs/filters/Trapez.h"
#include "dialogs/filters/TubeDlg.h"
#include "formats/PngUtils.h"
#include "platform/graphics/JpegImage.h"
#include "dialogs/GreyFileImage.h"
#include "controls/SpecialEdit.h"
#include "pixel/GeometryOps.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PixelFilters.h"
#include "shell/FakeImageFileUi.h"
#include "pixel/Convolution.h"
#include "pixel/Distortions.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {

// The channels stand in scan-line order, blue first: TPx{0, 0, 255} is pure red, the same colour a
// TColor writes as 0x0000FF.
struct TPx {
  int B, G, R;
  bool operator==(const TPx&) const = default;
};
TPx Px(const TBitmap& b, int x, int y) {
  // Rows are reached through ScanLine rather than by computing an offset, so the code holds no
  // assumption about row padding or the order of rows in memory.
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}
void SetPx(TBitmap& b, int x, int y, TPx c) {
  uint8_t* p = b.ScanLine(y) + 3 * x;
  p[0] = uint8_t(c.B);
  p[1] = uint8_t(c.G);
  p[2] = uint8_t(c.R);
}
void Fill(TBitmap& b, TPx c) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) SetPx(b, x, y, c);
}
// Pictures of different size count as different, and only the visible bytes of a row are compared.
// Tests use it on layers and on alpha bitmaps alike, since both are 24-bit.
bool Same(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(3 * a.Width())) != 0) return false;
  return true;
}

// Records the calls; the layer, its alpha and their copies are its own.
struct TFake : TMainFormServices {
  std::vector<std::string> Calls;
  // The getters are const but return writable pointers to these bitmaps, hence mutable. A test
  // that replaces the layer with another size has to set OpRect to match when its work covers the
  // whole layer.
  mutable TBitmap Layer{12, 10, TPixelFormat::pf24bit};
  mutable TBitmap Alpha;
  mutable TBitmap Before, BeforeAlpha;
  TRect OpRect{0, 0, 12, 10};
  // Two separate answers: whether the layer has an alpha channel and whether the tool draws on it.
  // The tests of drawing on alpha switch on both, the lens test only HasAlpha.
  bool OnAlpha = false, HasAlpha = false;
  std::function<void(QObject*, QObject*)> Repeat;
  QObject* RepeatTarget = nullptr;
  // The captions keep their trailing dots because they become part of the logged steps, as in
  // "PushUndo 9 Spirale...". A name not listed gives an empty caption.
  std::map<std::string, std::string> Captions{{"MenuFiltrePerso", "Personnalisé..."},
                                              {"MenuFiltreDegrade", "Dégradé..."},
                                              {"MenuFiltreTapeze", "Trapèze / Perspective..."},
                                              {"MenuFiltreSphere", "Sphérisation / Lentille..."},
                                              {"MenuFiltreSpirale", "Spirale..."}};
  int Count(const std::string& Call) const { return int(std::count(Calls.begin(), Calls.end(), Call)); }
  // rfind with position 0 can match only at the start of the text. So the prefix "CancelOperation"
  // counts the call with and without restoring, which Count would keep apart.
  int CountPrefix(const std::string& P) const {
    return int(std::count_if(Calls.begin(), Calls.end(), [&](const std::string& c) { return c.rfind(P, 0) == 0; }));
  }

  void BeginProgress(const std::string&, bool) override { Calls.push_back("BeginProgress"); }
  void EndProgress() override { Calls.push_back("EndProgress"); }
  // Copies the layer, and the alpha if there is one, as they are now. The previews and Cancel go
  // back to these copies, so the push has to come before the first change.
  bool PushUndo(uint8_t Kind, const std::string& Caption) override {
    Calls.push_back("PushUndo " + std::to_string(Kind) + " " + Caption);
    AssignBitmap24(Layer, Before);
    if (!Alpha.Empty()) AssignBitmap24(Alpha, BeforeAlpha);
    return true;
  }
  // The alpha is put back only if a copy of it was taken; a test that sets up an alpha has to do
  // so before it pushes the step.
  void RestorePreview() override {
    Calls.push_back("RestorePreview");
    CopyBitmap24Whole(Before, Layer);
    if (!Alpha.Empty() && !BeforeAlpha.Empty()) CopyBitmap24Whole(BeforeAlpha, Alpha);
  }
  void ClipToSelection(int) override { Calls.push_back("ClipToSelection"); }
  // Restoring comes first because it reads the copy that is then cleared.
  void CancelOperation(bool RestoreImage) override {
    Calls.push_back(RestoreImage ? "CancelOperation restore" : "CancelOperation");
    if (RestoreImage) RestorePreview();
    Before.Clear();
  }
  // Keeps the callback and its target, so tests can run Edit > Repeat as often as they like after
  // OK.
  void SetRepeatLast(const std::string& Caption, QObject*, std::function<void(QObject*, QObject*)> Callback,
                     QObject* Target, int WorkCode) override {
    Calls.push_back("SetRepeatLast " + Caption + " " + std::to_string(WorkCode));
    Repeat = std::move(Callback);
    RepeatTarget = Target;
  }
  void ClearRepeatLast() override { Calls.push_back("ClearRepeatLast"); }
  void EndOperation() override { Calls.push_back("EndOperation"); }
  TBitmap* ActiveLayerBitmap() const override { return &Layer; }
  TBitmap* ActiveLayerAlpha() const override { return &Alpha; }
  TBitmap* OperationImage() const override { return &Before; }
  TBitmap* OperationAlpha() const override { return &BeforeAlpha; }
  TRect GetOperationRect() const override { return OpRect; }
  bool DrawOnAlpha() const override { return OnAlpha; }
  bool LayerHasAlpha() const override { return HasAlpha; }
  bool ImageHasAlpha(bool) const override { return HasAlpha; }
  std::string MenuItemCaption(const std::string& Name) const override {
    auto it = Captions.find(Name);
    return it == Captions.end() ? std::string() : it->second;
  }
  void ShowErrorMessage(const std::string& Text) override { Calls.push_back("Error " + Text); }
};

class KernelGradientDistortTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  TFake fake;
  TMainFormServices* previous = nullptr;
  std::vector<std::string> warnings;
  // The texture and tube fixtures build on this set-up and call it first. The fixed seed fills the
  // layer with the same noise in each run.
  void SetUp() override {
    previous = SetMainFormServices(&fake);
    SetDialogsIniFileName((dir.path() + QStringLiteral("/Brindlewick.ini")).toStdString());
    DialogParamsSwitch = true;
    TFilterNForm::WarningHook = [this](const std::string& T) { warnings.push_back(T); };
    std::mt19937 rng(47);
    for (int y = 0; y < fake.Layer.Height(); ++y)
      for (int x = 0; x < fake.Layer.Width(); ++x)
        SetPx(fake.Layer, x, y, {int(rng() % 256), int(rng() % 256), int(rng() % 256)});
  }
  // Hooks, DPI and settings name are global and outlive the fixture. A DPI left behind would scale
  // the dialogs of the tests that follow, and the warning hook would point at a destroyed object.
  void TearDown() override {
    TFilterNForm::WarningHook = nullptr;
    TFilterNForm::DpiForTesting = 0;
    DialogParamsSwitch = false;
    SetDialogsIniFileName("");
    SetMainFormServices(previous);
    ResetTextsForTesting();
  }
  // The menu command's part for the dialogs that push at opening.
  void Open(TFilterNForm& Form, uint8_t Kind, const std::string& Caption) {
    // The step is pushed before the form shows, so the copy of the layer exists when the first
    // preview asks for it.
    fake.PushUndo(Kind, Caption);
    Form.show();
  }
  // Returns the whole settings file as text, so tests can look for single entries such as
  // "$Var0=90" without relying on their order.
  std::string Settings() const {
    std::ifstream f(DialogsIniFileName);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::filesystem::path Out() const { return std::filesystem::path(dir.path().toStdString()); }
};

// ---- Custom kernel ------------------------------------------------------------

void WritePpm(const std::filesystem::path& Path, const TBitmap& B) {
  std::ofstream f(Path, std::ios::binary);
  // The header has three lines, and the Python reader splits at three newlines at most, so a pixel
  // byte of value 10 further on stays in the data.
  f << "P6\n" << B.Width() << " " << B.Height() << "\n255\n";
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      const TPx p = Px(B, x, y);
      const char rgb[3] = {char(p.R), char(p.G), char(p.B)};
      f.write(rgb, 3);
    }
}

bool ReadPpm(const std::filesystem::path& Path, TBitmap& B) {
  std::ifstream f(Path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  f >> magic >> w >> h >> maxval;
  // Takes the single separator byte behind the header. Left in place, it would be read as the
  // first red value and shift all that follows.
  f.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
  B = TBitmap(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char rgb[3];
      if (!f.read(reinterpret_cast<char*>(rgb), 3)) return false;
      SetPx(B, x, y, {rgb[2], rgb[1], rgb[0]});
    }
  return true;
}

// The kernel inside the rectangle as numpy computes it: the rectangle
// padded by its edge pixels, integer correlation, division truncated toward
// zero, the offset, clamping; the pixels outside the rectangle unchanged.
bool NumpyKernel(const std::filesystem::path& In, const std::filesystem::path& Out, const std::vector<int>& K,
                 int Divisor, int Offset, const TRect& R) {
  // The weights are written into the script as a list; the comma after the last one is legal in
  // Python.
  std::string k;
  for (int v : K) k += std::to_string(v) + ",";
  const std::filesystem::path script = Out.parent_path() / "kernel.py";
  // Weight k[i, j] falls on the pixel i - 2 rows down and j - 2 columns right, without turning the
  // kernel over. The padding is cut from the rectangle itself, so pixels just outside it have no
  // influence. The signs are split off because // rounds down: 7 over -3 would give -3, while the
  // truncated result is -2.
  std::ofstream(script) << "import numpy as np, sys\n"
                           "def rd(p):\n"
                           "  d=open(p,'rb').read().split(b'\\n',3)\n"
                           "  w,h=map(int,d[1].split()); return np.frombuffer(d[3],np.uint8).reshape(h,w,3)\n"
                           "a=rd(sys.argv[1]).astype(np.int64)\n"
                           "k=np.array(["
                        << k
                        << "]).reshape(5,5)\n"
                           "l,t,r,b="
                        << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom
                        << "\n"
                           "sub=np.pad(a[t:b,l:r],((2,2),(2,2),(0,0)),mode='edge')\n"
                           "s=np.zeros((b-t,r-l,3),np.int64)\n"
                           "for i in range(5):\n"
                           "  for j in range(5): s+=k[i,j]*sub[i:i+b-t,j:j+r-l]\n"
                           "d="
                        << Divisor
                        << "\n"
                           "q=np.sign(s)*np.sign(d)*(np.abs(s)//abs(d))\n"
                           "o=a.copy(); o[t:b,l:r]=np.clip(q+"
                        << Offset
                        << ",0,255)\n"
                           "h,w=o.shape[:2]; open(sys.argv[2],'wb').write(b'P6\\n%d %d\\n255\\n'%(w,h)+o.astype(np.uint8).tobytes())\n";
  const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + In.string() + "' '" + Out.string() + "'";
  // A script that stops with an error gives a status other than 0, so the caller doesn't go on to
  // compare against a missing or older result.
  return std::system(cmd.c_str()) == 0;
}

TEST_F(KernelGradientDistortTest, TheKernelMatchesTheNumpyReferenceInsideTheRectangle) {
  if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no numpy";
  // Leaves two columns left and right and one row above and below, enough to see pixels changed
  // outside the rectangle.
  fake.OpRect = TRect{2, 1, 10, 9};
  struct TCase {
    const char* Name;
    std::vector<int> K;
    int Divisor, Offset;
  } cases[] = {
      {"shift", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0},
      {"signed", {1, -2, 3, 0, 5, 0, 2, 0, -1, 0, 7, 0, 9, 0, 1, 0, -4, 0, 2, 0, 1, 0, 0, 3, -1}, -3, 40},
      {"edges", {-1, -1, -1, -1, -1, -1, 0, 0, 0, -1, -1, 0, 24, 0, -1, -1, 0, 0, 0, -1, -1, -1, -1, -1, -1}, 5, 0},
  };
  // On a flat grey of 10 the signed kernel, whose weights add up to 26, gives 260; divided by -3
  // that is -86, plus 40 makes -46, clamped to 0. So negative sums, a negative divisor, the offset
  // and the clamp are covered by the three cases together.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap original;
    // The preview overwrites the layer, so the input for numpy has to be kept beforehand.
    AssignBitmap24(fake.Layer, original);
    TPersoForm form;
    Open(form, 7, "Personnalisé...");
    // The 25 weights sit in the fields row by row from the top left, which makes number 12 the
    // centre.
    for (int i = 0; i < 25; ++i) form.SE[size_t(i)]->SetValue(c.K[size_t(i)]);
    form.SE[TPersoForm::DivisorIndex]->SetValue(c.Divisor);
    form.SE[TPersoForm::OffsetIndex]->SetValue(c.Offset);
    ASSERT_TRUE(form.BApercuClick());
    WritePpm(Out() / "in.ppm", original);
    ASSERT_TRUE(NumpyKernel(Out() / "in.ppm", Out() / "out.ppm", c.K, c.Divisor, c.Offset, fake.OpRect));
    TBitmap expected;
    ASSERT_TRUE(ReadPpm(Out() / "out.ppm", expected));
    EXPECT_TRUE(Same(fake.Layer, expected));
    if (std::string(c.Name) == "shift") {
      // Down and right by two; the edge rows and columns repeat.
      EXPECT_EQ(Px(fake.Layer, 6, 5), Px(original, 4, 3));
      EXPECT_EQ(Px(fake.Layer, 2, 1), Px(original, 2, 1));
      EXPECT_EQ(Px(fake.Layer, 3, 2), Px(original, 2, 1));
      EXPECT_EQ(Px(fake.Layer, 0, 0), Px(original, 0, 0)) << "outside the rectangle";
    }
    form.close();
    // The next case has to begin with the same pixels, whatever closing the dialog did to the
    // layer.
    CopyBitmap24Whole(original, fake.Layer);
  }
}

TEST_F(KernelGradientDistortTest, TheShiftKernelAgreesWithImageMagick) {
  if (std::system("test -x /usr/bin/convert") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  TBitmap original;
  AssignBitmap24(fake.Layer, original);
  TPersoForm form;
  Open(form, 7, "Personnalisé...");
  form.SE[0]->SetValue(1);
  // The dialog starts with the identity, a 1 in the centre. Without clearing it the kernel would
  // add two pixels instead of shifting.
  form.SE[12]->SetValue(0);
  ASSERT_TRUE(form.BApercuClick());
  WritePpm(Out() / "im.ppm", original);
  // The edge setting repeats the border pixels as our kernel does, and here the rectangle is the
  // whole layer, so both see the same border. Depth 8 makes the output carry the maximum value of
  // 255 that ReadPpm insists on.
  const std::string cmd = "MAGICK_THREAD_LIMIT=1 /usr/bin/convert '" + (Out() / "im.ppm").string() +
                          "' -virtual-pixel edge -morphology Convolve '5x5:0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                          "0,0,0,0,1' -depth 8 '" +
                          (Out() / "imout.ppm").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TBitmap expected;
  ASSERT_TRUE(ReadPpm(Out() / "imout.ppm", expected));
  // Convolve turns the kernel over: its last weight is our first.
  EXPECT_TRUE(Same(fake.Layer, expected));
  form.close();
}

TEST_F(KernelGradientDistortTest, ADivisorOfZeroWorksAsOneAndOkWritesOne) {
  TPersoForm form;
  Open(form, 7, "Personnalisé...");
  // With 2 in the centre and a divisor acting as 1, each channel doubles. Had the zero been taken
  // as anything larger, the result would be darker than the reference.
  form.SE[12]->SetValue(2);
  form.SE[TPersoForm::DivisorIndex]->SetValue(0);
  EXPECT_EQ(form.BuildMatrix()->Divisor, 1);
  TBitmap doubled;
  AssignBitmap24(fake.Layer, doubled);
  for (int y = 0; y < doubled.Height(); ++y)
    for (int x = 0; x < doubled.Width(); ++x) {
      const TPx p = Px(doubled, x, y);
      // Doubling stops at 255: a channel of 100 becomes 200, one of 200 becomes 255 rather than
      // wrapping round to 144.
      SetPx(doubled, x, y, {std::min(255, 2 * p.B), std::min(255, 2 * p.G), std::min(255, 2 * p.R)});
    }
  // OK is clicked without a preview before it, so it has to run the kernel itself.
  form.BOk->click();
  EXPECT_FALSE(form.isVisible());
  // Both the value and the visible text are checked, since the field is meant to show the divisor
  // that was really used.
  EXPECT_EQ(form.SE[TPersoForm::DivisorIndex]->Value(), 1);
  EXPECT_EQ(form.SE[TPersoForm::DivisorIndex]->text().toStdString(), "1");
  EXPECT_TRUE(Same(fake.Layer, doubled));
  EXPECT_EQ(fake.Count("SetRepeatLast Personnalisé... 0"), 1);
  // Edit > Repeat: a new step and the kernel once more.
  ASSERT_TRUE(fake.Repeat);
  fake.Repeat(fake.RepeatTarget, nullptr);
  // One step comes from opening the dialog and one from the repeat; OK itself adds none.
  EXPECT_EQ(fake.Count("PushUndo 7 Personnalisé..."), 2);
}

TEST_F(KernelGradientDistortTest, TheIdentityKernelClosesWithoutAStep) {
  TPersoForm form;
  Open(form, 7, "Personnalisé...");
  // Changing a weight and changing it back has to count as the identity, so the test is on the
  // values and not on whether a field was touched.
  form.SE[3]->SetValue(4);
  form.SE[3]->SetValue(0);  // back to its design value
  EXPECT_TRUE(form.IsIdentity());
  form.BOk->click();
  EXPECT_FALSE(form.isVisible());
  // The step pushed at opening is given back, whichever form of cancelling is used, and no repeat
  // is registered for work that did nothing.
  EXPECT_EQ(fake.CountPrefix("CancelOperation"), 1);
  EXPECT_EQ(fake.CountPrefix("SetRepeatLast"), 0);
}

TEST_F(KernelGradientDistortTest, AnEmptiedFieldRefusesPreviewAndOkAndIsSilentLive) {
  TPersoForm form;
  Open(form, 7, "Personnalisé...");
  form.SE[7]->setText(QString());
  EXPECT_FALSE(form.BApercuClick());
  form.BOk->click();
  EXPECT_TRUE(form.isVisible());
  // One warning from the preview button and one from OK. In live mode the same empty field must
  // not warn, or a message would appear with each change.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Renseignez tous les champs avant de continuer !");
  form.CBPreview->setChecked(true);
  form.SE[8]->SetValue(3);
  EXPECT_EQ(warnings.size(), 2u) << "the live preview is skipped silently";
  // The work hasn't begun even once, so the refusals come before any progress display or change to
  // the layer.
  EXPECT_EQ(fake.Count("BeginProgress"), 0);
  form.close();
}

TEST_F(KernelGradientDistortTest, ResetInLiveModeRestoresWithoutPreviewing) {
  TBitmap original;
  AssignBitmap24(fake.Layer, original);
  TPersoForm form;
  Open(form, 7, "Personnalisé...");
  form.CBPreview->setChecked(true);
  form.SE[0]->SetValue(1);
  EXPECT_TRUE(form.PreviewShown);
  // The count is taken after the live preview has run, and only its staying the same matters:
  // resetting many fields would otherwise start a preview for each changed value.
  const int previews = fake.Count("BeginProgress");
  form.BReset->click();
  EXPECT_EQ(fake.Count("BeginProgress"), previews) << "no preview follows the reset";
  EXPECT_TRUE(Same(fake.Layer, original));
  EXPECT_TRUE(form.IsIdentity());
  EXPECT_EQ(form.SE[TPersoForm::DivisorIndex]->Value(), 1);
  // The cleared flag goes with the restored pixels; the dialog then counts the layer as unchanged.
  EXPECT_FALSE(form.PreviewShown);
  form.close();
}

// ---- Gradient -------------------------------------------------------------------

TEST_F(KernelGradientDistortTest, EachDirectionStartsTheGradientWithColourOneAtItsPoint) {
  // Point, type, the pixel where colour 1 (black) lies and where colour 2
  // (white) lies, on a 12 x 10 rectangle.
  struct TCase {
    int Point, Type;
    TPoint One, Two;
  } cases[] = {{0, 3, {5, 0}, {5, 9}},  {1, 9, {11, 0}, {0, 9}}, {2, 4, {11, 5}, {0, 5}}, {3, 8, {11, 9}, {0, 0}},
               {4, 5, {5, 9}, {5, 0}},  {5, 7, {0, 9}, {11, 0}}, {6, 2, {0, 5}, {11, 5}}, {7, 6, {0, 0}, {11, 9}},
               {9, 6, {0, 0}, {11, 9}}};
  TGradientForm form;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Point);
    EXPECT_EQ(GradientTypeOfDirection(c.Point), c.Type);
    // Point 9 is tried only for its type, which is the same as that of point 7. The rest of the
    // loop needs a point with known corners.
    if (c.Point > 7) continue;
    Open(form, 10, "Dégradé...");
    form.DirectionEdit->SetDirection(c.Point);
    // With both colours opaque the gradient hides the noise below it, and what the previous round
    // left on the layer doesn't matter either.
    form.TBAlpha1->setValue(100);
    form.TBAlpha2->setValue(100);
    ASSERT_TRUE(form.BApercuClick());
    // The ramp's ends lie within a step of the colours.
    EXPECT_LE(Px(fake.Layer, c.One.X, c.One.Y).B, 40);
    // Over ten rows one step of the ramp is about 25 levels, so the limits of 40 and 210 leave
    // room for a ramp that doesn't quite reach pure black and white at the outer pixels.
    EXPECT_GE(Px(fake.Layer, c.Two.X, c.Two.Y).B, 210);
    form.close();
  }
}

TEST_F(KernelGradientDistortTest, OneColourModeFadesColourOneOutAcrossTheRectangle) {
  // On white, fading red shows in the blue channel alone: it goes from 0 where the red is opaque
  // to 255 where it has vanished, while red stays at 255 throughout.
  Fill(fake.Layer, {255, 255, 255});
  TGradientForm form;
  Open(form, 10, "Dégradé...");
  form.RBMonochrom->setChecked(true);
  EXPECT_FALSE(form.GroupBox2->isEnabled());
  form.ColorEdit1->SetColor(TColor(0x0000FF));  // red
  form.TBAlpha1->setValue(100);
  ASSERT_TRUE(form.BApercuClick());
  EXPECT_EQ(Px(fake.Layer, 0, 4), (TPx{0, 0, 255})) << "opaque at the left";
  const TPx right = Px(fake.Layer, 11, 4);
  EXPECT_EQ(right.R, 255);
  EXPECT_GE(right.B, 210) << "all but transparent at the right";
  // The middle has to lie clearly between the ends, so a hard edge between colour and background
  // would fail here.
  const TPx mid = Px(fake.Layer, 6, 4);
  EXPECT_GT(mid.B, 60);
  EXPECT_LT(mid.B, 200);
  form.close();
}

TEST_F(KernelGradientDistortTest, NoOpacityAndNoNoiseLeaveTheLayerAndNoiseMovesTheThreeChannelsTogether) {
  Fill(fake.Layer, {128, 128, 128});
  TBitmap original;
  AssignBitmap24(fake.Layer, original);
  TGradientForm form;
  Open(form, 10, "Dégradé...");
  form.TBAlpha1->setValue(0);
  form.TBAlpha2->setValue(0);
  // Two opposite directions, so that both ways of running through the ramp are shown to leave the
  // layer alone at opacity 0.
  for (int point : {2, 6}) {
    form.DirectionEdit->SetDirection(point);
    ASSERT_TRUE(form.BApercuClick());
    EXPECT_TRUE(Same(fake.Layer, original));
  }
  // Noise of 20 moves a pixel by -10 up to but not including 10. It works even at opacity 0, and
  // starting from 128 no value gets near the limits where clamping would hide a difference between
  // the channels.
  form.TBNoise->setValue(20);
  ASSERT_TRUE(form.BApercuClick());
  bool moved = false;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const TPx p = Px(fake.Layer, x, y);
      EXPECT_TRUE(p.B == p.G && p.G == p.R);
      EXPECT_GE(p.B - 128, -10);
      EXPECT_LT(p.B - 128, 10);
      // Gathers whether at least one pixel moved; without it the test would also pass if the noise
      // did nothing.
      moved |= p.B != 128;
    }
  EXPECT_TRUE(moved);
  EXPECT_EQ(form.LblNoise->text().toStdString(), "Bruit : 20");
  form.close();
}

TEST_F(KernelGradientDistortTest, DrawingOnAlphaWritesTheMaskAndThePreviewPutsBothBack) {
  fake.OnAlpha = fake.HasAlpha = true;
  // The alpha is set up before Open, because the step copies it only if it isn't empty and Cancel
  // needs that copy.
  fake.Alpha = TBitmap(12, 10, TPixelFormat::pf24bit);
  Fill(fake.Alpha, {255, 255, 255});  // transparent
  TBitmap originalAlpha;
  AssignBitmap24(fake.Alpha, originalAlpha);
  TGradientForm form;
  Open(form, 10, "Dégradé...");
  form.TBAlpha1->setValue(100);
  form.TBAlpha2->setValue(100);
  ASSERT_TRUE(form.BApercuClick());
  EXPECT_EQ(Px(fake.Alpha, 0, 0), (TPx{0, 0, 0})) << "opaque where the gradient lies";
  // The preview wrote to the alpha, so a Cancel that restored only the layer's pixels would fail
  // the comparison.
  form.BAnnuler->click();
  EXPECT_TRUE(Same(fake.Alpha, originalAlpha));
}

TEST_F(KernelGradientDistortTest, OneColourModePressesTheFirstPipetteAndPickedColoursGoThere) {
  TGradientForm form;
  Open(form, 10, "Dégradé...");
  // The pressed pipette decides which field a picked colour goes to. In one-colour mode the second
  // field is out of use, so the press has to move to the first or picked colours would land in a
  // disabled field.
  form.SB2->click();
  EXPECT_TRUE(form.SB2->isChecked());
  form.ColorPicked(TColor(0x00FF00));
  EXPECT_EQ(form.ColorEdit2->Color(), TColor(0x00FF00));
  form.RBMonochrom->setChecked(true);
  EXPECT_TRUE(form.SB1->isChecked());
  EXPECT_FALSE(form.SB2->isChecked());
  form.ColorPicked(TColor(0x123456));
  EXPECT_EQ(form.ColorEdit1->Color(), TColor(0x123456));
  EXPECT_EQ(form.PlacementMode, dpPicksColors);
  form.BOk->click();
  EXPECT_EQ(fake.Count("SetRepeatLast Dégradé... 0"), 1);
  ASSERT_TRUE(fake.Repeat);
  fake.Repeat(fake.RepeatTarget, nullptr);
  // The first entry comes from opening the dialog, the second from the repeat, both of kind 10.
  EXPECT_EQ(fake.Count("PushUndo 10 Dégradé..."), 2) << "the repeat pushes the kind of the command";
}

TEST_F(KernelGradientDistortTest, TheDirectionPointsScaleWithTheScreen) {
  // Has to be set before the form is built, as the radius is checked straight after. 144 is one
  // and a half times 96, so the radius of 6 becomes 9.
  TFilterNForm::DpiForTesting = 144;
  TGradientForm large;
  EXPECT_EQ(large.DirectionEdit->ItemRadius(), 9);
  TFilterNForm::DpiForTesting = 96;
  TGradientForm normal;
  EXPECT_EQ(normal.DirectionEdit->ItemRadius(), 6);
}

// ---- Distortions ------------------------------------------------------------------

TEST_F(KernelGradientDistortTest, TheAmountsMapOntoTheRoutinesParameters) {
  struct TLensCase {
    int Amount;
    double Strength;
  } lens[] = {{1, 1.13}, {5, 0.93}, {20, 0.18}};
  for (const TLensCase& c : lens) EXPECT_NEAR(TLensForm::Strength(c.Amount), c.Strength, 1e-9);
  TTwirlForm twirl;
  struct TTwirlCase {
    int Amount;
    bool Anti;
    double Angle;
  } twirls[] = {{1, false, 0.5}, {8, false, 4}, {96, false, 48}, {96, true, -48}};
  // The angle is half the amount, with a minus sign for the anticlockwise direction: 96 gives 48
  // or -48.
  for (const TTwirlCase& c : twirls) {
    twirl.TBN->setValue(c.Amount);
    (c.Anti ? twirl.RBAntiHoraire : twirl.RBHoraire)->setChecked(true);
    EXPECT_DOUBLE_EQ(twirl.Angle(), c.Angle);
  }
  EXPECT_EQ(twirl.LblPct->text().toStdString(), "Quantité : 96");
}

TEST_F(KernelGradientDistortTest, TheTrapeziumHalvesTheTopRowAndFreesTheCornersInTheBackground) {
  fake.Layer = TBitmap(40, 20, TPixelFormat::pf24bit);
  fake.OpRect = TRect{0, 0, 40, 20};
  Fill(fake.Layer, {10, 120, 200});
  TTrapezForm form;
  form.show();
  // Unlike the kernel and gradient dialogs, this one is shown without Open: it pushes its own
  // step, and only once OK is clicked.
  EXPECT_EQ(fake.CountPrefix("PushUndo"), 0) << "nothing is pushed at opening";
  EXPECT_FALSE(form.PreviewSource.Empty());
  EXPECT_FALSE(form.PreviewPicture.Empty());
  form.ColorEdit->SetColor(TColor(0x00FF00));
  // At 50 percent the top row keeps 20 of its 40 columns, centred from 10 to 29. Columns 9 and 30
  // are therefore background and 11 and 28 picture; 10 and 29 are left out, as rounding may decide
  // them either way.
  form.TB1->setValue(50);
  EXPECT_EQ(form.Lbl1->text().toStdString(), "Déformation haut : 50%");
  form.BOk->click();
  EXPECT_EQ(fake.Count("PushUndo 9 Trapèze / Perspective..."), 1);
  const TPx colour{10, 120, 200}, green{0, 255, 0};
  EXPECT_EQ(Px(fake.Layer, 0, 0), green);
  EXPECT_EQ(Px(fake.Layer, 39, 0), green);
  EXPECT_EQ(Px(fake.Layer, 9, 0), green);
  EXPECT_EQ(Px(fake.Layer, 20, 0), colour);
  EXPECT_EQ(Px(fake.Layer, 11, 0), colour);
  EXPECT_EQ(Px(fake.Layer, 28, 0), colour);
  EXPECT_EQ(Px(fake.Layer, 30, 0), green);
  EXPECT_EQ(Px(fake.Layer, 2, 19), colour) << "the bottom row keeps its width";
  EXPECT_EQ(Px(fake.Layer, 37, 19), colour);
  EXPECT_EQ(fake.Count("SetRepeatLast Trapèze / Perspective... 0"), 1);
  // The progress display has to be closed as often as it was opened.
  EXPECT_EQ(fake.Count("BeginProgress"), fake.Count("EndProgress"));
}

TEST_F(KernelGradientDistortTest, TheTrapeziumAtOneHundredClosesWithoutAStep) {
  TTrapezForm form;
  form.show();
  // OK without touching a slider: the shape is unchanged, so there must be neither a step nor a
  // repeat, and the preview's picture is given back as the form hides.
  form.BOk->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(fake.CountPrefix("PushUndo"), 0);
  EXPECT_EQ(fake.CountPrefix("SetRepeatLast"), 0);
  EXPECT_TRUE(form.PreviewSource.Empty()) << "freed at hiding";
}

TEST_F(KernelGradientDistortTest, OnALayerWithAlphaTheUncoveredAreaBecomesTransparent) {
  fake.HasAlpha = true;
  fake.Layer = TBitmap(40, 40, TPixelFormat::pf24bit);
  fake.OpRect = TRect{0, 0, 40, 40};
  Fill(fake.Layer, {10, 120, 200});
  fake.Alpha = TBitmap(40, 40, TPixelFormat::pf24bit);
  Fill(fake.Alpha, {0, 0, 0});  // opaque
  TLensForm form;
  form.show();
  // The uncovered area becomes transparent, so a background colour has no use. The field is
  // disabled and a colour picked in the image has to be ignored as well.
  EXPECT_FALSE(form.ColorEdit->isEnabled());
  EXPECT_EQ(form.PlacementMode, dpModal);
  form.ColorPicked(TColor(0x00FF00));
  EXPECT_NE(form.ColorEdit->Color(), TColor(0x00FF00)) << "no picking";
  form.TBN->setValue(20);  // the smallest lens
  form.BOk->click();
  // White in the alpha stands for transparent and black for opaque: the corner lies outside the
  // lens and turns white, the centre stays black and keeps its colour.
  EXPECT_EQ(Px(fake.Alpha, 0, 0), (TPx{255, 255, 255})) << "transparent outside the lens";
  EXPECT_EQ(Px(fake.Alpha, 20, 20), (TPx{0, 0, 0}));
  EXPECT_EQ(Px(fake.Layer, 20, 20), (TPx{10, 120, 200}));
}

TEST_F(KernelGradientDistortTest, RepeatAfterAnticlockwiseTurnsAnticlockwiseAgain) {
  fake.Layer = TBitmap(30, 30, TPixelFormat::pf24bit);
  fake.OpRect = TRect{0, 0, 30, 30};
  // The channels rise with x, with y and with their product, so turning the wrong way gives a
  // visibly different picture.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) SetPx(fake.Layer, x, y, {x * 8, y * 8, (x * y) % 256});
  TTwirlForm form;
  form.show();
  form.RBAntiHoraire->setChecked(true);
  form.TBN->setValue(20);
  form.BOk->click();
  ASSERT_TRUE(fake.Repeat);
  TBitmap before, expected;
  AssignBitmap24(fake.Layer, before);
  AssignBitmap24(fake.Layer, expected);
  // The amount of 20 halves to 10, negative for anticlockwise. The reference starts from the layer
  // as OK left it, because the repeat twirls the result once more instead of starting over.
  FilterTwirl(before, expected, clWhite, -10, fake.OpRect, 3);
  fake.Repeat(fake.RepeatTarget, nullptr);
  // One step was pushed by OK and one by the repeat.
  EXPECT_EQ(fake.Count("PushUndo 9 Spirale..."), 2);
  EXPECT_TRUE(Same(fake.Layer, expected));
}

// ---- Texture from a file ----------------------------------------------------------

class TextureDialogTest : public KernelGradientDistortTest {
 protected:
  TFakeImageFileUi files;
  TImageFileUi* previousUi = nullptr;
  void SetUp() override {
    // The base comes first here and last in TearDown, so the file dialogs are swapped while the
    // main window's services are in place.
    KernelGradientDistortTest::SetUp();
    previousUi = SetImageFileUi(&files);
  }
  void TearDown() override {
    SetImageFileUi(previousUi);
    KernelGradientDistortTest::TearDown();
  }
  // A BMP written by our own writer.
  std::string Picture(const char* Name, const TBitmap& B) {
    const std::string file = (Out() / Name).string();
    B.SaveToFile(file);
    return file;
  }
  // A 4 x 2 texture, every pixel its own grey: any turn shows.
  static TBitmap Asymmetric() {
    TBitmap t(4, 2, TPixelFormat::pf24bit);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) SetPx(t, x, y, {x * 60 + y * 10, x * 60 + y * 10, x * 60 + y * 10});
    return t;
  }
  void OpenTexture(TTextureForm& Form) {
    fake.PushUndo(7, "Texture");
    Form.show();
  }
};

TEST_F(TextureDialogTest, AMidGreyTextureChangesNothingAtAnyOpacity) {
  TBitmap grey(16, 16, TPixelFormat::pf24bit);
  // 128 is the neutral value of the relief: lighter texels lighten the layer and darker ones
  // darken it, so this texture must leave it alone however strong it is applied.
  Fill(grey, {128, 128, 128});
  const std::string file = Picture("grey.bmp", grey);
  // Where Pillow is installed, it confirms that the file really holds 16 x 16 pixels of 128. A
  // fault in our BMP writer could otherwise be cancelled out by our reader.
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0) {
    const std::string check = "/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + file +
                              "').convert('RGB'); assert im.size==(16,16) and set(im.getdata())=={(128,128,128)}\"";
    ASSERT_EQ(std::system(check.c_str()), 0) << "Pillow reads the fixture as written";
  }
  TBitmap original;
  AssignBitmap24(fake.Layer, original);
  TTextureForm form;
  OpenTexture(form);
  EXPECT_FALSE(form.BOk->isEnabled()) << "no texture yet";
  ASSERT_TRUE(form.LoadTexture(file, false));
  EXPECT_TRUE(form.BOk->isEnabled());
  for (int opacity : {10, 55, 100}) {
    form.TBOpacite->setValue(opacity);
    ASSERT_TRUE(form.BApercuClick());
    EXPECT_TRUE(Same(fake.Layer, original)) << opacity;
  }
  form.close();
}

TEST_F(TextureDialogTest, ScaleTwoHundredDoublesTheTextureWithHalfToEvenTileIndices) {
  // Black and white columns; the layer mid-grey: a black texel darkens to
  // black, a white one lightens.
  TBitmap stripes(5, 1, TPixelFormat::pf24bit);
  // Five columns, black, white, black, white, black. The odd number puts two black ones side by
  // side where the tile repeats, so the strings below show where the tile begins again as well as
  // which texel is taken.
  for (int x = 0; x < 5; ++x) SetPx(stripes, x, 0, x % 2 ? TPx{255, 255, 255} : TPx{0, 0, 0});
  const std::string file = Picture("stripes.bmp", stripes);
  fake.Layer = TBitmap(23, 3, TPixelFormat::pf24bit);
  fake.OpRect = TRect{0, 0, 23, 3};
  Fill(fake.Layer, {100, 100, 100});
  TTextureForm form;
  OpenTexture(form);
  ASSERT_TRUE(form.LoadTexture(file, false));
  form.TBOpacite->setValue(100);
  form.TBEchelle->setValue(200);
  ASSERT_TRUE(form.BApercuClick());
  std::string dark;
  for (int x = 0; x < 23; ++x) dark += Px(fake.Layer, x, 1).B == 0 ? '1' : '0';
  // Python's round() halves to even, as the tile index does.
  std::string expected;
  // At double size pixel x takes texel round(x / 2), with halves going to the even number: x = 1
  // gives 0.5 and texel 0, x = 3 gives 1.5 and texel 2, x = 5 gives 2.5 and texel 2 again. The
  // string begins 11011101, while rounding halves up would begin with 1001.
  if (FILE* f = popen("/usr/bin/python3 -c \"print(''.join('1' if round(x/2)%5%2==0 else '0' for x in range(23)))\"", "r")) {
    char line[64] = {};
    if (fgets(line, sizeof line, f)) expected = line;
    pclose(f);
  }
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  if (expected.empty()) GTEST_SKIP() << "no Python";
  EXPECT_EQ(dark, expected);
  form.close();
}

TEST_F(TextureDialogTest, FourTurnsGiveBackTheFirstOrientation) {
  const std::string file = Picture("asym.bmp", Asymmetric());
  TTextureForm form;
  OpenTexture(form);
  ASSERT_TRUE(form.LoadTexture(file, false));
  // A copy of the pixels, since each turn puts another picture in the texture's place.
  const TBitmap first = *form.Texture->Image;
  for (int turn = 1; turn <= 4; ++turn) {
    form.BtnRotation->click();
    // The angle goes 90, 180, 270 and back to 0, not 360, and the width alternates between 2 and 4
    // as the sides change places.
    EXPECT_EQ(form.Texture->Rotation, (turn * 90) % 360);
    EXPECT_EQ(form.Texture->Image->Width(), turn % 2 ? 2 : 4);
  }
  EXPECT_TRUE(Same(*form.Texture->Image, first));
  form.close();
}

TEST_F(TextureDialogTest, TheFileAndItsTransformsAreRememberedAndReadAgain) {
  const std::string file = Picture("asym.bmp", Asymmetric());
  // The expected texture is made by hand from the same steps: grey, inverted, turned. Grey and
  // inversion come before the turn because their rectangle is 4 x 2, and after it the picture is 2
  // x 4.
  TBitmap turnedNegative = Asymmetric();
  GrayscaleRect24(turnedNegative, TRect{0, 0, 4, 2});
  InvertRect24(turnedNegative, TRect{0, 0, 4, 2});
  Rotate90(turnedNegative, true);
  {
    TTextureForm form;
    OpenTexture(form);
    files.OpenAnswers = {{file}};
    form.BtnParcourir->click();
    ASSERT_TRUE(form.Texture->Loaded());
    EXPECT_EQ(files.OpenFolders.back(), form.Texture->Folder);
    form.BtnNegatif->click();
    form.BtnRotation->click();
    form.BOk->click();
    EXPECT_FALSE(form.Texture->Loaded()) << "freed after OK";
    const std::string settings = Settings();
    // The first variable holds the rotation in degrees and the second whether the texture is
    // negative.
    EXPECT_NE(settings.find("$Var0=90"), std::string::npos) << settings;
    EXPECT_NE(settings.find("$Var1=1"), std::string::npos) << settings;
    // Edit > Repeat reads the file again with its transforms.
    ASSERT_TRUE(fake.Repeat);
    // The texture was freed at OK, so the repeat has to load the file anew and apply turn and
    // inversion, then free it again.
    fake.Repeat(fake.RepeatTarget, nullptr);
    EXPECT_EQ(fake.Count("PushUndo 7 Texture"), 2);
    EXPECT_FALSE(form.Texture->Loaded());
    // The file gone, the repeat leaves no step.
    std::filesystem::remove(file);
    fake.Repeat(fake.RepeatTarget, nullptr);
    EXPECT_EQ(fake.Count("PushUndo 7 Texture"), 2);
    // Writes the file once more, since the second dialog has to find it when it opens with the
    // remembered path.
    Picture("asym.bmp", Asymmetric());
  }
  TTextureForm again;
  OpenTexture(again);
  EXPECT_EQ(again.EdiTexture->Text().toStdString(), file);
  ASSERT_TRUE(again.Texture->Loaded());
  // The remembered path alone would bring back the plain 4 x 2 picture; only with both stored
  // transforms does it equal the reference.
  EXPECT_TRUE(Same(*again.Texture->Image, turnedNegative));
  again.close();
}

TEST_F(TextureDialogTest, AFileFromTheBrowserComesWithoutTransformsAndOkStoresItsOwn) {
  const std::string remembered = Picture("asym.bmp", Asymmetric());
  TBitmap other = Asymmetric();
  Rotate90(other, false);
  const std::string handed = Picture("other.bmp", other);
  // Made grey only after saving: the file keeps the picture as it was, and the variable becomes
  // what the dialog should hold after loading.
  GrayscaleRect24(other, TRect{0, 0, 2, 4});  // as the texture is made
  {
    TTextureForm form;
    OpenTexture(form);
    ASSERT_TRUE(form.LoadTexture(remembered, false));
    form.BtnRotation->click();
    form.BtnNegatif->click();
    form.BOk->click();
  }
  TTextureForm form;
  // OpenTexture isn't used here because the handed file has to be set between pushing the step and
  // showing the form.
  fake.PushUndo(7, "Texture");
  form.OpenWithTextureFile(handed);
  form.show();
  EXPECT_EQ(form.EdiTexture->Text().toStdString(), handed);
  ASSERT_TRUE(form.Texture->Loaded());
  EXPECT_TRUE(Same(*form.Texture->Image, other)) << "no remembered transform";
  EXPECT_EQ(form.Texture->Rotation, 0);
  EXPECT_FALSE(form.Texture->Negative);
  form.BOk->click();
  const std::string settings = Settings();
  EXPECT_NE(settings.find("other.bmp"), std::string::npos);
  // Both transforms are written back as zero. If the earlier 90 and 1 stayed in the settings, the
  // next opening would turn and invert the new file.
  EXPECT_NE(settings.find("$Var0=0"), std::string::npos);
  EXPECT_NE(settings.find("$Var1=0"), std::string::npos);
}

TEST_F(TextureDialogTest, AFailedReadKeepsTheTextureInUse) {
  const std::string good = Picture("asym.bmp", Asymmetric());
  const std::string bad = (Out() / "broken.bmp").string();
  std::ofstream(bad) << "BM this is no bitmap";
  TTextureForm form;
  OpenTexture(form);
  ASSERT_TRUE(form.LoadTexture(good, false));
  // Holding the pointer keeps the first picture alive, so an equal pointer later really means the
  // same object.
  const std::shared_ptr<const TBitmap> before = form.Texture->Image;
  EXPECT_FALSE(form.LoadTexture(bad, false));
  EXPECT_EQ(form.Texture->Image, before);
  EXPECT_EQ(form.EdiTexture->Text().toStdString(), good);
  // With no answers left the file dialog acts as cancelled, which must leave the texture in place
  // just like a failed read.
  files.OpenAnswers.clear();
  form.BtnParcourir->click();  // the open dialog cancelled
  EXPECT_EQ(form.Texture->Image, before);
  form.close();
}

TEST(EmptyTextures, TheTextureAndTileRoutinesDoNothingWithoutPixels) {
  TBitmap layer(6, 4, TPixelFormat::pf24bit);
  Fill(layer, {30, 60, 90});
  TBitmap original;
  AssignBitmap24(layer, original);
  const TBitmap empty;
  // Repeating a tile means taking positions modulo its size, which has no meaning for a width of
  // 0. Both routines have to return with the layer as it was.
  ApplyTextureReliefScaled(empty, layer, TRect{0, 0, 6, 4}, 1.0, 100);
  TileBitmap24(empty, layer, 0, 0, TRect{0, 0, 6, 4});
  EXPECT_TRUE(Same(layer, original));
}

// ---- Image tube -------------------------------------------------------------------

class TubeDialogTest : public TextureDialogTest {
 protected:
  // A W x H PNG with alpha written by our writer: opaque red on the left
  // half, transparent on the right.
  std::string Tube(const char* Name, int W, int H) {
    TPngImage png;
    png.SetPixelFormat(TPixelFormat::pf32bit);
    png.SetSize(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Four bytes per pixel here, blue, green, red and alpha. The green channel carries the row
        // number, so a tube that is shifted or flipped vertically can be told apart.
        uint8_t* p = png.ScanLine(y) + 4 * x;
        p[0] = 0;
        p[1] = uint8_t(y % 256);
        p[2] = 255;
        p[3] = x < W / 2 ? 255 : 0;
      }
    const std::string file = (Out() / Name).string();
    png.SaveToFile(file);
    return file;
  }
  void OpenTube(TTubeForm& Form) {
    fake.PushUndo(9, "Quessel");
    Form.show();
  }
  // The bounds of the pixels that are no longer the layer's fill colour.
  static TRect Changed(const TBitmap& B, TPx Fill) {
    // Starts with the bounds inside out, so the first differing pixel sets all four. Right and
    // bottom are one past the last such pixel, as in a TRect. If nothing differs, the inside-out
    // rectangle is what comes back.
    TRect r{B.Width(), B.Height(), 0, 0};
    for (int y = 0; y < B.Height(); ++y)
      for (int x = 0; x < B.Width(); ++x)
        if (!(Px(B, x, y) == Fill)) {
          r.Left = std::min(r.Left, x);
          r.Top = std::min(r.Top, y);
          r.Right = std::max(r.Right, x + 1);
          r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r;
  }
};

TEST_F(TubeDialogTest, TheFixturesReadInPillowAsWritten) {
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Pillow";
  const std::string file = Tube("tube.png", 10, 4);
  // Pillow gives red, green, blue, alpha: the pixel at column 0, row 1 has its row number 1 in
  // green and is opaque, and the one at column 9 lies in the transparent half.
  const std::string check = "/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + file +
                            "'); assert im.mode=='RGBA' and im.size==(10,4); assert im.getpixel((0,1))==(255,1,0,255)"
                            " and im.getpixel((9,0))[3]==0\"";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(TubeDialogTest, PositionModePlacesTheScaledTubeInItsCell) {
  const std::string file = Tube("tube.png", 100, 50);
  fake.Layer = TBitmap(640, 480, TPixelFormat::pf24bit);
  fake.OpRect = TRect{0, 0, 640, 480};
  const TPx white{255, 255, 255};
  Fill(fake.Layer, white);
  TTubeForm form;
  OpenTube(form);
  ASSERT_TRUE(form.LoadTube(file, false));
  form.CmbMode->setCurrentIndex(2);
  EXPECT_TRUE(form.TBEchelle->isVisible());
  // Button 8 is the bottom right cell and button 0 the top left. The 100 x 50 tube ends at the
  // layer's corner (640, 480), so it begins at (540, 430).
  form.TB[8]->click();
  ASSERT_TRUE(form.BApercuClick());
  // Only the opaque left half shows: 50 x 50 from (540, 430).
  EXPECT_EQ(Changed(fake.Layer, white), (TRect{540, 430, 590, 480}));
  // A slider step is ten percent: 3 makes the tube 30 x 15. The second preview has to remove the
  // first, or the changed area would still reach to the bottom right.
  form.TBEchelle->setValue(3);
  EXPECT_EQ(form.LblEchelle->text().toStdString(), "Echelle : 30%");
  form.TB[0]->click();
  ASSERT_TRUE(form.BApercuClick());
  EXPECT_EQ(Changed(fake.Layer, white), (TRect{0, 0, 15, 15})) << "30 x 15, its left half opaque";
  form.close();
}

TEST_F(TubeDialogTest, PatternAndFrameModesCoverTheRectangle) {
  const std::string file = Tube("tube.png", 20, 10);
  fake.Layer = TBitmap(240, 130, TPixelFormat::pf24bit);
  const TPx white{255, 255, 255};
  Fill(fake.Layer, white);
  TTubeForm form;
  OpenTube(form);
  ASSERT_TRUE(form.LoadTube(file, false));
  // Set after the tube was loaded, so the preview has to ask for the rectangle when it runs.
  fake.OpRect = TRect{13, 7, 73, 37};
  form.CmbMode->setCurrentIndex(1);
  ASSERT_TRUE(form.BApercuClick());
  EXPECT_EQ(Px(fake.Layer, 13, 7), (TPx{0, 0, 255})) << "the first copy starts at the rectangle's corner";
  EXPECT_EQ(Px(fake.Layer, 23, 7), white) << "its transparent half";
  EXPECT_EQ(Px(fake.Layer, 33, 17), (TPx{0, 0, 255})) << "the next copy";
  // The 60 x 30 rectangle holds 3 x 3 copies. The last column of them starts at 53 and is opaque
  // for 10 pixels, so the change ends at 63 and not at the rectangle's edge of 73.
  EXPECT_EQ(Changed(fake.Layer, white), (TRect{13, 7, 63, 37}));
  fake.OpRect = TRect{20, 15, 220, 115};
  form.CmbMode->setCurrentIndex(0);
  ASSERT_TRUE(form.BApercuClick());
  const TRect r = Changed(fake.Layer, white);
  EXPECT_EQ(r.Left, 20);
  EXPECT_EQ(r.Top, 15);
  EXPECT_EQ(r.Bottom, 115) << "stretched over the whole height";
  // A single copy is stretched over 200 x 100, which puts the end of the opaque half at 20 + 100 =
  // 120. Scaling may soften that edge, hence the margin of 2.
  EXPECT_NEAR(r.Right, 120, 2) << "its opaque half over half the width";
  form.close();
}

TEST_F(TubeDialogTest, TheRotationIsRememberedAndANewFileResetsIt) {
  const std::string file = Tube("tube.png", 8, 4);
  {
    TTubeForm form;
    OpenTube(form);
    files.OpenAnswers = {{file}};
    form.BtnParcourir->click();
    ASSERT_TRUE(form.TubeLoaded());
    EXPECT_EQ(files.OpenFolders.back(), "");
    // Two quarter turns make 180 degrees. Unlike 90, this keeps the size of 8 x 4, so only the
    // mask can show whether the turn was applied again.
    form.BtnRotation->click();
    form.BtnRotation->click();
    EXPECT_EQ(form.TubeRotation, 180);
    form.TB[2]->click();
    form.BOk->click();
    EXPECT_FALSE(form.TubeLoaded()) << "released after OK";
  }
  TTubeForm form;
  OpenTube(form);
  // Opening the second dialog has to load the remembered file without being asked, then bring back
  // rotation and position.
  ASSERT_TRUE(form.TubeLoaded());
  EXPECT_EQ(form.TubeRotation, 180);
  EXPECT_EQ(form.TubePosition, 2);
  EXPECT_TRUE(form.TB[2]->isChecked());
  // Turned half round: the opaque half is now on the right.
  EXPECT_EQ(form.TubeMask->ScanLine(0)[0], 255);
  // The mask holds 0 where the tube is opaque and 255 where it is transparent. Column 7 is the
  // last of the 8, and three bytes belong to each pixel.
  EXPECT_EQ(form.TubeMask->ScanLine(0)[3 * 7], 0);
  ASSERT_TRUE(form.LoadTube(Tube("other.png", 8, 4), false));
  // The rotation belonged to the previous file, so loading another one starts again at 0.
  EXPECT_EQ(form.TubeRotation, 0);
  form.close();
}

TEST_F(TubeDialogTest, DrawingOnAlphaMakesTheLayerOpaqueWhereTheTubeIs) {
  const std::string file = Tube("tube.png", 12, 10);
  fake.OnAlpha = fake.HasAlpha = true;
  // The alpha starts out transparent throughout. The tube is as large as the layer, so one copy
  // covers it: columns 0 to 5 become opaque and the right half stays as it was.
  fake.Alpha = TBitmap(12, 10, TPixelFormat::pf24bit);
  Fill(fake.Alpha, {255, 255, 255});
  TTubeForm form;
  OpenTube(form);
  ASSERT_TRUE(form.LoadTube(file, false));
  form.CmbMode->setCurrentIndex(1);
  ASSERT_TRUE(form.BApercuClick());
  EXPECT_EQ(Px(fake.Alpha, 2, 2), (TPx{0, 0, 0}));
  EXPECT_EQ(Px(fake.Alpha, 10, 2), (TPx{255, 255, 255}));
  form.close();
}

TEST_F(TubeDialogTest, APictureWithoutAlphaIsRefusedAndTheTubeStays) {
  const std::string good = Tube("tube.png", 8, 4);
  TBitmap plain(8, 8, TPixelFormat::pf24bit);
  Fill(plain, {20, 40, 60});
  // A JPEG has no alpha channel, so the file can be read perfectly well and still isn't usable as
  // a tube.
  TJPEGImage jpeg;
  jpeg.Assign(plain);
  const std::string bad = (Out() / "plain.jpg").string();
  jpeg.SaveToFile(bad);
  TTubeForm form;
  OpenTube(form);
  ASSERT_TRUE(form.LoadTube(good, false));
  const auto before = form.TubeImage;
  EXPECT_FALSE(form.LoadTube(bad, false));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Impossible d'ouvrir l'image dans le fichier \"" + bad + "\" !");
  // The same image object and the same path are still in place, so the refused file has left no
  // trace but the warning.
  EXPECT_EQ(form.TubeImage, before);
  EXPECT_EQ(form.EdiTube->Text().toStdString(), good);
  form.close();
}

TEST_F(TubeDialogTest, TheThumbnailNeverEnlarges) {
  struct TCase {
    // The large tube shrinks by 0.36 to 360 x 288 with its proportions kept. The small one stays
    // at 50 x 40, while the picture the dialog shows is 180 wide for both.
    int W, H, ExpectedW, ExpectedH;
  } cases[] = {{1000, 800, 360, 288}, {50, 40, 50, 40}};
  TTubeForm form;
  OpenTube(form);
  for (const TCase& c : cases) {
    ASSERT_TRUE(form.LoadTube(Tube("thumb.png", c.W, c.H), false));
    EXPECT_EQ(form.ThumbnailSource.Width(), c.ExpectedW);
    EXPECT_EQ(form.ThumbnailSource.Height(), c.ExpectedH);
    EXPECT_EQ(form.ThumbnailPicture.Width(), 180);
  }
  form.close();
}

TEST_F(TubeDialogTest, TheRepeatWithTheFileGoneLeavesNoStep) {
  const std::string file = Tube("tube.png", 8, 4);
  TTubeForm form;
  OpenTube(form);
  ASSERT_TRUE(form.LoadTube(file, false));
  form.BOk->click();
  ASSERT_TRUE(fake.Repeat);
  fake.Repeat(fake.RepeatTarget, nullptr);
  // The file is still there, so the repeat adds a second step to the one pushed at opening.
  EXPECT_EQ(fake.Count("PushUndo 9 Quessel"), 2);
  std::filesystem::remove(file);
  fake.Repeat(fake.RepeatTarget, nullptr);
  // The file is read before the step is pushed. The other way round, a missing file would leave an
  // undo step with nothing in it.
  EXPECT_EQ(fake.Count("PushUndo 9 Quessel"), 2);
  EXPECT_FALSE(form.TubeLoaded());
}

}  // namespace
