// The document window: names, the modified state through the undo list and
// a purge, placement and fitting, the panel widths, what reaches the tools,
// and the close question.
#include <QTest>

#include "WindowTestSupport.h"
#include "controls/MyBevel.h"
#include "document/selection/SelectionControl.h"
#include "document/view/CurEx.h"

using namespace wintest;

namespace {

// Adds an empty undo item, whose ownership passes to the list. No pixel changes, so the tests
// below see only the effect of the list's position on IsModified.
void PushItem(TNewImgForm& F) { F.UndoList->Add(std::make_unique<TUndoItem>()); }

}  // namespace

using DocumentWindowTest = TWindowTest;

// Opening c with a path takes no number: after "Sans titre 1" and "Sans titre 2" the next untitled
// window is 3, although c was opened in between. The caption is the last part of the path, kept as
// plain text with its < and & characters.
TEST_F(DocumentWindowTest, UntitledDocumentsCountOnAndNamedOnesShowTheirFileName) {
  TNewImgForm* a = Open();
  TNewImgForm* b = Open();
  TNewImgForm* c = Open(300, 200, false, "/tmp/some dir/<b>x&y.png");
  EXPECT_EQ(a->FileName, "Sans titre 1");
  EXPECT_EQ(b->FileName, "Sans titre 2");
  EXPECT_EQ(a->Caption(), "Sans titre 1");
  EXPECT_EQ(c->Caption(), "<b>x&y.png");
  EXPECT_EQ(c->SubWindow()->windowTitle().toStdString(), "<b>x&y.png");
  EXPECT_EQ(DocumentList(), (std::vector<TNewImgForm*>{a, b, c}));
  EXPECT_EQ(ActiveDocumentForm(), c);
  EXPECT_EQ(FindDocumentByFileName("/tmp/some dir/<b>x&y.png"), c);
  EXPECT_EQ(FindDocumentByFileName("/tmp/some dir/<B>x&y.png"), nullptr);  // case matters
  // Closing the second does not give its number again.
  delete b->SubWindow();
  // Two windows are left at this point, yet the number is 3: it comes from a running count and not
  // from the number of open windows.
  EXPECT_EQ(Open()->FileName, "Sans titre 3");
  EXPECT_EQ(DocumentList().size(), 3u);
}

// For a document with a file, IsModified compares the place in the undo list with the place at the
// last MarkSaved, so undo can clear the state as well as set it. The two extra flags count on top
// of that.
TEST_F(DocumentWindowTest, ModifiedStateFollowsTheUndoList) {
  TNewImgForm* fresh = Open(300, 200, true);
  EXPECT_TRUE(fresh->IsModified());  // no file yet

  TNewImgForm* f = Open(300, 200, false, "/tmp/a.png");
  EXPECT_FALSE(f->IsModified());
  PushItem(*f);
  EXPECT_TRUE(f->IsModified());
  f->UndoList->Undo();
  EXPECT_FALSE(f->IsModified());  // back at the saved state
  f->UndoList->Redo();
  EXPECT_TRUE(f->IsModified());
  f->MarkSaved();
  EXPECT_FALSE(f->IsModified());
  // The saved place is now after the one item. Undoing it leaves the document one step before what
  // is on disk, which is a change too.
  f->UndoList->Undo();
  EXPECT_TRUE(f->IsModified());  // before the save
  // Back at the saved place, so that in the loop below the flag alone can make the document
  // modified.
  f->UndoList->Redo();
  // Each flag must be enough by itself, and MarkSaved must clear it. Otherwise the check after
  // MarkSaved would fail with the list already at its saved place.
  for (bool TNewImgForm::*flag : {&TNewImgForm::ExtraModified, &TNewImgForm::MergedModified}) {
    f->*flag = true;
    EXPECT_TRUE(f->IsModified());
    f->MarkSaved();
    EXPECT_FALSE(f->IsModified());
  }
}

TEST_F(DocumentWindowTest, AnOverflowedHistoryStaysModifiedUntilSaved) {
  // The limit has to be set before the window opens and the items are pushed.
  DocumentWindowLook.History = 1;  // two items
  TNewImgForm* f = Open(300, 200, false, "/tmp/a.png");
  for (int i = 0; i < 3; ++i) PushItem(*f);
  ASSERT_TRUE(f->UndoList->Overflow());
  // Three items went into a list that holds two, so undoing everything stops at the oldest state
  // still kept, one edit after the file as opened. Reaching the start of the list must therefore
  // not count as unmodified.
  f->UndoList->UndoAll();
  EXPECT_TRUE(f->IsModified());
  f->MarkSaved();
  EXPECT_FALSE(f->IsModified());
}

