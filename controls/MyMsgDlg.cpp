/*
 * Builds and runs a modal message box and a one-line input box on a single form class.
 * ShowMessageBox and ShowInputQuery each hold a TBoxLifetime, fill its form and hand it to RunBox,
 * which answers the modal result. The order of filling matters: InputMode is set before
 * LayoutForText and SetHeading read it, and LayoutForText fixes the size that SetButtons and
 * CentreBox work from. Key presses of the input field and the buttons go through the event filter
 * to FormKeyDown before the control gets them. MsgForm and boxCount follow the nesting of calls.
 */
#include "controls/MyMsgDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "controls/DlgEx.h"
#include "controls/FormTexts.h"
#include "controls/MyBevel.h"
#include "controls/XPParams.h"
#include "platform/core/Texts.h"
#include "platform/ui/ControlUtils.h"
#include "platform/ui/SystemColors.h"

int MsgButtonAlignment = 1;
int MsgMinClientWidth = 377;
bool MsgInputAutoSelect = true;
QPointer<QWidget> MsgCentreReference;
bool VistaLook = IsVistaOrLater();
std::function<void(QWidget*)> MessageBoxShowHook;
std::function<void(QWidget*)> MessageBoxCloseHook;
TMsgDlgForm* MsgForm = nullptr;

namespace {

// The heading colour of the blue look (red 18, green 60, blue 222).
constexpr TColor HeadingBlue = 0xDE3C12;
// Margin of right-aligned buttons and left margin of left-aligned ones.
constexpr int RightButtonMargin = 15;
constexpr int LeftButtonMargin = 16;

int boxCount = 0;  // message and input box forms in existence
TMessageBoxRunner runner;

// fromStdString reads UTF-8 and toStdString writes it, so text passes in and out of the box in
// that encoding.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The letter after the single "&" of a caption (null when none).
QChar Accelerator(const QString& caption) {
  // Stops one short of the end, so a trailing "&" marks nothing. "&&" is skipped as a pair: "A&&B
  // &C" gives C.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return caption[i + 1];
  }
  return {};
}

// Compares the typed character first, then the key code, since a key press may carry no printable
// text, as with Ctrl held. Qt's codes for the keys A to Z equal the upper-case letters, so the Y
// key matches "&Yes" either way.
bool IsAcceleratorKey(const QString& caption, int key, const QString& text) {
  const QChar a = Accelerator(caption).toUpper();
  if (a.isNull()) return false;
  if (!text.isEmpty() && text[0].toUpper() == a) return true;
  return key == a.unicode();
}

void SetColorRole(QWidget* w, QPalette::ColorRole role, TColor color) {
  QPalette p = w->palette();
  p.setColor(role, ToQColor(color));
  w->setPalette(p);
}

// While one box is the active window, a nested one created without an owner becomes its child, and
// so is deleted along with it.
QWidget* BoxOwner(QWidget* owner) {
  if (owner) return owner;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return ApplicationMainForm();
}

// Counts the form from its creation to its freeing and frees it however
// the call ends.
class TBoxLifetime {
 public:
  // outer_ keeps the form of the enclosing call, so that MsgForm can go back to it when this box
  // ends.
  TBoxLifetime() : outer_(MsgForm) {
    TMsgDlgForm* created = nullptr;  // a fresh form for every call
    CreateFormOnce(created);
    form_ = created;
    ++boxCount;
    MsgForm = created;
  }
  ~TBoxLifetime() {
    delete form_.data();  // guarded: the owner window may have taken it along
    --boxCount;
    MsgForm = outer_;
  }
  // A copy would lower boxCount a second time for the same form.
  TBoxLifetime(const TBoxLifetime&) = delete;
  TBoxLifetime& operator=(const TBoxLifetime&) = delete;
  // Dereferences the guarded pointer, so it needs Alive() to be true.
  TMsgDlgForm& Form() { return *form_; }
  bool Alive() const { return !form_.isNull(); }

 private:
  TMsgDlgForm* outer_;
  QPointer<TMsgDlgForm> form_;
};

