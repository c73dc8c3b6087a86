// The text dialog on a real main window, offscreen, with a fixed font list
// (a scalable family and a bitmap one): new text layers and their place,
// edits of a text layer as one history step, text made a selection, the
// effect interlocks, the colour picks, the field checks, the character-map
// button; and a user's session from a picture through a text layer back.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/FontCombo.h"
#include "controls/Spin2.h"
#include "dialogs/layers/OpCalque.h"
#include "dialogs/layers/Text.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "document/layerops/TextRender.h"
#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Texts.h"

namespace {

// A TTextWindow opens a white picture in a real main window and gives the text dialog a fixed font
// list; the tests then set the dialog's controls, click its buttons and look at the layers, their
// TTextData records and the undo list. The main form keeps one dialog object, so a reference taken
// at the first opening stays usable for later ones, and values left in its controls can carry
// over. A new text adds a layer, while "MenuCalqueOptions" on a text layer reopens the dialog on
// that layer's record. The font hook, the character-map folders, the dialog memory switch and the
// clipboard outlive a single window, so whoever sets them puts them back.
TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

// A real scalable family, so the text draws, and a bitmap one.
QString ScalableFamily() {
  // QFontDatabase needs a running application, so the search waits for the first call and is not
  // done while globals are initialised. The static then keeps one answer, and every test uses the
  // same face.
  static const QString family = [] {
    for (const QString& f : QFontDatabase::families())
      if (QFontDatabase::isSmoothlyScalable(f)) return f;
    return QStringLiteral("Sans");
  }();
  return family;
}
// No such font has to be installed, because the hook's list states its type.
const QString BitmapFamily = QStringLiteral("Zz Fixed Bitmap");

void Choose(TMainForm& Form, const char* Item) { ChooseMenuItem(Form, Form.MenuCalque, Item); }

struct TTextWindow : TPictureWindow {
  TTextWindow(int W = 200, int H = 150) : TPictureWindow(PlainPicture(W, H, Qt::white), "page.png") {
    // The base constructor has already built the window and opened the picture here. The hook only
    // has to be in place before a test opens the dialog.
    FontListHook = [] {
      return std::vector<std::pair<QString, int>>{{ScalableFamily(), FontTypeScalable},
                                                  {BitmapFamily, FontTypeBitmap}};
    };
    // The document is null if the picture did not open, which each test asserts for itself.
    // Showing the whole picture makes the centre of the view the centre of the picture, on which
    // the centring test relies.
    if (doc) ShowWholePicture(form, *doc);
  }
  // The hook is global and would otherwise go on supplying this list to windows made later.
  ~TTextWindow() { FontListHook = nullptr; }
  TTextForm& Open(const char* Item = "MenuTexte") {
    Choose(form, Item);
    return *form.TextForm;
  }
  // A new text layer of Text through the dialog, in the scalable face.
  TTextForm& Type(const QString& Text, int Size = 20) {
    // The dialog is left open on return, so a test can change more controls before it clicks OK or
    // Cancel.
    TTextForm& f = Open();
    f.CmbPolices->setCurrentIndex(f.CmbPolices->findText(ScalableFamily()));
    f.SETaille->SetValue(Size);
    f.Memo->setPlainText(Text);
    return f;
  }
  TUndoList& History() { return *form.ActiveUndoList(); }
  // With no current step the caption is an empty string, so a comparison fails cleanly instead of
  // following a null pointer.
  std::string Last() { return History().Current() ? History().Current()->Caption : std::string(); }
};

// The result is null for a layer without a text record, for example one that holds only pixels.
TTextData* DataOf(TLayerItem& Layer) { return dynamic_cast<TTextData*>(Layer.LayerData.get()); }

// ---- The control-to-record rules -------------------------------------------------

TEST(TextDialogRules, ShadowStylesBlurAlignmentBothWays) {
  // Style 2 is the one with diffusion, and its size of 4 is smaller than the 6 of style 1. Each
  // style must survive the way into the record and back.
  const struct {
    int Style, Size;
    bool Diffuse;
  } styles[] = {{0, 0, false}, {1, 6, false}, {2, 4, true}};
  for (const auto& row : styles) {
    TTextData d;
    text_rules::SetShadowStyle(d, row.Style);
    EXPECT_EQ(d.ShadowSize, row.Size) << row.Style;
    EXPECT_EQ(d.ShadowDiffusion != 0, row.Diffuse) << row.Style;
    EXPECT_EQ(text_rules::ShadowStyleOf(d), row.Style);
  }
  // A stored size other than 0 without diffusion reads as "Lissé".
  TTextData odd;
  odd.ShadowSize = 3;
  EXPECT_EQ(text_rules::ShadowStyleOf(odd), 1);
  // The second argument counts only when the first is true, so a strong setting left behind on a
  // switched-off blur still gives 0.
  EXPECT_EQ(text_rules::BlurOf(false, true), 0);
  EXPECT_EQ(text_rules::BlurOf(true, false), 1);
  EXPECT_EQ(text_rules::BlurOf(true, true), 2);
  // The first argument wins when both are true: that gives 1, the value of the centre button, and
  // the second alone gives 2, that of the right button.
  EXPECT_EQ(text_rules::AlignmentOf(false, false), 0);
  EXPECT_EQ(text_rules::AlignmentOf(true, true), 1);
  EXPECT_EQ(text_rules::AlignmentOf(false, true), 2);
}

TEST(TextDialogRules, OnlyTrailingBlankLinesAreTrimmed) {
  const struct {
    QStringList In, Out;
  } rows[] = {
      {{"Bonjour", "", "", ""}, {"Bonjour"}},
      {{"", "a", "", "b", "  ", "\t"}, {"", "a", "", "b"}},
      {{"  ", "", " "}, {}},
      {{"x "}, {"x "}},
  };
  // A line of spaces or tabs counts as blank, but only at the end. The second row loses its last
  // two lines and keeps the empty ones before and after "a", and in the last row the space after
  // "x" stays.
  for (const auto& row : rows) EXPECT_EQ(text_rules::TrimTrailingBlankLines(row.In), row.Out) << row.In.join('|').toStdString();
}

// ---- New text ----------------------------------------------------------------------

TEST(TextDialog, NewTextTrimsTrailingEmptyLinesAndIsOneCreationStep) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  TTextForm& f = w.Type(QStringLiteral("Bonjour\n\n\n"));
  EXPECT_TRUE(f.isVisible());
  EXPECT_TRUE(f.NewTextMode);
  // Counted with the dialog open, so the one extra step further down comes from OK alone.
  const int steps = w.History().Count();
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_FALSE(f.isVisible());
  // The trimmed lines are put back into the memo too, so the next new text starts without the
  // blank ones.
  EXPECT_EQ(f.Memo->toPlainText(), QStringLiteral("Bonjour"));
  ASSERT_EQ(d.Layers.Count(), 2);
  TLayerItem& l = d.Layers[1];
  EXPECT_EQ(l.Kind, lkText);
  EXPECT_EQ(l.Name, "#1");
  ASSERT_NE(DataOf(l), nullptr);
  EXPECT_EQ(DataOf(l)->Lines, std::vector<std::string>{"Bonjour"});
  EXPECT_EQ(DataOf(l)->FontType, FontTypeScalable);
  EXPECT_EQ(DataOf(l)->FontSize, 20);
  EXPECT_FALSE(l.Image.Empty());
  EXPECT_EQ(w.History().Count(), steps + 1);
  // A new text has undo kind 17, and an edit of an existing one has 16. The two-edits test below
  // checks the other value.
  EXPECT_EQ(w.History().Current()->GetParam(upUndoKind), 17);
  EXPECT_EQ(w.Last(), "Nouveau > Texte");
  EXPECT_EQ(OutilsForm->ActiveToolNumber(), tnLayer);
  w.form.Undo();
  EXPECT_EQ(d.Layers.Count(), 1);
  w.form.Redo();
  ASSERT_EQ(d.Layers.Count(), 2);
  // Redo has to bring back the text record and not just the pixels, or the layer could no longer
  // be edited as text.
  ASSERT_NE(DataOf(d.Layers[1]), nullptr);
  EXPECT_EQ(DataOf(d.Layers[1])->Lines, std::vector<std::string>{"Bonjour"});
  // The next new text starts from the last one's lines.
  w.Open();
  EXPECT_EQ(f.Memo->toPlainText(), QStringLiteral("Bonjour"));
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  EXPECT_EQ(d.Layers.Count(), 2);
}