// Emptying a list removes the places that IsModified compares, so each window has to carry its
// answer across the purge. The three windows cover saved after edits, changed since opening, and
// never saved to a file.
TEST_F(DocumentWindowTest, PurgingTheHistoriesKeepsEachDocumentsState) {
  TNewImgForm* saved = Open(300, 200, false, "/tmp/saved.png");
  PushItem(*saved);
  PushItem(*saved);
  saved->MarkSaved();  // saved after two edits: SavedSeqNo is not 0
  TNewImgForm* changed = Open(300, 200, false, "/tmp/changed.png");
  PushItem(*changed);
  // This one has no undo item at all. It counts as modified only because it has no file, and the
  // purge must not alter that.
  TNewImgForm* untitled = Open(300, 200, true);
  EXPECT_TRUE(AnyDocumentHasUndo());

  ClearAllUndoHistories();
  EXPECT_FALSE(AnyDocumentHasUndo());
  EXPECT_FALSE(saved->IsModified());
  EXPECT_TRUE(changed->IsModified());
  EXPECT_TRUE(untitled->IsModified());
  // A change after the purge counts, and saving clears the purge mark.
  PushItem(*saved);
  EXPECT_TRUE(saved->IsModified());
  changed->MarkSaved();
  EXPECT_FALSE(changed->IsModified());
}

TEST_F(DocumentWindowTest, WindowsCascadeByTwelvePixels) {
  TNewImgForm* f = nullptr;
  for (int i = 0; i < 4; ++i) f = Open(2000, 1500);
  // The first window is at 3 and each further one 12 pixels on: the fourth is at 3 + 3 * 12 = 39
  // in both directions.
  EXPECT_EQ(f->SubWindow()->pos(), QPoint(39, 39));
  EXPECT_EQ(DocumentList()[0]->SubWindow()->pos(), QPoint(3, 3));
  // A large picture fills the cascade place (3 pixels short of the
  // client's edges) in one direction, the window shrinking in the other,
  // and the zoom is fitted below 100 %.
  const QSize client = area->viewport()->size();
  // QRect::right() is left + width - 1, so 1 is added below to get the edge just past the window.
  const QRect g = f->SubWindow()->geometry();
  EXPECT_LE(g.right() + 1, client.width() - 3);
  EXPECT_LE(g.bottom() + 1, client.height() - 3);
  // Only one direction has to touch the limit, because the window takes the picture's proportions.
  // Which one depends on the size of the client area.
  EXPECT_TRUE(g.right() + 1 == client.width() - 3 || g.bottom() + 1 == client.height() - 3);
  EXPECT_LT(f->Image->Zoom(), 1.0);
  EXPECT_TRUE(f->ZoomFitted);

  // Arranging places them again from the first place.
  DocumentList()[2]->SubWindow()->move(200, 250);
  // The moved window is third in the list, so it goes back to 3 + 2 * 12 = 27 whatever place it
  // was dragged to.
  ArrangeAllDocuments(true, true, true);
  EXPECT_EQ(DocumentList()[2]->SubWindow()->pos(), QPoint(27, 27));
}

TEST_F(DocumentWindowTest, ASmallPictureOpensAtActualSizeInAShrunkWindow) {
  TNewImgForm* f = Open(120, 90);
  EXPECT_DOUBLE_EQ(f->Image->Zoom(), 1.0);
  const QSize s = f->SubWindow()->size();
  // The 6 is the 3 pixel gap on both sides: a window of that width would fill the cascade place,
  // so a smaller one has really shrunk.
  EXPECT_LT(s.width(), area->viewport()->width() - 6);
  EXPECT_GE(s.width(), TNewImgForm::MinWidth);
  EXPECT_GE(s.height(), TNewImgForm::MinHeight);
  // The view holds the picture with its margins, no scroll bar needed.
  EXPECT_GE(f->Image->viewport()->width(), 120 + 2 * f->Image->Marge());

  // A picture smaller than the smallest window keeps zoom 1 and is not enlarged to fill it. The
  // width stops exactly at MinWidth, while the height may be more than MinHeight.
  TNewImgForm* tiny = Open(4, 3);
  EXPECT_DOUBLE_EQ(tiny->Image->Zoom(), 1.0);
  EXPECT_EQ(tiny->SubWindow()->width(), TNewImgForm::MinWidth);
  EXPECT_GE(tiny->SubWindow()->height(), TNewImgForm::MinHeight);
}