// Shows the laid-out form, calls the hooks, answers the modal result.
int RunBox(TMsgDlgForm& form) {
  if (MessageBoxShowHook) MessageBoxShowHook(&form);
  // Until a button or key calls done, a runner that reads result() finds mrNone.
  form.setResult(mrNone);
  // The form can be destroyed while it is showing, for example with its owner, so the closing hook
  // gets it only if it still exists.
  const QPointer<TMsgDlgForm> guard(&form);
  const int result = runner ? runner(form) : form.exec();
  if (MessageBoxCloseHook && guard) MessageBoxCloseHook(&form);
  return result;
}

}  // namespace

// The positions set here are what the later methods measure from. LayoutForText takes the icon's
// left edge as the right margin too, and the heading's top as the space below the text, so moving
// one of them changes the size of the box.
TMsgDlgForm::TMsgDlgForm(QWidget* Owner) : QDialog(BoxOwner(Owner)) {
  // The dialog look of DlgEx.
  QFont f = font();
  ApplyDialogFont(f);
  setFont(f);
  if (DialogAlphaSwitch) {
    alphaBlend_ = true;
    alphaBlendValue_ = DialogAlphaBlendValue;
    // Qt takes the opacity as 0.0 to 1.0: a value of 204 gives 0.8.
    setWindowOpacity(DialogAlphaBlendValue / 255.0);
  }
  setWindowTitle(QGuiApplication::applicationDisplayName());
  setAutoFillBackground(true);
  SetColorRole(this, QPalette::Window, clWindow);

  // The design (client 354 x 207).
  ResIcon = new QLabel(this);
  ResIcon->setGeometry(16, 56, 32, 32);
  LblMsg = new QLabel(this);
  // Plain text keeps a message that contains "<b>" or the like from being rendered as rich text.
  LblMsg->setTextFormat(Qt::PlainText);
  LblMsg->move(60, 56);
  LblCaption = new QLabel(this);
  LblCaption->setTextFormat(Qt::PlainText);
  LblCaption->move(16, 20);
  CaptionSep = new TMyBevel(this);
  CaptionSep->setGeometry(16, 36, 50, 2);
  CaptionSep->SetStyle(bsFill);
  CaptionSep->SetColor(clBlack);
  CaptionSep->SetDrawColor(clBlack);
  EdiInput = new QLineEdit(this);
  EdiInput->setGeometry(64, 78, 233, 21);
  PnlButtons = new QWidget(this);
  PnlButtons->setAutoFillBackground(true);
  SetColorRole(PnlButtons, QPalette::Window, clBtnFace);
  PnlButtons->setGeometry(0, 207 - 59, 354, 59);
  PnlSepButtons = new QWidget(PnlButtons);
  PnlSepButtons->setAutoFillBackground(true);
  SetColorRole(PnlSepButtons, QPalette::Window, clBtnShadow);
  PnlSepButtons->setGeometry(0, 0, 354, 1);
  const int lefts[4] = {24, 104, 184, 264};
  QPushButton** buttons[4] = {&BtnYes, &BtnNo, &BtnOk, &BtnCancel};
  // autoDefault is off so that a button gaining the focus does not become the dialog's default;
  // SetButtons picks that one itself.
  for (int i = 0; i < 4; ++i) {
    *buttons[i] = new QPushButton(PnlButtons);
    (*buttons[i])->setGeometry(lefts[i], 13, 75, 25);
    (*buttons[i])->setAutoDefault(false);
  }
  // With the positions above the gap is 104 - 24 - 75 = 5.
  ButtonGap = BtnNo->x() - BtnYes->x() - BtnYes->width();
  ButtonWidth = BtnYes->width();

  BtnYes->setText(Q(CaptionText(GetDlgYes)));
  BtnNo->setText(Q(CaptionText(GetDlgNo)));
  BtnOk->setText(Q(CaptionText(GetDlgOk)));
  BtnCancel->setText(Q(CaptionText(GetDlgCancel)));
  const int results[4] = {mrYes, mrNo, mrOk, mrCancel};
  for (int i = 0; i < 4; ++i) {
    QPushButton* b = *buttons[i];
    const int r = results[i];
    // r is captured by value because it is gone once the loop step ends. Enter and Esc in a
    // message box use click(), so they end here as well.
    connect(b, &QPushButton::clicked, this, [this, r] { done(r); });
  }

  for (QPushButton* b : {BtnYes, BtnNo, BtnOk, BtnCancel}) {
    // Puts the buttons at 1 + 16 = 17 in place of the 13 above.
    const int top = PnlSepButtons->height() + 16;
    b->move(b->x(), top);
  }
  // 25 + 32 - 1 = 56 replaces the design height of 59. AlignPanels and LayoutForText read the
  // height back from the panel.
  PnlButtons->setFixedHeight(BtnYes->height() + 32 - PnlSepButtons->height());

  // The form sees the keys first.
  for (QWidget* w : std::initializer_list<QWidget*>{EdiInput, BtnYes, BtnNo, BtnOk, BtnCancel})
    w->installEventFilter(this);

  setFixedSize(354, 207);
}

