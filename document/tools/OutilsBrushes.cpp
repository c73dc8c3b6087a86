// The palette's brush list: loading sets by name, the built-in brushes, the
// brush-set menu, mirroring, and the owner-drawn list that shows them.
#include <QAbstractItemView>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "document/tools/BrushCombo.h"
#include "document/tools/Outils.h"
#include "controls/Spin2.h"
#include "pixel/StretchEx.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/ControlUtils.h"
#include "platform/ui/SystemColors.h"

// ---- Loading ---------------------------------------------------------------------

void TOutilsForm::ClearBrushes() {
  ClearBrushList(brushes_);
  CBBrush->Rebuild();
}

// Falls back in three steps, each tried while the list is still empty: the named set, then the set
// called "Default", then the built-in pictures. An empty name goes straight to "Default".
void TOutilsForm::LoadBrushSet(const std::string& Name) {
  ClearBrushes();
  if (!Name.empty()) LoadBrushSetFile(Name, false);
  if (brushes_.empty()) LoadBrushSetFile("Default", false);
  if (brushes_.empty()) AddDefaultBrushes();
}

void TOutilsForm::LoadBrushSetFile(const std::string& Name, bool ClearFirst) {
  // Only a bare name is joined with the Brushes folder: a remembered value
  // or a menu entry never reaches a file elsewhere.
  const std::filesystem::path file = FindBrushSetFile(Name);
  std::error_code ec;
  // A name that resolves to no regular file returns here, before the clear, so the current
  // brushes, selection and set name stay as they were.
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return;
  if (ClearFirst) ClearBrushList(brushes_);
  AddBrushFile(brushes_, file);
  CBBrush->Rebuild();
  if (!brushes_.empty()) CBBrush->setCurrentIndex(0);
  brushSetName_ = file.stem().string();
}

void TOutilsForm::AddDefaultBrushes() {
  for (int picture : {15, 8, 9, 14, 16, 17}) {
    QImage image(QStringLiteral(":/toolicons/tip%1.png").arg(picture, 2, 10, QLatin1Char('0')));
    // A picture missing from the resources is skipped, so the list can end up shorter than the six
    // numbers.
    if (image.isNull()) continue;
    // Pictures are drawn on white; any transparency counts as white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
    TBitmap bitmap = ImageToBitmap(flat);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    AddBrush(brushes_, bitmap);
  }
  CBBrush->Rebuild();
  if (!brushes_.empty()) CBBrush->setCurrentIndex(0);
}

// Runs after the index check so that an empty list leaves Bitmap untouched. The stored brush keeps
// its size, because scaling works on the copy in Bitmap.
bool TOutilsForm::PrepareBrushSetTip(TBitmap& Bitmap) const {
  const int index = CBBrush->currentIndex();
  if (index < 0 || index >= static_cast<int>(brushes_.size())) return false;
  BrushToBitmap(brushes_[static_cast<size_t>(index)]->Brush, Bitmap);
  const int scale = SEBrushTaille->Value();
  if (scale != 100) {
    // At least one pixel remains on each side: a 3-pixel brush at 10 % gives 0.3, rounds to 0 and
    // is raised to 1. Halves round to even by default, so 25 pixels at 50 % become 12.
    const int w = std::max(1, static_cast<int>(std::nearbyint(Bitmap.Width() * scale / 100.0)));
    const int h = std::max(1, static_cast<int>(std::nearbyint(Bitmap.Height() * scale / 100.0)));
    ResizeBitmapInPlace(w, h, 2, Bitmap);
  }
  return true;
}

// ---- Menu and mirroring -----------------------------------------------------------

void TOutilsForm::FillBrushSetMenu() {
  const QList<QAction*> actions = PopFileBrush->actions();
  // Entries 0 and 1 are the reset command and the separator made in BuildPages. The old set
  // entries are deleted, since removing an action does not free it.
  for (int i = 2; i < actions.size(); ++i) {
    PopFileBrush->removeAction(actions[i]);
    delete actions[i];
  }
  for (const std::string& name : ListBrushSets()) {
    // The caption is for the eye only ("&" doubled so it shows); the real
    // name travels in the action's data.
    QString caption = QString::fromStdString(name);
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* a = PopFileBrush->addAction(caption);
    a->setData(QString::fromStdString(name));
    a->setCheckable(true);
    a->setChecked(name == brushSetName_);
  }
}

void TOutilsForm::PopBrushResetClick(QAction* Item) {
  if (!Item) return;
  const QList<QAction*> actions = PopFileBrush->actions();
  // The reset command is recognised by its place as entry 0, so it must stay first in the menu.
  if (!actions.isEmpty() && Item == actions[0]) {
    LoadBrushSet(std::string());
  } else if (Item->data().isValid()) {
    LoadBrushSetFile(Item->data().toString().toStdString(), true);
  } else {
    return;
  }
  // Selecting entry 0 from code does not emit QComboBox::activated, so CBBrushChange does not run
  // and the outline is refreshed here.
  UpdateBrushCursorInfo();
}

// Flips the selected brush in place in brushes_ and toggles the button's tag between 0 and 1.
// Forgetting the last point keeps a Shift+click from continuing the earlier stroke with the
// changed tip.
void TOutilsForm::TBSymHorzClick() {
  SetTag(TBSymHorz, GetTag(TBSymHorz) == 0 ? 1 : 0);
  const int index = CBBrush->currentIndex();
  if (index >= 0 && index < static_cast<int>(brushes_.size())) MirrorBrush(*brushes_[size_t(index)], true);
  HasLastBrushPoint = false;
  CBBrush->update();
  // The drop-down list is a separate widget, so it needs its own repaint to show the flipped
  // picture.
  if (CBBrush->view()) CBBrush->view()->update();
}

void TOutilsForm::TBSymVertClick() {
  SetTag(TBSymVert, GetTag(TBSymVert) == 0 ? 1 : 0);
  const int index = CBBrush->currentIndex();
  if (index >= 0 && index < static_cast<int>(brushes_.size())) MirrorBrush(*brushes_[size_t(index)], false);
  HasLastBrushPoint = false;
  CBBrush->update();
  if (CBBrush->view()) CBBrush->view()->update();
}

// Runs when the user picks an entry, even the one already selected. Both mirror tags restart at 0.
void TOutilsForm::CBBrushChange() {
  HasLastBrushPoint = false;
  SetTag(TBSymHorz, 0);
  SetTag(TBSymVert, 0);
  UpdateBrushCursorInfo();
}
