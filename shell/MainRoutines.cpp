// TMainForm: the shared routines that need the active document: the
// refusal checks with their messages, the undo helpers of layer changes,
// the image-properties text and the file actions on the open image.
#include <QMenu>
#include <ctime>

#include "controls/FoncUtils.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/window/ImgForm.h"
#include "formats/registry.h"
#include "shell/AppRoutines.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"
#include "platform/core/Texts.h"

namespace {

// Holds the checks that stop a command with a message, the undo entries for layer changes, and the
// bridge from the free file routines to this window. The checnamed Require returns true when the
// command may go on, while one named Refuse returns true when it must stop, so callers test them
// in opposite senses. The undo helpers first try to extend the current history entry and push a
// new one otherwise. File actions reach the window through a host object that lives for one call.
void Refuse(const std::string& Text) { Ui().MessageBox(Text, MsgWarning, MsgBtnOk); }

// The file actions over the user-interface services and this window.
class TMainFileActionHost : public TFileActionHost {
 public:
  explicit TMainFileActionHost(TMainForm& Form) : form_(Form) {}
  int MessageBox(const std::string& Msg, int DlgType, unsigned Buttons) override {
    return Ui().MessageBox(Msg, DlgType, Buttons);
  }
  bool ChooseFolder(const std::string& Title, const std::string& Message, std::string& Folder) override {
    (void)Title;
    // The browse service takes one text, so Message is passed on and Title is dropped. Browsing
    // starts from the form's OpenFolder.
    return Ui().BrowseForFolder(Message, form_.OpenFolder, Folder);
  }
  bool InputQuery(const std::string& Heading, const std::string& Prompt, std::string& Value) override {
    return Ui().InputQuery(Heading, Prompt, Value);
  }
  bool OpenWithAssociatedProgram(const std::string& File) override {
    return Ui().OpenWithAssociatedProgram(File);
  }
  bool MoveToTrash(const std::string& File) override { return Ui().MoveToTrash(File); }
  void FileRenamed(const std::string& OldName, const std::string& NewName) override {
    if (SameFileName(form_.GetActiveFileName(), OldName) || form_.GetActiveFileName() == OldName)
      form_.SetActiveFileName(NewName);
    form_.RenameRecentFile(OldName, NewName);
    form_.UpdateStatusBar();
    form_.ImageBrowserFileRenamed(OldName, NewName);
  }
  bool BrowserScanning() override { return form_.ImageBrowserScanning(); }
  void FileRecycled(const std::string& FileName, const std::string& Next) override {
    form_.ImageBrowserFileForgotten(FileName);
    // Noted before OpenFile or close below can change which file is active.
    const bool shown = form_.GetActiveFileName() == FileName;
    // With a next file, the window showing the recycled file moves on to it. Without one, that
    // window is closed and the name leaves the recent list.
    if (!Next.empty()) {
      if (shown) form_.OpenFile(Next, false, false);
      return;
    }
    form_.RemoveRecentFile(FileName);
    if (shown && form_.ActiveDocument().Form) form_.ActiveDocument().Form->close();
  }

 private:
  TMainForm& form_;
};

}  // namespace

// ---- Refusal checks ----------------------------------------------------------

bool TMainForm::RequireSingleLayer() {
  // Having no image at all also ends in the refusal message, so after a true result the caller can
  // rely on an open document with one layer.
  if (HasActiveImage() && ActiveDocument().View->Document().Layers.Count() == 1) return true;
  Refuse(GetTrDlgLayer1);
  return false;
}

bool TMainForm::RefuseWithTextLayers() {
  // With no image nothing is refused, so the caller still needs its own check for an open
  // document.
  if (!HasActiveImage()) return false;
  const TLayeredDocument& doc = ActiveDocument().View->Document();
  for (int i = 0; i < doc.Layers.Count(); ++i)
    if (doc.Layers[i].Kind == lkText) {
      Refuse(GetTrDlgLayer2);
      return true;
    }
  return false;
}

bool TMainForm::RefuseEmptyArea() {
  if (!HasActiveImage() || !ActiveSelectionState().Shown) return false;
  const TBitmap& layer = *ActiveLayerBitmap();
  // The rectangle is clipped to the layer before it is tested. With a layer 100 wide and a
  // selection from 120 to 150, Right drops to 100 while Left stays 120, which leaves nothing to
  // work on.
  TRect r = GetOperationRect();
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, layer.Width());
  r.Bottom = std::min(r.Bottom, layer.Height());
  if (!r.IsEmpty()) return false;
  Refuse(GetTrDlgGlb5);
  return true;
}

bool TMainForm::RequireClipboardImage() {
  if (ClipboardHasImage(false)) return true;
  Refuse(GetTrDlgGlb7);
  return false;
}

bool TMainForm::RequireSeveralLayers() {
  if (HasActiveImage() && ActiveDocument().View->Document().Layers.Count() > 1) return true;
  Refuse(GetTrDlgLayer4);
  return false;
}

