// TMainForm: Fichier > Imprimer: the active document's visible layers
// composed, laid out in the print dialog and sent to the printer while the
// waiting box offers to cancel.
#include <QAction>
#include <QPainter>
#include <QPrinter>
#include <QToolBar>

#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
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
  AnnulerForm->StartWaiting(printer);
  QPainter painter;
  if (!painter.begin(&printer)) {
    AnnulerForm->FinishPrintJob(painter);
    ImprForm->ReleasePicture();
    return;
  }
  ImprForm->PrintImage(painter, AnnulerForm);
  AnnulerForm->FinishPrintJob(painter);
  ImprForm->ReleasePicture();
}
