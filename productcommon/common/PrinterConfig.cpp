#include "productcommon/common/PrinterConfig.h"

#include <cstdlib>
#include <vector>

namespace {

// Every piece between separators, empty ones included.
std::vector<CString> SplitAll(const CString& text, char separator) {
  std::vector<CString> pieces;
  int start = 0;
  for (int at; (at = text.Find(separator, start)) >= 0; start = at + 1) pieces.push_back(text.Mid(start, at - start));
  pieces.push_back(text.Mid(start));
  return pieces;
}

CString Field(const std::vector<CString>& fields, size_t index) {
  return index < fields.size() ? fields[index] : CString();
}

BOOL FlagField(const std::vector<CString>& fields, size_t index) { return Field(fields, index) == "1"; }

DWORD NumberField(const std::vector<CString>& fields, size_t index) {
  return static_cast<DWORD>(std::strtol(Field(fields, index).GetString(), nullptr, 10));
}

}  // namespace

void CPrinterConfig::Set(LPCTSTR printerName, LPCTSTR comment, LPCTSTR location, LPCTSTR driverName,
                         LPCTSTR shareName, LPCTSTR portName, DWORD jobs, DWORD status, int portType,
                         LPCTSTR localPrinterName, BOOL directPrinting, BOOL directNetUSB, LPCTSTR remoteHost) {
  m_printerName = printerName;
  m_comment = comment;
  m_location = location;
  m_driverName = driverName;
  m_shareName = shareName;
  m_portName = portName;
  m_jobs = jobs;
  m_status = status;
  m_portType = portType;
  m_localPrinterName = localPrinterName;
  m_directPrinting = directPrinting;
  m_directNetUSB = directNetUSB;
  m_remoteHost = remoteHost;
}

void CPrinterConfig::ParsePrintersList(CPrinterArray& printers, LPCTSTR text) {
  printers.RemoveAll();
  for (const CString& item : SplitAll(CString(text), '*')) {
    std::vector<CString> fields = SplitAll(item, '!');
    if (fields[0].IsEmpty()) continue;
    TPrinter printer;
    printer.PrinterName = fields[0];
    printer.Comment = Field(fields, 1);
    printer.Location = Field(fields, 2);
    printer.DriverName = Field(fields, 3);
    printer.Flag1 = FlagField(fields, 4);
    printer.ShareName = Field(fields, 5);
    printer.IsDefault = FlagField(fields, 6);
    printer.Status = NumberField(fields, 7);
    printer.Jobs = NumberField(fields, 8);
    printer.PortName = Field(fields, 9);
    printer.Flag2 = FlagField(fields, 10);
    printers.Add(printer);
  }
}
