/*
 * Turns the maker note of a camera's EXIF data into named, readable tags. ReadMakerNote picks a
 * tag table and a directory layout from the camera make and hands both to ParseMakerNoteDirectory,
 * which walks the 12-byte entries, finds each value, decodes it to text, passes it through the
 * row's formatter if it has one, and adds a tag. The Canon formatters add further tags through
 * CurrentDirectory, so that pointer has to be set before parsing and dropped when its directory
 * goes away. While a note is parsed its bytes stand in for Buffer, and reading positions count
 * from 1.
 */
#include "formats/msData.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// The directory the Canon expansions append their item records to; set by
// ReadMakerNote before any table is read (the reader is not re-entrant).
// Per thread: the browser probes the metadata of several files at once.
thread_local TImageInfo* CurrentDirectory = nullptr;

// Without a description the name takes its place. That is what makes a row named Skip work, as the
// parser tests the description. codes lists value:text pairs separated by commas.
TTagEntry M(uint16_t tag, const char* name, const char* description = nullptr, const char* codes = "",
            TTagFormatter formatter = nullptr) {
  TTagEntry e;
  e.Tag = tag;
  e.Name = name;
  e.Description = description ? description : name;
  e.ValueCodes = codes;
  e.Formatter = formatter;
  return e;
}

// A row with codes and its name as description.
TTagEntry C(uint16_t tag, const char* name, const char* codes) { return M(tag, name, nullptr, codes); }

// Cuts everything up to and including the space character, so control characters and NUL bytes go
// too. The cast keeps bytes from 0x80 up from counting as negative and being cut.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ReadMakerNote leaves CurrentDirectory set when it returns, so a directory about to be destroyed
// must be passed here, or a later Canon expansion could write through a dangling pointer. Only the
// calling thread's pointer is cleared, and only if it points to Info.
void ForgetMakerNoteDirectory(const TImageInfo* Info) {
  if (CurrentDirectory == Info) CurrentDirectory = nullptr;
}

// ---------------------------------------------------------------- fields

std::string FieldBefore(const std::string& Text, const std::string& Sep) {
  const size_t p = Text.find(Sep);
  return p == std::string::npos ? Text : Text.substr(0, p);
}

std::string FieldAfter(const std::string& Text, const std::string& Sep) {
  const size_t p = Text.find(Sep);
  return p == std::string::npos ? std::string() : Text.substr(p + Sep.size());
}

// N counts from 1. Each step cuts one field off the front: for "5,6,7" and N = 2 the rest is "6,7"
// and the answer "6". An N past the last field gives an empty string, because FieldAfter does so
// when no separator is left.
std::string NthField(const std::string& Text, const std::string& Sep, int N) {
  std::string t = Text;
  for (int i = 1; i < N; ++i) t = FieldAfter(t, Sep);
  return FieldBefore(t, Sep);
}

int CountSeparators(const std::string& Text, const std::string& Sep) {
  // find matches an empty separator without moving on, so the loop below would not end.
  if (Sep.empty()) return 0;
  int n = 0;
  for (size_t p = Text.find(Sep); p != std::string::npos; p = Text.find(Sep, p + Sep.size())) ++n;
  return n;
}

// ---------------------------------------------------------------- formatters

std::string FormatNikonColorMode(const std::string& Text) {
  // The parser hands text values over in quotes, so the first character is skipped and the next
  // five are compared; whatever follows, such as the a in MODE1a, is ignored. An unlisted mode is
  // returned as those five characters.
  const std::string m = Text.size() > 1 ? Text.substr(1, 5) : std::string();
  if (m == "MODE1") return "Mode1 (sRGB)";
  if (m == "MODE2") return "Mode 2 (Adobe RGB)";
  if (m == "MODE3") return "Mode 3 (sRGB): higher saturation";
  return m;
}

// Expects four values separated by a comma and a space: the two focal lengths, then the two
// apertures. Values of 28, 70, 3.5 and 4.5 give "28.0-70.0(mm)  F3.5-F4.5".
std::string FormatNikonLens(const std::string& Text) {
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = FractionToFloat(NthField(Text, ", ", i + 1));
  return FormatFloat("%0.1f-", v[0]) + FormatFloat("%0.1f(mm)  ", v[1]) + FormatFloat("F%0.1f-", v[2]) +
         FormatFloat("F%0.1f", v[3]);
}

