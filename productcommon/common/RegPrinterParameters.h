// A printer's driver settings saved to and loaded from a printer parameter file (".tvc"): the
// printer's DsDriver and PrinterDriverData keys and the user's DevModePerUser and DevModes2 values of
// the printer, with placeholders for the printer's key, the user's Printers key and the printer's name,
// so a file loads into a printer of another name. The print service imports files from a folder their
// user can edit: a file that names any other key or value, or holds data not in the writer's form, is
// refused whole before anything is written. Values of the types the import does not restore are skipped. Logger "net.brevok.Trovanel.TrovanelSvc.RegPrinters".
#pragma once

#include "commonlibcpp/base/RegistryManager.h"
#include "platform/Array.h"
#include "platform/String.h"

#define PRINTER_PARAMETERS_TAG "{Brevok Registry V1.00}"
#define PRINTER_KEY_PLACEHOLDER "$HKLM_SYSTEM_CURRENTCONTROLSET_CONTROL_PRINT_PRINTERS_PRINTERNAME$"
#define USER_PRINTERS_PLACEHOLDER "$HKUS_PRINTERS$"
#define PRINTER_NAME_PLACEHOLDER "$PRINTERNAME$"

class CRegPrinterParameters : public CRegistryManager {
 public:
  CRegPrinterParameters();
  ~CRegPrinterParameters() override;

  // account: "domain\user" or a user name; its SID names the user's keys.
  BOOL ExportPrinterParameters(LPCTSTR account, LPCTSTR printerName, LPCTSTR fileName);
  BOOL ImportPrinterParameters(LPCTSTR fileName, LPCTSTR account, LPCTSTR printerName);
  void Reset();

  // The key list, with case.
  BOOL AcceptKey(const char* fullKey) override;
  // No excluded pattern and, when there are included ones, one of them. "ab*" is every name beginning
  // with "ab" (with case); a pattern without '*' is the name itself.
  BOOL AcceptValue(const char* valueName) override;
  // REG_EXPAND_SZ, REG_BINARY and REG_MULTI_SZ of the types written in hexadecimal; the others are skipped.
  BOOL RestoresType(DWORD type) const override;

  // Whether a file holds only what an export writes (lines of the types the import skips aside); the
  // first refusal in reason, in the import's texts.
  static BOOL CheckFile(LPCTSTR fileName, CString& reason);

 private:
  static BOOL Matches(const CString& pattern, const CString& name);

  CStringArray m_keys;
  CStringArray m_excludedValues;
  CStringArray m_includedValues;
};
