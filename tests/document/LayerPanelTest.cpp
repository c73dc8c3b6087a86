// The layer panel: thumbnail geometry and content, the facade keeping the
// thumbnails in step with the layers, framing of the current row, dragging
// rows, the layer menu's re-open guard and the icons of locked and hidden
// layers. The panel is rendered into a bitmap and probed.
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "WindowTestSupport.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "platform/core/Clock.h"
#include "platform/ui/BitmapImage.h"

namespace {

// Used for layer pictures and for masks alike. The rectangle's right and bottom edges are
// exclusive, so {0, 0, W, H} covers the whole bitmap.
TBitmap Solid(int W, int H, TColor C) {
  TBitmap b(W, H);
  b.Canvas().Brush.Color = C;
  b.Canvas().FillRect({0, 0, W, H});
  return b;
}

// Reads one pixel of a bitmap with three bytes per pixel, stored blue, green, red, while TColor
// keeps red in the low byte. clRed is stored as 0, 0, 255 and comes back as 0x0000FF. X and Y are
// not checked, so callers must stay inside the bitmap.
TColor PixelAt(const TBitmap& B, int X, int Y) {
  const uint8_t* p = B.ScanLine(Y) + 3 * X;
  return TColor(p[2] | (p[1] << 8) | (p[0] << 16));
}

// A panel over its own view; the list picture is ListWidth wide (no film
// border, Margin 3, shadow 4).
struct TPanel {
  explicit TPanel(int ListWidth = 120, int Height = 600) {
    LoadProgramCursors();
    panel = new TLayerNavigator(&host, view);
    // The panel width is worked back from the wanted picture width: 120 + 2 + 2 * 3 + 4 = 132
    // pixels by default. A change to the panel's margins or shadow must keep this sum in step, or
    // ListWidth() no longer returns 120.
    panel->resize(ListWidth + 2 + 2 * panel->Margin + panel->ShadowSize, Height);
    host.resize(panel->size());
    host.show();
  }
  void Background(int W, int H, TColor C = clWhite) {
    const TBitmap b = Solid(W, H, C);
    panel->SetSingleLayer(&b, nullptr, "#0");
  }
  // Returns the index of the new layer, which goes directly above the current one and becomes
  // current itself. Repeated calls therefore stack upwards from the background: 1, 2, 3.
  int Add(int W, int H, TColor C, TPoint Offset = {0, 0}, const std::string& Name = "#1") {
    const TBitmap b = Solid(W, H, C);
    return panel->AddImageLayer(&b, nullptr, Name, 100, Offset);
  }
  TLayeredDocument& Doc() { return view.Document(); }
  // Painting is not free of side effects: it also carries out a thumbnail rebuild left pending by
  // SuspendThumbnails(false), so a test can call this just for that.
  TBitmap Render() {
    TBitmap b;
    panel->PaintTo(b);
    return b;
  }
  // The client point in the middle of the row showing Layer.
  QPoint RowCentre(int Layer) const {
    // Rows run from the top layer down, so the same mapping turns a layer into its row: with four
    // layers, layer 3 is row 0 and the background is row 3. Subtracting TopRow allows for
    // scrolling; a layer scrolled out of view gives a point outside the visible rows.
    const int row = panel->RowToLayer(Layer);
    return QPoint(panel->width() / 2, panel->TopMargin + (row - panel->TopRow) * panel->RowHeight() + panel->RowHeight() / 2);
  }

  QWidget host;
  TMyImageLayered view;
  // Created with host as its parent, so Qt deletes it together with host and nothing here may
  // delete it.
  TLayerNavigator* panel;
};

}  // namespace

