// The host structure and the callbacks a plug-in calls while it is loaded.
#pragma once

#include <QImage>
#include <memory>

#include "plugins/BrindlewickPlugin.h"

class TBitmap;

// Fills Struct for a plug-in of compatibility Level (0 or below: 1; above
// 4: everything); the reserved slot and the slots above Level are left.
void FillPluginHostStruct(TPluginHostStruct* Struct, int32_t Level);

// The window modes the running plug-in chose, cleared (each only when set).
void ClearPluginWindowModes();

// The bitmap conversions of the interface: a QImage of Format_BGR888.
bool PluginBitmapAccepted(const QImage* Bitmap, int Width, int Height);
void CopyBitmapToImage(const TBitmap& Source, int X, int Y, QImage& Target);
void CopyImageToBitmap(const QImage& Source, TBitmap& Target, int X, int Y);

// The host's bitmap buffers (level 2); each answers 1 or 0.
extern "C" {
int32_t HostCreateBitmapBuffer(TPluginBitmapBuffer* Buffer);
int32_t HostFreeBitmapBuffer(TPluginBitmapBuffer* Buffer);
TPluginBitmap HostReleaseBitmapHandle(TPluginBitmapBuffer* Buffer);
uint8_t* HostGetBufferRow(TPluginBitmapBuffer* Buffer, int32_t Row);
}
