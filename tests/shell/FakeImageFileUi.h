// The picture dialogs of the format unit answered from a script, with what
// they were offered recorded (the proposed names, the error boxes).
#pragma once

#include <string>
#include <vector>

#include "formats/BmpOE2.h"

class TFakeImageFileUi : public TImageFileUi {
 public:
  std::vector<std::vector<std::string>> OpenAnswers;
  std::vector<std::string> SaveAnswers;
  std::vector<std::string> ProposedNames, Errors;
  std::vector<std::string> OpenFolders;  // the folder each open dialog started in
  bool OpenPictureDialog(TFileDialogRequest& Request, std::vector<std::string>& Files) override {
    OpenFolders.push_back(Request.InitialDir);
    if (OpenAnswers.empty()) return false;
    Files = OpenAnswers.front();
    OpenAnswers.erase(OpenAnswers.begin());
    return true;
  }
  bool SaveImageDialog(TFileDialogRequest& Request, std::string& FileName) override {
    ProposedNames.push_back(Request.FileName);
    if (SaveAnswers.empty()) return false;
    FileName = SaveAnswers.front();
    SaveAnswers.erase(SaveAnswers.begin());
    return true;
  }
  bool SaveFileDialog(TFileDialogRequest& Request, std::string& FileName) override {
    return SaveImageDialog(Request, FileName);
  }
  void ShowError(const std::string& Message) override { Errors.push_back(Message); }
};