// The picture is 120 x 90 and a thumbnail may take up at most 114 x 84 of it, three pixels less on
// each side. Larger documents shrink to fit with their proportions kept, smaller ones are not
// enlarged.
TEST(LayerPanelTest, ThumbnailGeometryFitsTheDocumentInTheListPicture) {
  struct Case {
    int W, H;
    int ThumbW, ThumbH;
    // Distance between document pixels per thumbnail pixel, taken on the side that limits the fit:
    // (1000 - 1) / 114 for a wide document, (1000 - 1) / 84 for a tall one.
    double Scale;
  };
  // 1000 x 500 is limited by its width and gets 114 x 57; 500 x 1000 is limited by its height and
  // gets 42 x 84. For 3000 x 1 the height would come to 0.04, so it is held at 1.
  for (const Case c : {Case{1000, 500, 114, 57, 999.0 / 114}, Case{20, 10, 20, 10, 1.0},
                       Case{500, 1000, 42, 84, 999.0 / 84}, Case{1, 1, 1, 1, 1.0}, Case{3000, 1, 114, 1, 2999.0 / 114}}) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    TPanel p;
    p.Background(c.W, c.H);
    EXPECT_EQ(p.panel->ListWidth(), 120);
    EXPECT_EQ(p.panel->ListHeight(), 90);
    EXPECT_EQ(p.panel->ThumbWidth, c.ThumbW);
    EXPECT_EQ(p.panel->ThumbHeight, c.ThumbH);
    EXPECT_DOUBLE_EQ(p.panel->Scale, c.Scale);
  }
}

TEST(LayerPanelTest, ThumbnailsShowTheLayersAtTheirPlace) {
  TPanel p;
  p.Background(20, 10, clBlue);
  // A 20 x 10 document is drawn at its own size in the middle of the picture.
  const TBitmap& t0 = p.panel->Thumbnail(0);
  // This gives (50, 40), so the document covers columns 50 to 69 and rows 40 to 49. The frame is
  // the single pixel round that, at column 49 on the left, and column 48 is already the white
  // surround.
  const int cx = (120 - 20) / 2, cy = (90 - 10) / 2;
  EXPECT_EQ(PixelAt(t0, cx, cy), clBlue);
  EXPECT_EQ(PixelAt(t0, cx + 19, cy + 9), clBlue);
  EXPECT_EQ(PixelAt(t0, cx - 1, cy), clSilver);  // the frame
  EXPECT_EQ(PixelAt(t0, cx + 20, cy + 10), clSilver);
  EXPECT_EQ(PixelAt(t0, cx - 2, cy), clWhite);

  // A half-transparent layer over the right half: the checker shows through
  // its mask where it is transparent.
  const TBitmap img = Solid(10, 10, clRed);
  // In a mask black is opaque and white transparent. Only rows 5 to 9 are turned white, which
  // hides the lower half of the layer.
  TBitmap mask = Solid(10, 10, clBlack);
  mask.Canvas().Brush.Color = clWhite;
  mask.Canvas().FillRect({0, 5, 10, 10});
  p.panel->AddImageLayer(&img, &mask, "#1", 100, {10, 0});
  const TBitmap& t1 = p.panel->Thumbnail(1);
  // The layer starts at document column 10. (12, 2) lies in its opaque half, (12, 7) in its
  // transparent half, and (2, 2) is left of the layer altogether.
  EXPECT_EQ(PixelAt(t1, cx + 12, cy + 2), clRed);
  EXPECT_NE(PixelAt(t1, cx + 12, cy + 7), clRed);
  EXPECT_NE(PixelAt(t1, cx + 2, cy + 2), clRed);

  // After a stroke only that layer's picture is rebuilt.
  p.Doc().Layers[1].Image.Canvas().Brush.Color = clLime;
  p.Doc().Layers[1].Image.Canvas().FillRect({0, 0, 10, 10});
  // Painting straight into the layer's image does not reach the panel, so the thumbnail stays red
  // until UpdateThumbnail is called for that layer.
  EXPECT_EQ(PixelAt(p.panel->Thumbnail(1), cx + 12, cy + 2), clRed);
  p.panel->UpdateThumbnail(1);
  EXPECT_EQ(PixelAt(p.panel->Thumbnail(1), cx + 12, cy + 2), clLime);
  // While suspended, UpdateThumbnail leaves the picture as it was, so the thumbnail below is still
  // lime although the layer is red again.
  p.panel->SuspendThumbnails(true);
  p.Doc().Layers[1].Image.Canvas().Brush.Color = clRed;
  p.Doc().Layers[1].Image.Canvas().FillRect({0, 0, 10, 10});
  p.panel->UpdateThumbnail(1);
  EXPECT_EQ(PixelAt(p.panel->Thumbnail(1), cx + 12, cy + 2), clLime);
  p.panel->SuspendThumbnails(false);  // a rebuild at the next paint
  p.Render();
  EXPECT_EQ(PixelAt(p.panel->Thumbnail(1), cx + 12, cy + 2), clRed);
}

