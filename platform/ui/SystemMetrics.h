// The system metrics the controls size themselves by (border and edge
// widths, scroll-arrow and menu sizes), in device-independent pixels.
//
// Fixed defaults keep layouts the same on every machine; the program may
// seed the scroll sizes from its style at start-up (ApplyDesktopMetrics),
// tests override single values and reset them.
#pragma once

class QStyle;

enum TSystemMetric : int {
  SM_CXBORDER,    // a thin border (WS_BORDER style): 1
  SM_CYBORDER,    // 1; the "border unit" of edit heights
  SM_CXEDGE,      // a 3D client edge: 2
  SM_CYEDGE,      // 2
  SM_CXHSCROLL,   // width of a horizontal scroll arrow: 17
  SM_CYHSCROLL,   // 17
  SM_CXVSCROLL,   // 17
  SM_CYVSCROLL,   // 17
  SM_CYMENU,      // height of a menu bar row: 19
  SM_CXMENUCHECK, // check-mark area of a menu item: 13
  SM_CYMENUCHECK, // 13
  SystemMetricCount
};

// The metric's value; 0 for an unknown index.
int GetSystemMetrics(int index) noexcept;
void SetSystemMetric(int index, int value) noexcept;
void ResetSystemMetrics() noexcept;

// Takes the scroll-arrow sizes from a style's scroll-bar extent.
void ApplyDesktopMetrics(const QStyle& style);