bool TMainForm::ConfirmSaveFormatOf(const TLayeredDocument& Document, const std::string& FileName) {
  const auto ask = [](const std::string& Question) {
    return Ui().MessageBox(Question, MsgConfirmation, MsgBtnYes | MsgBtnNo) == mrYes;
  };
  // Also protects the read of Layers[0] further down.
  if (Document.Layers.Count() == 0) return true;
  // At most one question is asked, and lost layers come first. Two layers going to a format
  // without layers get this question even if the background is also masked.
  if (Document.Layers.Count() >= 2 && !FormatKeepsLayers(FileName)) return ask(GetTrDlgMain8);
  const TLayerItem& bg = Document.Layers[0];
  // A mask, a hidden background or an opacity under 100 needs an alpha channel in the file. An
  // opacity of 80 on a single layer is enough to lead to the last question if the format has none.
  const bool alpha = !bg.Mask.Empty() || !bg.Visible || bg.Opacity < 100;
  if (!alpha || FormatKeepsAlpha(FileName)) {
    if (bg.Image.Transparent() && !FormatKeepsTransparency(FileName)) return ask(GetTrDlgMain10);
    return true;
  }
  return ask(GetTrDlgMain11);
}

bool TMainForm::ConfirmSaveFormat(const std::string& FileName) {
  return !HasActiveImage() || ConfirmSaveFormatOf(ActiveDocument().View->Document(), FileName);
}

bool TMainForm::ConfirmSaveFormat(TNewImgForm* Form) {
  const TDocumentRefs d = RefsOf(Form);
  // A form without document references has nothing to lose in saving, so the answer is yes without
  // a question.
  return !d || ConfirmSaveFormatOf(d.View->Document(), Form->FileName);
}

// ---- Undo helpers of layer changes ---------------------------------------------

namespace {
std::string PlainTitle(const QMenu* Menu, const char* Fallback) {
  return Menu ? CaptionToPlainText(Menu->title().toStdString()) : std::string(Fallback);
}
}  // namespace

bool TMainForm::MergeIntoCurrentUndo(TUndoKind Kind) {
  if (!HasActiveImage()) return false;
  // Merging needs the current entry to be a layer entry of the same kind, made for the layer that
  // is current now. Moving layer 2 twice gives one entry, but moving layer 2 and then layer 3
  // gives two.
  auto* current = dynamic_cast<TUndoLayerItem*>(ActiveDocument().UndoList->Current());
  if (!current || current->GetParam(upUndoKind) != Kind ||
      current->LayerIndex != ActiveDocument().View->Document().CurrentLayerIndex)
    return false;
  // Successive steps of one kind on one layer make one history entry.
  if (ActiveDocument().MergedModified) *ActiveDocument().MergedModified = true;
  UpdateCommands();
  return true;
}

void TMainForm::PushLayerMoveUndo(TPoint StartOffset) {
  // On a merge StartOffset is ignored: the entry keeps the offset stored by the first move, so one
  // undo goes back to where the whole series began.
  if (MergeIntoCurrentUndo(11)) return;
  // If no entry was pushed, Current() would be an older one, and writing the offset there would
  // corrupt it.
  if (!PushUndo(11, GetTrLblMoveLayer)) return;
  if (auto* item = dynamic_cast<TUndoLayerItem*>(ActiveDocument().UndoList->Current()))
    item->SetStoredOffset(StartOffset);
}

void TMainForm::PushLayerOrderUndo(int OldIndex) {
  // As with moves, a merged step keeps the OtherIndex of the first change.
  if (MergeIntoCurrentUndo(12)) return;
  if (!PushUndo(12, GetTrLblMoveLayer)) return;
  if (auto* item = dynamic_cast<TUndoLayerIndex*>(ActiveDocument().UndoList->Current())) item->OtherIndex = OldIndex;
}

void TMainForm::PushLayerOptionsUndo() {
  if (MergeIntoCurrentUndo(13)) return;
  PushUndo(13, PlainTitle(MenuCalque, "Calque") + " > " + "Options");
}

void TMainForm::PushTextLayerUndo() {
  if (MergeIntoCurrentUndo(16)) return;
  std::string text = MenuItemCaption("MenuTexte"), options = MenuItemCaption("MenuCalqueOptions");
  // The history title is built from menu captions, and these fixed words stand in when an item has
  // no caption.
  if (text.empty()) text = "Texte";
  if (options.empty()) options = "Options";
  PushUndo(16, text + " > " + options);
}

void TMainForm::PushLayerRenameUndo() {
  if (MergeIntoCurrentUndo(15)) return;
  PushUndo(15, "Renommer");
}

// ---- Properties and file actions ---------------------------------------------

std::string TMainForm::ImagePropertiesText() {
  if (!HasActiveImage()) return std::string();
  TImagePropertiesFacts facts;
  facts.FileName = GetActiveFileName();
  // The size test is >= 0, so an empty file on disk still counts as a file, while a negative size
  // means there is none to describe.
  facts.HasFile = !facts.FileName.empty() && GetFileSizeBytes(facts.FileName) >= 0;
  facts.HistoryBytes = ActiveDocument().UndoList->MemorySize();
  facts.PrintUnit = PrintUnit;
  facts.Now = Ui().CurrentDateTime().toSecsSinceEpoch();
  // The leading :: is needed, since the member of the same name would otherwise hide the free
  // function.
  return ::ImagePropertiesText(ActiveDocument().View->Document(), facts);
}

std::string TMainForm::FileAction(const std::string& Caption, const std::string& FileName, int Action) {
  // The host is a local that refers to this window, so the called routine must not keep it after
  // returning.
  TMainFileActionHost host(*this);
  return ::FileAction(host, Caption, FileName, Action);
}

std::string TMainForm::NeighbourImageFile(const std::string& FileName, int Direction) {
  TMainFileActionHost host(*this);
  return ::NeighbourImageFile(host, FileName, Direction);
}