namespace {

// In ExpandItems an item with codes reads field K + 1 and a plain item field K, both counted from
// 1, so giving a plain item codes also moves it to the next field. ExpandCanonCustomFunctions goes
// by the place in the array and doesn't read K.
struct TCanonItem {
  const char* Name;
  int K;
  const char* Codes;  // nullptr: a plain item
};

// Builds the readable list and, as a side effect, adds a text tag for each item listed. Macro mode
// has K = 1 and codes, so the second field is looked up, and a 1 there is listed as Macro. Items
// with blank text are left out of both.
std::string ExpandItems(const std::string& text, const TCanonItem* items, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    const TCanonItem& it = items[i];
    const std::string value = it.Codes ? DecodeValueText(it.Codes, NthField(text, ",", it.K + 1))
                                       : Trim(NthField(text, ",", it.K));
    if (Trim(value).empty()) continue;
    if (CurrentDirectory) CurrentDirectory->AddTextTag(it.Name, value, 2);
    out += "\r\n" + std::string(it.Name) + " = " + value;
  }
  return out;
}

// Fields are unsigned words here, so 65535 is how a stored -1 reads.
constexpr const char* kLowNormalHigh = "65535:Low,0:Normal,1:High";

}  // namespace

std::string ExpandCanonSettings1(const std::string& Text) {
  static const TCanonItem items[] = {
      {"Macro mode", 1, "1:Macro,2:Normal"},
      {"Self Timer", 2, nullptr},
      {"Compression Rate", 3, "0:SuperFine,1:Fine,2:Normal,3:Basic,5:SuperFine"},
      {"Flash Mode", 4, "0:Not fired,1:Auto,2:On,3:Red-eye,4:Slow sync,5:Auto+red-eye,6:On+red eye,16:External flash"},
      {"Drive Mode", 5, "0:Single,1:Continuous"},
      {"Focus Mode", 7, "0:One-Shot,1:AI Servo,2:AI Focus,3:MF,4:Single,5:Continuous,6:MF"},
      {"Image Size", 10, "0:Large,1:Medium,2:Small,4:5MPixel,5:2 MPixel,6:1.5 MPixel"},
      {"Easy Shoot", 11,
       "0:Full Auto,1:Manual,2:Landscape,3:Fast Shutter,4:Slow Shutter,5:Night,6:B&W,7:Sepia,8:Portrait,9:Sports,"
       "10:Macro/Close-Up,11:Pan Focus"},
      {"Contrast", 13, kLowNormalHigh},
      {"Saturation", 14, kLowNormalHigh},
      {"Sharpness", 15, kLowNormalHigh},
      {"CCD ISO", 16, "0:Not used,15:auto,16:50,17:100,18:200,19:400"},
      {"Metering Mode", 17, kLowNormalHigh},
      {"AF Point", 19, kLowNormalHigh},
      {"Exposure Mode", 20, kLowNormalHigh},
      {"Long focal", 24, nullptr},
      {"Short focal", 25, nullptr},
      {"Focal Units", 26, nullptr},
      {"Flash Details", 29, nullptr},
      {"Focus Mode", 32, kLowNormalHigh},
  };
  return ExpandItems(Text, items, std::size(items));
}

// The flash bias codes are signed words in units of 1/32 EV, seen as unsigned: 65504 is 65536 -
// 32, thus -1 EV, and 16 is 0.50 EV. Thirds are not exact: 12 stands for 0.33 EV and 20 for 0.67.
std::string ExpandCanonSettings2(const std::string& Text) {
  static const TCanonItem items[] = {
      {"White balance", 7, "0:Auto,1:Sunny,2:Cloudy,3:Tungsten,4:Flourescent,5:Flash,6:Custom"},
      {"Sequence Number", 9, nullptr},
      {"OpticalZoom Step", 11, nullptr},
      {"AF point", 14, nullptr},
      {"Flash bias", 15,
       "65472:-2 EV,65484:-1.67 EV,65488:-1.50 EV,65492:-1.33 EV,65504:-1 EV,65516:-0.67 EV,65520:-0.50 EV,"
       "65524:-0.33 EV,0:0 EV,12:0.33 EV,16:0.50 EV,20:0.67 EV,32:1 EV,44:1.33 EV,48:1.50 EV,52:1.67 EV,64:2 EV"},
      {"Distance", 19, nullptr},
  };
  return ExpandItems(Text, items, std::size(items));
}

