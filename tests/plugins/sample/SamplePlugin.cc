// A sample plug-in, and the example of the plug-in interface: one source
// built into several plug-ins by compile switches.
//
//   SAMPLE_TITLE, SAMPLE_VERSION, SAMPLE_AUTHOR, SAMPLE_COMMENT  header texts
//   SAMPLE_KIND, SAMPLE_LEVEL, SAMPLE_REQUIREMENTS, SAMPLE_HOST   header values
//   SAMPLE_GLYPH      0 none, 1 a 19 x 19 picture keyed on white, 2 19 x 20
//   SAMPLE_ACTION     what Execute does (below)
//   SAMPLE_NO_xxx     leaves out the export xxx
//   SAMPLE_ABOUT      exports AboutPlugin
//
// Execute logs the results of its callbacks, one "name value" a line, to the
// file named by BRW_SAMPLE_LOG when it is set; the export plug-in writes the
// picture to BRW_SAMPLE_OUT.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "plugins/BrindlewickPlugin.h"

#ifndef SAMPLE_TITLE
#define SAMPLE_TITLE "Sample"
#endif
#ifndef SAMPLE_VERSION
#define SAMPLE_VERSION "Version 1.2 beta"
#endif
#ifndef SAMPLE_AUTHOR
#define SAMPLE_AUTHOR "(C) 2009 Sample Author"
#endif
#ifndef SAMPLE_COMMENT
#define SAMPLE_COMMENT ""
#endif
#ifndef SAMPLE_KIND
#define SAMPLE_KIND BRW_KIND_FILTER
#endif
#ifndef SAMPLE_LEVEL
#define SAMPLE_LEVEL 4
#endif
#ifndef SAMPLE_REQUIREMENTS
#define SAMPLE_REQUIREMENTS 0
#endif
#ifndef SAMPLE_HOST
#define SAMPLE_HOST "7.0"
#endif
#ifndef SAMPLE_GLYPH
#define SAMPLE_GLYPH 1
#endif
#ifndef SAMPLE_ACTION
// The name is expanded only inside Execute, so it can refer to an enumerator declared further
// down.
#define SAMPLE_ACTION ActInvert
#endif

// C linkage keeps the exported names unmangled, so they can be looked up by name, and the
// attribute keeps them visible even in a build that hides symbols by default.
#define BRW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum { ActInvert, ActFail, ActResize, ActNewDocument, ActExport, ActForm, ActThrow, ActNothing };

TPluginHeader header;
// Handed out by address in RegisterPluginStruct and read by the actions. It starts zeroed, so the
// callbacks are null until the host has filled it, which must happen before Execute.
TPluginHostStruct host;
// Writable by whoever calls RegisterPluginLanguage. Execute skips the first four bytes and logs
// the rest as zero-terminated text.
char language[68];
// Set from outside through the address RegisterApplication returns. It stays null when that export
// is left out, and Form then has no parent.
QWidget* owner = nullptr;

// Opens in append mode and closes again on each call, so earlier lines are kept and are already
// written if the action later throws. A file that cannot be opened is silently skipped.
void Log(const char* Name, long long Value) {
  const char* path = std::getenv("BRW_SAMPLE_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %lld\n", Name, Value);
    std::fclose(f);
  }
}

void LogText(const char* Name, const char* Text) {
  const char* path = std::getenv("BRW_SAMPLE_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s\n", Name, Text);
    std::fclose(f);
  }
}

// Right and Bottom are exclusive: Left 10 and Right 30 give 20 columns. The pixels are
// uninitialised until a callback fills them, and an empty rectangle gives a null image.
QImage NewBitmap(const TPluginRect& R) {
  return QImage(R.Right - R.Left, R.Bottom - R.Top, QImage::Format_BGR888);
}

// Every byte v of the operation rectangle becomes 255 - v.
int32_t Invert() {
  QImage part = NewBitmap(host.OperationRect);
  // The null test comes first, so an empty operation rectangle fails without calling the host.
  if (part.isNull() || !host.HostGetSelectionBitmap(&part)) return 0;
  part.invertPixels();
  return host.HostSetSelectionBitmap(&part, 0) ? 1 : 0;
}

int32_t Resize() {
  // Right and Bottom serve as width and height, which presumes a rectangle starting at 0,0: 160 x
  // 120 becomes 162 x 121.
  QImage bigger(host.ImageRect.Right + 2, host.ImageRect.Bottom + 1, QImage::Format_BGR888);
  bigger.fill(Qt::red);
  const int32_t r = host.HostReplaceImage(&bigger);
  Log("HostReplaceImage", r);
  return r ? 1 : 0;
}

int32_t NewDocument() {
  QImage picture(4, 3, QImage::Format_BGR888);
  picture.fill(QColor(10, 20, 30));
  const int32_t r = host.HostNewImageWindow(&picture, "", 0, 0, BRW_NO_COLOR);
  Log("HostNewImageWindow", r);
  return 1;
}

