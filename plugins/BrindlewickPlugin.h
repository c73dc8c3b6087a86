/* Brindlewick plug-in interface.
 *
 * A plug-in is a Linux shared object with the extension ".zrl", placed
 * anywhere below the program's Plugins folder. The program finds it at
 * start-up, loads it once to read its registration, and loads it again each
 * time one of its commands runs; it is unloaded as soon as Execute or
 * AboutPlugin returns. Only one plug-in is loaded at any time.
 *
 * This header is the whole contract between the program and a plug-in. It is
 * plain C (it compiles as C and as C++), every function uses the x86-64
 * System V C convention, and every offset below is fixed.
 *
 * Values:
 *   - BOOL results are -1 for done/true and 0 for refused/false; the bitmap
 *     buffer callbacks answer 1 and 0.
 *   - Colours are 0x00BBGGRR; BRW_NO_COLOR (0x1FFFFFFF) means "no colour".
 *   - Rectangles are Left, Top, Right, Bottom, right and bottom exclusive.
 *   - Texts crossing the interface are UTF-8 and zero-terminated; where a
 *     field or buffer is full the text is cut at a character boundary.
 *
 * Objects that cross the boundary are the program's own Qt 6 objects (a
 * plug-in runs inside the program's QApplication and must link the same Qt):
 *   - a "bitmap" is a QImage* of QImage::Format_BGR888 (rows of blue, green,
 *     red bytes); the program accepts it only when it is not null, of that
 *     format and, where a callback says so, of the exact size asked for. The
 *     program copies from and into it and never keeps it;
 *   - a "form" is the plug-in's QWidget*; a "window" is a QWindow*;
 *   - RegisterApplication returns the address of the plug-in's QWidget*
 *     owner variable; before Execute the program writes into it the window
 *     the plug-in should parent its windows to;
 *   - RegisterPluginGlyph returns a new QImage* which the program takes over
 *     and deletes.
 *
 * What the program guarantees:
 *   - callbacks run on the UI thread only and refuse to run on another one;
 *   - every callback checks its arguments and refuses (its refusal value)
 *     rather than touching memory it was not given;
 *   - callbacks act on the document that is active at the time of each call;
 *   - the library is opened with RTLD_NODELETE: its code stays mapped once
 *     loaded, so its global variables keep their values between runs;
 *   - a library file that another user could have written (group- or
 *     world-writable, or owned by neither the user nor root, its folders
 *     included) is never loaded.
 *
 * Selection masks (24-bit grey bitmaps):
 *   - handed to the plug-in: 255 selected, 0 not selected, grey on smoothed
 *     edges, all white without a shown selection. Where the current layer
 *     has an alpha plane each pixel takes the larger of its value and the
 *     stored alpha (stored: 0 opaque, 255 transparent), so fully transparent
 *     pixels read as selected;
 *   - HostSetSelectionMask inverts the plug-in's bitmap in place; with
 *     LayerRelative each pixel then takes the larger of that and the stored
 *     alpha, so fully transparent pixels come back outside. A pixel whose
 *     blue byte is 1 or more (before the inversion) is selected.
 *   - HostGetSelectionShape: call with NULL first to learn the number of
 *     points, then with an array of that many TPluginPoint.
 */
#ifndef BRINDLEWICK_PLUGIN_H
#define BRINDLEWICK_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRW_TRUE (-1)
#define BRW_FALSE 0
#define BRW_NO_COLOR 0x1FFFFFFF

/* Kinds of plug-in (TPluginHeader.Kind). */
#define BRW_KIND_FILTER 0
#define BRW_KIND_IMAGE 1
#define BRW_KIND_IMPORT 2
#define BRW_KIND_EXPORT 3
#define BRW_KIND_TOOL 4

/* Requirements flags: the command is enabled only when ... (tested while an
 * image is open; of each pair the first flag wins). */
