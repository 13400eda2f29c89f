/*
 * Copies three settings between the section and the fields without checking them, and derives the
 * log folder by cutting the path part from the log file's name, so the folder link does not read
 * the logDir field.
 */
#include "console/ui/MonitorValues.h"

#include "commonlibcpp/base/PathUtils.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

void CMonitorValues::Load(const CJSon& section) {
  compressionLevel = JSonGetTrovanelCompressionLevel(section);
  logDir = JSonGetTrovanelMonLogDir(section);
  debugMode = JSonGetTrovanelMonDebugMode(section);
}

void CMonitorValues::Save(CJSon& section) const {
  JSonSetTrovanelCompressionLevel(section, compressionLevel);
  JSonSetTrovanelMonLogDir(section, logDir);
  JSonSetTrovanelMonDebugMode(section, debugMode);
}

CString CMonitorValues::LogFile() { return CTrovanelCommon::GetMonLogFileName(0); }

CString CMonitorValues::LogFolder() { return GetPathPart(LogFile(), 0); }
