// Maker notes: the MakerNote tag of an EXIF block decoded for ten camera
// maker families (Nikon in three layouts, Olympus, Casio and Casio QVC,
// Fuji, Canon, Seiko, Sanyo, Minolta) into records of the same tag list.
#pragma once

#include <string>
#include <vector>

#include "formats/dEXIF.h"

class TmsInfo {
 public:
  TmsInfo(bool IsTiff, TImageInfo* Parent);

  // Picks the layout and table by the camera make and appends the maker's
  // records to Info; false for an unknown make.
  bool ReadMakerNote(TImageInfo& Info);

  bool IsTiff;
  TImageInfo* Parent;
  // The maker note's position measured as in a JPEG's APP1 data.
  int64_t MakerOffset;
  std::string MakerName;
};

// Called when a directory goes: the Canon expansions stop appending to it.
void ForgetMakerNoteDirectory(const TImageInfo* Info);

// The maker tag tables (for tests and the properties dialog).
const std::vector<TTagEntry>& NikonType1Table();
const std::vector<TTagEntry>& NikonTable();
const std::vector<TTagEntry>& OlympusTable();
const std::vector<TTagEntry>& CasioTable();
const std::vector<TTagEntry>& CasioQvcTable();
const std::vector<TTagEntry>& FujiTable();
const std::vector<TTagEntry>& CanonTable();
const std::vector<TTagEntry>& SeikoTable();
const std::vector<TTagEntry>& SanyoTable();
const std::vector<TTagEntry>& MinoltaTable();

// Formatters of maker values.
std::string FormatNikonColorMode(const std::string& Text);
std::string FormatNikonLens(const std::string& Text);
std::string ExpandCanonSettings1(const std::string& Text);
std::string ExpandCanonSettings2(const std::string& Text);
std::string ExpandCanonCustomFunctions(const std::string& Text);

// Fields of a separated value text.
std::string FieldBefore(const std::string& Text, const std::string& Sep);
std::string FieldAfter(const std::string& Text, const std::string& Sep);
std::string NthField(const std::string& Text, const std::string& Sep, int N);
int CountSeparators(const std::string& Text, const std::string& Sep);