#define BRW_REQ_TRUE_COLOR 0x00000001u
#define BRW_REQ_256_COLORS 0x00000002u
#define BRW_REQ_TRANSPARENT 0x00000004u
#define BRW_REQ_NOT_TRANSPARENT 0x00000008u
#define BRW_REQ_SELECTION 0x00000010u
#define BRW_REQ_NO_SELECTION 0x00000020u
#define BRW_REQ_IMAGE 0x00000040u
#define BRW_REQ_TWO_DOCUMENTS 0x00000080u
#define BRW_REQ_LAYERS 0x00000100u
#define BRW_REQ_ONE_LAYER 0x00000200u
#define BRW_REQ_ALPHA 0x00000400u
#define BRW_REQ_NO_ALPHA 0x00000800u
#define BRW_REQ_JPEG 0x00010000u
#define BRW_REQ_GIF 0x00020000u
#define BRW_REQ_PNG 0x00040000u
#define BRW_REQ_BMP 0x00080000u
#define BRW_REQ_TIFF 0x00100000u
#define BRW_REQ_SELECTION_FILE 0x00200000u
#define BRW_REQ_METADATA 0x00400000u

/* Window modes of HostShowForm and HostShowWindow. */
#define BRW_MODE_MODAL 0   /* the rest of the program takes no input */
#define BRW_MODE_TOOL 1    /* clicks on the image go to SetPointClick */
#define BRW_MODE_PIPETTE 2 /* as 1, then the colour under the click to SetColorPicker */

typedef void* TPluginBitmap; /* QImage*, Format_BGR888 */
typedef void* TPluginForm;   /* QWidget* */
typedef void* TPluginWindow; /* QWindow* */

typedef struct TPluginRect {
  int32_t Left, Top, Right, Bottom;
} TPluginRect;

typedef struct TPluginPoint {
  int32_t X, Y;
} TPluginPoint;

/* The registration record, owned by the plug-in, 712 bytes. */
typedef struct TPluginHeader {
  /* "Plain name|Menu caption", or one text for both. */
  char Title[64];
  /* Free text; the information box shows its first number. */
  char VersionText[64];
  /* BRW_KIND_*; any other value and the plug-in is ignored. */
  int32_t Kind;
  char Author[64];
  char Comment[256];
  /* Empty, or starting with "7"; anything else is refused. */
  char HostVersion[256];
  /* BRW_REQ_* flags. */
  uint32_t Requirements;
} TPluginHeader;

/* A bitmap the program makes for the plug-in (level 2 and up). The block is
 * laid out bottom-up: row 0 (the top row) lies at the highest address, each
 * following row Stride bytes below. Take row addresses from HostGetBufferRow.
 * Bitmap and Handle are the program's tokens; HostReleaseBitmapHandle hands
 * out a new QImage* copy that the plug-in deletes, and the buffer stays valid
 * until HostFreeBitmapBuffer. */
typedef struct TPluginBitmapBuffer {
  int32_t Size;          /* host: sizeof(TPluginBitmapBuffer) */
  int32_t Width;         /* plug-in */
  int32_t Height;        /* plug-in */
  int32_t RowBytes;      /* host: Width * 3 */
  int32_t Stride;        /* host: RowBytes rounded up to a multiple of 4 */
  int32_t BytesPerPixel; /* host: 3 */
  int32_t ImageSize;     /* host: Stride * Height */
  int32_t Padding;
  uint8_t* Bits; /* host: row 0, then the row last asked for */
  void* Bitmap;  /* host token; NULL after freeing */
  void* Handle;  /* host token; NULL after freeing */
} TPluginBitmapBuffer;

/* HostEnumDocuments' function: answer 0 to stop. Name is valid only during
 * the call. */
typedef int32_t (*TPluginEnumProc)(const char* Name, int32_t Width, int32_t Height, int32_t ColourCount,
                                   int32_t TransparentColour);

/* The host structure, owned by the plug-in and filled by the program before
 * Execute or AboutPlugin. Fields of levels above the plug-in's are left as
 * the plug-in set them; Reserved is never written. */
