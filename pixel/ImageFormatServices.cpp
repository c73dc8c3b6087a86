/*
 * Keeps one process-wide pointer to the installed service, without owning it or locking access.
 */
#include "pixel/ImageFormatServices.h"

#include <utility>

namespace {
TImageFormatServices* gServices = nullptr;
}

TImageFormatServices* SetImageFormatServices(TImageFormatServices* Services) {
  return std::exchange(gServices, Services);
}

TImageFormatServices* ImageFormatServices() { return gServices; }