TEST(LayerPanelTest, ALayerReachingPastTheDocumentShowsItsPartInside) {
  TPanel p;
  p.Background(20, 10);
  TBitmap wide = Solid(4000, 10, clBlue);
  wide.Canvas().Brush.Color = clRed;
  wide.Canvas().FillRect({2000, 0, 4000, 10});
  // Document column x shows layer column x + 2000, so columns 2000 to 2019 are visible and all
  // red. An error of one column to the left would bring in blue from column 1999.
  p.panel->AddImageLayer(&wide, nullptr, "#1", 100, {-2000, 0});
  const TBitmap& t = p.panel->Thumbnail(1);
  const int cx = (120 - 20) / 2, cy = (90 - 10) / 2;
  for (int x = 0; x < 20; ++x) EXPECT_EQ(PixelAt(t, cx + x, cy + 5), clRed) << x;
}

TEST(LayerPanelTest, LockAndHideIconsSitInTheirCorners) {
  TPanel p;
  p.Background(100, 80);
  p.Add(30, 30, clRed);
  TLayerItem& L = p.Doc().Layers[1];
  L.Locked = 1;
  L.Visible = 0;
  // The flags were written directly to the document, so the thumbnail has to be rebuilt before its
  // icons can be compared.
  p.panel->UpdateThumbnail(1);
  const TBitmap& t = p.panel->Thumbnail(1);
  const TNavigatorIcons& icons = NavigatorIcons();
  const int w = t.Width(), h = t.Height();
  // Both icons are 21 x 21 and keep one pixel clear of the edges. In the 120 x 90 picture the lock
  // covers columns 98 to 118, the hide icon columns 1 to 21, and both cover rows 68 to 88.
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) {
      ASSERT_EQ(PixelAt(t, w - 22 + x, h - 22 + y), PixelAt(icons.Lock, x, y)) << x << "," << y;
      ASSERT_EQ(PixelAt(t, 1 + x, h - 22 + y), PixelAt(icons.Hide, x, y)) << x << "," << y;
    }
  // Text and colour layers show their kind's icon, the colour in a swatch.
  const int colour = p.panel->AddColorLayer(clYellow, 100, "c", false);
  const TBitmap& tc = p.panel->Thumbnail(colour);
  // A 33 x 33 icon centred in the picture starts at (43, 28). The swatch inside it reaches from
  // (5, 5) to (27, 22) inclusive, and (28, 23) is icon again.
  const int ix = (w - 33) / 2, iy = (h - 33) / 2;
  EXPECT_EQ(PixelAt(tc, ix + 5, iy + 5), clYellow);
  EXPECT_EQ(PixelAt(tc, ix + 27, iy + 22), clYellow);
  EXPECT_EQ(PixelAt(tc, ix + 28, iy + 23), PixelAt(icons.Params, 28, 23));
}