typedef struct TPluginHostStruct {
  void* MainWindow; /* QWidget* of the main window */
  int32_t ImageOpen;
  int32_t SelectionShown;
  TPluginRect OperationRect; /* current layer coordinates, clipped to it */
  TPluginRect ImageRect;     /* 0, 0, width, height */
  int32_t ThemesEnabled;     /* always BRW_TRUE */
  int32_t Padding;

  /* Level 1 and up. */
  void (*HostSetStatusText)(const char* Text, int32_t Busy);
  void (*HostEndStatus)(void);
  int32_t (*HostGetImageBitmap)(TPluginBitmap Bitmap);
  int32_t (*HostReplaceImage)(TPluginBitmap Bitmap);
  int32_t (*HostGetSelectionBitmap)(TPluginBitmap Bitmap);
  int32_t (*HostSetSelectionBitmap)(TPluginBitmap Bitmap, int32_t EdgeMode);
  int32_t (*HostGetTransparentColor)(void);
  int32_t (*HostSetTransparentColor)(int32_t Colour);
  int32_t (*HostGetColorCount)(void);
  int32_t (*HostSetColorCount)(int32_t Count);
  int32_t (*HostNewImageWindow)(TPluginBitmap Bitmap, const char* Name, int32_t Kind, int32_t ColourCount,
                                int32_t TransparentColour);
  void (*HostShowForm)(TPluginForm Form, int32_t Mode, int32_t Centre, int32_t Wait);
  int32_t (*HostFadeResult)(int32_t Percent);
  int32_t (*HostStrokeSelection)(int32_t PenWidth, int32_t Colour, int32_t Antialias);
  int32_t (*HostGetSelectionMask)(TPluginBitmap Bitmap);
  void (*HostMarkSaved)(void);
  char* (*HostGetFileName)(char* Dest, int32_t MaxLen);
  char* (*HostGetFolder)(char* Dest, int32_t MaxLen);
  char* (*HostGetOpenFolder)(char* Dest, int32_t MaxLen);
  char* (*HostGetSaveFolder)(char* Dest, int32_t MaxLen);
  char* (*HostGetPluginsFolder)(char* Dest, int32_t MaxLen);
  char* (*HostGetSettingsFileName)(char* Dest, int32_t MaxLen);
  int32_t (*HostSetFileName)(const char* Name);
  int32_t (*HostGetDocumentImage)(TPluginBitmap Bitmap, const char* FileName);
  int32_t (*HostDrawThumbnail)(TPluginBitmap Bitmap, int32_t BackColour, int32_t Margin, int32_t ShadowSize,
                               int32_t ShadowColour, TPluginRect* Rect);
  int32_t (*HostDrawDocumentThumbnail)(TPluginBitmap Bitmap, const char* FileName, int32_t BackColour,
                                       int32_t Margin, int32_t ShadowSize, int32_t ShadowColour,
                                       TPluginRect* Rect);
  int32_t (*HostEnumDocuments)(TPluginEnumProc Callback);

  /* Level 2 and up. */
  void (*HostShowWindow)(TPluginWindow Window, int32_t Mode, int32_t Centre, int32_t Wait);
  int32_t (*HostCreateBitmapBuffer)(TPluginBitmapBuffer* Buffer);
  int32_t (*HostFreeBitmapBuffer)(TPluginBitmapBuffer* Buffer);
  TPluginBitmap (*HostReleaseBitmapHandle)(TPluginBitmapBuffer* Buffer);
  uint8_t* (*HostGetBufferRow)(TPluginBitmapBuffer* Buffer, int32_t Row);

  /* Level 3 and up. */
  int32_t (*HostGetSelectionMaskRect)(TPluginBitmap Bitmap);
  int32_t (*HostGetResolution)(void);
  int32_t (*HostSetResolution)(int32_t Value);
  int32_t (*HostSetSelectionMask)(TPluginBitmap Bitmap, int32_t LayerRelative);
  void (*HostSaveUndoRect)(TPluginRect* Rect, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
  int32_t (*HostSetWindowState)(int32_t State);
  int32_t (*HostGetSelectionShape)(TPluginPoint* Points);
  void* Reserved;

  /* Level 4 and up. */
  void (*HostGetLayerRect)(TPluginRect* Rect);
  int32_t (*HostGetLayerBitmap)(TPluginBitmap Bitmap);
  int32_t (*HostSetLayerBitmap)(TPluginBitmap Bitmap);
  int32_t (*HostGetLayerAlpha)(TPluginBitmap Bitmap);
  int32_t (*HostSetLayerAlpha)(TPluginBitmap Bitmap);
  int32_t (*HostGetLayerAlphaRect)(TPluginBitmap Bitmap);
  int32_t (*HostSetLayerAlphaRect)(TPluginBitmap Bitmap);
  void (*HostSetPreviewMode)(int32_t Flag);
  int32_t (*HostGetImageKind)(void);
  void (*HostGetLayerOffset)(TPluginPoint* Point);
} TPluginHostStruct;

/* The plug-in's exports (RegisterCompatibility, RegisterPluginHeader,
 * RegisterPluginStruct and Execute are required). */
typedef int32_t (*TRegisterCompatibility)(void);
typedef void** (*TRegisterApplication)(void);
typedef char* (*TRegisterPluginLanguage)(void); /* at least 68 bytes: code at 0, name at 4 */
typedef TPluginHeader* (*TRegisterPluginHeader)(void);
typedef TPluginHostStruct* (*TRegisterPluginStruct)(int32_t Level);
typedef TPluginBitmap (*TRegisterPluginGlyph)(void); /* 19 x 19, bottom-right pixel transparent */
typedef int32_t (*TExecute)(void);                   /* non-zero: the work was done */
typedef int32_t (*TAboutPlugin)(void);
typedef void (*TSetColorPicker)(int32_t Colour);
typedef void (*TSetPointClick)(int32_t X, int32_t Y, int32_t Button); /* 0 left, 1 right */

#ifdef __cplusplus
}
#define BRW_PLUGIN_ASSERT(c, m) static_assert(c, m)
#else
#define BRW_PLUGIN_ASSERT(c, m) _Static_assert(c, m)
#endif

