// TMainForm: the status bar's four panels and the progress display drawn
// in panel 0.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStatusBar>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "pixel/Progress.h"
#include "shell/AppRoutines.h"
#include "shell/MainForm.h"
#include "shell/MainStatusTexts.h"

namespace {

const char* const ReadyText = "Prêt";

std::string Trimmed(const std::string& S) {
  const size_t a = S.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return S.substr(a, S.find_last_not_of(" \t") - a + 1);
}

}  // namespace

std::string ImageSizeStatusText(int Width, int Height, int ColorCount, bool Alpha) {
  char buf[96];
  if (Alpha) {
    std::snprintf(buf, sizeof buf, "%dx%d (%s)", Width, Height, "Alpha");
  } else {
    const std::string depth = ColorCount > 256 ? std::string("16M") : std::to_string(ColorCount);
    std::snprintf(buf, sizeof buf, "%dx%dx%s", Width, Height, depth.c_str());
  }
  return buf;
}

std::string RectStatusText(const TRect& R, bool WithRatio) {
  const int w = std::abs(R.Right - R.Left), h = std::abs(R.Bottom - R.Top);
  char buf[160];
  if (!WithRatio) {
    std::snprintf(buf, sizeof buf, "%d:%d => %d:%d (L=%d  H=%d)", R.Left, R.Top, R.Right - 1, R.Bottom - 1, w, h);
    return buf;
  }
  char ratio[32] = "?";
  if (w != 0 && h != 0) std::snprintf(ratio, sizeof ratio, "%.3f", double(w) / double(h));
  std::snprintf(buf, sizeof buf, "%d:%d => %d:%d (L=%d  H=%d  L/H=%s)", R.Left, R.Top, R.Right - 1, R.Bottom - 1, w, h,
                ratio);
  return buf;
}

std::string PointerStatusText(int X, int Y) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "X:Y = %d:%d", X, Y);
  return buf;
}

std::string ProgressFormatText(const std::string& PanelText) {
  std::string head = PanelText == ReadyText ? std::string() : Trimmed(PanelText.substr(0, PanelText.find(':')));
  // "..." of an operation text is not part of its name.
  while (!head.empty() && head.back() == '.') head.pop_back();
  head = Trimmed(head);
  if (head.empty()) head = "Traitement en cours";
  return head + " : %d%%";
}

std::string ProgressText(const std::string& Format, int Percent) {
  std::string out;
  for (size_t i = 0; i < Format.size(); ++i) {
    if (Format.compare(i, 2, "%d") == 0) {
      out += std::to_string(Percent);
      ++i;
    } else if (Format.compare(i, 2, "%%") == 0) {
      out += '%';
      ++i;
    } else {
      out += Format[i];
    }
  }
  return out;
}

void TMainForm::SetStatusText(const std::string& Text) {
  std::string t = Text;
  if (t != ReadyText && !(t.size() && t.back() == '%')) t = FormatCaptionText(t, 1);
  StatusPanels[0]->setText(QString::fromStdString(t));
  StatusPanels[0]->repaint();
}

void TMainForm::UpdateStatusBar() {
  if (!HasActiveImage()) {
    StatusPanels[0]->setText(QString::fromUtf8(ReadyText));
    for (size_t i = 1; i < StatusPanels.size(); ++i) StatusPanels[i]->clear();
    if (EdiZoom) EdiZoom->setCurrentIndex(0);
    return;
  }
  TLayeredDocument& doc = ActiveImage()->Document();
  const TBitmap& bg = doc.Layers[0].Image;
  StatusPanels[1]->setText(
      QString::fromStdString(ImageSizeStatusText(bg.Width(), bg.Height(), GetColorCount(), ImageHasAlpha(true))));
  TSelectionControl* sel = ActiveSelection();
  if (sel && sel->Visible()) ShowRectStatus(sel->SelRect());
  else StatusPanels[3]->setText(QString::fromStdString(std::filesystem::path(GetActiveFileName()).filename().string()));
  if (EdiZoom) EdiZoom->update();
}

void TMainForm::ShowRectStatus(const TRect& R) {
  const int edit = ActiveEditControlSource ? ActiveEditControlSource() : 0;
  StatusPanels[3]->setText(QString::fromStdString(RectStatusText(R, edit == 0)));
}

void TMainForm::ShowLayerBoundsStatus() {
  if (!HasActiveImage()) return;
  TLayeredDocument& doc = ActiveImage()->Document();
  TLayerItem* layer = doc.CurrentLayer();
  if (!layer) return;
  if (layer->Kind == lkAdjustment || layer->Kind == lkColor)
    StatusPanels[3]->setText(QString::fromStdString(std::filesystem::path(GetActiveFileName()).filename().string()));
  else StatusPanels[3]->setText(QString::fromStdString(RectStatusText(layer->GetBounds(), false)));
}

void TMainForm::ShowPointerStatus(int X, int Y) {
  StatusPanels[2]->setText(QString::fromStdString(PointerStatusText(X, Y)));
  StatusPanels[2]->repaint();
}

void TMainForm::ClearPointerStatus() {
  if (destroyed_) return;
  StatusPanels[2]->clear();
}

void TMainForm::ShowProgressBar(int Percent) {
  ProgressPercent = Percent;
  QLabel* p = StatusPanels[0];
  if (Percent <= 0 && !progressShown_) return;
  if (Percent < 0) {
    p->setStyleSheet(QString());
    progressShown_ = false;
    return;
  }
  progressShown_ = true;
  // The bar: the panel's left part, Percent of its width.
  const double f = std::clamp(Percent, 0, 100) / 100.0;
  p->setStyleSheet(QStringLiteral("QLabel { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ff9900, "
                                  "stop:%1 #ff9900, stop:%2 transparent, stop:1 transparent); }")
                       .arg(f)
                       .arg(std::min(1.0, f + 0.0001)));
}

void TMainForm::ProgressDisplay(uint8_t Stage, int Value) {
  switch (Stage) {
    case 0:
      if (!IsFirstFilterPass()) return;
      progressSavedText_ = StatusPanels[0]->text().toStdString();
      progressFormat_ = ProgressFormatText(progressSavedText_);
      break;
    case 1:
      ShowProgressBar(Value);
      SetStatusText(ProgressText(progressFormat_, Value));
      break;
    default:
      if (!IsLastFilterPass()) return;
      ShowProgressBar(-1);
      ProgressPercent = 0;
      StatusPanels[0]->setText(QString::fromStdString(progressSavedText_));
      break;
  }
}

void TMainForm::BeginProgress(const std::string& StatusText, bool BusyCursor) {
  SetStatusText(StatusText);
  if (BusyCursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busyDepth_;
  }
}

void TMainForm::EndProgress() {
  EndFilterProgress();
  StatusPanels[0]->setText(QString::fromUtf8(ReadyText));
  while (busyDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --busyDepth_;
  }
}