// With the Vista look the panel is the thumbnail size plus 38 (80 gives 118, 120 gives 158),
// without it plus 8 (80 gives 88). Size -1 means a panel of 96 without thumbnails. Size 0 hides
// the panel but leaves ShowThumb on.
TEST_F(DocumentWindowTest, PanelWidthFollowsTheThumbnailSizeAndLook) {
  struct Case {
    bool Vista;
    int Tag;
    int Width;  // 0: hidden
    bool Thumbs;
  };
  for (const Case c : {Case{true, 80, 118, true}, Case{true, 120, 158, true}, Case{false, -1, 96, false},
                       Case{false, 80, 88, true}, Case{true, 0, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.Vista << " " << c.Tag);
    // Both settings are set before Open, because the window builds its panel and its bevel from
    // them while it is constructed.
    DocumentWindowLook.VistaLook = c.Vista;
    DocumentWindowLook.ThumbnailSize = c.Tag;
    TNewImgForm* f = Open();
    EXPECT_EQ(f->PanelWidth(), c.Width);
    EXPECT_EQ(f->LayerPanel->isHidden(), c.Width == 0);
    EXPECT_EQ(f->LayerPanel->ShowThumb(), c.Thumbs);
    EXPECT_EQ(f->Bevel != nullptr, c.Vista);
    if (c.Width > 0) {
      // The view sits beside the panel (one pixel inside the frame with the Vista look).
      EXPECT_EQ(f->Image->x(), c.Width + (c.Vista ? 1 : 0));
      EXPECT_EQ(f->LayerPanel->x(), c.Vista ? 1 : 0);
    }
  }
  // Changing the setting for every window.
  DocumentWindowLook.ThumbnailSize = 120;
  DocumentWindowLook.VistaLook = true;
  ApplyThumbnailSizeToAllDocuments();
  // The windows were opened under both looks, so each panel is asked for its border: 120 + 38 =
  // 158 with it, 120 + 8 = 128 without. The window whose panel was hidden by size 0 gets a width
  // again as well.
  for (TNewImgForm* f : DocumentList()) EXPECT_EQ(f->PanelWidth(), f->LayerPanel->UseFilmBorder() ? 158 : 128);
}

// A new window's panel has its thumbnail from the window's construction: its
// first paint neither makes it again nor reports a layer change, which made
// the main window refresh every command state a second time per open.
TEST_F(DocumentWindowTest, TheFirstPaintOfANewWindowMakesNothingAgain) {
  for (const bool vista : {true, false}) {
    SCOPED_TRACE(vista);
    DocumentWindowLook.VistaLook = vista;
    DocumentWindowLook.ThumbnailSize = 80;
    TNewImgForm* f = Open(300, 200);
    int selects = 0;
    QObject::connect(f->LayerPanel, &TLayerNavigator::OnSelectLayer, [&] { ++selects; });
    // Read after Open, so that refreshes caused by opening the window itself are not counted
    // against the paint.
    const int refreshes = main.CommandRefreshes;
    // grab() paints the panel at once, without waiting for the event loop. The image is kept to
    // compare with the one after the forced rebuild.
    const QImage before = f->LayerPanel->grab().toImage();
    EXPECT_EQ(selects, 0);
    EXPECT_EQ(main.CommandRefreshes, refreshes);
    // What it shows is the layer's thumbnail all the same: a rebuild asked
    // for now paints the same pixels.
    f->LayerPanel->Refresh(true);
    EXPECT_EQ(f->LayerPanel->grab().toImage(), before);
  }
}

TEST_F(DocumentWindowTest, OnlyTheLeftAndRightButtonsReachTheTools) {
  TCountingTools tools;
  SetToolDispatch(&tools);
  TNewImgForm* f = Open(300, 200);
  const QPoint p = f->Image->viewport()->rect().center();
  // These presses are real Qt events sent to the viewport, so the path from the widget to the tool
  // is tested too. The middle button must leave no trace in either list, and with TrackBallZoom
  // not yet on it starts no zoom.
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
    QTest::mousePress(f->Image->viewport(), b, {}, p);
    QTest::mouseRelease(f->Image->viewport(), b, {}, p);
  }
  EXPECT_EQ(tools.Downs, (std::vector<TMouseButton>{mbLeft, mbRight}));
  EXPECT_EQ(tools.Ups, (std::vector<TMouseButton>{mbLeft, mbRight}));
  EXPECT_EQ(main.AutoZooms, 0);

  DocumentWindowLook.TrackBallZoom = true;
  // From here the handlers are called directly. The middle press now starts the automatic zoom in
  // the main window and still does not reach the tool, so Downs stays at 2.
  f->ViewMouseDown(mbMiddle, ssMiddle, p.x(), p.y());
  EXPECT_EQ(main.AutoZooms, 1);
  EXPECT_EQ(tools.Downs.size(), 2u);

  // Moves with a button held reach the tool only in the active window.
  TNewImgForm* other = Open(300, 200);
  ASSERT_EQ(ActiveDocumentForm(), other);
  // Opening the second window made it the active one, so this move goes to a window in the
  // background and must not be counted.
  f->ViewMouseMove(ssLeft, p.x(), p.y());
  f->ViewMouseUp(mbLeft, 0, p.x(), p.y());
  EXPECT_EQ(tools.MoveCount, 0);
  other->ViewMouseMove(ssLeft, p.x(), p.y());
  // No button is held here. Of the two moves in the active window only the one with ssLeft counts,
  // which leaves MoveCount at 1.
  other->ViewMouseMove(0, p.x(), p.y());
  EXPECT_EQ(tools.MoveCount, 1);
}

