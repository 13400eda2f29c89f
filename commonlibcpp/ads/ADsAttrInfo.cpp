/*
 * Collects attribute changes in a list of limited size: each adding method fills a fresh entry and
 * hands it to Push, the one place that checks the capacity.
 */
#include "commonlibcpp/ads/ADsAttrInfo.h"

#include "commonlibcpp/ads/ADsLog.h"

BOOL CADsAttrInfo::Push(ADS_ATTR_INFO&& entry) {
  // Checked before inserting, so a refused entry leaves the list as it was; with a capacity of 30
  // the 31st entry gets FALSE.
  if (GetCount() >= m_capacity) return FALSE;
  m_entries.Add(entry);
  return TRUE;
}

BOOL CADsAttrInfo::Add(const char* name, const CString& value) {
  CLogger* log = ADsLog(ADS_LOG_ATTRINFO);
  if (log && log->GetLevel() >= PRIORITY_DEBUG) log->Debug("Adding attribute:%s, value:%s", name, value.GetString());
  ADS_ATTR_INFO entry;
  entry.pszAttrName = name;
  entry.values.push_back(value.str());
  return Push(std::move(entry));
}

BOOL CADsAttrInfo::AddClear(const char* name) {
  ADS_ATTR_INFO entry;
  entry.pszAttrName = name;
  entry.dwControlCode = ADS_ATTR_CLEAR;
  // A removal still carries one empty value next to its control code.
  entry.values.emplace_back();
  return Push(std::move(entry));
}

BOOL CADsAttrInfo::AddInteger(const char* name, int value) {
  CLogger* log = ADsLog(ADS_LOG_ATTRINFO);
  if (log && log->GetLevel() >= PRIORITY_DEBUG)
    log->Debug("Adding attribute:%s, value:%u", name, static_cast<unsigned>(value));
  ADS_ATTR_INFO entry;
  entry.pszAttrName = name;
  entry.dwADsType = ADSTYPE_INTEGER;
  // Stored as signed decimal: -1 is kept as "-1", though the debug line above shows 4294967295.
  entry.values.push_back(FormatString("%d", value).str());
  if (log && log->GetLevel() >= PRIORITY_TRACE) log->Trace("Attr:%s Val(int):%d", name, value);
  return Push(std::move(entry));
}
