/*
 * Turns the IPTC datasets of a JPEG section into a list of tag records and lets callers look up,
 * set, append and remove them by name. Parsing clears the list, finds the first dataset marker and
 * walks from dataset to dataset, taking names and descriptions from a fixed table. The edit
 * methods use the same table, so a name found neither in the list nor in the table is refused with
 * -1. Names are compared without case, and a lookup gives the first match. The section bytes
 * belong to the owner, and edits here change only the record list.
 */
#include "formats/dIPTC.h"

namespace {

// The casts matter: std::tolower is undefined for negative values, which bytes above 127 give
// where char is signed.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

TTagEntry Row(uint16_t record, uint16_t dataset, const char* name, const char* description, int size) {
  TTagEntry e;
  e.RecordNo = record;
  e.Tag = dataset;
  e.Name = name;
  e.Description = description;
  e.Size = size;
  return e;
}

}  // namespace

// Built once on first use, so references to it stay valid for the rest of the run. Size is copied
// into the records, but the parser does not cut values to it.
const std::vector<TTagEntry>& IptcDefaultTable() {
  static const std::vector<TTagEntry> t = {
      Row(2, 0, "SKIP", "Record Version", 64),
      Row(2, 3, "ObjectType", "Object Type Ref", 67),
      Row(2, 4, "ObjectAttr", "Object Attribute Ref", 67),
      Row(2, 5, "ObjectName", "Object name", 64),
      Row(2, 7, "EditStatus", "Edit Status", 64),
      Row(2, 8, "EditorialUpdate", "Editorial Update", 2),
      Row(2, 10, "Urgency", "Urgency", 1),
      Row(2, 12, "SubRef", "Subject Reference", 236),
      Row(2, 15, "Category", "Category", 3),
      Row(2, 20, "SuppCategory", "Supplemental category", 32),
      Row(2, 22, "FixtureID", "Fixture ID", 32),
      Row(2, 25, "Keywords", "Keywords", 64),
      Row(2, 26, "ContentLocCode", "Content Location Code", 3),
      Row(2, 27, "ContentLocName", "Content Location Name", 64),
      Row(2, 30, "ReleaseDate", "Release Date", 8),
      Row(2, 35, "ReleaseTime", "Release Time", 11),
      Row(2, 37, "ExpireDate", "Expiration Date", 8),
      Row(2, 38, "ExpireTime", "Expiration Time", 11),
      Row(2, 40, "SpecialInstru", "Special Instructions", 256),
      Row(2, 42, "ActionAdvised", "Action Advised", 2),
      Row(2, 45, "RefService", "Reference Service", 10),
      Row(2, 47, "RefDate", "Reference Date", 8),
      Row(2, 50, "RefNumber", "Reference Number", 8),
      Row(2, 55, "DateCreated", "Date created", 8),
      Row(2, 60, "TimeCreated", "Time created", 11),
      Row(2, 62, "DigitizeDate", "Digital Creation Date", 8),
      Row(2, 63, "DigitizeTime", "Digital Creation Time", 11),
      Row(2, 65, "OriginatingProgram", "Originating Program", 32),
      Row(2, 70, "ProgramVersion", "Program version", 10),
      Row(2, 75, "ObjectCycle", "Object Cycle", 1),
      Row(2, 80, "ByLine", "ByLine", 32),
      Row(2, 85, "ByLineTitle", "ByLine Title", 32),
      Row(2, 90, "City", "City", 32),
      Row(2, 92, "SubLocation", "Sublocation", 32),
      Row(2, 95, "State", "Province/State", 32),
      Row(2, 100, "LocationCode", "Country/Primary Location Code", 3),
      Row(2, 101, "LocationName", "Country/Primary Location Name", 64),
      Row(2, 103, "TransmissionRef", "Original Transmission Reference", 32),
      Row(2, 105, "ImageHeadline", "Image headline", 256),
      Row(2, 110, "ImageCredit", "Image credit", 32),
      Row(2, 115, "Source", "Source", 32),
      Row(2, 116, "Copyright", "Copyright Notice", 128),
      Row(2, 118, "Contact", "Contact", 128),
      Row(2, 120, "ImageCaption", "Image caption", 2000),
      Row(2, 122, "ImageCaptionWriter", "Image caption writer", 32),
      Row(2, 130, "ImageType", "Image type", 2),
      Row(2, 131, "Orientation", "Image Orientation", 1),
      Row(2, 135, "LangID", "Language ID", 3),
      Row(8, 10, "Subfile", "Subfile", 2),
  };
  return t;
}

TIPTCdata::TIPTCdata(TimgData* owner) : Owner(owner) {}

