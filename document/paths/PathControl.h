// The vector path editor: one path of integer picture-pixel vertices, open
// or closed, straight or of cubic Bezier segments with two handles per
// vertex, drawn by exclusive or over the document view and edited with the
// mouse in five modes (1 add, 2 delete, 3 edit, 4 reset handles, 5 move the
// whole path) and the keys the main window forwards (Qt key codes).
//
// Effective points: every stored point goes through the pending
// transformation (when there is one) and is rounded; a disabled handle
// stands at the point one third of the way toward its neighbour. Drawing,
// hit tests, bounds, rendering and the file all use them. Hit tests and
// tolerances are in control pixels.
//
// Rendering into bitmaps, the conversions with the selection and the path
// file are in PathRender.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "formats/PathFile.h"
#include "document/selection/selection.h"
#include "document/view/DeformControl.h"
#include "pixel/Transformation.h"

class TMyImageLayered;
class TSelectionControl;
class TBitmap;

// The path as a point list: a polygon, or a Bezier control list of 3k + 1
// points.
struct TPathPointsData {
  TFloatPointArray Points;
  int Count = 0;
  bool Bezier = false;
};

class TPathControl : public TOverlayControl {
  Q_OBJECT

 public:
  explicit TPathControl(TMyImageLayered& AView);
  ~TPathControl() override;

  TMyImageLayered& View;
  std::vector<TPathVertexData> Vertices;
  bool Bezier = false;
  bool Closed = false;
  // 0 none, 1 add, 2 delete, 3 edit, 4 reset handles, 5 move the whole path.
  int EditMode = 0;
  int Selected = -1;
  // -1 nothing, -2 the whole path, else a vertex; part 0 its point, 1
  // Control1, 2 Control2.
  int Grabbed = -1;
  int GrabbedPart = 0;
  TPoint PressPoint{};
  // The grabbed vertex at the press (vertex 0 for the whole path), with the
  // grabbed handle at its effective position.
  TPathVertexData Saved;
  bool CtrlDown = false;
  bool ShiftDown = false;
  bool SymmetricHandles = true;
  // Presses and moves go on to the view after the path handled them.
  bool PassMouseToView = false;
  bool DrawingSuspended = false;
  std::unique_ptr<TAffineTransformation> PendingTransform;
  bool Modified = false;
  TCursor MoveAllCursor = crSizeAll;
  TCursor EditCursor = crDrag;
  TCursor AddCursor = crDefault;
  TCursor DeleteCursor = crDefault;
  TCursor ResetCursor = crDefault;

  // ---- Effective points (picture pixels) ----
  int VertexCount() const { return static_cast<int>(Vertices.size()); }
  // -1 for none.
  int NextVertex(int I) const;
  int PrevVertex(int I) const;
  TPoint VertexPoint(int I) const;
  TPoint Control1Point(int I) const;
  TPoint Control2Point(int I) const;
  // The segment from I to its next vertex is a Bezier curve.
  bool SegmentCurved(int I) const;
  // Bit 0 with the handles, bit 1 with the curves; (0, 0, 0, 0) when empty.
  TRect GetBounds(int Flags) const;
  // CtrlDown: 1 in edit mode and 3 in the others; else ShiftDown: 2; else
  // EditMode.
  int EffectiveMode() const;

  // ---- Commands ----
  void UpdateBounds();
  void UpdateCursor();
  void Clear();
  void SetEditMode(int Mode);
  void SetBezier(bool Value);
  void SetClosed(bool Value);
  void ResetAllHandles();
  void SmoothAllHandles();
  // 0 mirror left-right, 1 upside down, 2 a quarter turn clockwise, 3
  // anticlockwise, 4 a half turn. Quarter turns turn about the centre of
  // the bounds.
  void FlipRotate(int Code);
  // Null cancels.
  void SetTransformation(const TAffineTransformation* T);
  void ApplyTransformation();
  void CancelTransformation();
  void Offset(int DX, int DY);
  void BeginUpdate() { DrawingSuspended = true; }
  void EndUpdate() { DrawingSuspended = false; }
  void KeyDown(int Key, TShiftState Shift);
  void KeyUp(int Key, TShiftState Shift);
  void RememberPath();
  void RestoreRememberedPath();
  // Both handles of vertex I at right angles to the bisector of its corner.
  void SmoothHandles(int I);
  void Scale(double ScaleX, double ScaleY);
  void FitToRect(const TRect& Rect, bool OnlyShrink);