TEST(LayerPanelTest, FacadeKeepsThumbnailsInStepWithTheLayers) {
  TPanel p;
  p.Background(100, 50, clBlue);
  int selects = 0;
  QObject::connect(p.panel, &TLayerNavigator::OnSelectLayer, [&] { ++selects; });
  EXPECT_EQ(p.Add(10, 10, clRed, {0, 0}, "red"), 1);
  EXPECT_EQ(p.Add(10, 10, clLime, {0, 0}, "lime"), 2);
  // Added just above the current layer.
  p.Doc().SetCurrentLayerIndex(1);
  // Setting the index changes the document only; this call brings the panel's selection after it.
  // The next layer then goes in at 2 and pushes lime up to 3.
  p.panel->SyncCurrentLayer();
  EXPECT_EQ(p.Add(10, 10, clYellow, {0, 0}, "yellow"), 2);
  EXPECT_EQ(p.Doc().Layers[2].Name, "yellow");
  EXPECT_EQ(p.panel->SelectedIndex, 2);
  // Three adds and one sync follow the connection. The count is a lower bound, so additional
  // signals are allowed.
  EXPECT_GE(selects, 4);
  // Probes one pixel inside the thumbnail's top left corner. The 100 x 50 document is drawn at its
  // own size, so that is (11, 21), which the 10 x 10 layers at the origin cover.
  auto colourOf = [&](int i) {
    const TBitmap& t = p.panel->Thumbnail(i);
    return PixelAt(t, (t.Width() - p.panel->ThumbWidth) / 2 + 1, (t.Height() - p.panel->ThumbHeight) / 2 + 1);
  };
  EXPECT_EQ(colourOf(2), clYellow);
  EXPECT_EQ(colourOf(3), clLime);

  // Lime leaves index 3 and enters at 1, moving red to 2 and yellow to 3.
  p.panel->MoveLayer(3, 1, false);
  EXPECT_EQ(p.Doc().Layers[1].Name, "lime");
  EXPECT_EQ(colourOf(1), clLime);
  EXPECT_EQ(colourOf(2), clRed);
  // The background never moves; indexes outside the list change nothing.
  for (TPoint m : {TPoint{0, 2}, TPoint{2, 0}, TPoint{4, 1}, TPoint{1, 4}, TPoint{-1, 1}}) {
    p.panel->MoveLayer(m.X, m.Y, true);
    EXPECT_EQ(p.Doc().Layers[1].Name, "lime");
  }

  EXPECT_EQ(p.panel->DuplicateLayer(1, "copy"), 2);
  EXPECT_EQ(colourOf(2), clLime);
  // The copy made five layers and this brings them back to four; the following call for index 0 is
  // ignored, so the count stays there.
  p.panel->DeleteLayer(2);
  p.panel->DeleteLayer(0);  // only through DeleteBackground
  EXPECT_EQ(p.panel->ThumbnailCount(), 4);
  // Yellow at 3 is merged into red at 2, leaving the background, lime and the merged layer.
  p.Doc().SetCurrentLayerIndex(3);
  p.panel->MergeDown(false);
  EXPECT_EQ(p.Doc().Layers.Count(), 3);
  EXPECT_EQ(p.panel->ThumbnailCount(), 3);
  p.panel->DeleteBackground(false);
  EXPECT_EQ(p.panel->ThumbnailCount(), 2);
  const TBitmap bg = Solid(100, 50, clBlue);
  p.panel->InsertBackground(&bg, nullptr, "new", false);
  EXPECT_EQ(p.panel->ThumbnailCount(), 3);
  EXPECT_EQ(colourOf(0), clBlue);
  EXPECT_EQ(p.panel->SelectedIndex, 0);
  for (int i = 0; i < p.panel->ThumbnailCount(); ++i) EXPECT_EQ(p.panel->Thumbnail(i).Width(), 120);
}

TEST(LayerPanelTest, TheCurrentRowIsFramedOnlyWithSeveralLayers) {
  TPanel p;
  p.panel->DragColor = TColor(0x0099FF);
  p.Background(100, 75);
  // The frame of the current row (Margin 3, shadow 4).
  const int l = p.panel->Margin - 1 + p.panel->ShadowSize / 2, t = p.panel->Margin - 1 + p.panel->ShadowSize / 2;
  // Both coordinates come to 3 - 1 + 4 / 2 = 4. With the background alone this corner must stay
  // unframed.
  EXPECT_NE(PixelAt(p.Render(), l, t), TColor(0x0099FF));
  p.Add(20, 20, clRed);
  const TBitmap b = p.Render();
  EXPECT_EQ(PixelAt(b, l, t), TColor(0x0099FF));
  EXPECT_EQ(PixelAt(b, l + 1, t + 1), TColor(0x0099FF));
  // The opposite corner, (127, 97). The frame is two pixels thick and encloses the 120 x 90
  // picture, so it measures 124 x 94 from (4, 4).
  EXPECT_EQ(PixelAt(b, l + 120 + 3, t + 90 + 3), TColor(0x0099FF));
  // The background's row below is not framed.
  const int t2 = t + p.panel->RowHeight();
  EXPECT_NE(PixelAt(b, l, t2), TColor(0x0099FF));
  // The rows map back to their layers.
  EXPECT_EQ(p.panel->LayerAtPoint(p.RowCentre(1).x(), p.RowCentre(1).y()), 1);
  EXPECT_EQ(p.panel->LayerAtPoint(p.RowCentre(0).x(), p.RowCentre(0).y()), 0);
  // Two layers fill two rows; a point below them belongs to no layer.
  EXPECT_EQ(p.panel->LayerAtPoint(5, 2 * p.panel->RowHeight() + 5), -1);
  QImage shot = BitmapToImage(b);
  shot.save(QString::fromStdString(testing::TempDir() + "layer_panel.png"));
}

