// The callbacks of the host structure. Each is noexcept with an inner catch
// that answers its refusal value, refuses off the UI thread, checks its
// arguments before use and acts on the document active at the time of the
// call.
#include "plugins/PluginCallbacks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "document/undo/Undo.h"
#include "pixel/GreyMask.h"
#include "pixel/Pixel24.h"
#include "pixel/Thumbnails.h"
#include "pixel/MainFormServices.h"
#include "pixel/RectUtils.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "plugins/PluginHost.h"
#include "plugins/Plugins.h"

namespace {

// Typed as int32_t so that the returns of a callback's lambda deduce to one type, the same as
// Guard's R. True is -1, so results are compared with True and not with 1.
constexpr int32_t True = BRW_TRUE;
constexpr int32_t False = BRW_FALSE;

bool OnUiThread() {
  // Without an application object there is no UI thread to compare with, and the answer is false.
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Runs Body on the UI thread, answering Refusal off it or when it throws.
template <typename R, typename F>
R Guard(R Refusal, F&& Body) noexcept {
  // The thread test comes before Body, so a call from another thread touches no document state.
  // The catch below matters because an exception leaving a noexcept function ends the program.
  if (!OnUiThread()) return Refusal;
  try {
    return Body();
  } catch (...) {
    return Refusal;
  }
}

template <typename F>
void GuardVoid(F&& Body) noexcept {
  if (!OnUiThread()) return;
  try {
    Body();
  } catch (...) {
  }
}

TMainFormServices* S() { return MainFormServices(); }

// A non-null answer promises more than a document: S() and its active image exist, Layers[0] can
// be read and there is a current layer. Callbacks that have tested Doc() or a layer helper built
// on it use these without testing again.
TLayeredDocument* Doc() {
  TMainFormServices* s = S();
  TMyImageLayered* v = s ? s->ActiveImage() : nullptr;
  return v && v->Document().Layers.Count() > 0 && v->Document().CurrentLayer() ? &v->Document() : nullptr;
}

TLayerItem* Layer() {
  TLayeredDocument* d = Doc();
  return d ? d->CurrentLayer() : nullptr;
}

// For callbacks that read or write layer pixels; a current layer of another kind counts as no
// layer, so they refuse.
TLayerItem* BitmapLayer() {
  TLayerItem* l = Layer();
  return l && l->Kind == lkBitmap ? l : nullptr;
}

// A layer has an alpha plane when its Mask is not empty; the alpha callbacks refuse otherwise.
TLayerItem* AlphaLayer() {
  TLayerItem* l = BitmapLayer();
  return l && !l->Mask.Empty() ? l : nullptr;
}

// Only a cast: it cannot tell whether the pointer really is a QImage. Null, format and size are
// tested by the callers, mostly through PluginBitmapAccepted.
QImage* Img(TPluginBitmap B) { return static_cast<QImage*>(B); }

// The operation rectangle in current-layer pixels, clipped to the layer.
TRect OperationRect() {
  // Without a layer the rectangle is empty. An empty rectangle makes the bitmap callbacks refuse,
  // since no non-null QImage is 0 pixels wide.
  TLayerItem* l = Layer();
  if (!l) return TRect{};
  TRect r = S()->GetOperationRect();
  ClipRectToGraphic(r, l->Image);
  return r;
}

void Repaint() { S()->RepaintImage(); }

void InvertImage(QImage& I) {
  for (int y = 0; y < I.height(); ++y) {
    uint8_t* p = I.scanLine(y);
    // Only the Width * 3 colour bytes are turned, not the row's padding. 0 becomes 255 and 200
    // becomes 55, and a second call restores the row.
    for (int i = 0; i < I.width() * 3; ++i) p[i] = uint8_t(255 - p[i]);
  }
}

void InvertBitmapRect(TBitmap& B, const TRect& R) {
  for (int y = R.Top; y < R.Bottom; ++y) {
    // R must already lie inside B, since nothing is clipped here. An empty R changes nothing.
    uint8_t* p = B.ScanLine(y) + 3 * R.Left;
    for (int i = 0; i < 3 * R.Width(); ++i) p[i] = uint8_t(255 - p[i]);
  }
}

// The selection mask as plug-ins see it (white selected), current layer size.
std::unique_ptr<TBitmap> PluginSelectionMask() {
  const bool shown = S()->SelectionShown();
  std::unique_ptr<TBitmap> m;
  if (shown) {
    // A rectangle has straight edges and asks for edge 0; other shapes, or no selection object,
    // ask for 2.
    TSelectionControl* sel = S()->ActiveSelection();
    m = SelectionMaskWithEdge(sel && sel->Shape() == ssRect ? 0 : 2);
  }
  // Reached without a shown selection and also when SelectionMaskWithEdge gave no mask, so callers
  // treat both as everything selected.
  if (!m) m = NewSelectionMaskBitmap(true);
  return m;
}

// A composed picture of Document, hidden layers left out.
TBitmap Composed(TLayeredDocument& D) {
  // Composing overwrites the document's own Picture as a side effect; the result is a separate
  // TBitmap made from it.
  D.FlattenToPicture(false);
  return TBitmap(D.Picture);
}

int32_t CopyIntoBitmap(const TBitmap& Source, TRect R, TPluginBitmap B) {
  QImage* q = Img(B);
  // The plug-in's bitmap must be exactly as large as R; for R = (10, 20, 110, 70) that is 100 by
  // 50. Source pixel (10, 20) then lands at (0, 0).
  if (!PluginBitmapAccepted(q, R.Width(), R.Height())) return False;
  CopyBitmapToImage(Source, R.Left, R.Top, *q);
  return True;
}

// Which runs from 0 to 4 in the callbacks below, which give each number its meaning. Without a
// host the text is empty.
std::string FolderText(int Which) {
  TPluginHost* h = PluginHost();
  return h ? h->FolderText(Which) : std::string();
}

TLayeredDocument* DocumentNamed(const char* FileName) {
  if (!FileName) return nullptr;
  // strnlen bounds the read, so a name without a terminator is cut at 4096 bytes instead of being
  // followed through memory.
  const std::string name(FileName, strnlen(FileName, 4096));
  // Case matters: two files may differ only by it.
  for (TNewImgForm* d : DocumentList())
    if (d->FileName == name && d->Image && d->Image->Document().Layers.Count() > 0) return &d->Image->Document();
  return nullptr;
}

// ---- Level 1 ----------------------------------------------------------------

void HostSetStatusText(const char* Text, int32_t Busy) {
  GuardVoid([&] {
    std::string t = Text ? std::string(Text, strnlen(Text, 4096)) : std::string();
    // A null text and an empty one both end up as the standard processing message.
    if (t.empty()) t = GetTrStaProcessing;
    if (S()) S()->BeginProgress(t, Busy != 0);
  });
}

void HostEndStatus() {
  GuardVoid([] {
    if (S()) S()->EndProgress();
  });
}

int32_t HostGetImageBitmap(TPluginBitmap B) {
  return Guard(False, [&] {
    TLayeredDocument* d = Doc();
    if (!d) return False;
    // The picture has the size of the bottom layer, whichever layer is current. The size is tested
    // before composing, so a refused call leaves Picture alone.
    const TBitmap& bg = d->Layers[0].Image;
    if (!PluginBitmapAccepted(Img(B), bg.Width(), bg.Height())) return False;
    const TBitmap pic = Composed(*d);
    CopyBitmapToImage(pic, 0, 0, *Img(B));
    return True;
  });
}

int32_t HostReplaceImage(TPluginBitmap B) {
  return Guard(False, [&] {
    TLayeredDocument* d = Doc();
    TMyImageLayered* view = S() ? S()->ActiveImage() : nullptr;
    if (!d || !view) return False;
    // Null asks for the original back. In picture-only mode the layers were not written, so
    // composing them again is enough; otherwise the running operation restores its own state, and
    // with no operation running there is nothing to restore.
    if (!B) {
      if (view->ShowPictureOnly)
        d->FlattenToPicture(false);
      else if (PluginHost() && PluginHost()->PluginOperationKind() >= 0)
        PluginHost()->RestorePreview();
      else
        return False;
      Repaint();
      return True;
    }
    QImage* q = Img(B);
    // Only the format is tested here, because an image operation may hand back another size; the
    // size rules follow.
    if (q->isNull() || q->format() != QImage::Format_BGR888) return False;
    TBitmap& bg = d->Layers[0].Image;
    if (q->width() != bg.Width() || q->height() != bg.Height()) {
      // Only the run's own image operation may change the size: its undo
      // item holds every layer, so Undo gives the size back.
      const int kind = PluginHost() ? PluginHost()->PluginOperationKind() : -1;
      if (view->ShowPictureOnly || S()->ImageHasAlpha(false) || d->Layers.Count() > 1 || kind != 1) return False;
      // The transparent colour is read before SetSize and set again afterwards, so it survives
      // whatever the resize does to the bitmap's settings.
      const bool keyed = bg.Transparent();
      const TColor key = bg.TransparentColor();
      bg.SetSize(q->width(), q->height());
      if (keyed) {
        bg.SetTransparentColor(key);
        bg.SetTransparent(true);
      }
    }
    // In picture-only mode the pixels go to Picture alone. The layers keep their content, which
    // lets a null bitmap or leaving the mode bring the document back.
    if (view->ShowPictureOnly) {
      if (d->Picture.Width() != q->width() || d->Picture.Height() != q->height()) return False;
      CopyImageToBitmap(*q, d->Picture, 0, 0);
    } else {
      CopyImageToBitmap(*q, bg, 0, 0);
    }
    Repaint();
    return True;
  });
}

int32_t HostGetSelectionBitmap(TPluginBitmap B) {
  return Guard(False, [&] {
    TLayerItem* l = BitmapLayer();
    if (!l) return False;
    return CopyIntoBitmap(l->Image, OperationRect(), B);
  });
}

int32_t HostSetSelectionBitmap(TPluginBitmap B, int32_t EdgeMode) {
  return Guard(False, [&] {
    TLayerItem* l = BitmapLayer();
    if (!l) return False;
    const TRect r = OperationRect();
    // The bitmap must match the operation rectangle as it is now; if the selection changed since
    // the plug-in fetched its pixels, the sizes may differ and the call is refused.
    if (!PluginBitmapAccepted(Img(B), r.Width(), r.Height())) return False;
    CopyImageToBitmap(*Img(B), l->Image, r.Left, r.Top);
    // The copy fills the whole rectangle, including parts outside a non-rectangular selection, so
    // the clipping has to come after it. EdgeMode 1 is passed on as 0 and any other value as 1.
    if (PluginHost()) PluginHost()->ClipToSelection(EdgeMode == 1 ? 0 : 1);
    Repaint();
    return True;
  });
}

int32_t HostGetTransparentColor() {
  // BRW_NO_COLOR serves both as the refusal and as the true answer for an image without a
  // transparent colour; a plug-in cannot tell them apart.
  return Guard(int32_t(BRW_NO_COLOR), [] {
    TLayeredDocument* d = Doc();
    if (!d || !d->Layers[0].Image.Transparent()) return int32_t(BRW_NO_COLOR);
    return int32_t(d->Layers[0].Image.TransparentColor());
  });
}

int32_t HostSetTransparentColor(int32_t Colour) {
  return Guard(False, [&] {
    TLayeredDocument* d = Doc();
    if (!d || d->Layers.Count() != 1 || S()->ImageHasAlpha(false)) return False;
    TBitmap& bg = d->Layers[0].Image;
    // This test must come before the masking below: BRW_NO_COLOR masked with 0x00FFFFFF would be
    // 0x00FFFFFF, which is white.
    if (Colour == BRW_NO_COLOR) {
      bg.SetTransparent(false);
    } else {
      bg.SetTransparentColor(TColor(Colour & 0x00FFFFFF));
      bg.SetTransparent(true);
    }
    Repaint();
    return True;
  });
}

int32_t HostGetColorCount() {
  return Guard(int32_t(-1), [] {
    // The refusal is -1 here, not 0 as in the setter.
    if (!Doc() || !PluginHost()) return -1;
    return PluginHost()->GetColorCount();
  });
}

int32_t HostSetColorCount(int32_t Count) {
  return Guard(False, [&] {
    TLayeredDocument* d = Doc();
    if (!d || !PluginHost() || d->Layers.Count() != 1 || S()->ImageHasAlpha(false)) return False;
    // Counts from 2 to 256 are passed on; others, such as 0 or 300, mean full 24-bit colour, 2 to
    // the power 24. The answer is the count in force afterwards, which need not be the one asked
    // for.
    PluginHost()->SetColorCount(Count < 2 || Count > 256 ? 16777216 : Count);
    return PluginHost()->GetColorCount();
  });
}

int32_t HostNewImageWindow(TPluginBitmap B, const char* Name, int32_t Kind, int32_t ColourCount,
                           int32_t TransparentColour) {
  return Guard(False, [&] {
    QImage* q = Img(B);
    if (!q || q->isNull() || q->format() != QImage::Format_BGR888 || !PluginHost()) return False;
    // Kept only to be compared, never followed, so it does not matter if that window goes away
    // meanwhile.
    const void* before = S() ? S()->ActiveDocumentWindow() : nullptr;
    TBitmap copy(q->width(), q->height());
    CopyImageToBitmap(*q, copy, 0, 0);
    if (TransparentColour != BRW_NO_COLOR) {
      copy.SetTransparentColor(TColor(TransparentColour & 0x00FFFFFF));
      copy.SetTransparent(true);
    }
    const int colours = ColourCount < 2 || ColourCount > 256 ? 16777216 : ColourCount;
    const std::string name = Name ? std::string(Name, strnlen(Name, 4096)) : std::string();
    // NewImageWindow reports nothing that is used here, so success is read from the active window
    // having changed. Kind 1 becomes 0 and any other Kind becomes 4.
    PluginHost()->NewImageWindow(copy, name, Kind == 1 ? 0 : 4, colours);
    return S() && S()->ActiveDocumentWindow() != before ? True : False;
  });
}

// True while SetPluginWindowMode's modal registration stands. ClearPluginWindowModes reads it, so
// that one registration is undone exactly once.
bool modalRegistered = false;

void SetPluginWindowMode(int32_t Mode) {
  TMainFormServices* s = S();
  if (!s) return;
  // Earlier modes are cleared first, so at most one is registered at a time. Values other than 0,
  // 1 and 2 register nothing.
  ClearPluginWindowModes();
  // The tool and pipette modes work through clicks on the image, so without a document the mode
  // falls back to modal.
  if (!Doc()) Mode = 0;
  QWidget* main = s->MainWindowWidget();
  if (Mode == 0) {
    s->SetModalDialog(main);
    modalRegistered = true;
  } else if (Mode == 1) {
    s->SetToolDialog(main);
  } else if (Mode == 2) {
    s->SetPipetteDialog(main);
  }
}

QRect MainRect() {
  QWidget* main = S() ? S()->MainWindowWidget() : nullptr;
  return main ? main->frameGeometry() : QRect();
}

void HostShowForm(TPluginForm Form, int32_t Mode, int32_t Centre, int32_t Wait) {
  GuardVoid([&] {
    // The guarded pointer turns null if the plug-in deletes its form while the loop below handles
    // events.
    QPointer<QWidget> form(static_cast<QWidget*>(Form));
    if (!form) return;
    // The first form shown becomes the plug-in's window, which HostSetWindowState later hides and
    // shows; later forms do not replace it.
    if (!PluginWindow()) SetPluginWindow(form);
    if (Centre) {
      const QRect m = MainRect();
      // Centring uses the frames: with the main window at 100 and 1000 wide, a form 400 wide goes
      // to 100 + 300 = 400.
      form->move(m.left() + (m.width() - form->frameGeometry().width()) / 2,
                 m.top() + (m.height() - form->frameGeometry().height()) / 2);
    }
    SetPluginWindowMode(Mode);
    // Modality has to be set before show, since Qt does not apply it to a window that is already
    // visible.
    if (Mode == 0) form->setWindowModality(Qt::ApplicationModal);
    form->show();
    // With Wait the call returns once the form is hidden, closed or deleted. WaitForMoreEvents
    // sleeps between events instead of spinning.
    if (Wait)
      while (form && form->isVisible()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  });
}

int32_t HostFadeResult(int32_t Percent) {
  return Guard(False, [&] {
    TLayerItem* l = BitmapLayer();
    const TBitmap* before = S() ? S()->OperationImage() : nullptr;
    // Fading blends with the picture from before the operation, so that copy must exist and still
    // have the layer's size. Palette and transparent images are refused as well.
    if (!l || !S()->IsTrueColor() || l->Image.Transparent() || Percent < 0 || Percent > 100 || !before ||
        before->Width() != l->Image.Width() || before->Height() != l->Image.Height())
      return False;
    const TRect whole{0, 0, l->Image.Width(), l->Image.Height()};
    // The weight passed on is the complement: a Percent of 30 gives 70.
    MergeBitmap24(*before, whole, l->Image, 0, 0, whole, 100 - Percent);
    Repaint();
    return True;
  });
}

int32_t HostStrokeSelection(int32_t PenWidth, int32_t Colour, int32_t Antialias) {
  return Guard(False, [&] {
    if (!Doc() || !PluginHost()) return False;
    // The pen width is brought into 1 to 1000, so 0 draws as 1. Smoothed edges are allowed only in
    // true colour, because they need in-between colours.
    PluginHost()->StrokeSelection(TColor(Colour & 0x00FFFFFF), std::clamp(PenWidth, 1, 1000),
                                  Antialias != 0 && S()->IsTrueColor());
    Repaint();
    return True;
  });
}

int32_t HostGetSelectionMask(TPluginBitmap B) {
  return Guard(False, [&] {
    TLayerItem* l = Layer();
    // A layer of any kind will do here, since only its size and alpha plane are used, not its
    // pixels.
    if (!l || !PluginBitmapAccepted(Img(B), l->Image.Width(), l->Image.Height())) return False;
    std::unique_ptr<TBitmap> m = PluginSelectionMask();
    if (!m || m->Width() != l->Image.Width() || m->Height() != l->Image.Height()) return False;
    // The larger value wins, so a pixel of the layer with stored alpha 255 reads 255 even outside
    // the selection.
    if (!l->Mask.Empty()) MaxMergeMask24(l->Mask, *m, 0, 0, TRect{0, 0, m->Width(), m->Height()});
    CopyBitmapToImage(*m, 0, 0, *Img(B));
    return True;
  });
}

void HostMarkSaved() {
  GuardVoid([] {
    if (Doc() && PluginHost()) PluginHost()->MarkActiveSaved();
  });
}

char* CopyOut(char* Dest, int32_t MaxLen, const std::string& Text) {
  CopyPluginText(Dest, MaxLen, Text);
  return Dest;
}

char* HostGetFileName(char* Dest, int32_t MaxLen) {
  // The refusal value is Dest itself, as is the normal answer, so the plug-in gets its own buffer
  // back either way and cannot read success from the pointer.
  return Guard<char*>(Dest, [&] {
    TNewImgForm* f = Doc() ? ActiveDocumentForm() : nullptr;
    return CopyOut(Dest, MaxLen, f ? f->FileName : std::string());
  });
}
char* HostGetFolder(char* Dest, int32_t MaxLen) {
  return Guard<char*>(Dest, [&] { return CopyOut(Dest, MaxLen, FolderText(0)); });
}
char* HostGetOpenFolder(char* Dest, int32_t MaxLen) {
  return Guard<char*>(Dest, [&] { return CopyOut(Dest, MaxLen, FolderText(1)); });
}
char* HostGetSaveFolder(char* Dest, int32_t MaxLen) {
  return Guard<char*>(Dest, [&] { return CopyOut(Dest, MaxLen, FolderText(2)); });
}
char* HostGetPluginsFolder(char* Dest, int32_t MaxLen) {
  return Guard<char*>(Dest, [&] { return CopyOut(Dest, MaxLen, FolderText(3)); });
}
char* HostGetSettingsFileName(char* Dest, int32_t MaxLen) {
  return Guard<char*>(Dest, [&] { return CopyOut(Dest, MaxLen, FolderText(4)); });
}

int32_t HostSetFileName(const char* Name) {
  return Guard(False, [&] {
    if (!Doc() || !Name || !*Name || !PluginHost()) return False;
    PluginHost()->SetActiveFileName(std::string(Name, strnlen(Name, 4096)));
    return True;
  });
}

int32_t HostGetDocumentImage(TPluginBitmap B, const char* FileName) {
  return Guard(False, [&] {
    // An active document is required even though the named one may be another.
    TLayeredDocument* named = Doc() ? DocumentNamed(FileName) : nullptr;
    if (!named) return False;
    TLayeredDocument& d = *named;
    const TBitmap& bg = d.Layers[0].Image;
    if (!PluginBitmapAccepted(Img(B), bg.Width(), bg.Height())) return False;
    const TBitmap pic = Composed(d);
    CopyBitmapToImage(pic, 0, 0, *Img(B));
    return True;
  });
}

// The thumbnail of Document's picture drawn into the plug-in's bitmap.
int32_t DrawDocumentThumbnail(TLayeredDocument& D, TPluginBitmap B, int32_t BackColour, int32_t Margin,
                              int32_t ShadowSize, int32_t ShadowColour, TPluginRect* Rect) {
  QImage* q = Img(B);
  if (!q || q->isNull() || q->format() != QImage::Format_BGR888) return False;
  TBitmap picture = Composed(D);
  TBitmap target(q->width(), q->height());
  // The plug-in's pixels are copied in first, so whatever DrawThumbnail does not paint comes back
  // unchanged.
  CopyImageToBitmap(*q, target, 0, 0);
  TRect placed{};
  // Margin and shadow are capped at 50 and 10; larger requests are cut, not refused.
  DrawThumbnail(picture, target, TColor(BackColour & 0x00FFFFFF), std::min(Margin, 50), std::min(ShadowSize, 10),
                TColor(ShadowColour & 0x00FFFFFF), placed);
  CopyBitmapToImage(target, 0, 0, *q);
  // Rect may be null when the plug-in does not need to know where the picture was placed.
  if (Rect) *Rect = TPluginRect{placed.Left, placed.Top, placed.Right, placed.Bottom};
  return True;
}


int32_t HostDrawThumbnail(TPluginBitmap B, int32_t BackColour, int32_t Margin, int32_t ShadowSize,
                          int32_t ShadowColour, TPluginRect* Rect) {
  return Guard(False, [&] {
    TLayeredDocument* d = Doc();
    if (!d) return False;
    return DrawDocumentThumbnail(*d, B, BackColour, Margin, ShadowSize, ShadowColour, Rect);
  });
}

int32_t HostDrawDocumentThumbnail(TPluginBitmap B, const char* FileName, int32_t BackColour, int32_t Margin,
                                  int32_t ShadowSize, int32_t ShadowColour, TPluginRect* Rect) {
  return Guard(False, [&] {
    TLayeredDocument* d = Doc() ? DocumentNamed(FileName) : nullptr;
    if (!d) return False;
    return DrawDocumentThumbnail(*d, B, BackColour, Margin, ShadowSize, ShadowColour, Rect);
  });
}

int32_t HostEnumDocuments(TPluginEnumProc Callback) {
  return Guard(False, [&] {
    if (!Callback) return False;
    // A snapshot of guarded windows: the plug-in may open or close
    // documents from inside its function.
    std::vector<QPointer<TNewImgForm>> docs(DocumentList().begin(), DocumentList().end());
    for (const QPointer<TNewImgForm>& f : docs) {
      // A window closed by an earlier call of the plug-in's function has become null here and is
      // skipped, as is one without layers.
      if (!f || !f->Image || f->Image->Document().Layers.Count() == 0) continue;
      TLayeredDocument& d = f->Image->Document();
      char name[256];
      CopyPluginText(name, 255, f->FileName);
      const TBitmap& bg = d.Layers[0].Image;
      const int32_t transparent = bg.Transparent() ? int32_t(bg.TransparentColor()) : int32_t(BRW_NO_COLOR);
      // False therefore also means that the plug-in stopped the listing. With no documents the
      // loop does not run and the answer is True.
      if (Callback(name, bg.Width(), bg.Height(), d.ColorCount, transparent) == 0) return False;
    }
    return True;
  });
}

// ---- Level 2 ----------------------------------------------------------------

void HostShowWindow(TPluginWindow Window, int32_t Mode, int32_t Centre, int32_t Wait) {
  GuardVoid([&] {
    QPointer<QWindow> w(static_cast<QWindow*>(Window));
    if (!w) return;
    if (Centre) {
      const QRect m = MainRect();
      w->setPosition(m.left() + (m.width() - w->frameGeometry().width()) / 2,
                     m.top() + (m.height() - w->frameGeometry().height()) / 2);
    }
    SetPluginWindowMode(Mode);
    if (Mode == 0) w->setModality(Qt::ApplicationModal);
    if (!Wait) return;
    w->show();
    w->requestActivate();
    QWidget* main = S() ? S()->MainWindowWidget() : nullptr;
    QPointer<QWidget> mainGuard(main);
    // A minimised main window may take the plug-in's window off the screen with it, so that alone
    // does not end the wait. The wait ends when the window is deleted, or hidden while the main
    // window is not minimised.
    while (w && (w->isVisible() || (mainGuard && mainGuard->isMinimized())))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  });
}

// ---- Level 3 ----------------------------------------------------------------

int32_t HostGetSelectionMaskRect(TPluginBitmap B) {
  return Guard(False, [&] {
    TLayerItem* l = Layer();
    if (!l) return False;
    const TRect r = OperationRect();
    if (!PluginBitmapAccepted(Img(B), r.Width(), r.Height())) return False;
    std::unique_ptr<TBitmap> m = PluginSelectionMask();
    if (!m || m->Width() != l->Image.Width() || m->Height() != l->Image.Height()) return False;
    // The mask has the whole layer's size, but only the rectangle is merged with the alpha,
    // because only that part is copied out below.
    if (!l->Mask.Empty()) MaxMergeMask24(l->Mask, *m, r.Left, r.Top, r);
    CopyBitmapToImage(*m, r.Left, r.Top, *Img(B));
    return True;
  });
}

int32_t HostGetResolution() {
  return Guard(int32_t(0), [] {
    TLayeredDocument* d = Doc();
    // The value crosses the interface in thousandths: 72.5 is answered as 72500. Clamping before
    // rounding keeps the result within int32_t.
    return d ? int32_t(std::lround(std::clamp(d->ResolutionX * 1000.0, 0.0, 2147483647.0))) : 0;
  });
}

int32_t HostSetResolution(int32_t Value) {
  return Guard(int32_t(0), [&] {
    TLayeredDocument* d = Doc();
    // A resolution of 0 or below would divide later size conversions by zero.
    if (!d || Value <= 0) return 0;
    d->ResolutionX = Value / 1000.0;
    return Value;
  });
}

int32_t HostSetSelectionMask(TPluginBitmap B, int32_t LayerRelative) {
  return Guard(False, [&] {
    TLayeredDocument* d = Doc();
    TLayerItem* l = Layer();
    TSelectionControl* sel = S() ? S()->ActiveSelection() : nullptr;
    if (!d || !l || !sel) return False;
    // A layer-relative mask has the current layer's size, any other the bottom layer's.
    const TBitmap& size = LayerRelative ? l->Image : d->Layers[0].Image;
    if (!PluginBitmapAccepted(Img(B), size.Width(), size.Height())) return False;
    // The program's masks have 0 for selected, the reverse of the plug-in's. The plug-in's own
    // bitmap stays inverted after the call, even when a later step fails.
    InvertImage(*Img(B));
    TBitmap mask(size.Width(), size.Height());
    CopyImageToBitmap(*Img(B), mask, 0, 0);
    if (LayerRelative && !l->Mask.Empty() && l->Mask.Width() == mask.Width() && l->Mask.Height() == mask.Height())
      MaxMergeMask24(l->Mask, mask, 0, 0, TRect{0, 0, mask.Width(), mask.Height()});
    S()->HideSelection();
    TRect bounds{};
    // After the inversion 254 or less counts as selected, so a blue byte of 1 is in (254) and 0 is
    // out (255). When nothing is selected the call fails, with the old selection already hidden.
    if (!sel->Manager.SetFromMask(&mask, 254, bounds) || bounds.IsEmpty()) return False;
    // The bounds were measured inside the layer and selections use image coordinates: a left of 10
    // with an offset of 40 becomes 50.
    if (LayerRelative) OffsetRect(bounds, l->Offset.X, l->Offset.Y);
    sel->SetShape(ssBitmap);
    sel->SetSelRect(bounds);
    sel->SetInverted(false);
    S()->ShowSelection();
    return True;
  });
}

void HostSaveUndoRect(TPluginRect* Rect, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  GuardVoid([&] {
    if (!Rect) return;
    *Rect = TPluginRect{0, 0, 0, 0};
    TLayerItem* l = BitmapLayer();
    TUndoList* list = S() ? S()->ActiveUndoList() : nullptr;
    const TBitmap* before = S() ? S()->OperationImage() : nullptr;
    // Only the filter run's own region item, with its before-copy.
    if (!l || !list || !PluginHost() || PluginHost()->PluginOperationKind() != 0 || !before ||
        before->Width() != l->Image.Width() || before->Height() != l->Image.Height())
      return;
    // The cast fails unless the newest undo item is a bitmap item, so another kind of step is left
    // untouched.
    auto* item = dynamic_cast<TUndoBmpItem*>(list->Current());
    if (!item) return;
    // The corners may come in any order: (50, 10, 20, 40) becomes (20, 10, 50, 40).
    TRect r{std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom)};
    // Rect was emptied at the start and is filled only after the capture succeeded, so an empty
    // Rect tells the plug-in that nothing was saved.
    if (!ClipRectToGraphic(r, l->Image)) return;
    if (!item->CaptureRegion(before, nullptr, r)) return;
    *Rect = TPluginRect{r.Left, r.Top, r.Right, r.Bottom};
  });
}

int32_t HostSetWindowState(int32_t State) {
  return Guard(int32_t(-1), [&] {
    // As unsigned, a negative state becomes a very large number, so this one test leaves 0 to 4.
    if (uint32_t(State) > 4) return -1;
    if (PluginHost()) PluginHost()->SetMainWindowState(State);
    QWidget* w = PluginWindow();
    // States 3 and 4 also hide and show the plug-in's own window, when one has been registered.
    if (w && State == 3) w->hide();
    if (w && State == 4) w->show();
    return State;
  });
}

int32_t HostGetSelectionShape(TPluginPoint* Points) {
  return Guard(int32_t(0), [&] {
    if (!Doc() || !S()->SelectionShown()) return 0;
    TSelectionControl* sel = S()->ActiveSelection();
    if (!sel) return 0;
    const TMyShape shape = sel->Shape();
    if (shape == ssPolygon) {
      // The caller asked with null first and holds as many points as answered.
      const TShapePointArray& p = sel->Manager.Points;
      // Points is written without knowing its size, so the selection must not change between the
      // counting call and this one.
      if (Points)
        for (size_t i = 0; i < p.size(); ++i) Points[i] = TPluginPoint{p[i].X, p[i].Y};
      return int32_t(p.size());
    }
    if (shape == ssPolyline || shape == ssBitmap || shape == ssLine || shape == ssLineWidth) return 0;
    // For the remaining shapes the answer is a shape code, not a number of points, and Points is
    // not written.
    return ShapeToFileCode(shape);
  });
}

// ---- Level 4 ----------------------------------------------------------------

void HostGetLayerRect(TPluginRect* Rect) {
  GuardVoid([&] {
    if (!Rect) return;
    *Rect = TPluginRect{0, 0, 0, 0};
    TLayerItem* l = BitmapLayer();
    // The rectangle is in image coordinates and not clipped to the image: an offset of -20 with a
    // width of 100 gives -20 to 80.
    if (l) *Rect = TPluginRect{l->Offset.X, l->Offset.Y, l->Offset.X + l->Image.Width(), l->Offset.Y + l->Image.Height()};
  });
}

int32_t HostGetLayerBitmap(TPluginBitmap B) {
  return Guard(False, [&] {
    TLayerItem* l = BitmapLayer();
    if (!l) return False;
    return CopyIntoBitmap(l->Image, TRect{0, 0, l->Image.Width(), l->Image.Height()}, B);
  });
}

int32_t HostSetLayerBitmap(TPluginBitmap B) {
  return Guard(False, [&] {
    TLayerItem* l = BitmapLayer();
    if (!l || !PluginBitmapAccepted(Img(B), l->Image.Width(), l->Image.Height())) return False;
    CopyImageToBitmap(*Img(B), l->Image, 0, 0);
    Repaint();
    return True;
  });
}

int32_t GetAlpha(TPluginBitmap B, bool WholeLayer) {
  TLayerItem* l = AlphaLayer();
  if (!l) return False;
  TRect r = WholeLayer ? TRect{0, 0, l->Mask.Width(), l->Mask.Height()} : OperationRect();
  // OperationRect is clipped to the layer's image; clipping it to the alpha plane too keeps the
  // copy inside when the two differ in size.
  if (!WholeLayer) ClipRectToGraphic(r, l->Mask);
  if (CopyIntoBitmap(l->Mask, r, B) != True) return False;
  // The inversion is done on the plug-in's copy, so the stored plane stays as it is; the plug-in
  // sees 255 for opaque where 0 is stored.
  InvertImage(*Img(B));
  return True;
}

int32_t SetAlpha(TPluginBitmap B, bool WholeLayer) {
  TLayerItem* l = AlphaLayer();
  if (!l) return False;
  TRect r = WholeLayer ? TRect{0, 0, l->Mask.Width(), l->Mask.Height()} : OperationRect();
  if (!WholeLayer) ClipRectToGraphic(r, l->Mask);
  if (!PluginBitmapAccepted(Img(B), r.Width(), r.Height())) return False;
  CopyImageToBitmap(*Img(B), l->Mask, r.Left, r.Top);
  // Here the stored rectangle is inverted instead, so the plug-in's bitmap keeps its values and
  // can be used again. Alpha outside the rectangle is not touched.
  InvertBitmapRect(l->Mask, r);
  Repaint();
  return True;
}

// The four alpha callbacks differ only in direction and in whole layer against operation
// rectangle; GetAlpha and SetAlpha rely on the Guard given here.
int32_t HostGetLayerAlpha(TPluginBitmap B) { return Guard(False, [&] { return GetAlpha(B, true); }); }
int32_t HostSetLayerAlpha(TPluginBitmap B) { return Guard(False, [&] { return SetAlpha(B, true); }); }
int32_t HostGetLayerAlphaRect(TPluginBitmap B) { return Guard(False, [&] { return GetAlpha(B, false); }); }
int32_t HostSetLayerAlphaRect(TPluginBitmap B) { return Guard(False, [&] { return SetAlpha(B, false); }); }

void HostSetPreviewMode(int32_t Flag) {
  GuardVoid([&] {
    TMyImageLayered* v = S() ? S()->ActiveImage() : nullptr;
    // Asking for the mode already in force does nothing, so a repeated call does not compose over
    // a picture that HostReplaceImage has put into Picture.
    if (!Doc() || !v || v->ShowPictureOnly == (Flag != 0)) return;
    v->ShowPictureOnly = Flag != 0;
    if (v->ShowPictureOnly) v->Document().FlattenToPicture(false);
    Repaint();
  });
}

int32_t HostGetImageKind() {
  return Guard(int32_t(0), [] {
    TLayeredDocument* d = Doc();
    if (!d || !PluginHost()) return 0;
    // The order decides: an image of 256 colours or fewer is 1 before anything else, one with
    // alpha is 4 whatever its layers, and only then do one layer (2) and several (3) differ.
    if (PluginHost()->GetColorCount() <= 256) return 1;
    if (S()->ImageHasAlpha(true)) return 4;
    return d->Layers.Count() == 1 ? 2 : 3;
  });
}

void HostGetLayerOffset(TPluginPoint* Point) {
  GuardVoid([&] {
    if (!Point) return;
    *Point = TPluginPoint{0, 0};
    TLayerItem* l = Layer();
    // Text layers are accepted too, unlike in HostGetLayerRect; other kinds report (0, 0).
    if (l && (l->Kind == lkBitmap || l->Kind == lkText)) *Point = TPluginPoint{l->Offset.X, l->Offset.Y};
  });
}

// ---- Bitmap buffers ------------------------------------------------------------

// A host buffer: a bottom-up block (row 0 at the highest address).
struct THostBuffer {
  int Width = 0, Height = 0;
  int64_t Stride = 0;
  std::vector<uint8_t> Bits;
  // With a height of 3 and a stride of 8, row 0 starts at byte 16 and row 2 at byte 0. The
  // arithmetic is in 64 bits; the row number is not checked here.
  uint8_t* Row(int R) { return Bits.data() + (int64_t(Height) - 1 - R) * Stride; }
};

// The buffer callbacks do not go through Guard, so this lock is what keeps the table whole when
// threads use them together.
std::mutex buffersMutex;
std::map<void*, std::unique_ptr<THostBuffer>>& Buffers() {
  static std::map<void*, std::unique_ptr<THostBuffer>> buffers;
  return buffers;
}

THostBuffer* FindBuffer(const TPluginBitmapBuffer* B) {
  if (!B || !B->Bitmap) return nullptr;
  // The caller holds buffersMutex. The token is only looked up, never followed, so a freed or
  // made-up one yields null instead of a bad access.
  auto it = Buffers().find(B->Bitmap);
  return it == Buffers().end() ? nullptr : it->second.get();
}

}  // namespace

void ClearPluginWindowModes() {
  TMainFormServices* s = S();
  if (!s) return;
  // Clearing a registration that is not set does nothing: the modal level
  // is lowered only for the one modal registration made.
  if (s->PipetteDialog()) s->SetPipetteDialog(nullptr);
  if (s->ToolDialog()) s->SetToolDialog(nullptr);
  if (modalRegistered) {
    // The flag is dropped before the call, so a nested clearing would not lower the modal level a
    // second time.
    modalRegistered = false;
    s->SetModalDialog(nullptr);
  }
}

bool PluginBitmapAccepted(const QImage* Bitmap, int Width, int Height) {
  // Checked before each copy that needs an exact size; the copy functions below clip to what fits
  // but test neither format nor null.
  return Bitmap && !Bitmap->isNull() && Bitmap->format() == QImage::Format_BGR888 && Bitmap->width() == Width &&
         Bitmap->height() == Height;
}

void CopyBitmapToImage(const TBitmap& Source, int X, int Y, QImage& Target) {
  // The copy is clipped at the right and bottom: a 100 wide target and a 120 wide source with X =
  // 50 give 70 columns. X and Y must not be negative.
  const int w = std::min(Target.width(), Source.Width() - X), h = std::min(Target.height(), Source.Height() - Y);
  for (int y = 0; y < h; ++y) std::memcpy(Target.scanLine(y), Source.ScanLine(Y + y) + 3 * X, size_t(3 * std::max(w, 0)));
}

void CopyImageToBitmap(const QImage& Source, TBitmap& Target, int X, int Y) {
  const int w = std::min(Source.width(), Target.Width() - X), h = std::min(Source.height(), Target.Height() - Y);
  // Rows are copied one at a time because the two sides may pad them differently. A negative width
  // is raised to 0, since as size_t it would be huge.
  for (int y = 0; y < h; ++y) std::memcpy(Target.ScanLine(Y + y) + 3 * X, Source.constScanLine(y), size_t(3 * std::max(w, 0)));
}

extern "C" int32_t HostCreateBitmapBuffer(TPluginBitmapBuffer* B) {
  if (!B) return 0;
  try {
    // The pixel count first: with it bounded, the byte count cannot overflow.
    if (B->Width <= 0 || B->Height <= 0 || int64_t(B->Width) * B->Height > TBitmap::MaxPixels) return 0;
    const int64_t rowBytes = int64_t(B->Width) * 3;
    // A width of 5 gives 15 bytes, rounded up to a stride of 16.
    const int64_t stride = (rowBytes + 3) / 4 * 4;
    const int64_t size = stride * B->Height;
    // ImageSize is a 32-bit field, so a block it could not describe is refused.
    if (size > TBitmap::MaxBytes || size > INT32_MAX) return 0;
    auto buffer = std::make_unique<THostBuffer>();
    buffer->Width = B->Width;
    buffer->Height = B->Height;
    buffer->Stride = stride;
    buffer->Bits.assign(size_t(size), 0);
    B->Size = int32_t(sizeof(TPluginBitmapBuffer));
    B->RowBytes = int32_t(rowBytes);
    B->Stride = int32_t(stride);
    B->BytesPerPixel = 3;
    B->ImageSize = int32_t(size);
    B->Bits = buffer->Row(0);
    // The block's address serves as the token and is taken before the move below empties buffer.
    // Later calls use the sizes stored in THostBuffer, so changes the plug-in makes to its own
    // record do not move the bounds.
    void* token = buffer.get();
    B->Bitmap = token;
    B->Handle = token;
    std::lock_guard<std::mutex> lock(buffersMutex);
    Buffers()[token] = std::move(buffer);
    return 1;
  } catch (...) {
    return 0;
  }
}

extern "C" int32_t HostFreeBitmapBuffer(TPluginBitmapBuffer* B) {
  try {
    std::lock_guard<std::mutex> lock(buffersMutex);
    // Clearing Bitmap below makes a second free with the same record answer 0. Row addresses given
    // out earlier are dead after the erase.
    if (!FindBuffer(B)) return 0;
    Buffers().erase(B->Bitmap);
    B->Bitmap = nullptr;
    B->Handle = nullptr;
    B->Bits = nullptr;
    return 1;
  } catch (...) {
    return 0;
  }
}

extern "C" TPluginBitmap HostReleaseBitmapHandle(TPluginBitmapBuffer* B) {
  try {
    std::lock_guard<std::mutex> lock(buffersMutex);
    THostBuffer* h = FindBuffer(B);
    if (!h) return nullptr;
    auto* image = new QImage(h->Width, h->Height, QImage::Format_BGR888);
    // QImage has its top row first, so asking for rows through Row turns the bottom-up block over.
    // Padding bytes are not copied.
    for (int y = 0; y < h->Height; ++y) std::memcpy(image->scanLine(y), h->Row(y), size_t(h->Width) * 3);
    return image;
  } catch (...) {
    return nullptr;
  }
}

extern "C" uint8_t* HostGetBufferRow(TPluginBitmapBuffer* B, int32_t Row) {
  try {
    std::lock_guard<std::mutex> lock(buffersMutex);
    THostBuffer* h = FindBuffer(B);
    if (!h || Row < 0 || Row >= h->Height) return nullptr;
    // Bits follows the last row asked for, so plug-ins may read either it or the answer; a refused
    // row leaves it unchanged.
    B->Bits = h->Row(Row);
    return B->Bits;
  } catch (...) {
    return nullptr;
  }
}

void FillPluginHostStruct(TPluginHostStruct* P, int32_t Level) {
  if (!P) return;
  TMainFormServices* s = S();
  P->MainWindow = s ? s->MainWindowWidget() : nullptr;
  TLayeredDocument* d = Doc();
  P->ImageOpen = d ? True : False;
  P->SelectionShown = d && s->SelectionShown() ? True : False;
  // Both rectangles are emptied first, so values from an earlier run do not remain when no image
  // is open. They describe the moment of filling; the callbacks work the rectangle out anew.
  P->OperationRect = TPluginRect{0, 0, 0, 0};
  P->ImageRect = TPluginRect{0, 0, 0, 0};
  if (d) {
    const TRect r = OperationRect();
    P->OperationRect = TPluginRect{r.Left, r.Top, r.Right, r.Bottom};
    P->ImageRect = TPluginRect{0, 0, d->Layers[0].Image.Width(), d->Layers[0].Image.Height()};
  }
  P->ThemesEnabled = True;
  P->HostSetStatusText = HostSetStatusText;
  P->HostEndStatus = HostEndStatus;
  P->HostGetImageBitmap = HostGetImageBitmap;
  P->HostReplaceImage = HostReplaceImage;
  P->HostGetSelectionBitmap = HostGetSelectionBitmap;
  P->HostSetSelectionBitmap = HostSetSelectionBitmap;
  P->HostGetTransparentColor = HostGetTransparentColor;
  P->HostSetTransparentColor = HostSetTransparentColor;
  P->HostGetColorCount = HostGetColorCount;
  P->HostSetColorCount = HostSetColorCount;
  P->HostNewImageWindow = HostNewImageWindow;
  P->HostShowForm = HostShowForm;
  P->HostFadeResult = HostFadeResult;
  P->HostStrokeSelection = HostStrokeSelection;
  P->HostGetSelectionMask = HostGetSelectionMask;
  P->HostMarkSaved = HostMarkSaved;
  P->HostGetFileName = HostGetFileName;
  P->HostGetFolder = HostGetFolder;
  P->HostGetOpenFolder = HostGetOpenFolder;
  P->HostGetSaveFolder = HostGetSaveFolder;
  P->HostGetPluginsFolder = HostGetPluginsFolder;
  P->HostGetSettingsFileName = HostGetSettingsFileName;
  P->HostSetFileName = HostSetFileName;
  P->HostGetDocumentImage = HostGetDocumentImage;
  P->HostDrawThumbnail = HostDrawThumbnail;
  P->HostDrawDocumentThumbnail = HostDrawDocumentThumbnail;
  P->HostEnumDocuments = HostEnumDocuments;
  // Each level adds to the ones before it, so the function stops at the first level the plug-in
  // does not have and writes nothing beyond it.
  if (Level < 2) return;
  P->HostShowWindow = HostShowWindow;
  P->HostCreateBitmapBuffer = HostCreateBitmapBuffer;
  P->HostFreeBitmapBuffer = HostFreeBitmapBuffer;
  P->HostReleaseBitmapHandle = HostReleaseBitmapHandle;
  P->HostGetBufferRow = HostGetBufferRow;
  if (Level < 3) return;
  P->HostGetSelectionMaskRect = HostGetSelectionMaskRect;
  P->HostGetResolution = HostGetResolution;
  P->HostSetResolution = HostSetResolution;
  P->HostSetSelectionMask = HostSetSelectionMask;
  P->HostSaveUndoRect = HostSaveUndoRect;
  P->HostSetWindowState = HostSetWindowState;
  P->HostGetSelectionShape = HostGetSelectionShape;
  if (Level < 4) return;
  P->HostGetLayerRect = HostGetLayerRect;
  P->HostGetLayerBitmap = HostGetLayerBitmap;
  P->HostSetLayerBitmap = HostSetLayerBitmap;
  P->HostGetLayerAlpha = HostGetLayerAlpha;
  P->HostSetLayerAlpha = HostSetLayerAlpha;
  P->HostGetLayerAlphaRect = HostGetLayerAlphaRect;
  P->HostSetLayerAlphaRect = HostSetLayerAlphaRect;
  P->HostSetPreviewMode = HostSetPreviewMode;
  P->HostGetImageKind = HostGetImageKind;
  P->HostGetLayerOffset = HostGetLayerOffset;
}
