// TMainForm: the status bar's four panels and the progress display drawn
// in panel 0.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "controls/CnvDraw.h"
#include "document/model/LayeredDocument.h"
#include "document/paths/PathControl.h"
#include "document/selection/SelectionControl.h"
#include "document/view/DeformControl.h"
#include "document/view/MyGraphic.h"
#include "pixel/Progress.h"
#include "platform/ui/BitmapImage.h"
#include "shell/AppRoutines.h"
#include "controls/SpecialEdit.h"
#include "shell/MainForm.h"
#include "shell/MainStatusTexts.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

// SetStatusText and ProgressFormatText compare against this text to recognise the idle state of
// panel 0.
const std::string& ReadyText = GetTrStaReady;

std::string Trimmed(const std::string& S) {
  const size_t a = S.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  // The subtraction cannot go wrong here: a character other than a blank was found, so the last
  // one lies at or after the first.
  return S.substr(a, S.find_last_not_of(" \t") - a + 1);
}

// Paints the progress bar under panel 0's text while a long operation runs.
class TProgressPainter : public QObject {
 public:
  TProgressPainter(TMainForm& Main, QObject* Parent) : QObject(Parent), main_(Main) {}
  // The band is painted first, and returning false lets the label then paint its text over it;
  // true would swallow the text. The painter ends with its block, before the label opens its own
  // on the same widget.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && main_.ProgressPercent > 0) {
      QPainter painter(static_cast<QWidget*>(Watched));
      main_.StatusBarDrawPanel(painter);
    }
    return false;
  }

 private:
  TMainForm& main_;
};

}  // namespace

std::string ImageSizeStatusText(int Width, int Height, int ColorCount, bool Alpha) {
  char buf[96];
  if (Alpha) {
    std::snprintf(buf, sizeof buf, "%dx%d (%s)", Width, Height, "Alpha");
  } else {
    // Exactly 256 colours still prints the number; only larger counts use the flag text.
    const std::string depth = ColorCount > 256 ? GetTrStaFlagRVB : std::to_string(ColorCount);
    std::snprintf(buf, sizeof buf, "%dx%dx%s", Width, Height, depth.c_str());
  }
  return buf;
}

std::string RectStatusText(const TRect& R, bool WithRatio) {
  // Sizes come from the exclusive edges, before 1 is taken off for display: 10, 20, 110, 70 shows
  // 10:20 to 109:69 with 100 by 50 and ratio 2.000. The abs allows for reversed edges.
  const int w = std::abs(R.Right - R.Left), h = std::abs(R.Bottom - R.Top);
  if (!WithRatio) return FormatText(GetTrFmtInfoSel2, R.Left, R.Top, R.Right - 1, R.Bottom - 1, w, h);
  char ratio[32] = "?";
  if (w != 0 && h != 0) std::snprintf(ratio, sizeof ratio, "%.3f", double(w) / double(h));
  return FormatText(GetTrFmtInfoSel, R.Left, R.Top, R.Right - 1, R.Bottom - 1, w, h, std::string(ratio));
}

std::string PointerStatusText(int X, int Y) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "X:Y = %d:%d", X, Y);
  return buf;
}

std::string ProgressFormatText(const std::string& PanelText) {
  // Without a ":" find gives npos and substr keeps the whole text. "Blur... : 40%" becomes
  // "Blur..." here and "Blur : %d%%" in the end.
  std::string head = PanelText == ReadyText ? std::string() : Trimmed(PanelText.substr(0, PanelText.find(':')));
  // "..." of an operation text is not part of its name.
  while (!head.empty() && head.back() == '.') head.pop_back();
  // Dropping the dots can bare a blank, as in "Blur ...", so the text is trimmed again.
  head = Trimmed(head);
  if (head.empty()) head = GetTrStaProcessing;
  // The caption must not become a placeholder of the format.
  return EscapePercent(head) + " : %d%%";
}

