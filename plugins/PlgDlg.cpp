/*
 * Builds and fills the information box for one plug-in. The constructor lays out fixed-size
 * widgets with placeholder texts, then cuts film-strip holes through the window or refits the
 * banner, depending on the screen's density. FillPluginInfoBox turns a TPluginItem's raw fields
 * into label texts through the small formatting helpers; the caption is sized later, when
 * showEvent enlarges its font. PlgDlgForm hands out one shared box, so filling it replaces the
 * texts of the plug-in shown before.
 */
#include "plugins/PlgDlg.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "controls/FoncUtils.h"
#include "controls/FoncUtils.h"
#include "platform/core/Texts.h"
#include "plugins/Plugins.h"

namespace {

// PnlImg stands at 16 and Image at 1 inside it, giving 17; moving either in the constructor means
// changing these for the mask.
constexpr int BannerLeft = 17, BannerTop = 17;  // the banner inside its frame, in the box

// The banner: a film-strip band drawn for the box.
QPixmap DrawBanner(int Width, int Height) {
  QImage img(Width, Height, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, Width, Height);
  g.setColorAt(0, QColor(30, 60, 110));
  g.setColorAt(1, QColor(110, 160, 210));
  p.fillRect(img.rect(), g);
  p.fillRect(QRect(0, 0, Width, Height * 25 / 100), QColor(20, 20, 20));
  p.fillRect(QRect(0, Height * 76 / 100, Width, Height - Height * 76 / 100), QColor(20, 20, 20));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPointSize(14);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, Height * 25 / 100, Width, Height / 2), Qt::AlignCenter, QStringLiteral("Module externe"));
  return QPixmap::fromImage(img);
}

QLabel* NewLabel(QWidget* Parent, int X, int Y, const char* Text) {
  auto* l = new QLabel(QString::fromUtf8(Text), Parent);
  l->setTextFormat(Qt::PlainText);
  l->move(X, Y);
  l->resize(302, 16);
  return l;
}

std::string LowerAscii(std::string S) {
  // The cast to uint8_t keeps bytes of 128 and above from reaching tolower as negative values,
  // which is undefined behaviour.
  for (char& c : S) c = char(std::tolower(uint8_t(c)));
  return S;
}

void EraseFirst(std::string& S, const std::string& What, bool IgnoreCase) {
  // Lower-casing byte for byte keeps the length, so a position found in the lowered copy is valid
  // in S as well.
  const size_t at = IgnoreCase ? LowerAscii(S).find(LowerAscii(What)) : S.find(What);
  if (at != std::string::npos) S.erase(at, What.size());
}

std::string Trim(const std::string& S) {
  const size_t b = S.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return S.substr(b, S.find_last_not_of(" \t") - b + 1);
}

}  // namespace

TPlgDlgForm::TPlgDlgForm(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("PlgDlgForm"));
  setWindowTitle(QStringLiteral("A propos du module"));
  setFixedSize(ClientWidth, ClientHeight);
  PnlFond = new QFrame(this);
  PnlFond->setObjectName(QStringLiteral("PnlFond"));
  PnlFond->setGeometry(0, 0, ClientWidth, ClientHeight);
  auto* frame = new QFrame(PnlFond);
  frame->setObjectName(QStringLiteral("PnlImg"));
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setGeometry(16, 16, 302, 102);
  PnlImg = frame;
  Image = new QLabel(PnlImg);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setGeometry(1, 1, 300, 100);
  Image->setPixmap(DrawBanner(300, 100));
  LblCaption = NewLabel(PnlFond, 16, 128, "NomPlugin");
  LblVersion = NewLabel(PnlFond, 16, 150, "Version (date)");
  LblAuthor = NewLabel(PnlFond, 16, 168, "Auteur");
  auto* bevel = new QFrame(PnlFond);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(16, 193, 302, 2);
  LblType = NewLabel(PnlFond, 16, 206, "Type de module");
  LblFile = NewLabel(PnlFond, 16, 222, "Nom du fichier");
  LblComment = NewLabel(PnlFond, 16, 246, "Commentaire");
  LblComment->setWordWrap(true);
  LblComment->resize(302, 44);
  LblComment->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  BOk = new QPushButton(QStringLiteral("Ok"), PnlFond);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(242, 296, 75, 25);
  BOk->setDefault(true);
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  // The button is left out of this list, because the filter swallows the left press and a filtered
  // button could not be clicked.
  for (QWidget* w : {PnlFond, PnlImg, static_cast<QWidget*>(Image), static_cast<QWidget*>(LblCaption),
                     static_cast<QWidget*>(LblVersion), static_cast<QWidget*>(LblAuthor),
                     static_cast<QWidget*>(LblType), static_cast<QWidget*>(LblFile),
                     static_cast<QWidget*>(LblComment)})
    w->installEventFilter(this);
  QScreen* screen = Parent && Parent->screen() ? Parent->screen() : this->screen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  // The hole positions are fixed pixels that match the banner's 96 dpi layout, so other densities
  // get no holes. The choice is made once, at construction.
  if (std::abs(dpi - 96.0) < 0.5)
    CutPerforations();
  else
    FitBanner();
}