// Reports success even when the callback fails; only the log shows that. The picture is saved only
// after a non-zero result, as its pixels are otherwise undefined.
int32_t Export() {
  QImage picture = NewBitmap(host.ImageRect);
  const int32_t r = host.HostGetImageBitmap(&picture);
  Log("HostGetImageBitmap", r);
  if (const char* out = std::getenv("BRW_SAMPLE_OUT"); out && r) picture.save(QString::fromUtf8(out), "PNG");
  return 1;
}

// A form with two fields, shown in the mode BRW_SAMPLE_MODE names (0 by
// default) until the user closes it.
int32_t Form() {
  QWidget form(owner, Qt::Tool);
  form.setObjectName(QStringLiteral("SampleForm"));
  auto* layout = new QVBoxLayout(&form);
  auto* a = new QLineEdit(&form);
  a->setObjectName(QStringLiteral("FieldA"));
  auto* b = new QLineEdit(&form);
  b->setObjectName(QStringLiteral("FieldB"));
  layout->addWidget(a);
  layout->addWidget(b);
  form.resize(200, 80);
  const char* mode = std::getenv("BRW_SAMPLE_MODE");
  // The form lives on the stack, so this call must not return while the form is still in use. A
  // mode that is not a number counts as 0.
  host.HostShowForm(&form, mode ? std::atoi(mode) : 0, -1, -1);
  Log("FormClosed", 1);
  return 1;
}

}  // namespace

#ifndef SAMPLE_NO_COMPAT
BRW_EXPORT int32_t RegisterCompatibility(void) { return SAMPLE_LEVEL; }
#endif

#ifndef SAMPLE_NO_APPLICATION
// Gives the address of the variable, not its value, so the owner can be set after this call.
BRW_EXPORT void** RegisterApplication(void) { return reinterpret_cast<void**>(&owner); }
#endif

BRW_EXPORT char* RegisterPluginLanguage(void) { return language; }

#ifndef SAMPLE_NO_HEADER
BRW_EXPORT TPluginHeader* RegisterPluginHeader(void) {
  // Clearing first also ends the texts copied with size - 1: their last byte stays zero even when
  // a long text is cut.
  std::memset(&header, 0, sizeof header);
  std::strncpy(header.Title, SAMPLE_TITLE, sizeof header.Title);
  std::strncpy(header.VersionText, SAMPLE_VERSION, sizeof header.VersionText - 1);
  std::strncpy(header.Author, SAMPLE_AUTHOR, sizeof header.Author - 1);
  std::strncpy(header.Comment, SAMPLE_COMMENT, sizeof header.Comment - 1);
  std::strncpy(header.HostVersion, SAMPLE_HOST, sizeof header.HostVersion - 1);
  header.Kind = SAMPLE_KIND;
  header.Requirements = SAMPLE_REQUIREMENTS;
  return &header;
}
#endif

#ifndef SAMPLE_NO_STRUCT
BRW_EXPORT TPluginHostStruct* RegisterPluginStruct(int32_t Level) {
  Log("Level", Level);
  return &host;
}
#endif

#if SAMPLE_GLYPH
// Each call allocates a new image and keeps no pointer to it, so releasing it is up to the caller.
BRW_EXPORT TPluginBitmap RegisterPluginGlyph(void) {
  auto* glyph = new QImage(19, SAMPLE_GLYPH == 2 ? 20 : 19, QImage::Format_BGR888);
  glyph->fill(Qt::white);
  // Columns and rows 2 to 16 make a 15 x 15 square with a white margin of two pixels, three at the
  // bottom when the glyph is 20 high.
  for (int i = 2; i < 17; ++i)
    for (int j = 2; j < 17; ++j) glyph->setPixelColor(i, j, QColor(0, 96, 192));
  return glyph;
}
#endif

#ifndef SAMPLE_NO_EXECUTE
BRW_EXPORT int32_t Execute(void) {
  Log("Owner", owner ? 1 : 0);
  if (owner) LogText("OwnerName", owner->objectName().toUtf8().constData());
  LogText("Language", language + 4);
  switch (SAMPLE_ACTION) {
    case ActInvert: return Invert();
    // The selection is inverted and written back before failure is reported, so the host gets a 0
    // together with changed pixels.
    case ActFail: Invert(); return 0;
    case ActResize: return Resize();
    case ActNewDocument: return NewDocument();
    case ActExport: return Export();
    case ActForm: return Form();
    case ActThrow:
      // The status text is set before the exception leaves Execute, so the caller has both to deal
      // with.
      host.HostSetStatusText("Sample", -1);
      throw std::runtime_error("sample failure");
    default: return 1;
  }
}
#endif

#ifdef SAMPLE_ABOUT
BRW_EXPORT int32_t AboutPlugin(void) {
  Log("About", 1);
  return 0;
}
#endif

BRW_EXPORT void SetColorPicker(int32_t Colour) { Log("SetColorPicker", Colour); }

BRW_EXPORT void SetPointClick(int32_t X, int32_t Y, int32_t Button) {
  Log("SetPointClickX", X);
  Log("SetPointClickY", Y);
  Log("SetPointClickButton", Button);
}
