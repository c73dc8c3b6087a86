// A filter dialog of the menus, created on first use and kept until its
// main window goes.
#pragma once

#include "dialogs/base/FiltreN.h"
#include "shell/FormOnce.h"

template <class T, T** Ref, class TBase = TFilterNForm>
TBase* Once() {
  return FormOncePerWindow<T, Ref>();
}