// Each field packs a function number in its high byte and the setting in its low byte: 513 is 2 *
// 256 + 1, function 2 with setting 1, listed as "AE lock/AF". The array must stay in the order of
// the function numbers, since the number minus 1 is the index.
std::string ExpandCanonCustomFunctions(const std::string& Text) {
  static const TCanonItem functions[] = {
      {"Noise Reduction", 1, "0: Off,1: On"},
      {"Shutter AE Lock Button", 2, "0:AF/AE lock,1:AE lock/AF,2:AF/AF lock,3:AE+release/AE+AF"},
      {"Mirror Lockup", 3, "0:Disable,1:Enable"},
      {"Exposure Level", 4, "0:1/2 stop,1:1/3 stop"},
      {"AF Assist", 5, "0:On (auto),1:Off"},
      {"AV Shutter Speed", 6, "0:Automatic,1: 1/200 (fixed)"},
      {"AEB Sequence", 7, "0:0 - + / Enabled,1:0 - + / Disabled,2:- 0 + / Enabled,3:- 0 + / Disabled"},
      {"Shutter Sync", 8, "0:1st-curtain sync,1: 2nd-curtain sync"},
      {"Lens AF Button", 9, "0:AF stop,1:Operate AF,2:Lock AE and start timer"},
      {"Fill Flash Reduction", 10, "0:Enable,1:Disable"},
      {"Menu Return", 11, "0:Top,1:Previous (volatile),2:Previous"},
      {"Set Button", 12, "0:Not assigned,1:Change quality,2:Change ISO speed,3:Select parameters"},
      {"Sensor Cleaning", 13, "0:Disable,1:Enable"},
      {"Superimposed Display", 14, "0: On,1: Off"},
      {"Shutter Release w/o CF Card", 15, "0:Enable,1:Disable"},
  };
  std::string out;
  const int c = CountSeparators(Text, ",");
  for (int i = 1; i <= c; ++i) {
    const std::string field = Trim(NthField(Text, ",", i));
    char* end = nullptr;
    const long v = std::strtol(field.c_str(), &end, 10);
    if (field.empty() || *end != '\0') continue;
    // Keeps the function number within the 15 rows of the array: 256 / 256 is 1 and 4095 / 256 is
    // 15.
    if (v < 256 || v > 4095) continue;
    const long fn = v / 256;
    if (fn < 1 || fn > 15) continue;
    const TCanonItem& f = functions[fn - 1];
    const std::string value = DecodeValueText(f.Codes, std::to_string(v % 256));
    if (Trim(value).empty()) continue;
    if (CurrentDirectory) CurrentDirectory->AddTextTag(f.Name, value, 2);
    out += "\r\n" + std::string(f.Name) + " = " + value;
  }
  return out;
}

// ---------------------------------------------------------------- tables

const std::vector<TTagEntry>& NikonType1Table() {
  // Built on first use and then shared by all threads, so it must stay unmodified. The parser
  // takes the first row with a matching tag: rows need no order, but a repeated tag would hide the
  // later row. A tag with no row and a row described as Skip both add nothing.
  static const std::vector<TTagEntry> t = {
      M(0x0002, "FamilyID"),
      C(0x0003, "Quality",
        "1:Vga Basic,2:Vga Normal,3:Vga Fine,4:SXGA Basic,5:SXGA Normal,6:SXGA Fine,10:2 Mpixel Basic,"
        "11:2 Mpixel Normal,12:2 Mpixel Fine"),
      C(0x0004, "ColorMode", "1:Color,2:Monochrome"),
      C(0x0005, "ImageAdjustment", "0:Normal,1:Bright+,2:Bright-,3:Contrast+,4:Contrast-"),
      C(0x0006, "ISOSpeed", "0:ISO80,2:ISO160,4:ISO320,5:ISO100"),
      C(0x0007, "WhiteBalance", "0:Auto,1:Preset,2:Daylight,3:Incandescense,4:Fluorescence,5:Cloudy,6:SpeedLight"),
      M(0x0008, "Focus"),
      M(0x0009, "Skip"),
      M(0x000A, "DigitalZoom"),
      C(0x000B, "Converter", "0:Not used,1:Used"),
      M(0x0F00, "Skip"),
  };
  return t;
}

