// The image-format services that lower layers call through the interfaces
// they declare (pixel/ImageFormatServices.h). The program installs them once
// at start-up.
#pragma once

// Installs the colour quantizer for the pixel core; calling it again changes
// nothing.
void InstallImageFormatServices();