void TMsgDlgForm::AlignPanels() {
  PnlButtons->setGeometry(0, height() - PnlButtons->height(), width(), PnlButtons->height());
  PnlSepButtons->setGeometry(0, 0, width(), PnlSepButtons->height());
}

void TMsgDlgForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  AlignPanels();
}

void TMsgDlgForm::LayoutForText(const QString& Text) {
  // Heading look.
  QFont hf = font();
  QPalette hp = LblCaption->palette();
  if (VistaLook) {
    // The size comes from the form's font, not the label's, so a second call does not enlarge the
    // heading again. A font sized in pixels reports -1 and keeps its size.
    if (hf.pointSize() > 0) hf.setPointSize(hf.pointSize() + 2);
    hp.setColor(QPalette::WindowText, ToQColor(HeadingBlue));
    CaptionSep->SetStyle(bsGradient);
    CaptionSep->SetDrawColor(HeadingBlue);
    CaptionSep->SetColor(clWindow);
    CaptionSep->setGeometry(CaptionSep->x(), 36 + 3, CaptionSep->width(), 1);
  } else {
    hf.setBold(true);
    hp.setColor(QPalette::WindowText, ToQColor(clWindowText));
  }
  LblCaption->setFont(hf);
  LblCaption->setPalette(hp);

  QString text = Text;
  // The pair goes first: replacing "\r" alone before it would turn each "\r\n" into two line
  // breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  SetPlainLabelText(LblMsg, text);
  // The label must take the size of its text before its width and height are read below.
  LblMsg->adjustSize();

  // The widest demand wins. A label 200 wide needs 60 + 200 + 16 = 276, four buttons need 300, and
  // the default minimum lifts the result to 377.
  int w = LblMsg->x() + LblMsg->width() + ResIcon->x();
  w = std::max(w, 4 * ButtonWidth);
  if (MsgMinClientWidth != 0) w = std::max(w, MsgMinClientWidth);
  CaptionSep->setGeometry(CaptionSep->x(), CaptionSep->y(), w - 2 * CaptionSep->x(),
                          CaptionSep->height());
  if (InputMode) EdiInput->resize(w - EdiInput->x() - ResIcon->x(), EdiInput->height());

  // d is the height the text needs and e the height the icon needs, 20 + 56 + 32 = 108. A label 13
  // high gives b = 69 and d = 89, so the icon decides and the box is 108 + 56 = 164 high. In input
  // mode d grows by 21 + 5 to 115, which makes 171.
  const int b = LblMsg->y() + LblMsg->height();
  int d = b + LblCaption->y();
  if (InputMode) {
    EdiInput->move(EdiInput->x(), b + ButtonGap);
    d += EdiInput->height() + ButtonGap;
  }
  const int e = LblCaption->y() + ResIcon->y() + ResIcon->height();
  setFixedSize(w, std::max(d, e) + PnlButtons->height());
  // A hidden widget gets its resize event only when it is shown, so the panels are placed here
  // already.
  AlignPanels();
}