TEST(LayerPanelTest, DraggingARowNeedsThreeLayersAndFourPixels) {
  struct Case {
    int Layers;
    int From;
    int Step;  // pixels of the first move
    bool Drags;
  };
  // The first two cases sit on either side of the four-pixel threshold. The others move far enough
  // but are refused, one for having a single layer above the background, one for starting on the
  // background itself.
  for (const Case c : {Case{3, 2, 4, true}, Case{3, 2, 3, false}, Case{2, 1, 10, false}, Case{3, 0, 10, false}}) {
    SCOPED_TRACE(testing::Message() << c.Layers << " layers from " << c.From << " by " << c.Step);
    TPanel p;
    p.Background(100, 75);
    for (int i = 1; i < c.Layers; ++i) p.Add(10, 10, clRed, {0, 0}, "#" + std::to_string(i));
    std::vector<TPoint> moves;
    QObject::connect(p.panel, &TLayerNavigator::OnChangeLayerIndex,
                     [&](int From, int To) { moves.push_back({From, To}); });
    const QPoint start = p.RowCentre(c.From);
    QTest::mousePress(p.panel, Qt::LeftButton, {}, start);
    EXPECT_EQ(p.Doc().CurrentLayerIndex, c.From);  // the press selects
    QTest::mouseMove(p.panel, start + QPoint(0, c.Step));
    EXPECT_EQ(p.panel->DragState == 2, c.Drags);
  }
  // A drag from the top layer onto layer 1 moves it there and reports it;
  // a drop on the background or outside leaves it.
  TPanel p;
  p.Background(100, 75);
  for (int i = 1; i < 4; ++i) p.Add(10, 10, clRed, {0, 0}, "#" + std::to_string(i));
  std::vector<TPoint> moves;
  QObject::connect(p.panel, &TLayerNavigator::OnChangeLayerIndex,
                   [&](int From, int To) { moves.push_back({From, To}); });
  // The order matters: the first two drops change nothing, so each round still finds #3 at index
  // 3. The drop that moves it has to come last.
  for (int target : {0, -1, 1}) {
    const QPoint start = p.RowCentre(3), end = target < 0 ? QPoint(5, 2000) : p.RowCentre(target);
    QTest::mousePress(p.panel, Qt::LeftButton, {}, start);
    // A first short move passes the threshold and starts the drag before the pointer goes to its
    // target.
    QTest::mouseMove(p.panel, start + QPoint(0, 8));
    QTest::mouseMove(p.panel, end);
    QTest::mouseRelease(p.panel, Qt::LeftButton, {}, end);
    EXPECT_EQ(p.panel->DragState, 0);
  }
  EXPECT_EQ(p.Doc().Layers[1].Name, "#3");
  EXPECT_EQ(p.Doc().CurrentLayerIndex, 1);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().X, 3);
  EXPECT_EQ(moves.back().Y, 1);
}

TEST(LayerPanelTest, DropMarkerShowsWhereTheLayerGoes) {
  TPanel p;
  p.panel->DragColor = clRed;
  p.Background(100, 75, clBlue);
  for (int i = 1; i < 4; ++i) p.Add(10, 10, clLime, {0, 0}, "#" + std::to_string(i));
  const QPoint start = p.RowCentre(3), over = p.RowCentre(1);
  // The button stays down until the marker has been probed, because the release ends the drag and
  // removes it.
  QTest::mousePress(p.panel, Qt::LeftButton, {}, start);
  QTest::mouseMove(p.panel, start + QPoint(0, 8));
  QTest::mouseMove(p.panel, over);
  ASSERT_EQ(p.panel->DragTo, 1);
  // Below the press: the bar under the target's picture.
  const int y = (p.panel->RowToLayer(1) - p.panel->TopRow) * p.panel->RowHeight() + p.panel->TopMargin +
                p.panel->ListHeight() + p.panel->Margin + 2;
  // (132 - 120 - 4) / 2 - 1 = 3, the left end of the marker. The bar is two pixels high, and the
  // end square also reaches above it.
  const int x = (p.panel->width() - p.panel->ListWidth() - p.panel->ShadowSize) / 2 - 1;
  const TBitmap b = p.Render();
  EXPECT_EQ(PixelAt(b, x + 10, y), clRed);
  EXPECT_EQ(PixelAt(b, x + 10, y + 1), clRed);
  EXPECT_EQ(PixelAt(b, x, y - 1), clRed);  // the end square
  QTest::mouseRelease(p.panel, Qt::LeftButton, {}, over);
  EXPECT_NE(PixelAt(p.Render(), x + 10, y), clRed);
}