TEST(TextDialog, AMemoOfBlanksClosesWithoutChange) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  TTextForm& f = w.Type(QStringLiteral("   \n\n \t\n"));
  const int steps = w.History().Count();
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_FALSE(f.isVisible());
  // Trimming leaves no line at all, and OK then ends like Cancel: no layer, no step, and Accepted
  // stays false.
  EXPECT_FALSE(f.Accepted);
  EXPECT_EQ(Doc(w.doc).Layers.Count(), 1);
  EXPECT_EQ(w.History().Count(), steps);
}

TEST(TextDialog, AnEmptyNumberFieldKeepsTheDialogOpenWithItsMessage) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  for (const char* field : {"SEAngle", "SEDX", "SEDY", "SETaille"}) {
    TTextForm& f = w.Type(QStringLiteral("Ab"));
    auto* e = f.findChild<TSpinEdit2*>(QString::fromLatin1(field));
    ASSERT_NE(e, nullptr) << field;
    // SetValue takes a number and cannot empty the field, so the text is cleared directly.
    e->setText(QString());
    const size_t messages = w.program.ui.Messages.size();
    QTest::mouseClick(f.BOk, Qt::LeftButton);
    EXPECT_TRUE(f.isVisible()) << field;
    // Exactly one message is expected for each empty field. The check is an assertion because the
    // next line reads the last element.
    ASSERT_EQ(w.program.ui.Messages.size(), messages + 1) << field;
    EXPECT_EQ(w.program.ui.Messages.back().Msg, GetTrDldGlb1);
    EXPECT_EQ(Doc(w.doc).Layers.Count(), 1);
    // The refused OK left the dialog open, so it is closed here before the next field opens it
    // again.
    QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  }
}

