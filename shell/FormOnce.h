// A dialog created on first use and kept until its main window goes.
#pragma once

#include <QPointer>

#include "controls/DlgEx.h"

// The dialog behind Ref, created by CreateFormOnce. A dialog goes with the
// main window that owns it: a later main window (the tests make several)
// creates its own.
template <class T, T** Ref>
T* FormOncePerWindow() {
  static QPointer<T> alive;
  if (!alive) *Ref = nullptr;
  CreateFormOnce(*Ref);
  alive = *Ref;
  return *Ref;
}
