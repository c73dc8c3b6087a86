/*
 * Keeps one table for the whole process, starting as a copy of the defaults; the public getter and
 * setter check the index.
 */
#include "platform/ui/SystemMetrics.h"

#include <QStyle>
#include <array>

namespace {

// Values follow the order of TSystemMetric, so a metric inserted there needs its value at the same
// position here.
constexpr std::array<int, SystemMetricCount> kDefaults = {1, 1, 2, 2, 17, 17, 17, 17, 19, 13, 13};

std::array<int, SystemMetricCount>& Table() {
  static std::array<int, SystemMetricCount> table = kDefaults;
  return table;
}

}  // namespace

int GetSystemMetrics(int index) noexcept {
  if (index < 0 || index >= SystemMetricCount) return 0;
  return Table()[index];
}

void SetSystemMetric(int index, int value) noexcept {
  if (index < 0 || index >= SystemMetricCount) return;
  Table()[index] = value;
}

void ResetSystemMetrics() noexcept { Table() = kDefaults; }

void ApplyDesktopMetrics(const QStyle& style) {
  const int extent = style.pixelMetric(QStyle::PM_ScrollBarExtent);
  if (extent <= 0) return;
  for (const int i : {SM_CXHSCROLL, SM_CYHSCROLL, SM_CXVSCROLL, SM_CYVSCROLL}) Table()[i] = extent;
}
