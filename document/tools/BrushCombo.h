// The owner-drawn list of the brush set: a thumbnail and the brush size per
// entry, an orange frame round the selected entry of the drop-down list.
#pragma once

#include <QComboBox>

#include "document/tools/BrushSets.h"

class TBrushComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TBrushComboBox(QWidget* Parent, const TBrushList* Brushes);
  // Refills the entries from the brush list (one per brush, captioned with its size).
  void Rebuild();
  // Draws entry Index into Rect (Selected: the list's highlighted entry;
  // EditPart: the closed box's own face).
  void DrawItem(QPainter& Painter, int Index, const QRect& Rect, bool Selected, bool EditPart) const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  const TBrushList* brushes_;
};