const std::vector<TTagEntry>& NikonTable() {
  static const std::vector<TTagEntry> t = {
      M(0x0001, "FamilyID", "Family ID"),
      M(0x0002, "ISOSpeed", "ISO Speed"),
      M(0x0003, "ColorMode", "Color Mode"),
      M(0x0004, "Quality"),
      M(0x0005, "WhiteBalance", "White Balance"),
      M(0x0006, "ImageSharpening", "Image Sharpening"),
      M(0x0007, "FocusMode", "Focus Mode"),
      M(0x0008, "FlashSetting", "Flash Setting"),
      M(0x0009, "AutoFlashMode", "Auto Flash Mode"),
      M(0x000A, "Skip"),
      M(0x000B, "WhiteBiasValue", "White Bias Value"),
      M(0x000F, "DigitalZoom", "Digital Zoom"),
      M(0x0010, "Skip"),
      M(0x0011, "Skip"),
      M(0x0080, "ImageAdjustment", "Image Adjustment"),
      M(0x0081, "ImageAdjustment", "Image Adjustment"),
      M(0x0082, "Adapter"),
      M(0x0084, "LensInformation", "Lens information", "", FormatNikonLens),
      M(0x0085, "ManualFocusDistance", "Manual Focus Distance"),
      M(0x0086, "DigitalZoom", "Digital Zoom"),
      M(0x0088, "FocusArea", "Focus Area"),
      M(0x0089, "Mode"),
      M(0x008D, "ColorMode", "Color Mode", "", FormatNikonColorMode),
      M(0x008F, "SceneMode", "Scene Mode"),
      M(0x0092, "HueAdjustment", "Hue Adjustment"),
      M(0x0094, "Saturation"),
      M(0x0095, "NoiseReduction", "Noise Reduction"),
      M(0x0F00, "Skip"),
  };
  return t;
}

const std::vector<TTagEntry>& OlympusTable() {
  static const std::vector<TTagEntry> t = {
      M(0x0200, "SpecialMode"),
      C(0x0201, "JpegQual", "1:SQ,2:HQ,3:SHQ,4:Raw"),
      C(0x0202, "Macro", "0:Normal,1:Macro"),
      M(0x0203, "Skip"),
      M(0x0204, "DigiZoom", "Digital Zoom Ratio"),
      M(0x0205, "Skip"),
      M(0x0206, "Skip"),
      M(0x0207, "Firmware"),
      M(0x0208, "PictInfo", "Picture Info"),
      M(0x0209, "CameraID", "Camera ID"),
      M(0x0F00, "Skip"),
      M(0x1004, "FlashMode", "Flash Mode"),
      M(0x1006, "Bracket"),
      M(0x100B, "FocusMode", "Focus Mode"),
      M(0x100C, "FocusDistance", "Focus Distance"),
      M(0x100D, "Zoom"),
      M(0x100E, "MacroFocus", "Macro Focus"),
      M(0x100F, "Sharpness"),
      M(0x1011, "ColorMatrix", "Color Matrix"),
      M(0x1012, "BlackLevel", "Black Level"),
      M(0x1015, "WhiteBalance", "White Balance"),
      M(0x1017, "RedBias", "Red Bias"),
      M(0x1018, "BlueBias", "Blue Bias"),
      M(0x101A, "SerialNumber"),
      M(0x1023, "FlashBias", "Flash Bias"),
      M(0x1029, "Contrast"),
      M(0x102A, "SharpnessFactor", "Sharpness Factor"),
      M(0x102B, "ColorControl", "Color Control"),
      M(0x102C, "ValidBits", "Valid Bits"),
      M(0x102D, "Coring", "Coring Filter"),
      M(0x102E, "FinalWidth", "Final Width"),
      M(0x102F, "FinalHeight", "Final Height"),
      M(0x1034, "CompressionRatio", "Compression Ratio"),
  };
  return t;
}