std::string ProgressText(const std::string& Format, int Percent) {
  std::string out;
  for (size_t i = 0; i < Format.size(); ++i) {
    // One pass from left to right, so an escaped "%%d" comes out as "%d" and is not filled in.
    // "50%% : %d%%" with 7 gives "50% : 7%". A lone "%" is copied as it is.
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
  // The idle text and texts ending in "%", as progress steps do, are shown unchanged.
  if (t != ReadyText && !(t.size() && t.back() == '%')) t = FormatCaptionText(t, 1);
  StatusPanels[0]->setText(QString::fromStdString(t));
  // Draws at once, since a long operation may not return to the event loop for a while.
  StatusPanels[0]->repaint();
}

void TMainForm::UpdateStatusBar() {
  // The start-up's word on refused language libraries goes with its text.
  StatusPanels[0]->setToolTip(QString());
  if (!HasActiveImage()) {
    StatusPanels[0]->setText(QString::fromStdString(ReadyText));
    for (size_t i = 1; i < StatusPanels.size(); ++i) StatusPanels[i]->clear();
    if (EdiZoom) EdiZoom->SetItemIndex(0);
    return;
  }
  TLayeredDocument& doc = ActiveImage()->Document();
  // The size shown is that of the bottom layer, so the document must hold at least one layer.
  const TBitmap& bg = doc.Layers[0].Image;
  StatusPanels[1]->setText(
      QString::fromStdString(ImageSizeStatusText(bg.Width(), bg.Height(), GetColorCount(), ImageHasAlpha(true))));
  TSelectionControl* sel = ActiveSelection();
  // The first match fills panel 3: a visible selection, an edit control, the layer tool's bounds,
  // then the file name. The empty branch is right because ShowEditControlStatus has already
  // written the panel.
  if (sel && sel->Visible()) ShowRectStatus(sel->SelRect());
  else if (ShowEditControlStatus()) {
  } else if (CurrentToolState().LayerToolActive) ShowLayerBoundsStatus();
  else StatusPanels[3]->setText(QString::fromStdString(std::filesystem::path(GetActiveFileName()).filename().string()));
  if (EdiZoom) EdiZoom->update();
}

// Answers 1 for the distortion control, 2 for a visible path and 0 for neither.
// ActiveEditControlSource, when set, decides alone, so callers still check that the control
// exists.
int TMainForm::ActiveEditControl() const {
  if (ActiveEditControlSource) return ActiveEditControlSource();
  if (DistortionControl) return 1;
  if (PathTool && PathTool->Visible()) return 2;
  return 0;
}

// True means panel 3 has been written; on false UpdateStatusBar goes on to its next choice.
bool TMainForm::ShowEditControlStatus() {
  switch (ActiveEditControl()) {
    case 1:
      if (!DistortionControl) return false;
      ShowRectStatus(DistortionControl->GetBounds());
      return true;
    case 2:
      if (!PathTool) return false;
      ShowRectStatus(PathTool->GetBounds(0));
      return true;
    default:
      return false;
  }
}

void TMainForm::ShowRectStatus(const TRect& R) {
  // The ratio is shown only when no edit control is active.
  const int edit = ActiveEditControl();
  // An empty path has no rectangle to show.
  if (edit == 2 && PathTool && PathTool->VertexCount() == 0) StatusPanels[3]->setText(QStringLiteral("?"));
  else StatusPanels[3]->setText(QString::fromStdString(RectStatusText(R, edit == 0)));
}

void TMainForm::ShowLayerBoundsStatus() {
  // Only with the layer tool or the layer bounds drawn on the view. The
  // setting alone draws nothing: the layer panel's first paint reports its
  // current layer, and the file name must stay.
  if (!HasActiveImage() || !(CurrentToolState().LayerToolActive || ActiveImage()->ShowLayerOutline())) return;
  TLayeredDocument& doc = ActiveImage()->Document();
  TLayerItem* layer = doc.CurrentLayer();
  if (!layer) return;
  if (layer->Kind == lkAdjustment || layer->Kind == lkColor)
    StatusPanels[3]->setText(QString::fromStdString(std::filesystem::path(GetActiveFileName()).filename().string()));
  else StatusPanels[3]->setText(QString::fromStdString(RectStatusText(layer->GetBounds(), false)));
}

void TMainForm::ShowPointerStatus(int X, int Y) {
  if (destroyed_) return;
  StatusPanels[2]->setText(QString::fromStdString(PointerStatusText(X, Y)));
  StatusPanels[2]->repaint();
}

void TMainForm::ClearPointerStatus() {
  if (destroyed_) return;
  StatusPanels[2]->clear();
}

void TMainForm::ShowProgressBar(int Percent) {
  QLabel* p = StatusPanels[0];
  // With no bar up and nothing to show, the painter need not be installed.
  if (Percent <= 0 && !progressShown_) {
    ProgressPercent = std::max(Percent, 0);
    return;
  }
  // The property marks the label as fitted, so repeated calls do not stack filters that would each
  // paint the band.
  if (!p->property("ProgressPainter").toBool()) {
    p->installEventFilter(new TProgressPainter(*this, p));
    p->setProperty("ProgressPainter", true);
  }
  // Zero keeps a running bar alive; only a negative value ends it. That clamps to 0, which stops
  // the painter, and the update wipes the old band.
  progressShown_ = Percent >= 0;
  ProgressPercent = std::clamp(Percent, 0, 100);
  p->update();
}

void TMainForm::StatusBarDrawPanel(QPainter& Painter) {
  // The bar: the panel's left part, ProgressPercent of its width, as a glass
  // band; the label draws its text over it.
  const QRect panel = StatusPanels[0]->contentsRect();
  // Rounds down: 35 percent of 200 pixels is 70, while 1 percent of 60 is 0 and draws nothing.
  const int w = panel.width() * ProgressPercent / 100;
  if (w <= 0 || panel.height() <= 0) return;
  TPaintBuffer buffer;
  TCanvas& c = buffer.Begin(w, panel.height());
  FillGlassBand(c, TColor(0x0099FF), TRect{0, 0, w, panel.height()}, panel.height(), 0);
  buffer.Draw(Painter, panel.left(), panel.top());
}

void TMainForm::ProgressDisplay(uint8_t Stage, int Value) {
  switch (Stage) {
    case 0:
      // Only the first pass saves the panel text; a later one would save a progress text and
      // restore that at the end.
      if (!IsFirstFilterPass()) return;
      progressSavedText_ = StatusPanels[0]->text().toStdString();
      progressFormat_ = ProgressFormatText(progressSavedText_);
      break;
    case 1:
      // The percentage is set first because SetStatusText repaints at once and the band must match
      // the number.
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
  // The slideshow's steps keep the pointer as the full-screen view set it.
  if (BusyCursor && !SlideshowRunning()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Counts only the cursors really pushed, so EndProgress pops exactly those.
    ++busyDepth_;
  }
}

void TMainForm::EndProgress() {
  EndFilterProgress();
  if (ImageBrowserScanning())
    SetStatusText(GetTrStaExploring);
  else
    StatusPanels[0]->setText(QString::fromStdString(ReadyText));
  // Unwinds every pushed cursor, so one EndProgress closes several BeginProgress calls.
  while (busyDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --busyDepth_;
  }
}
