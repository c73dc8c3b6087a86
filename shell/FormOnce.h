// A dialog created on first use and kept until its main window goes.
#pragma once

#include <QPointer>

#include "controls/DlgEx.h"

// The dialog behind Ref, created by CreateFormOnce. A dialog goes with the
// main window that owns it: a later main window (the tests make several)
// creates its own. Ref is cleared when the dialog goes, so no one reads
// it through a window that is gone.
template <class T, T** Ref>
T* FormOncePerWindow() {
  static QPointer<T> alive;
  if (!alive) {
    *Ref = nullptr;
    CreateFormOnce(*Ref);
    if (*Ref)
      QObject::connect(*Ref, &QObject::destroyed, [](QObject* Gone) {
        if (static_cast<QObject*>(*Ref) == Gone) *Ref = nullptr;
      });
  }
  alive = *Ref;
  return *Ref;
}