const std::vector<TTagEntry>& CasioTable() {
  // A lambda fills the table because the two runs of skipped tags, 0x000E to 0x0013 and 0x0015 to
  // 0x001A, are added by loops; it still runs only once.
  static const std::vector<TTagEntry> t = [] {
    std::vector<TTagEntry> r = {
        C(0x0001, "RecordingMode", "1:Single Shutter,2:Panorama,3:Night Scene,4:Portrait,5:Landscape"),
        C(0x0002, "Quality", "1:Economy,2:Normal,3:Fine"),
        C(0x0003, "FocusingMode", "2:Macro,3:Auto Focus,4:Manual Focus,5:Infinity"),
        C(0x0004, "FlashMode", "1:Auto,2:On,3:Off,4:Red Eye Reduction"),
        C(0x0005, "FlashIntensity", "11:Weak,13:Normal,15:Strong"),
        M(0x0006, "ObjectDistance"),
        C(0x0007, "WhiteBalance", "1:Auto,2:Tungsten,3:Daylight,4:Fluorescent,5:Shade,129:Manual"),
        M(0x0008, "Skip"),
        M(0x0009, "Skip"),
        C(0x000A, "DigitalZoom", "65536:Off,65537:2X Digital Zoom"),
        C(0x000B, "Sharpness", "0:Normal,1:Soft,2:Hard"),
        C(0x000C, "Contrast", "0:Normal,1:Low,2:High"),
        C(0x000D, "Saturation", "0:Normal,1:Low,2:High"),
    };
    for (uint16_t tag = 0x000E; tag <= 0x0013; ++tag) r.push_back(M(tag, "Skip"));
    r.push_back(C(0x0014, "CCDSensitivity", "64:Normal,125:+1.0,250:+2.0,244:+3.0,80:Normal,100:High"));
    for (uint16_t tag = 0x0015; tag <= 0x001A; ++tag) r.push_back(M(tag, "Skip"));
    return r;
  }();
  return t;
}

// Used when the note starts with QVC. Tag numbers don't carry over from CasioTable: 0x0008 is
// Quality here and skipped there.
const std::vector<TTagEntry>& CasioQvcTable() {
  static const char* const kOffOn = "0:Off,1:On";
  static const char* const kLevels = "0:-1,1:Normal,2:+1";
  static const std::vector<TTagEntry> t = {
      M(0x0002, "ThumbnailDimensions", "Thumbnail Dimensions"),
      M(0x0003, "ThumbnailSize", "Thumbnail Size"),
      M(0x0004, "ThumbnailOffset", "Thumbnail OffSet"),
      C(0x0008, "Quality", "1:Fine,2:Super Fine"),
      C(0x0009, "ImageSize",
        "0:640 x 480,4:1600 x 1200,5:2048 x 1536,20:2288 x 1712,21:2592 x 1944,22:2304 x 1728,36:3008 x 2008"),
      C(0x000D, "FocusMode", "0:Normal,1:Macro"),
      C(0x0014, "IsoSensitivity", "3:50,4:64,6:100,9:200"),
      C(0x0019, "WhiteBalance", "0:Auto,1:Daylight,2:Shade,3:Tungsten,4:Fluorescent,5:Manual"),
      M(0x001D, "FocalLength", "Focal Length (.1 mm)"),
      C(0x001F, "Saturation", kLevels),
      C(0x0020, "Contrast", kLevels),
      C(0x0021, "Sharpness", kLevels),
      M(0x0E00, "PIM", "\tPrint Image Matching Info"),
      M(0x2000, "Skip"),
      M(0x2001, "Skip"),
      M(0x2002, "Skip"),
      M(0x2003, "Skip"),
      M(0x2011, "WhiteBalanceBias", "White Balance Bias"),
      M(0x2013, "Skip"),
      M(0x2012, "WhiteBalance", "White Balance", "0:Manual,1:Auto,4:Flash,12:Flash"),
      M(0x2021, "Skip"),
      M(0x2022, "ObjectDistance", "Object Distance (mm)"),
      M(0x2023, "Skip"),
      M(0x2031, "Skip"),
      M(0x2032, "Skip"),
      M(0x2033, "Skip"),
      M(0x2034, "FlashDistance", "Flash Distance"),
      M(0x3000, "RecordMode", "Record Mode", "2:Normal"),
      M(0x3001, "SelfTimer", "Self Timer", kOffOn),
      C(0x3002, "Quality", "1:Economy,2:Normal,3:Fine"),
      M(0x3003, "FocusMode", "Focus Mode", "1:Fixed,3:Auto Focus,6:Multi-Area Auto Focus"),
      M(0x3005, "Skip"),
      M(0x3006, "TimeZone", "Time Zone"),
      M(0x3007, "BestshotMode", "Bestshot Mode", kOffOn),
      M(0x3011, "Skip"),
      M(0x3012, "Skip"),
      M(0x3013, "Skip"),
      M(0x3014, "CCDSensitivity", "CCD Sensitivity"),
      M(0x3015, "ColorMode", "Color Mode", kOffOn),
      C(0x3016, "Enhancement", kOffOn),
      C(0x3017, "Filter", kOffOn),
      M(0x3018, "Skip"),
      M(0x3019, "Skip"),
      M(0x301A, "Skip"),
      M(0x301B, "Skip"),
  };
  return t;
}

