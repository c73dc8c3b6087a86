/*
 * Shows a brush list as a combo box in which the open list and the closed face are painted by the
 * same routine, DrawItem. The delegate calls it for list rows, and paintEvent calls it for the
 * edit field after the style has drawn the frame. The combo's own items hold just captions;
 * thumbnails are looked up in the brush list by row. Rebuild must therefore run after the list
 * changes, and the list must outlive its use here.
 */
#include "document/tools/BrushCombo.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include "platform/ui/BitmapImage.h"
#include "platform/ui/SystemColors.h"

namespace {

// The list's entries as the brush list draws them.
class TBrushItemDelegate : public QStyledItemDelegate {
 public:
  // The combo is also the Qt parent and deletes the delegate, as setItemDelegate takes no
  // ownership.
  explicit TBrushItemDelegate(TBrushComboBox* Combo) : QStyledItemDelegate(Combo), combo_(Combo) {}
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    combo_->DrawItem(*Painter, Index.row(), Option.rect, (Option.state & QStyle::State_Selected) != 0, false);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(combo_->width(), BrushItemHeight);
  }

 private:
  TBrushComboBox* combo_;
};

}  // namespace

TBrushComboBox::TBrushComboBox(QWidget* Parent, const TBrushList* Brushes) : QComboBox(Parent), brushes_(Brushes) {
  setItemDelegate(new TBrushItemDelegate(this));
  setMaxVisibleItems(9);
}

void TBrushComboBox::Rebuild() {
  // Refilling changes the current index; listeners are not told, and the earlier selection is not
  // restored.
  const QSignalBlocker block(this);
  clear();
  for (const auto& item : *brushes_) addItem(QString::fromStdString(item->Caption));
}

void TBrushComboBox::DrawItem(QPainter& Painter, int Index, const QRect& Rect, bool Selected, bool EditPart) const {
  const QColor back = palette().color(QPalette::Base);
  Painter.fillRect(Rect, back);
  Painter.setPen(Selected && !EditPart ? ToQColor(TColor(0x0099FF)) : back);
  Painter.drawRect(Rect.adjusted(0, 0, -1, -1));
  // An index of -1, when nothing is selected, leaves a blank background.
  if (Index < 0 || Index >= static_cast<int>(brushes_->size())) return;
  const TBmpListItem& item = *(*brushes_)[static_cast<size_t>(Index)];
  // The closed face can be lower than a list row, so the thumbnail's square cell shrinks with it.
  const int itemHeight = std::min(BrushItemHeight, Rect.height());
  if (!item.Thumbnail.Empty()) {
    TBitmap thumb;
    BrushToBitmap(item.Thumbnail, thumb);
    const int x = (itemHeight - thumb.Width()) / 2 + Rect.left() - 1 + 1;
    const int y = (itemHeight - thumb.Height()) / 2 + Rect.top() - 1 + 1;
    Painter.drawImage(QPoint(x, y), BitmapImageView(thumb, true));
  }
  Painter.setPen(ToQColor(clWindowText));
  const QFontMetrics m(font());
  const int textTop = Rect.top() + (Rect.height() - m.height()) / 2 - 1;
  Painter.drawText(QRect(Rect.left() + itemHeight, textTop, Rect.width() - itemHeight, m.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(item.Caption));
  if (Selected) {
    QPen dotted(ToQColor(clWindowText), 1, Qt::DotLine);
    Painter.setPen(dotted);
    Painter.drawRect(Rect.adjusted(1, 1, -2, -2));
  }
}

void TBrushComboBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  option.currentIcon = QIcon();
  style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, this);
  const QRect face = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // Focus stands in for selection here: it brings the dotted frame, while EditPart suppresses the
  // coloured border.
  DrawItem(p, currentIndex(), face, hasFocus(), true);
}