TEST(TextDialog, TheNewLayerGoesAtTheSelectionInsideThePictureOrCentred) {
  TTextWindow w(200, 150);
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  // Each call adds one text layer and returns its offset and size. A null selection stands for the
  // whole picture as target.
  const auto place = [&](const TRect* Selection) {
    if (Selection) {
      w.doc->Selection->SetShape(ssRect);
      w.doc->Selection->SetSelRect(*Selection);
      w.doc->Selection->SetInverted(false);
      w.doc->Selection->Show();
    }
    TTextForm& f = w.Type(QStringLiteral("Abc"), 24);
    // The target is fixed when the dialog opens, so the selection has to be set before Type. The
    // last call passes none and still expects the full 200 x 150, so the selections of the earlier
    // calls must not carry over.
    if (Selection) EXPECT_EQ(f.TargetRect, *Selection);
    else EXPECT_EQ(f.TargetRect, (TRect{0, 0, 200, 150}));
    // The selection is hidden while the dialog is open.
    EXPECT_FALSE(w.form.SelectionShown());
    QTest::mouseClick(f.BOk, Qt::LeftButton);
    // The new layer becomes the current one, which finds it however many layers the earlier calls
    // have added.
    const TLayerItem& l = d.Layers[d.CurrentLayerIndex];
    return std::make_pair(l.Offset, TPoint{l.Image.Width(), l.Image.Height()});
  };
  const TRect at{40, 30, 120, 90};
  const auto [offset, size] = place(&at);
  EXPECT_EQ(offset, (TPoint{40, 30}));
  // Near the corner the layer is moved back inside.
  const TRect corner{190, 140, 199, 149};
  const auto [moved, size2] = place(&corner);
  // The selection starts at X 190 in a picture 200 wide. A layer wider than 10 pixels must
  // therefore shift left, and X must still not fall below 0.
  EXPECT_LE(moved.X + size2.X, 200);
  EXPECT_LE(moved.Y + size2.Y, 150);
  EXPECT_GE(moved.X, 0);
  // No selection: centred in the view, which shows the whole picture.
  const auto [centred, size3] = place(nullptr);
  // The tolerance of one pixel allows for rounding when the free space is an odd number.
  EXPECT_NEAR(centred.X, (200 - size3.X) / 2, 1);
  EXPECT_NEAR(centred.Y, (150 - size3.Y) / 2, 1);
}

// ---- The controls' rules -----------------------------------------------------------

TEST(TextDialog, SmoothingFollowsTheFontTypeButAnEditedLayerKeepsItsFlag) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  TTextForm& f = w.Open();
  // Choosing a face sets the box as well as enabling or disabling it: off for a bitmap face, on
  // for a scalable one.
  f.CmbPolices->setCurrentIndex(f.CmbPolices->findText(BitmapFamily));
  EXPECT_FALSE(f.CBLisser->isEnabled());
  EXPECT_FALSE(f.CBLisser->isChecked());
  f.CmbPolices->setCurrentIndex(f.CmbPolices->findText(ScalableFamily()));
  EXPECT_TRUE(f.CBLisser->isEnabled());
  EXPECT_TRUE(f.CBLisser->isChecked());
  // A text layer stored without smoothing in a scalable face, and one
  // stored with smoothing in a bitmap face.
  f.Memo->setPlainText(QStringLiteral("Ab"));
  // The user may switch smoothing off in a scalable face, and the edit below must show that stored
  // choice, not the tick that choosing the face gave.
  f.CBLisser->setChecked(false);
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  TLayeredDocument& d = Doc(w.doc);
  ASSERT_EQ(d.Layers.Count(), 2);
  EXPECT_EQ(DataOf(d.Layers[1])->Smooth, 0);
  w.Open("MenuCalqueOptions");
  EXPECT_FALSE(f.NewTextMode);
  EXPECT_TRUE(f.CBLisser->isEnabled());
  EXPECT_FALSE(f.CBLisser->isChecked());
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  // The record is changed directly because the dialog cannot make this combination: a bitmap face
  // disables the box.
  DataOf(d.Layers[1])->FontName = BitmapFamily.toStdString();
  DataOf(d.Layers[1])->Smooth = 1;
  w.Open("MenuCalqueOptions");
  EXPECT_EQ(f.CmbPolices->currentText(), BitmapFamily);
  EXPECT_FALSE(f.CBLisser->isEnabled());
  // The box is disabled yet still ticked, so the stored flag is shown as it is and the choice of
  // face does not overwrite it.
  EXPECT_TRUE(f.CBLisser->isChecked());
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
}