// ConfirmSave answers 1 when the caller may go on and 0 when it must stop. Cancel gives 0 and No
// gives 1, both without saving. Yes saves and passes the outcome on, so a failed save also gives
// 0.
TEST_F(DocumentWindowTest, ConfirmSaveAsksAndSaves) {
  struct Case {
    bool NoFile;
    int Answer;
    int SaveResult;
    int Result;
    const char* Saved;
  };
  for (const Case c : {Case{false, mrCancel, 1, 0, ""}, Case{false, mrNo, 1, 1, ""},
                       Case{false, mrYes, 1, 1, "save:/tmp/<i>a&b.png"}, Case{false, mrYes, 0, 0, "save:/tmp/<i>a&b.png"},
                       Case{true, mrYes, 1, 1, "saveas:Sans titre 1"}}) {
    SCOPED_TRACE(testing::Message() << c.NoFile << " " << c.Answer << " " << c.SaveResult);
    // Starts the numbering again, so that the row without a file is named "Sans titre 1" as the
    // table expects.
    UntitledCounter = 0;
    TNewImgForm* f = Open(300, 200, c.NoFile, c.NoFile ? std::string() : "/tmp/<i>a&b.png");
    PushItem(*f);
    main.Saved.clear();
    main.SaveResult = c.SaveResult;
    // The boxes take their answers from this list in order and keep the text they would have
    // shown.
    TScriptedBoxes boxes({c.Answer});
    EXPECT_EQ(f->ConfirmSave(), c.Result);
    ASSERT_EQ(boxes.Texts.size(), 1u);
    // The box shows the carriage return as a line break.
    const std::string question = "Enregistrer les modifications avant de continuer ?";
    // Only a document with a file is named in the question, by its file name without the
    // directory. The tags and the & must arrive unchanged, not read as markup.
    EXPECT_EQ(boxes.Texts[0], c.NoFile ? question : "L'image \"<i>a&b.png\" a été modifiée.\n" + question);
    EXPECT_EQ(main.Saved.empty() ? std::string() : main.Saved[0], c.Saved);
    // Deleting the sub-window sends no close event, so the still modified document of the Cancel
    // and No rows asks nothing here.
    delete f->SubWindow();
  }
  // The format refuses to keep the document: the save dialog instead.
  TNewImgForm* f = Open(300, 200, false, "/tmp/dir/c.gif");
  PushItem(*f);
  main.Saved.clear();
  // The answer is still Yes and the document has a path, but the save now goes through the dialog,
  // which is offered the bare name c.gif instead of the full path.
  main.FormatKeepsDocument = false;
  TScriptedBoxes boxes({mrYes});
  EXPECT_EQ(f->ConfirmSave(), 1);
  EXPECT_EQ(main.Saved, (std::vector<std::string>{"saveas:c.gif"}));
  // Nothing is asked for an unmodified document.
  EXPECT_EQ(f->ConfirmSave(), 1);
  // Still one box: the second ConfirmSave returned 1 without asking, since the save just before
  // had cleared the modified state.
  EXPECT_EQ(boxes.Texts.size(), 1u);
}

