// Driving a real main window from a test: a picture opened from the test's
// program folder, the window and the tool palette shown, the mouse on the
// document's view. Helpers that can fail say why with ADD_FAILURE and
// answer null or false, so the caller asserts.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QImage>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramFolder.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "dialogs/base/FiltreN.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "shell/MainForm.h"

// The previews compute on a worker: waits until every shown dialog's
// preview has gone in.
inline void SettlePreviews() {
  for (int i = 0; i < 20000; ++i) {
    bool pending = false;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TFilterNForm*>(w); f && f->PreviewPending()) pending = true;
    if (!pending) return;
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Every visible item of a menu and its sub-menus, each menu opened as the
// user would.
inline void CollectMenuItems(QMenu* Menu, std::vector<QAction*>& Items) {
  emit Menu->aboutToShow();
  for (QAction* a : Menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    Items.push_back(a);
    if (a->menu()) CollectMenuItems(a->menu(), Items);
  }
  emit Menu->aboutToHide();
}

// A picture of one colour.
inline QImage PlainPicture(int W, int H, QColor Colour = Qt::white) {
  QImage picture(W, H, QImage::Format_RGB32);
  picture.fill(Colour);
  return picture;
}

// Saves Picture as the PNG Name in the program folder and opens it: the
// document window, or null.
inline TNewImgForm* OpenPicture(TProgramFolder& Program, TMainForm& Form, const QImage& Picture,
                                const std::string& Name = "white.png") {
  const std::string file = Program.path + Name;
  if (!Picture.save(QString::fromStdString(file), "PNG")) {
    ADD_FAILURE() << "cannot write " << file;
    return nullptr;
  }
  if (!Form.OpenFile(file, true, false)) {
    ADD_FAILURE() << "cannot open " << file;
    return nullptr;
  }
  TNewImgForm* doc = ActiveDocumentForm();
  if (!doc) ADD_FAILURE() << "no active document after opening " << file;
  return doc;
}

// Shows the window and its tool palette: false when the palette is missing.
inline bool ShowWithPalette(TMainForm& Form) {
  Form.show();
  Form.ShowToolPalette();
  if (!OutilsForm) ADD_FAILURE() << "no tool palette";
  return bool(OutilsForm);
}

// OpenPicture, then ShowWithPalette: the document window, or null.
inline TNewImgForm* OpenAndShow(TProgramFolder& Program, TMainForm& Form, const QImage& Picture,
                                const std::string& Name = "white.png") {
  TNewImgForm* doc = OpenPicture(Program, Form, Picture, Name);
  return doc && ShowWithPalette(Form) ? doc : nullptr;
}

// The main window large enough for the whole picture to show in the view.
inline void ShowWholePicture(TMainForm& Form, TNewImgForm& Doc) {
  Form.resize(1000, 760);
  if (QMdiSubWindow* w = Doc.SubWindow()) w->showMaximized();
  QApplication::processEvents();
}

inline void CloseDocuments() {
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

// A main window of its own program folder showing Picture and the tool
// palette (doc null on failure); its documents close with it. Tests take
// its parts by name: auto& [program, form, doc] = window;
struct TPictureWindow {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TNewImgForm* doc;
  explicit TPictureWindow(const QImage& Picture, const std::string& Name = "white.png")
      : doc(OpenAndShow(program, form, Picture, Name)) {}
  ~TPictureWindow() { CloseDocuments(); }
};

inline void ExpectSameBytes(const TBitmap& A, const TBitmap& B) {
  ASSERT_EQ(A.Width(), B.Width());
  ASSERT_EQ(A.Height(), B.Height());
  for (int y = 0; y < A.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(A.ScanLine(y), B.ScanLine(y), 3 * size_t(A.Width()))) << "row " << y;
}

// A document pixel's place on the view's viewport.
inline QPoint OnView(TNewImgForm& Doc, TPoint P) {
  const TPoint s = Doc.Image->ImageToScreenPoint(P);
  return QPoint(s.X, s.Y);
}

// The points from A to B (document pixels) on the viewport, in Steps even
// steps after A; no steps: A alone.
inline std::vector<QPoint> LineOnView(TNewImgForm& Doc, TPoint A, TPoint B, int Steps) {
  const QPoint a = OnView(Doc, A), b = OnView(Doc, B);
  std::vector<QPoint> path{a};
  for (int i = 1; i <= Steps; ++i)
    path.push_back(QPoint(a.x() + (b.x() - a.x()) * i / Steps, a.y() + (b.y() - a.y()) * i / Steps));
  return path;
}

// A move with the Held buttons down (none: a hover). QTest's moves carry no
// button state: this is the event Qt sends.
inline void MoveWith(QWidget* W, QPoint P, Qt::MouseButtons Held = Qt::LeftButton) {
  QMouseEvent move(QEvent::MouseMove, P, W->mapToGlobal(P), Qt::NoButton, Held, Qt::NoModifier);
  QApplication::sendEvent(W, &move);
}

// How the moves of a drag reach the widget.
enum class TMoves {
  QTestMoves,      // QTest::mouseMove
  Holding,         // MoveWith, the button held
  PointerFollows,  // QTest::mouseMove, the pointer moved along as the window system has it
};

// Press at the path's first point, a move to each later one, release at the last.
inline void DragThrough(QWidget* W, const std::vector<QPoint>& Path, TMoves Moves,
                        Qt::MouseButton Button = Qt::LeftButton) {
  const auto at = [&](QPoint P) {
    if (Moves == TMoves::PointerFollows) QCursor::setPos(W->mapToGlobal(P));
    return P;
  };
  QTest::mousePress(W, Button, Qt::NoModifier, at(Path.front()));
  for (size_t i = 1; i < Path.size(); ++i) {
    if (Moves == TMoves::Holding)
      MoveWith(W, Path[i], Button);
    else
      QTest::mouseMove(W, at(Path[i]));
  }
  QTest::mouseRelease(W, Button, Qt::NoModifier, at(Path.back()));
}

// A drag on the view from A to B (document pixels) in Steps moves with the
// button held, after the pointer came over A.
inline void DragOnView(TNewImgForm& Doc, TPoint A, TPoint B, int Steps = 8, Qt::MouseButton Button = Qt::LeftButton) {
  QWidget* viewport = Doc.Image->viewport();
  QTest::mouseMove(viewport, OnView(Doc, A));
  DragThrough(viewport, LineOnView(Doc, A, B, Steps), TMoves::Holding, Button);
}

inline void ClickOnView(TNewImgForm& Doc, TPoint P, Qt::MouseButton Button = Qt::LeftButton) {
  QTest::mouseClick(Doc.Image->viewport(), Button, Qt::NoModifier, OnView(Doc, P));
}

// Whether Debian's Python has the Modules, written as after "import".
inline bool HavePythonModules(const char* Modules) {
  return std::system(("/usr/bin/python3 -c 'import " + std::string(Modules) + "' >/dev/null 2>&1").c_str()) == 0;
}

// Runs Script with Debian's Python from Folder's "check.py": what it
// printed (and its errors), the last line breaks cut.
inline std::string RunPythonScript(const std::string& Script, const std::string& Folder) {
  const std::string file = Folder + "check.py";
  std::ofstream(file) << Script;
  std::string out;
  if (FILE* f = popen(("/usr/bin/python3 " + file + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A photo-like PNG made by Pillow in Folder: red random from Seed, green
// and blue ramps of XStep and YStep a pixel. Its path, or empty.
inline std::string WriteRandomPhoto(const std::string& Folder, int W, int H, int Seed, int XStep, int YStep) {
  const std::string photo = Folder + "photo.png";
  const std::string script = Folder + "make.py";
  std::ofstream(script) << "from PIL import Image\nimport random\nrandom.seed(" << Seed << ")\n"
                        << "im = Image.new('RGB', (" << W << ", " << H << "))\n"
                        << "im.putdata([(random.randrange(256), (x * " << XStep << ") % 256, (y * " << YStep
                        << ") % 256) for y in range(" << H << ") for x in range(" << W << ")])\n"
                        << "im.save('" << photo << "')\n";
  if (std::system(("/usr/bin/python3 " + script).c_str()) != 0) {
    ADD_FAILURE() << "Pillow could not write " << photo;
    return std::string();
  }
  return photo;
}

// File opened in Form, the window shown large enough for the whole
// picture: the document window, or null.
inline TNewImgForm* OpenPhotoWhole(TMainForm& Form, const std::string& File) {
  if (File.empty() || !Form.OpenFile(File, true, false)) {
    ADD_FAILURE() << "cannot open " << File;
    return nullptr;
  }
  TNewImgForm* doc = ActiveDocumentForm();
  if (!doc) {
    ADD_FAILURE() << "no active document after opening " << File;
    return nullptr;
  }
  Form.show();
  ShowWholePicture(Form, *doc);
  return doc;
}

// Item chosen from Menu as a user would: the menus on its way opened (their
// states refreshed) and enabled, the item enabled, then triggered.
inline void ChooseMenuItem(TMainForm& Form, QMenu* Menu, const char* Item) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Item));
  ASSERT_NE(a, nullptr) << Item;
  emit Menu->aboutToShow();
  for (QMenu* m : Menu->findChildren<QMenu*>()) emit m->aboutToShow();
  for (QObject* p = a->parent(); p; p = p->parent())
    if (auto* m = qobject_cast<QMenu*>(p)) {
      emit m->aboutToShow();
      ASSERT_TRUE(m->menuAction()->isEnabled()) << m->objectName().toStdString();
    }
  ASSERT_TRUE(a->isEnabled()) << Item;
  a->trigger();
}

inline TBitmap CopyOfBitmap(const TBitmap& B) {
  TBitmap c;
  if (!B.Empty()) AssignBitmap24(B, c);
  return c;
}

// A 24-bit bitmap as the picture a test saves and opens.
inline QImage QImageOfBitmap(const TBitmap& B) {
  QImage q(B.Width(), B.Height(), QImage::Format_RGB32);
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      const TColor c = B.GetPixelColor(x, y);
      q.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
  return q;
}

// A 24-bit bitmap's rows, blue, green, red, back to back: the raw file an
// outside script reads and writes.
inline void WriteRawPixels(const std::filesystem::path& Path, const TBitmap& B) {
  std::ofstream f(Path, std::ios::binary);
  for (int y = 0; y < B.Height(); ++y) f.write(reinterpret_cast<const char*>(B.ScanLine(y)), 3 * B.Width());
}

inline bool ReadRawPixels(const std::filesystem::path& Path, int W, int H, TBitmap& B) {
  std::ifstream f(Path, std::ios::binary);
  if (!f) return false;
  B = TBitmap(W, H, TPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y) f.read(reinterpret_cast<char*>(B.ScanLine(y)), 3 * W);
  return bool(f);
}