TEST(TextDialog, NegativeModeSwitchesOffShadowOutlineAndBevel) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  TTextForm& f = w.Open();
  // Picked colours go to the effects only while their page is in front, so the page is set before
  // any pick.
  f.PageControl->setCurrentWidget(f.TshEffets);
  f.CBOmbre->setChecked(true);
  f.CBContour->setChecked(true);
  EXPECT_TRUE(f.ColorContour->isEnabled());
  EXPECT_TRUE(f.SB2->isChecked());  // the last effect switched on takes the picks
  f.CB3D->setChecked(true);
  EXPECT_FALSE(f.CBContour->isChecked());  // the bevel excludes the outline
  EXPECT_FALSE(f.CBContour->isEnabled());
  f.CBInverser->setChecked(true);
  for (QCheckBox* b : {f.CBOmbre, f.CBContour, f.CB3D}) {
    EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  }
  // The shadow's offset fields follow the shadow box, also when negative mode is what cleared it.
  EXPECT_FALSE(f.SEDX->isEnabled());
  // No effect takes picked colours any more.
  const TColor shadow = f.ColorOmbre->Color(), outline = f.ColorContour->Color();
  // The effects page is still in front and all its colour targets are off, so the pick must change
  // neither colour.
  f.ColorPicked(0x00FF00);
  EXPECT_EQ(f.ColorOmbre->Color(), shadow);
  EXPECT_EQ(f.ColorContour->Color(), outline);
  // A layer stored in negative mode opens with those three disabled.
  f.Memo->setPlainText(QStringLiteral("Ab"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  ASSERT_EQ(Doc(w.doc).Layers.Count(), 2);
  EXPECT_EQ(DataOf(Doc(w.doc).Layers[1])->Negative, 1);
  w.Open("MenuCalqueOptions");
  EXPECT_TRUE(f.CBInverser->isChecked());
  // Nobody clicks the negative box in this opening, so the locks have to be set from the stored
  // record.
  EXPECT_FALSE(f.CBContour->isEnabled());
  EXPECT_FALSE(f.CBOmbre->isEnabled());
  EXPECT_FALSE(f.CB3D->isEnabled());
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
}

TEST(TextDialog, EveryFieldGoesToTheLayerAndComesBack) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  // The two leading spaces of the second line are part of the text and must reach the record.
  TTextForm& f = w.Type(QStringLiteral("Un\n  deux"));
  f.CBGras->setChecked(true);
  f.CBBarre->setChecked(true);
  f.ColorText->SetColor(0x112233);
  f.SBDroite->click();
  f.SEAngle->SetValue(-30);
  f.TBOpacite->setValue(55);
  f.SESpacingX->SetValue(-5);
  f.SESpacingY->SetValue(12);
  f.CBOmbre->setChecked(true);
  f.SEDX->SetValue(-3);
  f.SEDY->SetValue(9);
  f.ColorOmbre->SetColor(0x445566);
  f.SEAlphaShadow->SetValue(40);
  f.CmbStyle->setCurrentIndex(2);
  f.CBFlou->setChecked(true);
  f.RBFlouFort->setChecked(true);
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  TLayeredDocument& d = Doc(w.doc);
  ASSERT_EQ(d.Layers.Count(), 2);
  // A copy, kept for the comparison at the end, after the dialog's controls have been reset and
  // loaded again.
  const TTextData saved = *DataOf(d.Layers[1]);
  EXPECT_EQ(saved.Lines, (std::vector<std::string>{"Un", "  deux"}));
  // The two style boxes ticked above give the bits 1 and 8, so the stored value is 9.
  EXPECT_EQ(saved.FontStyle, 1 | 8);
  EXPECT_EQ(saved.TextColour, TColor(0x112233));
  EXPECT_EQ(saved.Alignment, 2);
  EXPECT_EQ(saved.Angle, -30);
  EXPECT_EQ(saved.Opacity, 55);
  // The opacity is held twice, in the text record and in the layer, and both must have the
  // dialog's 55.
  EXPECT_EQ(d.Layers[1].Opacity, 55);
  EXPECT_EQ(saved.SpacingX, -5);
  EXPECT_EQ(saved.SpacingY, 12);
  EXPECT_EQ(saved.Shadow, 1);
  EXPECT_EQ(saved.ShadowDX, -3);
  EXPECT_EQ(saved.ShadowDY, 9);
  EXPECT_EQ(saved.ShadowColour, TColor(0x445566));
  EXPECT_EQ(saved.ShadowOpacity, 40);
  // Style 2 is not stored as such. It becomes size 4 with diffusion, and ShadowStyleOf turns the
  // pair back into the style.
  EXPECT_EQ(saved.ShadowSize, 4);
  EXPECT_EQ(saved.ShadowDiffusion, 1);
  EXPECT_EQ(saved.Blur, 2);
  // "Réinitialiser" puts the defaults back; editing the layer shows its own.
  w.Open();
  // The reset changes the controls only. Cancel follows, so the defaults reach no layer.
  f.BResetClick();
  EXPECT_TRUE(f.Memo->toPlainText().isEmpty());
  EXPECT_TRUE(f.SBGauche->isChecked());
  EXPECT_EQ(f.TBOpacite->value(), 100);
  EXPECT_EQ(f.CmbStyle->currentIndex(), 1);
  EXPECT_FALSE(f.CBOmbre->isChecked());
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  w.Open("MenuCalqueOptions");
  TTextData again;
  // The controls held the defaults a moment ago, so equal values here can have come only from the
  // layer. They are read into a separate record without clicking OK, which would have changed the
  // layer.
  f.SaveToTextData(again);
  EXPECT_EQ(again.Lines, saved.Lines);
  EXPECT_EQ(again.FontStyle, saved.FontStyle);
  EXPECT_EQ(again.Alignment, saved.Alignment);
  EXPECT_EQ(again.ShadowSize, saved.ShadowSize);
  EXPECT_EQ(again.ShadowDiffusion, saved.ShadowDiffusion);
  EXPECT_EQ(again.Blur, saved.Blur);
  EXPECT_EQ(again.Opacity, saved.Opacity);
  EXPECT_EQ(again.ShadowColour, saved.ShadowColour);
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
}

// ---- Editing a text layer -----------------------------------------------------------