TEST(LayerPanelTest, TheLayerMenuListsLayersAndIsNotReopenedWithinThreeTenths) {
  TFakeClock clock;
  // Installed before the panel is built and put back at the end, since clock is a local object.
  const TClock* previous = SetClock(&clock);
  TPanel p(120, 200);  // short: the button bar shows
  p.Background(100, 75);
  p.Add(10, 10, clRed, {0, 0}, "a&b");
  p.Add(10, 10, clRed, {0, 0}, "<b>top</b>");
  ASSERT_FALSE(p.panel->MenuButton->isHidden());
  p.panel->BuildLayerMenu();
  QMenu* menu = p.panel->LayerMenu();
  ASSERT_EQ(menu->actions().size(), 4);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("2. <b>top</b>"));
  // Qt reads a single ampersand in a menu text as a shortcut mark, so the name's own one is
  // doubled. Angle brackets are passed on as plain text.
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("1. a&&b"));
  EXPECT_TRUE(menu->actions()[2]->isSeparator());
  EXPECT_EQ(menu->defaultAction(), menu->actions()[0]);

  int shown = 0;
  // Runs at every opening, so each menu that does open also closes itself. Without the queued key
  // press ShowLayerMenu would wait for a user.
  QObject::connect(menu, &QMenu::aboutToShow, [&] {
    ++shown;
    // Picks the background from inside the menu's loop.
    QTimer::singleShot(0, menu, [menu] {
      // Entry 3 is the background, after the two layers and the separator.
      menu->setActiveAction(menu->actions()[3]);
      QTest::keyClick(menu, Qt::Key_Return);
    });
  });
  p.panel->ShowLayerMenu();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(p.Doc().CurrentLayerIndex, 0);
  // 299 ms after closing the request is ignored; one more makes 300 and the menu opens again.
  clock.AdvanceMs(299);
  p.panel->ShowLayerMenu();
  EXPECT_EQ(shown, 1);
  clock.AdvanceMs(1);
  p.panel->ShowLayerMenu();
  EXPECT_EQ(shown, 2);
  SetClock(previous);
}

TEST(LayerPanelTest, ScrollButtonsFollowTheRows) {
  TPanel p(120, 260);
  p.Background(100, 75);
  for (int i = 1; i < 6; ++i) p.Add(10, 10, clRed, {0, 0}, "#" + std::to_string(i));
  ASSERT_LT(p.panel->VisibleRows(false), 6);
  // The current (top) layer shows in the first row.
  EXPECT_EQ(p.panel->TopRow, 0);
  EXPECT_FALSE(p.panel->UpButton->isEnabled());
  EXPECT_TRUE(p.panel->DownButton->isEnabled());
  p.Doc().SetCurrentLayerIndex(0);
  // Tells the panel of the index set in the document, whereupon it scrolls until the background in
  // row 5, the last of six, is visible.
  p.panel->LayerChanged();
  EXPECT_EQ(p.panel->LastVisibleRow(), 5);
  EXPECT_TRUE(p.panel->UpButton->isEnabled());
  EXPECT_FALSE(p.panel->DownButton->isEnabled());
  const int top = p.panel->TopRow;
  // Already at the end, so TopRow must not move; scrolling up then goes back by exactly one row.
  p.panel->ScrollDown();
  EXPECT_EQ(p.panel->TopRow, top);
  p.panel->ScrollUp();
  EXPECT_EQ(p.panel->TopRow, top - 1);
  // Tall enough for every row: no bar.
  p.panel->resize(p.panel->width(), p.panel->ContentHeight() + 10);
  EXPECT_TRUE(p.panel->MenuButton->isHidden());
  // The list had been scrolled; once all rows fit it returns to the first.
  EXPECT_EQ(p.panel->TopRow, 0);
}