BRW_PLUGIN_ASSERT(sizeof(TPluginHeader) == 712, "TPluginHeader size");
BRW_PLUGIN_ASSERT(offsetof(TPluginHeader, VersionText) == 64, "VersionText");
BRW_PLUGIN_ASSERT(offsetof(TPluginHeader, Kind) == 128, "Kind");
BRW_PLUGIN_ASSERT(offsetof(TPluginHeader, Author) == 132, "Author");
BRW_PLUGIN_ASSERT(offsetof(TPluginHeader, Comment) == 196, "Comment");
BRW_PLUGIN_ASSERT(offsetof(TPluginHeader, HostVersion) == 452, "HostVersion");
BRW_PLUGIN_ASSERT(offsetof(TPluginHeader, Requirements) == 708, "Requirements");

BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, ImageOpen) == 8, "ImageOpen");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, SelectionShown) == 12, "SelectionShown");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, OperationRect) == 16, "OperationRect");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, ImageRect) == 32, "ImageRect");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, ThemesEnabled) == 48, "ThemesEnabled");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, HostSetStatusText) == 56, "level 1");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, HostEnumDocuments) == 264, "end of level 1");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, HostShowWindow) == 272, "level 2");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, HostGetSelectionMaskRect) == 312, "level 3");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, Reserved) == 368, "reserved slot");
BRW_PLUGIN_ASSERT(offsetof(TPluginHostStruct, HostGetLayerRect) == 376, "level 4");
BRW_PLUGIN_ASSERT(sizeof(TPluginHostStruct) == 456, "TPluginHostStruct size");

BRW_PLUGIN_ASSERT(offsetof(TPluginBitmapBuffer, ImageSize) == 24, "ImageSize");
BRW_PLUGIN_ASSERT(offsetof(TPluginBitmapBuffer, Bits) == 32, "Bits");
BRW_PLUGIN_ASSERT(offsetof(TPluginBitmapBuffer, Bitmap) == 40, "Bitmap");
BRW_PLUGIN_ASSERT(offsetof(TPluginBitmapBuffer, Handle) == 48, "Handle");
BRW_PLUGIN_ASSERT(sizeof(TPluginBitmapBuffer) == 56, "TPluginBitmapBuffer size");

#undef BRW_PLUGIN_ASSERT

#endif /* BRINDLEWICK_PLUGIN_H */