// Several codes count in the high byte: 512 is 0x0200 and 769 is 0x0301. They match only if the
// words are read in little-endian order, which ReadMakerNote forces for these notes.
const std::vector<TTagEntry>& FujiTable() {
  static const std::vector<TTagEntry> t = {
      M(0x0000, "Version"),
      M(0x1000, "Quality"),
      C(0x1001, "Sharpness", "1:Soft,2:Soft,3:Normal,4:Hard,5:Hard"),
      C(0x1002, "WhiteBalance",
        "0:Auto,256:Daylight,512:Cloudy,768:DaylightColor-fluorescence,769:DaywhiteColor-fluorescence,"
        "770:White-fluorescence,1024:Incandenscense,3840:Custom white balance."),
      C(0x1003, "Color", "0:Normal,256:High,512:Low"),
      C(0x1004, "Tone", "0:Normal,256:High,512:Low"),
      C(0x1010, "FlashMode", "0:Auto,1:On,2:Off,3:Red-eye reduction"),
      M(0x1011, "FlashStrength"),
      C(0x1020, "Macro", "0:Off,1:On"),
      C(0x1021, "Focusmode", "0:Auto Focus,1:Manual Focus"),
      C(0x1030, "SlowSync", "0:Off,1:On"),
      C(0x1031, "PictureMode",
        "0:Auto,1:Portrait scene,2:Landscape scene,4:Sports scene,5:Night scene,6:Program AE,256:Aperture prior AE,"
        "512:Shutter prior AE,768:Manual exposure"),
      M(0x1032, "Skip"),
      C(0x1100, "ContTake/Bracket", "0:Off,1:On"),
      M(0x1200, "Skip"),
      C(0x1300, "BlurWarning", "0:No blur warning,1:Blur warning"),
      C(0x1301, "FocusWarning", "0:Auto Focus good,1:Out of focus"),
      C(0x1302, "AEWarning", "0:AE good,1:Over exposure"),
  };
  return t;
}

// Three rows have an expanding formatter that adds its own tags while it runs, before the parser
// adds the row itself. The whole list then becomes the value of that row's tag.
const std::vector<TTagEntry>& CanonTable() {
  static const std::vector<TTagEntry> t = {
      M(0x0000, "Skip"),
      M(0x0001, "ExposureInfo1", nullptr, "", ExpandCanonSettings1),
      M(0x0002, "Skip"),
      M(0x0003, "Skip"),
      M(0x0004, "ExposureInfo2", nullptr, "", ExpandCanonSettings2),
      M(0x0006, "ImageType"),
      M(0x0007, "FirmwareVersion"),
      M(0x0008, "ImageNumber"),
      M(0x0009, "OwnerName"),
      M(0x000A, "Skip"),
      M(0x000B, "Skip"),
      M(0x000C, "CameraSerialNumber"),
      M(0x000D, "Skip"),
      M(0x000E, "Skip"),
      M(0x000F, "CustomFunctions", nullptr, "", ExpandCanonCustomFunctions),
      M(0x0010, "Skip"),
  };
  return t;
}

// The lower-case skip works like Skip, because the parser compares in upper case.
const std::vector<TTagEntry>& SeikoTable() {
  static const std::vector<TTagEntry> t = {
      M(0x0200, "Special Mode"), M(0x0201, "JpegQuality"), M(0x0202, "Macro"),   M(0x0203, "Skip"),
      M(0x0204, "DigiZoom"),     M(0x0209, "CameraID"),    M(0x020A, "Comments"), M(0x020B, "Width"),
      M(0x020C, "Height"),       M(0x020D, "SoftRelease"), M(0x0300, "??"),       M(0x0F00, "skip"),
  };
  return t;
}

const std::vector<TTagEntry>& SanyoTable() {
  static const std::vector<TTagEntry> t = {
      M(0x0200, "Special Mode"), M(0x0201, "JpegQuality"), M(0x0202, "Macro"),
      M(0x0203, "Skip"),         M(0x0204, "DigiZoom"),    M(0x0F00, "DataDump"),
  };
  return t;
}

const std::vector<TTagEntry>& MinoltaTable() {
  static const std::vector<TTagEntry> t = {M(0x0000, "ModelID"), M(0x0E00, "PIMdata")};
  return t;
}

// ---------------------------------------------------------------- reader

