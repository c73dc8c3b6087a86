#include "controls/TextLocale.h"

#include "platform/core/TextFormat.h"

TDateFormatLocale DateFormatLocaleOf(const QLocale& Locale) {
  TDateFormatLocale out;
  // Separators stay inside the converted patterns as written, so the
  // separator tokens are never needed by them.
  out.ShortDateFormat = DatePatternFromQt(Locale.dateFormat(QLocale::ShortFormat).toStdString());
  out.LongDateFormat = DatePatternFromQt(Locale.dateFormat(QLocale::LongFormat).toStdString());
  out.ShortTimeFormat = DatePatternFromQt(Locale.timeFormat(QLocale::ShortFormat).toStdString());
  out.LongTimeFormat = DatePatternFromQt(Locale.timeFormat(QLocale::LongFormat).toStdString());
  // Qt's "AP" (the locale's patterns use it) writes the am/pm text in capitals.
  out.TimeAMString = Locale.amText().toUpper().toStdString();
  out.TimePMString = Locale.pmText().toUpper().toStdString();
  for (int m = 1; m <= 12; ++m) {
    out.ShortMonthNames[m - 1] = Locale.monthName(m, QLocale::ShortFormat).toStdString();
    out.LongMonthNames[m - 1] = Locale.monthName(m, QLocale::LongFormat).toStdString();
  }
  for (int d = 0; d < 7; ++d) {
    const int qtDay = d == 0 ? 7 : d;  // Qt counts Monday 1 .. Sunday 7
    out.ShortDayNames[d] = Locale.dayName(qtDay, QLocale::ShortFormat).toStdString();
    out.LongDayNames[d] = Locale.dayName(qtDay, QLocale::LongFormat).toStdString();
  }
  return out;
}

void InstallTextLocale(const QLocale& Locale) {
  const QString point = Locale.decimalPoint();
  SetTextDecimalSeparator(point.size() == 1 && point[0].unicode() < 128 ? point[0].toLatin1() : '.');
  SetDateFormatLocale(DateFormatLocaleOf(Locale));
}
