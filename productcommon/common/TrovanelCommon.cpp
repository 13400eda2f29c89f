#include "productcommon/common/TrovanelCommon.h"

void CTrovanelCommon::SplitHostPort(LPCTSTR text, LPCTSTR defaultPort, CString& host, CString& port) {
  CString all(text);
  port = defaultPort;
  int colon = all.Find(':');
  if (colon < 0) {
    host = all;
    return;
  }
  host = all.Left(colon);
  int next = all.Find(':', colon + 1);
  port = next < 0 ? all.Mid(colon + 1) : all.Mid(colon + 1, next - colon - 1);
}

LPCTSTR CTrovanelCommon::GetVCCommandName(WORD command) {
  static const struct {
    WORD code;
    LPCTSTR name;
  } kNames[] = {{0, "NACK"},          {1, "ACK"},          {9, "GetVersion"},     {10, "FileCreate"},
                {11, "FileOpen"},     {12, "FileClose"},   {13, "FileWrite"},     {14, "FileRead"},
                {15, "FileDelete"},   {16, "FileMove"},    {17, "FileSetTime"},   {18, "FileGetTime"},
                {19, "FileGetSize"},  {20, "FileExists"},  {30, "DirCreate"},     {31, "DirRemove"},
                {32, "DirExists"},    {40, "EnvSet"},      {41, "EnvGet"},        {50, "RegOpen"},
                {51, "RegClose"},     {52, "RegSetValue"}, {53, "RegGetValue"},   {60, "FilePrint"},
                {70, "FileExecute"},  {80, "WriteLog"},    {90, "EnumDrives"},    {120, "EnumPrinters"},
                {130, "WinPrinterOpen"}, {131, "WinPrinterClose"}, {134, "WinPrinterWrite"}, {0xFFFF, ""}};
  for (const auto& entry : kNames) {
    if (entry.code == command) return entry.name;
  }
  return "[Unknown VC command]";
}
