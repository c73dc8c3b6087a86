// The indexes of the main image list (written by scripts/draw-toolbar-icons.py
// with the pictures; change them there).
#pragma once

// Names places in the main image list, so that callers need no bare numbers. A value is also the
// picture's place in the strip LoadStrip cuts: at 16 pixels Save (4) starts at x = 64. The count
// sets the least width of a strip, 1600 pixels at that size.
constexpr int MainImageCount = 100;
// The first size is also the fallback for a size not listed, and the icon size of the small
// picture buttons. A size added here needs a strip of its own in the resource.
constexpr int MainImageSizes[] = {16, 20, 24};

namespace MainImage {
constexpr int New = 0;
constexpr int BrowseFile = 1;
constexpr int Open = 2;
constexpr int Folder = 3;
constexpr int Save = 4;
constexpr int SaveAs = 5;
constexpr int Print = 6;
constexpr int Scan = 7;
constexpr int Explorer = 8;
constexpr int Automation = 9;
constexpr int Preferences = 10;
constexpr int Undo = 11;
constexpr int Redo = 12;
constexpr int Copy = 13;
constexpr int PasteSelection = 14;
constexpr int PasteImage = 15;
constexpr int ShowSelection = 16;
constexpr int Rgb = 17;
constexpr int Indexed = 18;
constexpr int Transparent = 19;
constexpr int ImageSize = 20;
constexpr int CanvasSize = 21;
constexpr int Text = 22;
constexpr int ZoomIn = 23;
constexpr int ZoomOut = 24;
constexpr int Zoom100 = 25;
constexpr int ZoomAuto = 26;
constexpr int FullScreen = 27;
constexpr int ToolPalette = 28;
constexpr int AutoLevels = 29;
constexpr int AutoContrast = 30;
constexpr int BrightnessDown = 31;
constexpr int BrightnessUp = 32;
constexpr int ColourDown = 33;
constexpr int ColourUp = 34;
constexpr int RgbBalance = 35;
constexpr int ContrastDown = 36;
constexpr int ContrastUp = 37;
constexpr int GammaUp = 38;
constexpr int GammaDown = 39;
constexpr int AnchorChosen = 40;
constexpr int AnchorOther = 41;
constexpr int Antidust = 42;
constexpr int Soften = 43;
constexpr int Blur = 44;
constexpr int Sharpen = 45;
constexpr int Reinforce = 46;
constexpr int Histogram = 47;
constexpr int Grey = 48;
constexpr int Sepia = 49;
constexpr int OldPhoto = 50;
constexpr int Variations = 51;
constexpr int Pipette = 52;
constexpr int Gradient = 53;
constexpr int MaskEffect = 54;
constexpr int FlipHorizontal = 55;
constexpr int FlipVertical = 56;
constexpr int RotateAnticlockwise = 57;
constexpr int Filter = 58;
constexpr int Pattern = 59;
constexpr int RotateClockwise = 60;
constexpr int Close = 61;
// The numbers jump from 61 to 97. Places 62 to 96 have no name here but still count toward the
// 100, and 99 is the last valid index.
constexpr int AlignLeft = 97;
constexpr int AlignCentre = 98;
constexpr int AlignRight = 99;
}  // namespace MainImage
