// The image-format services that lower layers call through the interfaces
// they declare (pixel/ImageFormatServices.h). They are installed when the
// program starts, in every program that links the formats.
#pragma once

// Installs the colour quantizer for the pixel core; calling it again changes
// nothing.
void InstallImageFormatServices();