int TIPTCdata::RecordIndexByName(const std::string& Name) const {
  for (size_t i = 0; i < Records.size(); ++i)
    if (SameText(Records[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

// Removes the first match only. Indexes of later records drop by one, so indexes kept from earlier
// calls become stale.
void TIPTCdata::RemoveRecord(const std::string& Name) {
  const int i = RecordIndexByName(Name);
  if (i >= 0) Records.erase(Records.begin() + i);
}

// An empty Value leaves an existing record as it is, yet still creates a missing one from its
// table row.
int TIPTCdata::SetRecordValue(const std::string& Name, const std::string& Value) {
  const int i = RecordIndexByName(Name);
  if (i >= 0) {
    if (!Value.empty()) Records[i].Value = Value;
    return i;
  }
  const int d = DefaultIndexByName(Name);
  if (d < 0) return -1;
  TTagEntry e = IptcDefaultTable()[d];
  e.Value = Value;
  return AddRecord(e);
}

// Joins with a comma: "sea" followed by "sun" gives "sea,sun". The first value goes through
// SetRecordValue, so the name must be in the table by then.
int TIPTCdata::AppendRecordValue(const std::string& Name, const std::string& Value) {
  const int i = RecordIndexByName(Name);
  if (i < 0) return SetRecordValue(Name, Value);
  if (!Value.empty()) Records[i].Value += "," + Value;
  return i;
}

// Datasets 20 (SuppCategory) and 25 (Keywords) collect values; for the others a new value replaces
// the old. The table is checked first, so "Custom_" names from the parser give -1 even when such a
// record exists.
int TIPTCdata::AddOrSetRecordValue(const std::string& Name, const std::string& Value) {
  const int d = DefaultIndexByName(Name);
  if (d < 0) return -1;
  const uint16_t tag = IptcDefaultTable()[d].Tag;
  return tag == 20 || tag == 25 ? AppendRecordValue(Name, Value) : SetRecordValue(Name, Value);
}

// Default stands in for a missing record only; a record with an empty value returns the empty
// text.
std::string TIPTCdata::RecordValue(const std::string& Name, const std::string& Default) const {
  const int i = RecordIndexByName(Name);
  return i < 0 ? Default : Records[i].Value;
}

// Clearing first means a failed read leaves no records of the previous file behind.
bool TIPTCdata::ReadFromFile(const std::filesystem::path& FileName) {
  ClearRecords();
  if (!Owner || !Owner->ReadMetadataFromFile(FileName)) return false;
  if (Owner->Iptc()) ParseSection(Owner->Iptc()->Data);
  return HasRecords();
}

// Growing adds empty records with Tag 0, which AddRecord itself would refuse; a negative N empties
// the list.
void TIPTCdata::SetRecordCount(int N) { Records.resize(N < 0 ? 0 : static_cast<size_t>(N)); }

// Returns a copy, so changing it does not alter the list; an index out of range gives an empty
// record.
TTagEntry TIPTCdata::TagEntryAt(int Index) const {
  return Index >= 0 && Index < TagCount() ? Records[Index] : TTagEntry{};
}

void TIPTCdata::ClearRecords() { Records.clear(); }

int TIPTCdata::DefaultIndexByName(const std::string& Name) {
  const auto& t = IptcDefaultTable();
  for (size_t i = 0; i < t.size(); ++i)
    if (SameText(t[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

// Tag 0 marks an empty record and is not stored. The result is then still the last index, or -1
// for an empty list.
int TIPTCdata::AddRecord(const TTagEntry& Entry) {
  if (Entry.Tag != 0) Records.push_back(Entry);
  return TagCount() - 1;
}

void TIPTCdata::ParseOwnerSection() {
  ClearRecords();
  if (Owner && Owner->Iptc()) ParseSection(Owner->Iptc()->Data);
}

void TIPTCdata::ParseSection(const std::string& Data) {
  ClearRecords();
  // Positions are 1-based as the records store them.
  const int64_t len = static_cast<int64_t>(Data.size());
  const size_t ps = Data.find("Photoshop 3.0");
  // Moves just past the 13 characters of the name. With the name at offset 2, after the length
  // bytes, s is 16; without it the search starts at 13.
  int64_t s = (ps == std::string::npos ? 0 : static_cast<int64_t>(ps) + 1) + 13;
  int64_t c = 0;
  for (int64_t i = s; i + 1 <= len; ++i) {
    if (static_cast<uint8_t>(Data[i - 1]) == 0x1C) {
      const uint8_t next = static_cast<uint8_t>(Data[i]);
      if (next == 2 || next == 8) {
        // c is the position of the record number, one past the 0x1C marker; the loop below relies
        // on this.
        c = i + 1;
        break;
      }
    }
  }
  if (c == 0) return;
  auto byte = [&](int64_t pos) -> int { return pos >= 1 && pos <= len ? static_cast<uint8_t>(Data[pos - 1]) : 0; };
  const auto& table = IptcDefaultTable();
  // Runs only while all four bytes at c (record, dataset, two length bytes) lie within the data.
  while (c < len - 2) {
    const int r = byte(c), d = byte(c + 1);
    const int64_t l = byte(c + 2) << 8 | byte(c + 3);
    const int64_t from = c + 4;
    // substr cuts a value whose stated length runs past the end, but throws for a start beyond it,
    // hence the test.
    const std::string value = from <= len ? Data.substr(static_cast<size_t>(from - 1), static_cast<size_t>(l)) : std::string();
    TTagEntry rec;
    if (r == 2 || r == 8) {
      const TTagEntry* row = nullptr;
      for (const TTagEntry& t : table)
        if (t.RecordNo == r && t.Tag == d) {
          row = &t;
          break;
        }
      // Dataset 2:0 takes the other branch too, where its Tag stays 0, so AddRecord drops it.
      if (row && row->Name != "SKIP") {
        rec = *row;
      } else {
        rec.Name = rec.Description = "Custom_" + std::to_string(d);
        rec.Tag = static_cast<uint16_t>(d);
        rec.RecordNo = static_cast<uint16_t>(r);
        rec.Size = 64;
      }
      rec.Value = value;
    }
    // Skips the header, the value and the next marker, which is not checked. With c = 31 and l =
    // 3, the value fills 35 to 37, the marker is at 38 and c becomes 39.
    c = c + 4 + l + 1;
    // Repeated keywords and supplemental categories merge into one record; other repeated datasets
    // become separate records, of which name lookups see the first. Records other than 2 and 8
    // arrive with Tag 0 and are dropped.
    if (rec.Tag == 20 || rec.Tag == 25)
      AppendRecordValue(rec.Name, rec.Value);
    else
      AddRecord(rec);
  }
}