TEST(TextDialog, TwoEditsOfOneTextLayerAreOneStepThatUndoesToTheFirstText) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  TTextForm& f = w.Type(QStringLiteral("Avant"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  ASSERT_EQ(d.Layers.Count(), 2);
  // A copy of the pixels, since both edits redraw the layer's own image.
  const TBitmap before = d.Layers[1].Image;
  const int steps = w.History().Count();
  // "Options..." on a text layer is the text dialog in edit mode.
  w.Open("MenuCalqueOptions");
  EXPECT_FALSE(f.NewTextMode);
  // The general layer options dialog may not have been created yet, and then its pointer is null.
  EXPECT_TRUE(!w.form.OpCalqueForm || !w.form.OpCalqueForm->isVisible());
  EXPECT_EQ(f.Memo->toPlainText(), QStringLiteral("Avant"));
  f.Memo->setPlainText(QStringLiteral("Pendant et plus"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(w.History().Count(), steps + 1);
  EXPECT_EQ(w.History().Current()->GetParam(upUndoKind), 16);
  EXPECT_EQ(w.Last(), "Texte > Options");
  EXPECT_EQ(DataOf(d.Layers[1])->Lines, std::vector<std::string>{"Pendant et plus"});
  // The longer text needs a wider image, which shows that the pixels were redrawn and not just the
  // lines replaced.
  EXPECT_GT(d.Layers[1].Image.Width(), before.Width());
  w.Open("MenuCalqueOptions");
  f.Memo->setPlainText(QStringLiteral("Apres"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  // The second edit joins the step of the first, so the count stays at one more than before. The
  // step keeps the state from before the first edit: undo goes from "Apres" straight to "Avant",
  // and "Pendant et plus" never comes back.
  EXPECT_EQ(w.History().Count(), steps + 1);
  EXPECT_EQ(DataOf(d.Layers[1])->Lines, std::vector<std::string>{"Apres"});
  w.form.Undo();
  ASSERT_EQ(d.Layers.Count(), 2);
  ASSERT_NE(DataOf(d.Layers[1]), nullptr);
  EXPECT_EQ(DataOf(d.Layers[1])->Lines, std::vector<std::string>{"Avant"});
  EXPECT_TRUE(test_bitmaps::SamePixels(d.Layers[1].Image, before));
  w.form.Redo();
  // Redo leads to the state after the last joined edit, not to the one after the first.
  EXPECT_EQ(DataOf(d.Layers[1])->Lines, std::vector<std::string>{"Apres"});
  // Cancel leaves the layer and the history as they are.
  w.Open("MenuCalqueOptions");
  f.Memo->setPlainText(QStringLiteral("Jamais"));
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  EXPECT_EQ(DataOf(d.Layers[1])->Lines, std::vector<std::string>{"Apres"});
  EXPECT_EQ(w.History().Count(), steps + 1);
}

TEST(TextDialog, AfterADoubleClickOnThePictureTheNextPickOnlyFocusesTheMemo) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  TTextForm& f = w.Type(QStringLiteral("Ab"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  ASSERT_EQ(Doc(w.doc).Layers.Count(), 2);
  const TColor stored = f.ColorText->Color();
  // The picture's double click in layer-move mode runs Options without a sender.
  w.form.OpenLayerOptions();
  ASSERT_TRUE(f.isVisible());
  // This way of opening arms a flag that swallows one pick. The first ColorPicked leaves the
  // colour alone and clears the flag, and the second sets it.
  EXPECT_TRUE(f.IgnoreNextPick);
  f.ColorPicked(0x0000FF);
  EXPECT_EQ(f.ColorText->Color(), stored);
  EXPECT_FALSE(f.IgnoreNextPick);
  f.ColorPicked(0x0000FF);
  EXPECT_EQ(f.ColorText->Color(), TColor(0x0000FF));
  // On the effects page the pick goes to the pressed pipette's colour.
  f.PageControl->setCurrentWidget(f.TshEffets);
  f.CBOmbre->setChecked(true);
  f.ColorPicked(0x00FF00);
  EXPECT_EQ(f.ColorOmbre->Color(), TColor(0x00FF00));
  // Switching the outline on moves the target from the shadow to the outline, so the next pick
  // leaves the shadow's green as it was.
  f.CBContour->setChecked(true);
  f.ColorPicked(0x123456);
  EXPECT_EQ(f.ColorContour->Color(), TColor(0x123456));
  EXPECT_EQ(f.ColorOmbre->Color(), TColor(0x00FF00));
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  // From the menu, or the layer panel, the first pick counts.
  w.Open("MenuCalqueOptions");
  EXPECT_FALSE(f.IgnoreNextPick);
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  // The panel has its own entry point because OpenLayerOptions would arm the flag.
  w.form.OpenLayerOptionsFromPanel();
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(f.IgnoreNextPick);
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
}

TEST(TextDialog, ALockedOrHiddenTextLayerOpensNothing) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  TTextForm& f = w.Type(QStringLiteral("Ab"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  TLayeredDocument& d = Doc(w.doc);
  ASSERT_EQ(d.Layers.Count(), 2);
  d.Layers[1].Visible = 0;
  // The layer was changed behind the form's back, so the commands have to be brought up to date
  // before one is tried.
  w.form.UpdateCommands();
  w.form.OpenLayerOptions();
  EXPECT_FALSE(f.isVisible());
  // Made visible again, so that the lock is the sole reason left to refuse.
  d.Layers[1].Visible = 1;
  d.Layers[1].Locked = 1;
  w.form.UpdateCommands();
  // The handler is called directly and not through the menu, so a disabled menu item cannot be
  // what keeps the dialog closed.
  w.form.MenuCalqueOptionsClick(nullptr);
  EXPECT_FALSE(f.isVisible());
}

TEST(TextDialog, ANamedPatternThatIsNoRegularFileIsNotReadAndTheTextStillDraws) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  TTextForm& f = w.Type(QStringLiteral("Motif"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  TLayeredDocument& d = Doc(w.doc);
  ASSERT_EQ(d.Layers.Count(), 2);
  // As a foreign document could name it: a folder, then a FIFO.
  const std::string fifo = w.program.path + "pattern.fifo";
  // Opening a FIFO for reading blocks until a writer appears, and none ever does here. A build
  // that tried to read the pattern would hang in this test, not fail it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& named : {w.program.path, fifo}) {
    DataOf(d.Layers[1])->PatternFill = 1;
    DataOf(d.Layers[1])->PatternFile = named;
    w.Open("MenuCalqueOptions");
    // A changed text makes OK redraw the layer while its record still names the unusable pattern.
    f.Memo->setPlainText(QStringLiteral("Motif bis"));
    QTest::mouseClick(f.BOk, Qt::LeftButton);
    EXPECT_EQ(DataOf(d.Layers[1])->Lines, std::vector<std::string>{"Motif bis"}) << named;
    EXPECT_FALSE(d.Layers[1].Image.Empty());
  }
  std::filesystem::remove(fifo);
}

// ---- Text made a selection ------------------------------------------------------------

TEST(TextDialog, ToSelectionDropsBlurAndBevelAndChangesNothingElse) {
  TTextWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  // The switch is global, so its value is kept and put back at the end of the test.
  const bool memory = DialogParamsSwitch;
  DialogParamsSwitch = true;
  TTextForm& f = w.Type(QStringLiteral("Sel"), 30);
  f.PageControl->setCurrentWidget(f.TshEffets);
  f.CBFlou->setChecked(true);
  f.CB3D->setChecked(true);
  // The expected mask is built from the dialog's own record with only blur and bevel removed, so
  // any other setting that was dropped or changed would alter the size compared below.
  TTextData plain;
  f.SaveToTextData(plain);
  plain.Blur = 0;
  plain.Bevel = 0;
  const TBitmap mask = BuildTextMask(plain);
  const int steps = w.History().Count();
  QTest::mouseClick(f.BSel, Qt::LeftButton);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(d.Layers.Count(), 1);
  EXPECT_EQ(w.History().Count(), steps);
  EXPECT_TRUE(w.form.SelectionShown());
  const TRect r = w.doc->Selection->SelRect();
  // The selection is the plain text's dark pixels (threshold 128).
  int left = mask.Width(), right = -1, top = mask.Height(), bottom = -1;
  // The edges start the wrong way round, so the first dark pixel sets all four. If there is none,
  // right stays -1 and the assertion after the loops stops the test.
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x)
      if ((mask.GetPixelColor(x, y) & 0xFF) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left);
  // Both edges of the scan are inclusive, hence the 1: dark columns 4 to 50 are 47 wide. Only
  // sizes are compared, because the mask counts from its own corner and the selection from the
  // picture's.
  EXPECT_EQ(r.Width(), right - left + 1);
  EXPECT_EQ(r.Height(), bottom - top + 1);
  EXPECT_EQ(OutilsForm->ActiveToolNumber(), tnSelection);
  // Nothing was remembered; an accepted new text is.
  const auto remembered = [&f] {
    // The file is opened afresh on each call. If it does not exist the stream yields no text,
    // which counts as nothing remembered.
    std::ifstream in(f.SettingsFileName());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("[TextForm]") != std::string::npos;
  };
  EXPECT_FALSE(remembered());
  w.Open();
  f.Memo->setPlainText(QStringLiteral("Sel"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(d.Layers.Count(), 2);
  EXPECT_TRUE(remembered());
  DialogParamsSwitch = memory;
}

// ---- The character map ----------------------------------------------------------------

struct TCharMapFolders {
  std::string root, bin, apps;
  TCharMapFolders() {
    // The process number in the name keeps test runs at the same time out of each other's folders.
    root = (std::filesystem::temp_directory_path() / ("brw-charmap-" + std::to_string(::getpid()))).string();
    bin = root + "/bin";
    apps = root + "/applications";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(apps);
  }
  // Removes the programs, the entries and the marker files together, since all of them lie below
  // the root.
  ~TCharMapFolders() { std::filesystem::remove_all(root); }
  // Writes a small shell script that creates the marker file when it runs, so a test can tell from
  // outside that it was started.
  void Program(const std::string& Name, const std::string& Marker) {
    const std::string file = bin + "/" + Name;
    std::ofstream(file) << "#!/bin/sh\necho started > '" << Marker << "'\n";
    // A file made by a stream is not executable, so the right to run it has to be added.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  // The stream closes at the end of the statement, so the entry is complete before a search reads
  // it.
  void Entry(const std::string& File, const std::string& Body) { std::ofstream(apps + "/" + File) << Body; }
};

TEST(TextDialogCharMap, TheFirstInstalledProgramWithADesktopNameIsFound) {
  TCharMapFolders dirs;
  EXPECT_TRUE(FindCharMapProgram({dirs.bin}, {dirs.apps}).Path.empty());
  // Installed, yet without a desktop entry: no button.
  dirs.Program("kcharselect", dirs.root + "/k");
  EXPECT_TRUE(FindCharMapProgram({dirs.bin}, {dirs.apps}).Path.empty());
  // An entry found by its Exec line; its Name is the caption.
  dirs.Entry("org.kde.kcharselect.desktop",
             "[Desktop Entry]\nName=KCharSelect\nName[fr]=Caracteres\nComment=Table\nExec=kcharselect %u\n"
             "[Desktop Action x]\nName=Other\n");
  // The file name org.kde.kcharselect.desktop is not the program's name, so the match comes from
  // Exec, with the %u argument left aside. The caption is the plain Name of the main group,
  // neither the French one nor the "Other" of the action group.
  TCharMapProgram found = FindCharMapProgram({dirs.bin}, {dirs.apps});
  EXPECT_EQ(found.Path, dirs.bin + "/kcharselect");
  EXPECT_EQ(found.Caption, "KCharSelect");
  const TVersionInfo info(found.Path, {dirs.apps});
  EXPECT_EQ(info.Comments, "Table");
  // The entry has no key for a company, and the missing value reads as an empty string.
  EXPECT_TRUE(info.CompanyName.empty());
  // An earlier name in the list wins, by its own entry.
  dirs.Program("gucharmap", dirs.root + "/g");
  dirs.Entry("gucharmap.desktop", "[Desktop Entry]\nName=Table de caracteres\nExec=gucharmap\n");
  // Both programs are installed now, so the result depends on their order in the search list and
  // no longer on which one exists.
  found = FindCharMapProgram({dirs.bin}, {dirs.apps});
  EXPECT_EQ(found.Path, dirs.bin + "/gucharmap");
  EXPECT_EQ(found.Caption, "Table de caracteres");
}

TEST(TextDialogCharMap, TheButtonStartsTheProgramByItsAbsolutePath) {
  TCharMapFolders dirs;
  const std::string marker = dirs.root + "/started";
  dirs.Program("gnome-characters", marker);
  dirs.Entry("org.gnome.Characters.desktop", "[Desktop Entry]\nName=Caract<b>eres & co\nExec=gnome-characters\n");
  // These lists are static members that the dialog uses for its search, so they are filled before
  // the window exists.
  TTextForm::CharMapBinDirs = {dirs.bin};
  TTextForm::CharMapApplicationDirs = {dirs.apps};
  {
    // The inner block destroys this window and its dialog before the folders change, so the second
    // half starts with a dialog that has to search again.
    TTextWindow w;
    ASSERT_NE(w.doc, nullptr);
    TTextForm& f = w.Open();
    EXPECT_TRUE(f.BCharmap->isVisible());
    // A single ampersand in a button's text marks a shortcut letter in Qt, so the one in the name
    // is doubled to be shown. The tag is left as plain text.
    EXPECT_EQ(f.BCharmap->text(), QStringLiteral("Caract<b>eres && co"));
    EXPECT_EQ(f.CharMapPath, dirs.bin + "/gnome-characters");
    QTest::mouseClick(f.BCharmap, Qt::LeftButton);
    // The program runs as a separate process and the click does not wait for it. The loop looks up
    // to 100 times at 50 ms, so it gives up after about five seconds.
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::exists(marker));
    QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  }
  // Where none is installed the button stays hidden.
  TTextForm::CharMapBinDirs = {dirs.root + "/none"};
  {
    // The folder searched now does not exist, which must count as nothing installed and not as an
    // error.
    TTextWindow w;
    ASSERT_NE(w.doc, nullptr);
    TTextForm& f = w.Open();
    EXPECT_FALSE(f.BCharmap->isVisible());
    EXPECT_TRUE(f.CharMapPath.empty());
    QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  }
  // Static lists outlive the test, so they are emptied for the tests that follow.
  TTextForm::CharMapBinDirs.clear();
  TTextForm::CharMapApplicationDirs.clear();
}

// ---- The Layer menu's alpha paste ---------------------------------------------------------

TEST(LayerMenuAlphaPaste, TheLayerMenusItemPastesTheClipboardIntoTheLayersAlpha) {
  TTextWindow w(40, 30);
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  AddImageLayer("#1", test_bitmaps::RandomBitmap(20, 10, 5),
                nullptr, 2, 2);
  // The mask starts at 255 everywhere, so pasting a grey of 0x40 has to change any pixel that it
  // covers.
  d.Layers[1].Mask = test_bitmaps::MaskFrom(20, 10, [](int, int) { return 255; });
  w.form.UpdateCommands();
  QImage grey(20, 10, QImage::Format_RGB32);
  grey.fill(QColor(0x40, 0x40, 0x40));
  // The clipboard as the menu's rule sees it, and as the paste reads it.
  w.program.ui.Clipboard = grey;
  TBitmap greyBitmap;
  NewBitmap24(greyBitmap, 20, 10, 0x404040);
  ClipboardData().Put(&greyBitmap, nullptr, 0);
  // The item is looked up inside the Layer menu's own submenu, so an action of the same name
  // elsewhere in the form cannot stand in for it.
  QMenu* alpha = w.form.MenuCalque->findChild<QMenu*>(QStringLiteral("MenuCalqueTransp"));
  ASSERT_NE(alpha, nullptr);
  QAction* paste = alpha->findChild<QAction*>(QStringLiteral("MenuEditionCollageAlpha"));
  ASSERT_NE(paste, nullptr);
  // The menus are never really shown, so their signals are sent by hand to let them refresh their
  // items, the outer menu before the inner one.
  emit w.form.MenuCalque->aboutToShow();
  emit alpha->aboutToShow();
  ASSERT_TRUE(paste->isEnabled());
  const int steps = w.History().Count();
  // Read before the trigger, to show both that the paste changes the pixel and that undo restores
  // exactly this value.
  const TColor before = d.Layers[1].Mask.GetPixelColor(3, 3);
  paste->trigger();
  EXPECT_EQ(w.History().Count(), steps + 1);
  EXPECT_EQ(w.Last(), "Coller en tant que couche Alpha");
  EXPECT_NE(d.Layers[1].Mask.GetPixelColor(3, 3), before);
  w.form.Undo();
  EXPECT_EQ(d.Layers[1].Mask.GetPixelColor(3, 3), before);
  w.program.ui.Clipboard = QImage();
  // Both clipboards were filled, so both are emptied. ClipboardData is shared with other tests.
  ClipboardData().Purge();
}

// ---- A user's session ---------------------------------------------------------------------

TEST(TextLayerSession, FromAPictureThroughATextLayerEditedConvertedFlippedMergedAndBack) {
  TTextWindow w(160, 100);
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  // A copy taken before any layer work, to compare with the picture after everything has been
  // undone.
  const TBitmap original = d.Layers[0].Image;
  // Joins the layer names from bottom to top, so one comparison checks number, order and names.
  const auto names = [&d] {
    std::string s;
    for (int i = 0; i < d.Layers.Count(); ++i) s += (i ? "," : "") + d.Layers[i].Name;
    return s;
  };
  // The tool bar's button opens the dialog as the menu does.
  ASSERT_NE(w.form.BtnText, nullptr);
  w.form.UpdateCommands();
  // Triggering a disabled action does nothing, so a disabled button would show up only later as a
  // missing dialog.
  ASSERT_TRUE(w.form.BtnText->isEnabled());
  w.form.BtnText->trigger();
  ASSERT_NE(w.form.TextForm, nullptr);
  TTextForm& f = *w.form.TextForm;
  ASSERT_TRUE(f.isVisible());
  f.CmbPolices->setCurrentIndex(f.CmbPolices->findText(ScalableFamily()));
  f.SETaille->SetValue(28);
  // The low byte of a TColor is red, and the merged picture is searched for exactly this value
  // further down.
  f.ColorText->SetColor(0x0000C0);
  f.Memo->setPlainText(QStringLiteral("Brindle"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(names(), "#0,#1");
  EXPECT_EQ(w.Last(), "Nouveau > Texte");
  // Edited once.
  Choose(w.form, "MenuCalqueOptions");
  f.SBCentre->click();
  f.Memo->setPlainText(QStringLiteral("Brindle\nwick"));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(w.Last(), "Texte > Options");
  EXPECT_EQ(DataOf(d.Layers[1])->Alignment, 1);
  // Made an ordinary layer, then flipped and merged down.
  emit w.form.MenuCalque->aboutToShow();
  // A text layer cannot be transformed, so the submenu is off until the next command has turned
  // the layer into pixels.
  EXPECT_FALSE(w.form.findChild<QMenu*>(QStringLiteral("MenuCalqueTransform"))->menuAction()->isEnabled());
  Choose(w.form, "MenuCalqueTxtToCalque");
  EXPECT_EQ(d.Layers[1].Kind, lkBitmap);
  EXPECT_EQ(w.Last(), "Convertir le texte en calque image");
  const TBitmap unflipped = d.Layers[1].Image;
  Choose(w.form, "MenuCalqueSymHoriz");
  // The top left pixel now has the colour of the former bottom left one, so this command mirrors
  // the image from top to bottom.
  EXPECT_EQ(d.Layers[1].Image.GetPixelColor(0, 0), unflipped.GetPixelColor(0, unflipped.Height() - 1));
  Choose(w.form, "MenuCalqueFusionPrev");
  EXPECT_EQ(names(), "#0");
  EXPECT_EQ(w.Last(), "Fusionner avec le calque inférieur");
  // Some of the picture is now the text's colour.
  bool blue = false;
  // The bounds are those of the 160 x 100 picture opened above. An exact match needs a pixel the
  // text covers completely, since smoothed edges are mixed with the white page.
  for (int y = 0; y < 100 && !blue; ++y)
    for (int x = 0; x < 160 && !blue; ++x) blue = d.Layers[0].Image.GetPixelColor(x, y) == TColor(0x0000C0);
  EXPECT_TRUE(blue);
  // Every step undoes back to the picture.
  for (int i = 0; i < 20 && w.History().Current(); ++i) w.form.Undo();
  EXPECT_EQ(names(), "#0");
  // Equal pixels show that undoing the merge gave the picture back unchanged, not merely that the
  // layer count is right again.
  EXPECT_TRUE(test_bitmaps::SamePixels(d.Layers[0].Image, original));
}

}  // namespace