TmsInfo::TmsInfo(bool isTiff, TImageInfo* parent)
    : IsTiff(isTiff), Parent(parent), MakerOffset(parent ? parent->MakerNotePos - parent->TiffBase + 9 : 0) {}

// Only the first five letters of the make count, in any case: "NIKON CORPORATION" and "Nikon" both
// give NIKON. An unknown make answers false and leaves MakerName alone. A known one answers true
// even if its directory was rejected, as the parser reports that through ErrorText.
bool TmsInfo::ReadMakerNote(TImageInfo& Info) {
  const std::string make = Upper(Info.CameraMake.substr(0, 5));
  CurrentDirectory = &Info;
  const std::string& note = Info.MakerNoteData;
  const int64_t p = MakerOffset;
  // Layouts: (a) directory at the start, offsets from the EXIF block's TIFF
  // header; (b) after an 8-byte header; (c) Nikon type 3 with its own TIFF
  // header at byte 11; (d) Casio "QVC"; (e) Fuji, offsets from the note.
  auto layoutA = [&](const std::vector<TTagEntry>& t, int64_t fb = 0) { Info.ParseMakerNoteDirectory(note, t, 0, p - 8, fb); };
  // In layouts (a), (b) and (d) alike the parser puts a value at offset + 10 - p in the note,
  // counted from 1. With the note at TIFF offset 800, p is 809, so offset 800 leads to position 1,
  // the note's first byte. A change of the start needs the same change of the shift.
  auto layoutB = [&](const std::vector<TTagEntry>& t, int64_t fb = 0) { Info.ParseMakerNoteDirectory(note, t, 8, p, fb); };
  if (make == "NIKON") {
    const std::string h = note.substr(0, 5);
    const std::string& model = Info.CameraModel;
    const size_t blank = model.find(' ');
    // The first letter after the model's first blank, or its very first letter when there is no
    // blank: D for "NIKON D100", E for "E990". It matters only when the EXIF version is missing.
    const char c = blank != std::string::npos && blank + 1 < model.size() ? model[blank + 1]
                   : !model.empty() && blank == std::string::npos ? model[0]
                                                                  : '\0';
    if (Info.ExifVersion > "0210" || (Info.ExifVersion.empty() && c == 'D' && IsTiff)) {
      // Type 3 notes carry their own TIFF header (and byte order) at byte 11.
      const bool saved = Info.BigEndian;
      if (note.size() >= 12 && note.compare(10, 2, "MM") == 0) Info.BigEndian = true;
      if (note.size() >= 12 && note.compare(10, 2, "II") == 0) Info.BigEndian = false;
      // The directory follows the 8-byte TIFF header, which starts at index 10, hence 18. With a
      // shift of 9 the parser puts offset 0 at position 11 counted from 1, the first byte of that
      // header.
      Info.ParseMakerNoteDirectory(note, NikonTable(), 18, 9, 0);
      Info.BigEndian = saved;
    } else if (h != "Nikon") {
      layoutA(NikonTable());
    } else {
      layoutB(NikonType1Table());
    }
  } else if (make == "OLYMP") {
    // The 9 cancels the 9 taken off in the parser's fallback shift, so a value outside the note is
    // sought at TiffBase + offset in the owner's buffer.
    layoutB(OlympusTable(), 9);
  } else if (make == "CASIO") {
    if (note.compare(0, 3, "QVC") == 0)
      Info.ParseMakerNoteDirectory(note, CasioQvcTable(), 6, p - 2, 0);
    else
      layoutA(CasioTable());
  } else if (make == "FUJIF") {
    // Fuji notes are little-endian whatever the file's order is. The file's own order has to come
    // back on errors too, or later reads would swap bytes wrongly.
    const bool saved = Info.BigEndian;
    Info.BigEndian = false;
    try {
      // Start 12 and shift 13 put offset 0 at position 1, the start of the note.
      Info.ParseMakerNoteDirectory(note, FujiTable(), 12, 13, 0);
    } catch (...) {
      Info.BigEndian = saved;
      throw;
    }
    Info.BigEndian = saved;
  } else if (make == "CANON") {
    layoutA(CanonTable());
  } else if (make == "SEIKO") {
    layoutB(SeikoTable());
  } else if (make == "SANYO") {
    layoutB(SanyoTable());
  } else if (make == "MINOL") {
    layoutA(MinoltaTable());
  } else {
    return false;
  }
  MakerName = Info.CameraMake;
  return true;
}

// ---------------------------------------------------------------- directory