TEST_F(DocumentWindowTest, ClosingIsRefusedWhileBusyAndAFailedSaveKeepsTheWindow) {
  TNewImgForm* f = Open(300, 200, false, "/tmp/a.png");
  PushItem(*f);
  // A QPointer becomes null when its object is destroyed, which lets the test ask later whether
  // the window still exists.
  QPointer<QMdiSubWindow> w = f->SubWindow();
  {
    TScriptedBoxes boxes({mrOk, mrOk});
    // The document is modified, yet a busy main window gives only its own message and no save
    // question: two closes, two boxes. Busy 1 is the running transformation and 2 the vector path
    // tool.
    main.Busy = 1;
    w->close();
    main.Busy = 2;
    w->close();
    ASSERT_EQ(boxes.Texts.size(), 2u);
    EXPECT_EQ(boxes.Texts[0],
              "Vous devez terminer la transformation en cours avant de continuer.\n(Menu contextuel, touche Entrée ou "
              "touche Echap)");
    EXPECT_EQ(boxes.Texts[1], "Vous devez fermer l'outil Tracé vectoriel avant de continuer");
  }
  main.Busy = 0;
  main.SaveResult = 0;
  {
    TScriptedBoxes boxes({mrYes});
    w->close();
    // Closing may only schedule the deletion. Delivering the deferred deletes here proves that the
    // window survives the failed save, and does not merely look alive because its deletion is
    // still waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w);
    // The failed attempt must also take back the closing mark, or the window would go on as if it
    // were being closed.
    EXPECT_FALSE(f->Closing);
  }
  {
    // SaveResult is still 0, but No does not save, so the close goes through.
    TScriptedBoxes boxes({mrNo});
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
  }
  EXPECT_TRUE(DocumentList().empty());
  EXPECT_EQ(ActiveDocumentForm(), nullptr);
}

TEST_F(DocumentWindowTest, WindowMenuEntriesShowNamesAndTheActiveWindow) {
  QMenu menu;
  // Set before the windows are opened, since each adds its own entry on opening.
  WindowMenu = &menu;
  TNewImgForm* a = Open(300, 200, false, "/tmp/R&D.png");
  TNewImgForm* b = Open(300, 200, false, "/tmp/a very long file name that goes on and on.png");
  ASSERT_EQ(menu.actions().size(), 2);
  // Qt reads a single & in a menu text as the mark of a shortcut letter, so it is doubled here.
  // The window's caption keeps the single one.
  EXPECT_EQ(a->WindowMenuItem()->text(), QStringLiteral("R&&D.png"));
  // A long name is cut after 30 characters and gets three dots: "a very long file name that goe"
  // is exactly 30. The extension is lost with the rest.
  EXPECT_EQ(b->WindowMenuItem()->text(), QStringLiteral("a very long file name that goe..."));
  EXPECT_TRUE(b->WindowMenuItem()->isChecked());
  EXPECT_FALSE(a->WindowMenuItem()->isChecked());
  a->WindowMenuItem()->trigger();
  EXPECT_EQ(ActiveDocumentForm(), a);
  EXPECT_TRUE(a->WindowMenuItem()->isChecked());
  EXPECT_FALSE(b->WindowMenuItem()->isChecked());
  a->SetWindowMenuCaption("x&y");
  EXPECT_EQ(a->WindowMenuItem()->text(), QStringLiteral("x&&y"));
  // One call has to bring the caption, the menu entry and the search by file name into step. The
  // entry text set just above is replaced.
  a->SetFileName("/home/u/P&L <draft>.zri");
  EXPECT_EQ(a->Caption(), "P&L <draft>.zri");
  EXPECT_EQ(a->WindowMenuItem()->text(), QStringLiteral("P&&L <draft>.zri"));
  EXPECT_EQ(FindDocumentByFileName("/home/u/P&L <draft>.zri"), a);
  delete a->SubWindow();
  EXPECT_EQ(menu.actions().size(), 1);
  // The menu is a local variable, so the global pointer must not outlive it.
  WindowMenu = nullptr;
}

// A window that loses activation stores whether its selection was visible and hides it. On
// activation it shows the selection again if needed and puts -1 back, meaning nothing is stored. 0
// and 1 are the stored hidden and visible states.
TEST_F(DocumentWindowTest, ActivationKeepsEachWindowsSelectionVisibility) {
  TNewImgForm* a = Open();
  a->Selection->SetSelRect({10, 10, 60, 50});
  a->Selection->Show();
  TNewImgForm* b = Open();
  EXPECT_FALSE(a->Selection->Visible());  // hidden while another is active
  EXPECT_EQ(a->SavedSelectionVisible, 1);
  a->BringToFront();
  EXPECT_EQ(ActiveDocumentForm(), a);
  EXPECT_TRUE(a->Selection->Visible());
  EXPECT_EQ(a->SavedSelectionVisible, -1);
  // b never showed a selection, so losing activation stores 0 and not 1.
  EXPECT_EQ(b->SavedSelectionVisible, 0);
}

