// IPTC records of a JPEG's APP13 ("Photoshop 3.0") section, read into tag
// records for display and edited by record name. The section itself is kept
// and written back byte for byte by TimgData; nothing here writes records.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "formats/dEXIF.h"

class TIPTCdata {
 public:
  explicit TIPTCdata(TimgData* Owner);
  virtual ~TIPTCdata() = default;

  virtual int RecordIndexByName(const std::string& Name) const;
  virtual void RemoveRecord(const std::string& Name);
  virtual int SetRecordValue(const std::string& Name, const std::string& Value);
  virtual int AppendRecordValue(const std::string& Name, const std::string& Value);
  // The repeatable datasets (SuppCategory, Keywords) append, the others set;
  // -1 for a name that is not a default row.
  virtual int AddOrSetRecordValue(const std::string& Name, const std::string& Value);
  virtual std::string RecordValue(const std::string& Name, const std::string& Default) const;
  // Has the owner read the file and parses its IPTC section into this
  // object; true when records were found. The owner's own IPTC object is
  // left as the read made it.
  virtual bool ReadFromFile(const std::filesystem::path& FileName);

  int TagCount() const { return static_cast<int>(Records.size()); }
  void SetRecordCount(int N);
  TTagEntry TagEntryAt(int Index) const;
  void ClearRecords();
  bool HasRecords() const { return !Records.empty(); }
  static int DefaultIndexByName(const std::string& Name);
  int AddRecord(const TTagEntry& Entry);
  void ParseOwnerSection();
  void ParseSection(const std::string& Data);

  TimgData* Owner;
  std::vector<TTagEntry> Records;
};

// The 49 default rows (record number, dataset, name, description, size).
const std::vector<TTagEntry>& IptcDefaultTable();
