// Hands the user's locale to the plain-C++ text and date formatters: the
// decimal separator of format texts and the names and patterns of dates.
#pragma once

#include <QLocale>

#include "platform/core/DateFormat.h"

// The date-format locale of Locale, its Qt patterns converted.
TDateFormatLocale DateFormatLocaleOf(const QLocale& Locale);

// Installs Locale's decimal separator and date formats for the whole program.
void InstallTextLocale(const QLocale& Locale);