TEST_F(DocumentWindowTest, TheBrushOutlineIsHiddenWhileTheViewRepaints) {
  TNewImgForm* f = Open();
  f->BrushCursor->Show(true);
  // Set by hand so that the outline counts as drawn wherever the mouse is. ViewDraw then has
  // something to hide.
  f->BrushCursor->Shown = true;
  f->ViewDraw(dsStart);
  EXPECT_TRUE(f->BrushCursor->HiddenByCaller);
  // The start stage notes here that an outline was drawn, and the end stage uses the note to bring
  // it back and then clears it. The two stages must therefore come as a pair.
  EXPECT_TRUE(CursorWasShown);
  f->ViewDraw(dsEnd);
  EXPECT_FALSE(f->BrushCursor->HiddenByCaller);
  EXPECT_FALSE(CursorWasShown);
}

TEST_F(DocumentWindowTest, ALayeredDocumentIsCopiedAndItsLayersFound) {
  TMyImageLayered source;
  const TBitmap bg = Picture(200, 100);
  source.Document().NewFromBitmap(&bg, nullptr, "#0");
  const TBitmap top = Picture(50, 40, clRed);
  source.Document().AddBitmapLayer(&top, nullptr, "#1", 100, {10, 10});
  TNewImgForm* f = new TNewImgForm(area.get(), false, true, 256, false, "/tmp/l.zri", &source, nullptr);
  ASSERT_EQ(f->Image->Document().Layers.Count(), 2);
  EXPECT_EQ(f->LayerPanel->ThumbnailCount(), 2);
  EXPECT_EQ(f->Image->PictureDocument().ColorCount, 256);
  // The search goes by the address of the bitmap, not by its content. The window holds a copy of
  // the source document, so its own layer is found at index 1 while the source's equal layer gives
  // -1, as does a null pointer.
  EXPECT_EQ(FindLayerIndexOfBitmap(&f->Image->Document().Layers[1].Image), 1);
  EXPECT_EQ(FindLayerIndexOfBitmap(&source.Document().Layers[1].Image), -1);
  EXPECT_EQ(FindLayerIndexOfBitmap(nullptr), -1);
}

TEST_F(DocumentWindowTest, TwoWindowsOfALayeredDocumentRender) {
  TMyImageLayered source;
  TBitmap bg(640, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      // Three bytes per pixel, so the bitmap has to be 24 bit. The products stay within a byte: at
      // x = 639 the value is 639 * 255 / 640 = 254.
      uint8_t* p = bg.ScanLine(y) + 3 * x;
      p[0] = uint8_t(x * 255 / 640), p[1] = uint8_t(y * 255 / 400), p[2] = 160;
    }
  source.Document().NewFromBitmap(&bg, nullptr, "#0");
  const TBitmap red = Picture(200, 150, clRed), lime = Picture(160, 160, clLime);
  source.Document().AddBitmapLayer(&red, nullptr, "Rouge", 80, {60, 50});
  source.Document().AddBitmapLayer(&lime, nullptr, "<b>Vert</b> & co", 100, {300, 180});
  source.Document().AppendColorLayer(clYellow, 30, "Couleur", false);
  // Index 0 is the background, so 2 is the lime layer and 3 the colour layer. Both are changed
  // before the windows open, because each window takes its copy at that moment.
  source.Document().Layers[2].Locked = 1;
  source.Document().Layers[3].Visible = 0;
  area->resize(1100, 760);
  TNewImgForm* a = new TNewImgForm(area.get(), false, true, 16777216, false, "/tmp/quatre calques.zri", &source, nullptr);
  // Changed between the two windows, so that the second one is built without the Vista look and
  // without thumbnails while the first stays as it was opened.
  DocumentWindowLook.VistaLook = false;
  DocumentWindowLook.ThumbnailSize = -1;
  TNewImgForm* b = new TNewImgForm(area.get(), false, true, 16777216, true, std::string(), &source, nullptr);
  b->SubWindow()->move(520, 260);
  b->SubWindow()->resize(560, 480);
  EXPECT_EQ(a->LayerPanel->ThumbnailCount(), 4);
  EXPECT_EQ(b->LayerPanel->ThumbnailCount(), 4);
  EXPECT_EQ(a->LayerPanel->SelectedIndex, 0);
  // Runs the event loop for a moment so that waiting paints and layout changes are done before the
  // grab.
  QTest::qWait(50);
  const QImage shot = area->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // The picture is written for looking at. The test itself only requires that the grab gave an
  // image, and compares no pixels.
  shot.save(QString::fromStdString(testing::TempDir() + "document_windows.png"));
}

