/*
 * Keeps the one registered dispatch in a file-local pointer.
 */
#include "document/window/ToolDispatch.h"

namespace {
TToolDispatch* dispatch = nullptr;
}

TToolDispatch* SetToolDispatch(TToolDispatch* Dispatch) {
  // Read first, since the next line overwrites it.
  TToolDispatch* old = dispatch;
  dispatch = Dispatch;
  return old;
}

TToolDispatch* ToolDispatch() { return dispatch; }