void TPlgDlgForm::CutPerforations() {
  QRegion region(0, 0, width(), height());
  // The region starts as the full box, so xor with a hole inside it removes that hole. Holes are
  // 20 apart: the first starts at x = 17, the last at 17 + 14 * 20 = 297 and ends at 305, before
  // the banner's right edge at 317.
  for (int i = 0; i < 15; ++i)
    for (int top : {9, 85}) region = region.xored(QRegion(BannerLeft + i * 20, BannerTop + top, 8, 7));
  setMask(region);
}

void TPlgDlgForm::FitBanner() {
  const int w = width() - 2 * PnlImg->x();
  PnlImg->resize(w, PnlImg->height());
  Image->resize(w - 2, PnlImg->height() - 2);
  Image->setPixmap(DrawBanner(Image->width(), Image->height()));
}

void TPlgDlgForm::showEvent(QShowEvent* Event) {
  // The size comes from the box's own font, not the label's, so showing the kept box again does
  // not enlarge the caption each time.
  QFont f = font();
  f.setPointSizeF(f.pointSizeF() + 2);
  f.setBold(true);
  LblCaption->setFont(f);
  LblCaption->adjustSize();
  if (parentWidget()) {
    const QRect m = parentWidget()->window()->frameGeometry();
    move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
  }
  BOk->setFocus();
  QDialog::showEvent(Event);
}

bool TPlgDlgForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Any part of the box but the button drags it.
  if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    if (QWindow* w = windowHandle()) w->startSystemMove();
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

std::string NormalizeAuthorLine(const std::string& Text) {
  std::string s = Text;
  EraseFirst(s, "(c)", true);
  EraseFirst(s, "\xC2\xA9", false);
  EraseFirst(s, "copyright", true);
  return "Copyright \xC2\xA9 " + Trim(s);
}

std::string ExtractVersionNumber(const std::string& Text) {
  const size_t d = Text.find_first_of("0123456789");
  if (d == std::string::npos) return std::string();
  // "Version 2.5 beta" has its first digit at 8 and the next space at 11, giving "2.5"; without a
  // space the rest is taken.
  const size_t e = Text.find(' ', d);
  return Trim(Text.substr(d, e == std::string::npos ? std::string::npos : e - d));
}

std::string FormatFileDateText(const std::string& FileName) {
  const QFileInfo info(QString::fromStdString(FileName));
  if (!info.exists()) return std::string();
  const QDateTime t = info.lastModified();
  const QLocale locale;
  QString text = locale.toString(t.date(), QLocale::ShortFormat);
  if (t.time() != QTime(0, 0)) text += QLatin1Char(' ') + locale.toString(t.time(), QLocale::LongFormat);
  return text.toStdString();
}

std::string FormatFileSizeText(const std::string& FileName) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(FileName, ec);
  return FormatByteSize(ec ? -1 : int64_t(size), false);
}

void FillPluginInfoBox(TPlgDlgForm& F, const TPluginItem& Item, const std::string& MenuPath) {
  // Must come first: the caption and the menu line below read PlainName and MenuCaption.
  SplitPluginTitle(Item.Title, F.PlainName, F.MenuCaption);
  const std::string version = ExtractVersionNumber(Item.VersionText);
  F.LblCaption->setText(QString::fromStdString(F.PlainName + (version.empty() ? "" : " " + version)));
  F.LblVersion->setText(QString::fromStdString(FormatFileDateText(Item.FileName)));
  // A plain-text label shows "&" as it is.
  F.LblAuthor->setText(QString::fromStdString(NormalizeAuthorLine(Item.Author)));
  F.LblType->setText(
      QString::fromStdString(FormatCaptionText(GetTrLblMenu, 2) + " " + MenuPath + "/" + CaptionToPlainText(F.MenuCaption)));
  const std::string file = std::filesystem::path(Item.FileName).filename().string();
  F.LblFile->setText(QString::fromStdString(FormatCaptionText(GetTrLblFileName, 2) + " " + TruncateWithEllipsis(file, 40) + " (" +
                                            FormatFileSizeText(Item.FileName) + ")"));
  F.LblComment->setText(QString::fromStdString(Item.Comment));
  F.LblComment->setVisible(!Item.Comment.empty());
  // These texts can outgrow the width set in NewLabel. LblCaption is left to showEvent, which
  // changes its font first, and LblComment keeps its fixed wrapping box.
  for (QLabel* l : {F.LblVersion, F.LblAuthor, F.LblType, F.LblFile}) l->adjustSize();
}

TPlgDlgForm* PlgDlgForm(QWidget* Parent) {
  // QPointer turns null when the box is destroyed, for instance with its parent, so the next call
  // builds a new one. While the box lives, Parent is ignored.
  static QPointer<TPlgDlgForm> form;
  if (!form) form = new TPlgDlgForm(Parent);
  return form;
}