void TMsgDlgForm::SetHeading(int DlgType, const QString& Heading) {
  QString h = Heading;
  if (h.isEmpty()) {
    // Input mode goes before the type, so the MsgConfirmation that ShowInputQuery passes never
    // gives the heading.
    if (InputMode) {
      h = Q(GetDlgInput);
    } else {
      switch (DlgType) {
        case MsgWarning: h = Q(GetDlgWarning); break;
        case MsgError: h = Q(GetDlgError); break;
        case MsgInformation: h = Q(GetDlgInformation); break;
        case MsgConfirmation: h = Q(GetDlgConfirmation); break;
        case MsgApplication:
          h = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
          break;
        default: break;
      }
    }
  }
  SetPlainLabelText(LblCaption, h);
  // Measures with the heading font, which LayoutForText must have set by then.
  LblCaption->adjustSize();
}

void TMsgDlgForm::SetIcon(int DlgType) {
  QIcon icon;
  QStyle* s = style();
  switch (DlgType) {
    case MsgWarning: icon = s->standardIcon(QStyle::SP_MessageBoxWarning); break;
    case MsgError: icon = s->standardIcon(QStyle::SP_MessageBoxCritical); break;
    case MsgInformation: icon = s->standardIcon(QStyle::SP_MessageBoxInformation); break;
    case MsgConfirmation: icon = s->standardIcon(QStyle::SP_MessageBoxQuestion); break;
    case MsgApplication: icon = QApplication::windowIcon(); break;
    default: break;
  }
  // An empty pixmap leaves the icon area blank for a type without an icon.
  ResIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
}

void TMsgDlgForm::SetButtons(unsigned Buttons) {
  QPushButton* all[4] = {BtnYes, BtnNo, BtnOk, BtnCancel};
  const unsigned bits[4] = {MsgBtnYes, MsgBtnNo, MsgBtnOk, MsgBtnCancel};
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    const bool on = (Buttons & bits[i]) != 0;
    all[i]->setVisible(on);
    n += on ? 1 : 0;
  }
  // Yes and No take 2 * 75 + 5 = 155. In a box 377 wide they start at 377 - 155 - 15 = 207 when
  // right-aligned and at 111 when centred.
  const int total = n > 0 ? n * ButtonWidth + (n - 1) * ButtonGap : 0;
  int x = LeftButtonMargin;
  if (MsgButtonAlignment == 1)
    x = width() - total - RightButtonMargin;
  else if (MsgButtonAlignment == 2)
    x = (width() - total) / 2;
  for (QPushButton* b : all) {
    // isHidden tells what setVisible asked for. isVisible would be false for every button here, as
    // the form itself is not shown yet.
    if (b->isHidden()) continue;
    b->move(x, b->y());
    x += ButtonWidth + ButtonGap;
  }
  // OK goes before Yes. With only No or Cancel there is no default, and Enter then works only
  // through a focused button.
  default_ = !BtnOk->isHidden() ? BtnOk : (!BtnYes->isHidden() ? BtnYes : nullptr);
  // A box with only OK closes on Esc as on Enter: a user dismisses it either way.
  cancel_ = !BtnCancel->isHidden() ? BtnCancel
            : !BtnNo->isHidden()   ? BtnNo
            : !BtnOk->isHidden()   ? BtnOk
                                   : nullptr;
  for (QPushButton* b : all) b->setDefault(b == default_);
}

void TMsgDlgForm::CentreBox() {
  QRect area;
  // The QPointer turns null when its widget is destroyed, and the choice then falls to the main
  // form.
  if (QWidget* ref = MsgCentreReference.data()) {
    area = QRect(ref->mapToGlobal(QPoint(0, 0)), ref->size());
  } else if (QWidget* main = ApplicationMainForm()) {
    area = main->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  } else {
    return;
  }
  // A box of 377 x 164 over an area of 1000 x 600 at the origin goes to (499 - 188, 299 - 82) =
  // (311, 217).
  move(area.center() - QPoint(width() / 2, height() / 2));
}

