// A dialog of the menus, created on first use and kept until its main
// window goes.
#pragma once

#include <QPointer>

#include "controls/DlgEx.h"
#include "dialogs/base/FiltreN.h"

template <class T, T** Ref>
TFilterNForm* Once() {
  // A dialog goes with the main window that owns it: a later main window
  // (the tests make several) creates its own.
  static QPointer<T> alive;
  if (!alive) *Ref = nullptr;
  CreateFormOnce(*Ref);
  alive = *Ref;
  return *Ref;
}
