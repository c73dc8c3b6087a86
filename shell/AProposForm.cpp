// The about box and splash screen.
#include "shell/AProposForm.h"

#include <algorithm>

#include <QDate>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include "controls/FoncUtils.h"
#include "controls/MyBevel.h"
#include "platform/ui/ControlUtils.h"
#include "shell/UiServices.h"

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// A start-up step as a caption: plain, first letter upper-cased, "..."
// appended (kept when the text already ends with it).
QString StepCaption(const std::string& Text) {
  QString s = QString::fromStdString(CaptionToPlainText(Text));
  // The first character is changed next, so an empty text has to leave here; it also shows no lone
  // dots.
  if (s.isEmpty()) return s;
  s[0] = s[0].toUpper();
  return s + QStringLiteral("...");
}

}  // namespace

QPixmap AboutPicture(int Width, int Height) {
  // A pixmap of zero size cannot be painted on, hence at least 1 x 1.
  QPixmap pm(qMax(1, Width), qMax(1, Height));
  QPainter p(&pm);
  QLinearGradient g(0, 0, Width, Height);
  g.setColorAt(0, QColor(0x1b, 0x2a, 0x49));
  g.setColorAt(1, QColor(0x73, 0xac, 0xc3));
  p.fillRect(pm.rect(), g);
  // A few overlapping translucent layers: what the program edits.
  p.setRenderHint(QPainter::Antialiasing);
  const QColor layers[] = {QColor(255, 190, 60, 150), QColor(220, 80, 90, 140), QColor(120, 220, 140, 130)};
  for (int i = 0; i < 3; ++i) {
    p.setPen(Qt::NoPen);
    p.setBrush(layers[i]);
    // Each rectangle moves 18 right and 16 down from the last. At 350 x 111 they start at x 238,
    // 256 and 274, and the third ends at 334 x 92, inside the picture.
    p.drawRoundedRect(QRectF(Width - 112 + i * 18, 14 + i * 16, 60, 46), 6, 6);
  }
  QFont f(QStringLiteral("DejaVu Serif"));
  // A third of the height, so 37 pixels at a height of 111, and no less than 8 for tiny pictures.
  f.setPixelSize(qMax(8, Height / 3));
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(16, 0, Width - 16, Height), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Brindlewick"));
  return pm;
}

TAProposForm::TAProposForm(QWidget* Owner) : TDialogFormEx(Owner) {
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setFixedSize(384, 320);
  PnlFond = new QWidget(this);
  PnlFond->setGeometry(0, 0, 384, 320);
  PnlFond->setObjectName(QStringLiteral("PnlFond"));
  PnlImg = new QLabel(PnlFond);
  PnlImg->setObjectName(QStringLiteral("PnlImg"));
  PnlImg->setGeometry(16, 16, 352, 113);
  PnlImg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PnlImg->setStyleSheet(QStringLiteral("background: black"));
  Image = new QLabel(PnlImg);
  Image->setObjectName(QStringLiteral("Image"));
  // One pixel smaller than the panel on each side, which leaves its sunken frame visible.
  Image->setGeometry(1, 1, 350, 111);
  Image->setPixmap(AboutPicture(350, 111));

  auto label = [this](const char* name, int x, int y) {
    auto* l = new QLabel(PnlFond);
    l->setObjectName(Q(name));
    l->setTextFormat(Qt::PlainText);
    l->move(x, y);
    return l;
  };
  LblCaption = label("LblCaption", 16, 144);
  LblDate = label("LblDate", 16, 170);
  LblAuthor = label("LblAuthor", 16, 188);
  LblSite = label("LblSite", 16, 208);
  LblSite->setCursor(Qt::PointingHandCursor);
  Separator = new TMyBevel(PnlFond);
  Separator->setObjectName(QStringLiteral("Separator"));
  Separator->SetStyle(bsSeparator);
  Separator->setGeometry(16, 235, 352, 2);
  BOk = new QPushButton(QStringLiteral("Ok"), PnlFond);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(293, 278, 75, 25);
  connect(BOk, &QPushButton::clicked, this, [this] { done(1); });

  // FormCreate.
  LblCaption->setText(QStringLiteral("Brindlewick 7"));
  // No layout manager sizes these labels, so the height is taken from the text just set.
  LblCaption->resize(352, LblCaption->sizeHint().height());
  LblDate->setText(QLocale().toString(QDate(2012, 8, 1), QLocale::ShortFormat) + QStringLiteral(" - ") +
                   QStringLiteral("Version 7.0.1"));
  LblAuthor->setText(QStringLiteral("Brindlewick, éditeur d'images en calques pour le bureau Linux"));
  LblSite->setText(Q(MakerWebSite));
  // Needs the texts, the separator and the button in place: it measures the first and moves the
  // other two.
  LayoutAboutLines();
  // Any label or the picture drags the about box.
  for (QWidget* w : {static_cast<QWidget*>(PnlFond), static_cast<QWidget*>(Image), static_cast<QWidget*>(PnlImg),
                     static_cast<QWidget*>(LblCaption), static_cast<QWidget*>(LblAuthor),
                     static_cast<QWidget*>(LblDate), static_cast<QWidget*>(LblSite)})
    w->installEventFilter(this);
}

