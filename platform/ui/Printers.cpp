/*
 * Joins the print queues Qt reports with the PDF printer's name, and detects file output by the
 * QPrinter's format, not its name.
 */
#include "platform/ui/Printers.h"

#include <QPrinter>
#include <QPrinterInfo>

#include "platform/core/Texts.h"

QStringList PrinterNames() {
  QStringList names = QPrinterInfo::availablePrinterNames();
  names << PdfFilePrinterName();
  return names;
}

QString PdfFilePrinterName() { return QString::fromStdString(TextPdfFilePrinter); }

bool PrintsToFile(const QPrinter& Printer) { return Printer.outputFormat() == QPrinter::PdfFormat; }
