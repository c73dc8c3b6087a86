// TMainForm: the shared routines that need the active document: the
// refusal checks with their messages, the undo helpers of layer changes,
// the image-properties text and the file actions on the open image.
#include <QMenu>
#include <ctime>

#include "controls/FoncUtils.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "shell/AppRoutines.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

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
  }
  void FileRecycled(const std::string& FileName, const std::string& Next) override {
    const bool shown = form_.GetActiveFileName() == FileName;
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
  if (HasActiveImage() && activeDocument_.View->Document().Layers.Count() == 1) return true;
  Refuse("Vous devez fusionner tous les calques avant de continuer !");
  return false;
}

bool TMainForm::RefuseWithTextLayers() {
  if (!HasActiveImage()) return false;
  const TLayeredDocument& doc = activeDocument_.View->Document();
  for (int i = 0; i < doc.Layers.Count(); ++i)
    if (doc.Layers[i].Kind == lkText) {
      Refuse("Vous devez convertir les textes en calque image avant d'appliquer\rune transformation globale !");
      return true;
    }
  return false;
}

bool TMainForm::RefuseEmptyArea() {
  if (!HasActiveImage() || !ActiveSelectionState().Shown) return false;
  const TBitmap& layer = *ActiveLayerBitmap();
  TRect r = GetOperationRect();
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, layer.Width());
  r.Bottom = std::min(r.Bottom, layer.Height());
  if (!r.IsEmpty()) return false;
  Refuse("Aucun pixel à traiter !");
  return true;
}

bool TMainForm::RequireClipboardImage() {
  if (ClipboardHasImage(false)) return true;
  Refuse("Le presse-papiers est vide ou non reconnu !");
  return false;
}

bool TMainForm::RequireSeveralLayers() {
  if (HasActiveImage() && activeDocument_.View->Document().Layers.Count() > 1) return true;
  Refuse("Cette fonction nécessite plusieurs calques !");
  return false;
}

// ---- Undo helpers of layer changes ---------------------------------------------

namespace {
std::string PlainTitle(const QMenu* Menu, const char* Fallback) {
  return Menu ? CaptionToPlainText(Menu->title().toStdString()) : std::string(Fallback);
}
}  // namespace

bool TMainForm::MergeIntoCurrentUndo(TUndoKind Kind) {
  if (!HasActiveImage()) return false;
  auto* current = dynamic_cast<TUndoLayerItem*>(activeDocument_.UndoList->Current());
  if (!current || current->GetParam(upUndoKind) != Kind ||
      current->LayerIndex != activeDocument_.View->Document().CurrentLayerIndex)
    return false;
  // Successive steps of one kind on one layer make one history entry.
  if (activeDocument_.MergedModified) *activeDocument_.MergedModified = true;
  UpdateCommands();
  return true;
}

void TMainForm::PushLayerMoveUndo(TPoint StartOffset) {
  if (MergeIntoCurrentUndo(11)) return;
  if (!PushUndo(11, "Déplacer calque")) return;
  if (auto* item = dynamic_cast<TUndoLayerItem*>(activeDocument_.UndoList->Current()))
    item->SetStoredOffset(StartOffset);
}

void TMainForm::PushLayerOrderUndo(int OldIndex) {
  if (MergeIntoCurrentUndo(12)) return;
  if (!PushUndo(12, "Déplacer calque")) return;
  if (auto* item = dynamic_cast<TUndoLayerIndex*>(activeDocument_.UndoList->Current())) item->OtherIndex = OldIndex;
}

void TMainForm::PushLayerOptionsUndo() {
  if (MergeIntoCurrentUndo(13)) return;
  PushUndo(13, PlainTitle(MenuCalque, "Calque") + " > " + "Options");
}

void TMainForm::PushTextLayerUndo() {
  if (MergeIntoCurrentUndo(16)) return;
  PushUndo(16, std::string("Texte") + " > " + "Options");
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
  facts.HasFile = !facts.FileName.empty() && GetFileSizeBytes(facts.FileName) >= 0;
  facts.HistoryBytes = activeDocument_.UndoList->MemorySize();
  facts.PrintUnit = PrintUnit;
  facts.Now = Ui().CurrentDateTime().toSecsSinceEpoch();
  return ::ImagePropertiesText(activeDocument_.View->Document(), facts);
}

std::string TMainForm::FileAction(const std::string& Caption, const std::string& FileName, int Action) {
  TMainFileActionHost host(*this);
  return ::FileAction(host, Caption, FileName, Action);
}

std::string TMainForm::NeighbourImageFile(const std::string& FileName, int Direction) {
  TMainFileActionHost host(*this);
  return ::NeighbourImageFile(host, FileName, Direction);
}