  // ---- Hit tests (control pixels) ----
  // Vertex, or -1; Part receives 0 point, 1 Control1, 2 Control2.
  int VertexHit(int X, int Y, int& Part) const;
  int SegmentHit(int X, int Y) const;
  bool FarFromVertex(int I, int X, int Y) const;

  // ---- Editing at a control point ----
  void AppendAt(int X, int Y);
  void InsertAt(int X, int Y);
  void DeleteAt(int X, int Y);
  void ResetHandlesAt(int X, int Y);
  void ToggleHandlesAt(int X, int Y);

  // ---- Mouse ----
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DblClick(int X, int Y) override;

  // ---- Rendering, conversions, file (PathRender.cpp) ----
  void GetPointsData(TPathPointsData& Data) const;
  // The path's bounds with its curves are placed at (X, Y); FillColour and
  // StrokeColour clNone draw nothing; a stroke width of 0 or less none.
  void RenderPath(TBitmap& Graphic, int X, int Y, TColor StrokeColour, int StrokeWidth,
                  TColor FillColour, bool Antialias, int Opacity, const TRect& ClipRect) const;
  void PathToSelection(TSelectionControl& Selection) const;
  void SelectionToPath(TSelectionControl& Selection, int MinStep);
  void ShapeToPath(TMyShape Shape, const TRect& Rect);
  // Writes beside FileName and renames over it. An error creating the file
  // is raised; a failed write answers false, leaves an old file whole and
  // the path Modified.
  bool SaveToFile(const std::filesystem::path& FileName);
  // An error opening the file is raised; a bad file answers false and
  // leaves an empty path.
  bool LoadFromFile(const std::filesystem::path& FileName, const TRect& Rect);
  bool SavePathFile(TStream& Stream);
  bool LoadPathFile(TStream& Stream, const TRect& Rect);
  // The file's content as it would be written (coordinates relative to the
  // bounds with handles).
  TPathFileData ToFileData() const;

 signals:
  // 0 a drag started, 1 dragged, 2 the drag ended, 3 the path changed.
  void OnChange(int Stage);

 protected:
  void BuildOverlay(TOverlayOps& Ops) override;
  bool DrawingAllowed() const override { return !DrawingSuspended; }
  void DropGrab() override { Grabbed = -1; }
  bool PassMoveToView() const override { return PassMouseToView; }
  bool PassPressToView() const override { return PassMouseToView; }
  bool Grabbing() const override { return Grabbed != -1; }

 private:
  TPoint Effective(TPoint P) const;
  TPoint Snap(TPoint P, bool Clamp) const;
  TPoint ControlPoint(TPoint Picture) const;
  TPoint GrabbedPosition() const;
  void DragTo(int X, int Y);
  void EndGrab();
  void CancelGrab();
  void Notify(int Stage);
  bool WritePath(TStream& Stream) const;
  // Changes a key flag; the handles of the selected vertex show only in
  // effective mode 3.
  void SetKeyFlag(bool& Flag, bool Value);
  template <class F>
  void ForEachPoint(F&& f);
};

// The path kept while the path tool is off, put back when it starts again
// on a picture of the same size.
class TMemPath {
 public:
  std::vector<TPathVertexData> Vertices;
  bool Bezier = false;
  bool Closed = false;
  int Width = 0;
  int Height = 0;
  void Store(const TPathControl& Control);
  void RestoreTo(TPathControl& Control) const;
};

// The remembered path, or null.
TMemPath* RememberedPath();
bool CanRestoreRememberedPath(TMyImageLayered& View);
void FreeRememberedPath();
