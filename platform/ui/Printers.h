// The printers a picture can go to. Besides the system's print queues
// (CUPS) there is always the PDF file printer, as in the desktop's print
// dialogs, so printing never depends on an installed printer.
#pragma once

#include <QStringList>

class QPrinter;

// The system's print queues, then the PDF file printer (last); never empty.
QStringList PrinterNames();
// The name the PDF file printer goes by in that list.
QString PdfFilePrinterName();
// True when Printer writes a PDF file instead of sending to a queue (the PDF
// file printer, which Qt also falls back to when no queue exists).
bool PrintsToFile(const QPrinter& Printer);
