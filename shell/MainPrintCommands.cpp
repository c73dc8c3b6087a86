// TMainForm: Fichier > Imprimer: the active document's visible layers
// composed, laid out in the print dialog and sent to the printer while the
// waiting box offers to cancel.
#include <QAction>
#include <QPainter>
#include <QPrinter>
#include <QToolBar>
#include <memory>

#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "controls/MyMsgDlg.h"
#include "platform/core/Stream.h"
#include "platform/ui/BitmapImage.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"
#include "shell/print/Impr.h"

void TMainForm::BuildPrintCommands() {
  QAction* print = WireCommand("MenuFichierImprimer", [this](QAction*) { MenuFichierImprimerClick(); });
  if (print && ToolBar1) ToolBar1->addAction(print);
}

void TMainForm::MenuFichierImprimerClick() {
  QAction* item = findChild<QAction*>(QStringLiteral("MenuFichierImprimer"));
  if (!CanRunCommand(item) || !HasActiveImage()) return;
  HideSelection();
  if (!ImprForm) {
    CreateFormOnce(ImprForm);
    ImprForm->Unit = Settings.PrintUnit;
  }
  CreateFormOnce(AnnulerForm);
  TLayeredDocument& doc = ActiveImage()->Document();
  doc.FlattenToPicture(false);
  const QImage picture = BitmapToImage(doc.Picture);
  const TNewImgForm* form = ActiveDocumentForm();
  QPrinter& printer = Ui().Printer();
  ImprForm->FormShow(picture, doc.ResolutionX, form ? form->FileName : std::string(), printer,
                     item ? item->text().toStdString() : std::string());
  if (!ShowModalDialog(ImprForm)) {
    ImprForm->ReleasePicture();
    return;
  }
  // A PDF file is written beside its target and takes its place only once
  // the job is complete; the printer keeps the name its set-up chose.
  const QString setupFile = printer.outputFileName();
  std::unique_ptr<TSafeSaveStream> file;
  if (!ImprForm->OutputFile.empty()) {
    try {
      file = std::make_unique<TSafeSaveStream>(ImprForm->OutputFile);
    } catch (const std::exception& e) {
      ImprForm->ReleasePicture();
      Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
      return;
    }
    printer.setOutputFileName(QString::fromStdString(file->FileName().string()));
  }
  AnnulerForm->StartWaiting(printer);
  QPainter painter;
  bool done = false;
  if (painter.begin(&printer)) {
    ImprForm->PrintImage(painter, AnnulerForm);
    done = AnnulerForm->FinishPrintJob(painter);
  } else {
    AnnulerForm->FinishPrintJob(painter);
  }
  ImprForm->ReleasePicture();
  if (file) {
    printer.setOutputFileName(setupFile);
    try {
      if (done) file->Commit();
    } catch (const std::exception& e) {
      Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    }
  }
}