void TImageInfo::ParseMakerNoteDirectory(const std::string& Data, const std::vector<TTagEntry>& Table,
                                         int64_t Start, int64_t BaseShift, int64_t FallbackBase) {
  // ReadWord and ReadLong work on Buffer, so the note takes its place during the parse. The copy
  // serves two ends: fallback values are cut from it, and it must be put back before returning.
  const std::string owner = Buffer;
  Buffer = Data;
  try {
    const int64_t size = static_cast<int64_t>(Data.size());
    const int n = ReadWord(Start + 1);
    // Two bytes of count and 12 per entry must fit: 10 entries from Start 8 need 130 bytes. Start
    // counts from 0 while reading positions count from 1, hence the Start + 1 above.
    if (Start < 0 || Start + 2 + 12 * int64_t{n} > size) {
      if (Owner) Owner->ErrorText = "Illegally sized directory";
      Buffer = owner;
      return;
    }
    // The owner's buffer position of TIFF offset 0 is TiffBase; the fallback
    // positions are given as in a JPEG's APP1 data (TIFF header at 9).
    const int64_t fallbackShift = TiffBase - 9;
    for (int i = 0; i < n; ++i) {
      const int64_t e = Start + 3 + 12 * int64_t{i};
      const uint16_t tag = ReadWord(e);
      const uint16_t type = ReadWord(e + 2);
      const uint32_t count = ReadLong(e + 4);
      // In 64 bits, as a count of 0x20000000 times 8 bytes is 2^32, which would wrap to 0 in 32
      // bits and pass for a value held in the entry.
      const uint64_t byteCount = uint64_t{count} * static_cast<uint64_t>(TiffTypeSize(type));
      int64_t v = e + 8;
      int64_t o = 0;
      // Up to 4 bytes stand in the entry itself: two words fit, three take 6 bytes and are reached
      // through the offset.
      if (byteCount > 4) {
        o = ReadLong(e + 8);
        v = o + (Start - BaseShift + 2);
      }
      // Positions count from 1. One outside the string gives an empty value, and a length past the
      // end is cut, so a bad offset doesn't make substr throw.
      auto cut = [](const std::string& from, int64_t pos, uint64_t len) {
        const int64_t s = static_cast<int64_t>(from.size());
        if (pos < 1 || pos > s) return std::string();
        return from.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(std::min<uint64_t>(len, s - pos + 1)));
      };
      // A value whose last byte would lie beyond the note is fetched from the owner's buffer
      // instead of being cut short. The byte count is capped at INT32_MAX for this test.
      std::string raw;
      if (v + static_cast<int64_t>(std::min<uint64_t>(byteCount, INT32_MAX)) - 1 > size)
        raw = cut(owner, FallbackBase + o + fallbackShift, byteCount);
      else
        raw = cut(Data, v, byteCount);

      const TTagEntry* row = nullptr;
      for (const TTagEntry& r : Table)
        if (r.Tag == tag) {
          row = &r;
          break;
        }
      const std::string shown = row ? row->Description : "Unknown";
      // Tested before the value is decoded, so no formatter runs for a skipped entry. An unknown
      // tag goes on, but has no row and is therefore not added below.
      if (Upper(shown) == "SKIP") continue;
      // Type 2 is text ending at its first NUL; type 7 is raw bytes that may contain NULs and are
      // kept whole. Both get quotes, which FormatNikonColorMode counts on.
      std::string text;
      if (type == 2)
        text = "\"" + raw.substr(0, raw.find('\0')) + "\"";
      else if (type == 7)
        text = "\"" + raw + "\"";
      else
        text = ValueText(raw, type, row ? row->FormatText : std::string(), row ? row->ValueCodes : std::string());
      // A formatter's result is stored as it is, so the line breaks of the Canon lists don't go
      // through PrintableText.
      const std::string display = row && row->Formatter ? row->Formatter(text) : PrintableText(text);
      if (row) {
        // A copy, as the table rows are shared and must not keep one file's values.
        TTagEntry rec = *row;
        rec.Value = display;
        rec.Raw = raw;
        rec.Size = static_cast<int32_t>(raw.size());
        rec.DataType = type;
        rec.Kind = 1;
        AddTag(rec);
      }
    }
  } catch (const std::exception& ex) {
    // A standard exception ends this note but doesn't reach the caller: tags added so far stay,
    // and Buffer is still restored below.
    if (Owner) Owner->ErrorText = std::string("Error Detected = ") + ex.what();
  }
  Buffer = owner;
}