void TAProposForm::SetMode(int Mode) {
  mode_ = Mode;
  const bool about = Mode > 0;
  for (QWidget* w : {static_cast<QWidget*>(BOk), static_cast<QWidget*>(Separator), static_cast<QWidget*>(LblSite),
                     static_cast<QWidget*>(LblAuthor), static_cast<QWidget*>(LblDate)})
    w->setVisible(about);
  // The splash ends below the caption with a margin equal to the caption's left offset. With y
  // 144, a caption 17 high and x 16, that is 177.
  const int height = about ? aboutHeight_ : LblCaption->y() + LblCaption->height() + LblCaption->x();
  // The size is fixed, so it has to be set anew at each change of mode, and the background panel
  // has to follow it.
  setFixedSize(384, height);
  PnlFond->resize(384, height);
}

void TAProposForm::ShowStartupStep(const std::string& Text) {
  LblCaption->setText(StepCaption(Text));
  // Paints immediately instead of queueing an update, since start-up work may keep the event loop
  // from running.
  LblCaption->repaint();
}

void TAProposForm::ShowStartupMessage(const std::string& Text) {
  LblCaption->setText(QString::fromStdString(Text));
  LblCaption->repaint();
}

void TAProposForm::showEvent(QShowEvent* event) {
  TDialogFormEx::showEvent(event);
  // The splash keeps its plain caption; what follows styles the about box.
  if (mode_ <= 0) return;
  // Starts from the form's font, not the label's, so showing the box again does not enlarge the
  // caption each time.
  QFont f = font();
  f.setPointSize(f.pointSize() + 3);
  f.setBold(true);
  LblCaption->setFont(f);
  LblCaption->resize(352, LblCaption->sizeHint().height());
  QFont site = LblSite->font();
  site.setUnderline(true);
  LblSite->setFont(site);
  QPalette pal = LblSite->palette();
  pal.setColor(QPalette::WindowText, Qt::blue);
  LblSite->setPalette(pal);
  // The underlined font may need other room, so the lines are measured again. SetMode then applies
  // the new aboutHeight_; the other order would use the old height.
  LayoutAboutLines();
  SetMode(mode_);
  BOk->setFocus();
}

// With three texts 15 high, each line takes 17 and y goes 170, 187, 204, 221. The separator stays
// at its minimum of 235, the button at 278 and the box at 278 + 25 + 17 = 320. Taller text pushes
// them all down.
void TAProposForm::LayoutAboutLines() {
  constexpr int kLeft = 16, kWidth = 352;
  int y = 170;
  for (QLabel* l : {LblDate, LblAuthor, LblSite}) {
    // Applies pending style settings first, so that the font measured is the one drawn.
    l->ensurePolished();
    l->setWordWrap(true);
    // The room the text takes at the label's own font, wrapped to the box.
    const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, kWidth, 10000),
                                                     int(l->alignment()) | Qt::TextWordWrap, l->text());
    const int h = need.height() + 2;
    // The site line stays as wide as its text: only the text is a link.
    const int w = l == LblSite ? std::min(kWidth, need.width() + 4) : kWidth;
    l->setGeometry(kLeft, y, w, h);
    y += h;
  }
  const int separator = std::max(235, y + 6);
  Separator->setGeometry(kLeft, separator, kWidth, 2);
  // 43 is the constructor's distance between separator and button, 278 - 235.
  BOk->move(BOk->x(), separator + 43);
  aboutHeight_ = std::max(320, BOk->y() + BOk->height() + 17);
}

void TAProposForm::LblSiteClick() { Ui().OpenUrl(MakerWebSite); }

bool TAProposForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The site label is tested before the drag, or a click on it would move the window instead of
    // opening the page.
    if (watched == LblSite && mode_ > 0) {
      LblSiteClick();
      return true;
    }
    // The window has no title bar, so the window system is asked to take over the move. The native
    // window handle is null until the window has been created. The button is not among the
    // filtered widgets and keeps its clicks.
    if (mode_ > 0 && windowHandle()) {
      windowHandle()->startSystemMove();
      return true;
    }
  }
  return TDialogFormEx::eventFilter(watched, event);
}
