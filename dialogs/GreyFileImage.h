// A picture file read as a grey image, with the controls that go with it:
// the file's name, the browse button (also a click on the name or on the
// thumbnail), the thumbnail, and the negative and quarter-turn buttons. The
// texture dialog and the mask tool share it; the file name, the negative
// flag and the rotation are remembered, and a file handed over by the image
// browser comes without remembered transforms.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Bitmap.h"

class QGroupBox;
class QLabel;
class QString;
class QToolButton;
class QWidget;
class TSpecialEdit;

class TGreyFileImage : public QObject {
  Q_OBJECT
 public:
  // Builds the controls inside Box; EditName and BrowseName are the
  // remembered names of the file field and of the browse button. Folder is
  // where the open dialog starts.
  TGreyFileImage(QGroupBox* Box, const char* EditName, const char* BrowseName, const char* ThumbnailName);

  TSpecialEdit* Edit = nullptr;
  QToolButton* BtnBrowse = nullptr;
  QLabel* Thumbnail = nullptr;
  QToolButton* BtnNegatif = nullptr;
  QToolButton* BtnRotation = nullptr;

  std::string Folder;
  // The grey image; replaced, never changed in place, so that a copy handed
  // to a preview job stays whole for its lifetime. Null when none.
  std::shared_ptr<const TBitmap> Image;
  bool Negative = false;
  int Rotation = 0;  // 0, 90, 180 or 270, clockwise
  bool OpenedFromBrowser = false;
  // What the thumbnail shows (its size).
  TBitmap ThumbnailPicture;

  // After every change of the image (a load, a transform).
  std::function<void()> Changed;

  bool Loaded() const { return Image && !Image->Empty(); }
  // Reads FileName (empty: the picture open dialog first, in Folder)
  // through the checked readers into a fresh bitmap, made grey; with
  // ApplyRemembered the remembered transforms follow, otherwise they are
  // reset. A cancelled or failed read leaves the image and its name as
  // they were. True when a file was read.
  bool Load(const std::string& FileName, bool ApplyRemembered);
  // The browser hands over a file: it comes without remembered transforms.
  bool OpenFromBrowser(const std::string& FileName);
  void ApplyTransforms(TBitmap& Bitmap) const;
  void Negate();
  void Rotate();
  void DrawThumbnail();
  void Free();
  std::string FileName() const;

  // The dialog memory: "$Var0" the rotation, "$Var1" the negative flag;
  // left alone while the file came from the browser.
  void GetExtraValue(int Index, QString& Value) const;
  void SetExtraValue(int Index, const QString& Value);
  void FilterStoredControl(QWidget* Control, bool& Store) const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Replace(std::shared_ptr<TBitmap> Bitmap);
};