TEST_F(DocumentWindowTest, LayerMovesPushTheOffsetBeforeTheMove) {
  TNewImgForm* f = Open(300, 200);
  const TBitmap top = Picture(40, 30, clRed);
  f->LayerPanel->AddImageLayer(&top, nullptr, "#1", 100, {20, 10});
  // The arrow keys move the layer only in this mode, and the view needs the focus to receive them.
  f->Image->SelectionMode = smMoveLayer;
  f->Image->setFocus();
  // Two key steps: each pushes where the layer stood before it.
  QTest::keyClick(f->Image, Qt::Key_Right);
  QTest::keyClick(f->Image, Qt::Key_Down);
  ASSERT_EQ(main.Moves.size(), 2u);
  EXPECT_EQ(main.Moves[0].X, 20);
  EXPECT_EQ(main.Moves[0].Y, 10);
  const TPoint after = f->Image->Document().Layers[1].Offset;
  EXPECT_NE(after.X, 20);
  // The second key moves only downwards, so the final X is also the X before that step, while Y
  // must still be the 10 from before it.
  EXPECT_EQ(main.Moves[1].X, after.X);
  EXPECT_EQ(main.Moves[1].Y, 10);
}

TEST_F(DocumentWindowTest, RoutinesOverAllWindowsReachEveryWindow) {
  TNewImgForm* a = Open();
  TNewImgForm* b = Open();
  SetAllDocumentBorders(true, true);
  ShowLayerIndexesInAllDocuments(true);
  SetSmoothZoomInAllDocuments(true);
  SetAutoSelectLayerInAllDocuments(true);
  ShowLayerBoundsInAllDocuments(true);
  for (TNewImgForm* f : {a, b}) {
    EXPECT_EQ(f->Image->BorderColor(), TColor(0x474747));
    EXPECT_EQ(f->Image->ShadowSize(), 4);
    EXPECT_TRUE(f->LayerPanel->ShowIndexes());
    EXPECT_EQ(f->Image->OptimizeMode(), omReduction);
    EXPECT_TRUE(f->Image->AutoSelectLayer);
    EXPECT_TRUE(f->Image->ShowLayerOutline());
  }
  // The calling window stays usable but its own layer panel is switched off too, so
  // EnableAllDocuments has to restore both the other windows and this panel.
  a->DisableOtherDocuments();
  EXPECT_TRUE(a->SubWindow()->isEnabled());
  EXPECT_FALSE(b->SubWindow()->isEnabled());
  EXPECT_FALSE(a->LayerPanel->isEnabled());
  EnableAllDocuments();
  EXPECT_TRUE(b->SubWindow()->isEnabled());
  EXPECT_TRUE(a->LayerPanel->isEnabled());

  // Windows reaching past the client are pulled back inside it.
  b->SubWindow()->setGeometry(500, 400, 600, 500);
  FitAllDocumentsInClient();
  const QSize client = area->viewport()->size();
  // The window reached to 500 + 600 = 1100. It is made smaller and not moved: the right edge ends
  // 3 pixels before the client's, and the position below is unchanged.
  EXPECT_EQ(b->SubWindow()->geometry().right() + 1, client.width() - 3);
  EXPECT_LE(b->SubWindow()->geometry().bottom() + 1, client.height() - 3);
  EXPECT_EQ(b->SubWindow()->pos(), QPoint(500, 400));
}

TEST_F(DocumentWindowTest, LayerOptionsOpenOnlyForALayerThatHasThem) {
  TNewImgForm* f = Open(300, 200);
  f->Image->SelectionMode = smMoveLayer;
  f->ViewDblClick();  // an opaque background has no options
  // A point 5 pixels below the top margin, which is inside the first row of the panel.
  const QPoint row0(f->LayerPanel->width() / 2, f->LayerPanel->TopMargin + 5);
  f->PanelDblClick(row0.x(), row0.y());
  EXPECT_EQ(main.LayerOptions, 0);
  f->Image->Document().Layers[0].Opacity = 50;  // a translucent background has
  f->PanelDblClick(row0.x(), row0.y());
  f->PanelDblClick(row0.x(), 5000);  // outside the rows
  // Only the double click on the row counted. The one at 5000 hits no row and must not fall back
  // to the selected layer.
  EXPECT_EQ(main.LayerOptions, 1);
  const TBitmap top = Picture(40, 30, clRed);
  f->LayerPanel->AddImageLayer(&top, nullptr, "#1", 100, {20, 10});
  f->ViewDblClick();
  f->Image->SelectionMode = smShape;
  f->ViewDblClick();
  // One more than before: the double click in move mode opened the options, the one in shape mode
  // did not.
  EXPECT_EQ(main.LayerOptions, 2);
}

