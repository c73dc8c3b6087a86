// A document window of the test's own making: the parts the main window
// reaches through its active-document references, without a real window.
#pragma once

#include <QWidget>
#include <string>

#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/TestBitmaps.h"
#include "shell/MainForm.h"

// What the main window needs of a document window.
struct TDocumentWindow {
  QWidget Form;
  TMyImageLayered* View = new TMyImageLayered(&Form);
  TSelectionControl* Selection = new TSelectionControl(*View);
  TUndoList List{24};
  TDocumentLayerFacade Facade{View->Document()};
  std::string FileName = "Sans titre 1";
  bool SelectionAvailable = false, Merged = false;

  TDocumentWindow(int W, int H, int Seed = 11) {
    TBitmap bg = test_bitmaps::RandomBitmap(W, H, Seed);
    View->Document().NewFromBitmap(&bg, nullptr, "Fond");
    View->resize(W, H);
  }
  TMainForm::TDocumentRefs Refs() {
    TMainForm::TDocumentRefs r;
    r.Form = &Form;
    r.View = View;
    r.Selection = Selection;
    r.UndoList = &List;
    r.Navigator = &Facade;
    r.FileName = &FileName;
    r.SelectionAvailable = &SelectionAvailable;
    r.MergedModified = &Merged;
    return r;
  }
  TBitmap& Layer() { return View->Document().Layers[View->Document().CurrentLayerIndex].Image; }
  void SelectEllipse(TRect R, bool Inverted = false) {
    Selection->SetShape(ssEllipse);
    Selection->SetSelRect(R);
    Selection->SetInverted(Inverted);
    Selection->Show();
  }
};