bool TMsgDlgForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift, const QString& Text) {
  Q_UNUSED(Shift);
  const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
  const bool esc = Key == Qt::Key_Escape;
  if (InputMode) {
    if (enter) {
      done(mrOk);
      return true;
    }
    if (esc) {
      done(mrCancel);
      return true;
    }
    // All other keys go on to the control, so letters reach the field as text and are not taken as
    // accelerators.
    return false;
  }
  if (!BtnYes->isHidden() && IsAcceleratorKey(BtnYes->text(), Key, Text)) {
    done(mrYes);
    return true;
  }
  if (!BtnNo->isHidden() && IsAcceleratorKey(BtnNo->text(), Key, Text)) {
    done(mrNo);
    return true;
  }
  if (enter) {
    // The focused button acts as the default one.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    // The focused button goes before default_, so tabbing to No and pressing Enter answers No.
    QPushButton* b = focused && focused->isVisible() ? focused : default_;
    if (b) b->click();
    return true;
  }
  if (esc) {
    // Esc is used up even when cancel_ is null, as in a box with only Yes. Passed on, it would
    // make QDialog call reject and close the box.
    if (cancel_) cancel_->click();
    return true;
  }
  return false;
}

bool TMsgDlgForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Returning true stops the event here, so the watched control never sees the key.
    if (FormKeyDown(k->key(), k->modifiers(), k->text())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Receives keys while the form itself has the focus, and those that a control ignored after the
// filter let them through.
void TMsgDlgForm::keyPressEvent(QKeyEvent* event) {
  if (FormKeyDown(event->key(), event->modifiers(), event->text())) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// QDialog's own reject would answer 0, which is mrNone here. Closing the window by its title bar
// also comes through this method.
void TMsgDlgForm::reject() { done(mrCancel); }

int ShowMessageBox(const std::string& Msg, int DlgType, unsigned Buttons,
                   const std::string& Heading) {
  TBoxLifetime box;
  TMsgDlgForm& form = box.Form();
  form.InputMode = false;
  form.EdiInput->hide();
  form.EdiInput->clear();
  form.LayoutForText(Q(Msg));
  form.SetHeading(DlgType, Q(Heading));
  form.SetIcon(DlgType);
  form.SetButtons(Buttons);
  form.CentreBox();
  // Enter clicks the focused button first, so the default one starts with the focus.
  if (QPushButton* b = form.DefaultButton()) b->setFocus();
  return RunBox(form);
}

bool ShowInputQuery(const std::string& Heading, const std::string& Prompt, std::string& Value) {
  TBoxLifetime box;
  TMsgDlgForm& form = box.Form();
  form.InputMode = true;
  form.EdiInput->show();
  form.EdiInput->setText(Q(Value));
  form.LayoutForText(Q(Prompt));
  form.SetHeading(MsgConfirmation, Q(Heading));
  form.SetIcon(MsgConfirmation);
  form.SetButtons(MsgBtnOk | MsgBtnCancel);
  form.CentreBox();
  form.EdiInput->setFocus();
  if (MsgInputAutoSelect) form.EdiInput->selectAll();
  const int result = RunBox(form);
  // Alive is tested before the field is read, because form refers to a deleted object if the box
  // was destroyed while showing.
  if (result != mrOk || !box.Alive()) return false;
  Value = form.EdiInput->text().toStdString();
  return true;
}

bool ShowInputBox(const std::string& Heading, const std::string& Prompt,
                  const std::string& Default, std::string& Result) {
  // After a cancel, Result still holds Default, and only the return value tells the two cases
  // apart.
  Result = Default;
  return ShowInputQuery(Heading, Prompt, Result);
}

bool IsMessageBoxShowing() { return boxCount > 0; }
int MessageBoxDepth() { return boxCount; }

TMessageBoxRunner SetMessageBoxRunner(TMessageBoxRunner Runner) {
  // An empty previous runner can be passed back in later, which restores exec.
  TMessageBoxRunner previous = std::move(runner);
  runner = std::move(Runner);
  return previous;
}