TEST_F(DocumentWindowTest, AMaximisedWindowFitsItsZoomBesideThePanel) {
  TNewImgForm* f = Open(3000, 1000, false, std::string(), true);
  ASSERT_TRUE(f->IsMaximised());
  // Maximised, the window drops its frame, so the bevel is hidden and the panel and the view lose
  // the one pixel inset they have otherwise.
  EXPECT_FALSE(f->Bevel->isVisible());
  EXPECT_EQ(f->LayerPanel->pos(), QPoint(0, 0));
  EXPECT_EQ(f->Image->x(), f->PanelWidth());
  const double zoom = f->Image->Zoom();
  EXPECT_LT(zoom, 1.0);
  // The panel's width is taken off first. A zoom fitted to the whole client would push the right
  // part of the 3000 pixels out of view.
  EXPECT_LE(3000 * zoom, area->viewport()->width() - f->PanelWidth());
  // Restored, the Vista look frames the panel and the view again.
  f->SubWindow()->showNormal();
  EXPECT_EQ(f->LayerPanel->pos(), QPoint(1, 1));
}

TEST_F(DocumentWindowTest, AToolDialogTakesClicksOnThePictureInsteadOfTheTools) {
  TCountingTools tools;
  SetToolDispatch(&tools);
  TNewImgForm* f = Open(100, 80);
  f->Image->Document().Layers[0].Image.Canvas().Brush.Color = clRed;
  f->Image->Document().Layers[0].Image.Canvas().FillRect({0, 0, 100, 80});
  // Builds the flat picture again from the layers, so that the colour picked below is the red just
  // painted.
  f->Image->Document().FlattenToPicture(false);
  // The press is given in view coordinates. Going from picture pixel (10, 20) to the view here
  // means the handler has to convert back to exactly that pixel.
  const TPoint p = f->Image->ImageToScreenPoint({10, 20});
  QWidget dialog;
  main.Dialog = &dialog;
  main.Pipette = true;
  f->ViewMouseDown(mbLeft, ssLeft, p.X, p.Y);
  ASSERT_EQ(main.Picked.size(), 1u);
  EXPECT_EQ(main.Picked[0], clRed);
  main.Pipette = false;
  main.Plugin = true;
  f->ViewMouseDown(mbRight, ssRight, p.X, p.Y);
  ASSERT_EQ(main.Clicks.size(), 1u);
  EXPECT_EQ(main.Clicks[0].X, 10);
  EXPECT_EQ(main.Clicks[0].Y, 20);
  // Off the picture nothing is picked or forwarded.
  f->ViewMouseDown(mbLeft, ssLeft, 1, 1);
  // One pick and one click from before, nothing added by the press at (1, 1), which lies in the
  // margin.
  EXPECT_EQ(main.Picked.size() + main.Clicks.size(), 2u);
  EXPECT_TRUE(tools.Downs.empty());
  // The dialog is a local widget, so the main window must let go of it before it is destroyed.
  main.Dialog = nullptr;
}

TEST_F(DocumentWindowTest, AQuadrilateralBecomesAPolygonSelection) {
  TNewImgForm* f = Open(300, 200);
  const TPoint quad[4] = {{50, 40}, {150, 45}, {140, 120}, {55, 110}};
  // Right and bottom are exclusive: the largest corner coordinates are 150 and 120, which gives
  // 151 and 121.
  const TRect r{50, 40, 151, 121};
  f->SetQuadSelection(quad, r);
  EXPECT_TRUE(f->QuadSelection);
  EXPECT_EQ(f->Selection->Shape(), ssPolygon);
  EXPECT_EQ(f->Selection->SelRect().Left, 50);
  EXPECT_EQ(f->Selection->SelRect().Right, 151);
  // Only the selection control takes the polygon shape. The view's own selection shape stays a
  // rectangle.
  EXPECT_EQ(f->Image->SelShape(), ssRect);
  ASSERT_GE(f->Selection->Manager.PointCount(), 4);
  // The points are stored relative to the rectangle's top left corner: 50 - 50 = 0, 150 - 50 = 100
  // and, for the third point's Y, 120 - 40 = 80.
  EXPECT_EQ(f->Selection->Manager.GetPoint(0).X, 0);
  EXPECT_EQ(f->Selection->Manager.GetPoint(1).X, 100);
  EXPECT_EQ(f->Selection->Manager.GetPoint(2).Y, 80);
}
