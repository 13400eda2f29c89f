// Two facilities of the HTTP daemon that no route of the service calls (a derived daemon can route
// them): a page of sample documents to download, and a Ghostscript test print to a printer.
//
// Linux form of the test print: Ghostscript has no device that prints to a spooler printer, so "gs"
// (found on PATH) renders the test document with its PDF device into a private folder and that file
// goes to the named printer as a raw job of the spooler. The service's PATH is never changed (other
// threads read it); the reply shows the PATH of the Ghostscript run, whose program is called by its
// full path. The test document is "test.pdf" of the service's private temporary folder.
#include <unistd.h>

#include <fstream>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/PrinterJob.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/Environment.h"
#include "platform/Module.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"
#include "productcommon/settings/ToolLocations.h"
#include "service/mobile/ConverterProcess.h"
#include "service/mobile/MobileLog.h"
#include "service/mobile/SockHTTPServerTrovanel.h"

namespace {

const char* const kSampleDocuments[] = {"sample1.zip", "sample2.zip", "sample.docx", "sample.jpg",
                                        "sample.pdf",  "sample.png",  "sample.txt"};
const char kDefaultTestPrinter[] = "TPDF1";
// Safe mode: the rendered document cannot open or delete other files.
const char* const kGhostscriptOptions[] = {"-dPrinted", "-dBATCH", "-dNOPAUSE", "-dSAFER",   "-q",
                                           "-dNumCopies=1", "-dNoCancel", "-sDEVICE=pdfwrite"};

CString SampleDocumentsFolder() { return TrovanelRootPath("usr/share/trovanel/docs"); }

BOOL IsTrue(const CString& value) {
  return value.CompareNoCase("1") == 0 || value.CompareNoCase("yes") == 0 || value.CompareNoCase("true") == 0;
}

CString Field(LPCTSTR text, LPCTSTR none = "") { return text && *text ? CString(text) : CString(none); }

// The level-2 printers as the reply lists them; FALSE (logged) when they cannot be listed.
BOOL ListPrinters(CJSon& list, CStringArray& names) {
  DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, needed = 0, count = 0;
  if (!EnumPrinters(flags, nullptr, 2, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    MOBILE_LOG(PRIORITY_ERROR, "Unable to enumerate printers [step 0] (%s)", GetLastErrorText());
    return FALSE;
  }
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumPrinters(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) {
    MOBILE_LOG(PRIORITY_ERROR, "Unable to enumerate printers [step 1] (%s)", GetLastErrorText());
    return FALSE;
  }
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    CJSon item;
    item.AddString("printerName", Field(printers[i].pPrinterName));
    item.AddString("portName", Field(printers[i].pPortName));
    item.AddString("driverName", Field(printers[i].pDriverName));
    item.AddString("printProcessor", Field(printers[i].pPrintProcessor));
    item.AddString("parameters", Field(printers[i].pParameters, "[None]"));
    list.AppendJSon(item);
    names.Add(Field(printers[i].pPrinterName));
  }
  return TRUE;
}

BOOL IsListed(const CStringArray& names, const CString& name) {
  for (const CString& listed : names) {
    if (listed == name) return TRUE;
  }
  return FALSE;
}

// The rendered document to the printer as one raw job.
BOOL SpoolFile(const CString& path, const CString& printer, CString& error) {
  std::ifstream in(path.GetString(), std::ios::binary);
  if (!in) {
    error.Format("Unable to read '%s'", path.GetString());
    return FALSE;
  }
  CPrinterJob job;
  BOOL printed = job.OpenPrinter(printer, nullptr) && job.StartDocPrinter("Ghostscript test print", nullptr, "RAW");
  char block[65536];
  while (printed && in.read(block, sizeof(block)).gcount() > 0) {
    DWORD written = 0;
    printed = job.WritePrinter(block, static_cast<DWORD>(in.gcount()), &written);
  }
  printed = printed && job.EndDocPrinter();
  if (!printed) error.Format("Unable to print '%s' to '%s' (%s)", path.GetString(), printer.GetString(), GetLastErrorText());
  if (job.IsOpen()) job.ClosePrinter();
  return printed;
}

}  // namespace

BOOL CSockHTTPServerTrovanel::HandleDocsRequest() {
  UINT id = GetConnectionId();
  MOBILE_LOG(PRIORITY_INFO, "[%u] Parsing a Docs request (path:%s)...", id, m_request.m_pagePath.GetString());
  LogQueryParams();
  CArray<CHTTPRequestParam> params;
  m_request.GetQueryParams(params);
  CString file;
  BOOL asked = FALSE;
  for (const CHTTPRequestParam& param : params) {
    if (param.m_name == "file") {
      file = param.m_value;
      asked = TRUE;
    }
  }
  if (!asked) {
    CString body;
    for (const char* name : kSampleDocuments) body.AppendFormat("<A HREF=\"?file=%s\">%s</A></br>", name, name);
    SendReply(200, "text/html", body);
    MOBILE_LOG(PRIORITY_INFO, "[%u] Docs response has been sent (http code:%u, %u bytes).", id, 200u,
               static_cast<unsigned>(body.GetLength()));
    return TRUE;
  }
  // Only the names of the list: nothing else of the folder, and no path, is ever sent.
  BOOL known = FALSE;
  for (const char* name : kSampleDocuments) known = known || file == name;
  CString path = CombinePath(SampleDocumentsFolder(), file);
  unsigned bytes = 0;
  if (!known || !SendFile(path, "application/octet-stream", bytes,
                          FormatString("Content-Disposition: attachment;filename=%s\r\n", file.GetString()))) {
    CString error = FormatString("Unable to open file '%s' (%s)", path.GetString(),
                                 known ? GetLastErrorText() : "not a sample document");
    MOBILE_LOG(PRIORITY_ERROR, "[%u] Fetch file request error:%s", id, error.GetString());
    return FALSE;
  }
  MOBILE_LOG(PRIORITY_INFO, "[%u] Docs response has been sent (http code:%u, %u bytes).", id, 200u, bytes);
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleGSPrintRequest() {
  UINT id = GetConnectionId();
  MOBILE_LOG(PRIORITY_INFO, "[%u] Parsing a GSPrint request (path:%s)...", id, m_request.m_pagePath.GetString());
  LogQueryParams();
  CArray<CHTTPRequestParam> params;
  m_request.GetQueryParams(params);
  CString printer = kDefaultTestPrinter;
  BOOL noPrint = FALSE;
  for (const CHTTPRequestParam& param : params) {
    if (param.m_name.CompareNoCase("printer") == 0) printer = param.m_value;
    if (param.m_name.CompareNoCase("noprint") == 0) noPrint = IsTrue(param.m_value);
  }
  CJSon printers;
  printers.CreateArray();
  CStringArray names;
  ListPrinters(printers, names);
  if (!IsListed(names, printer)) noPrint = TRUE;

  CString error, gs = GetGhostScriptPath(nullptr, error);
  CString folder = GetPrivateTempFolder(), document = CombinePath(folder, "test.pdf");
  CString output = CombinePath(folder, FormatString("gsprint-%u.pdf", id));
  CString path = FormatString("%s:%s", GetPathPart(gs, 0).GetString(), GetEnvVar("PATH").GetString());
  std::vector<CString> argv{gs.IsEmpty() ? CString("gs") : gs};
  for (const char* option : kGhostscriptOptions) argv.push_back(option);
  argv.push_back("-sOutputFile=" + output);
  argv.push_back(document);

  CString result = "Command not executed";
  if (!noPrint) {
    DWORD exitCode = 0;
    if (gs.IsEmpty() || !RunConverterProcess(argv, folder, CONVERTER_TIME_LIMIT_SECONDS, FALSE, exitCode, error)) {
      result.Format("Unable to execute '%s' (%s)", DescribeCommand(argv).GetString(), error.GetString());
    } else {
      result.Format("Execution OK with exitCode:%08lX", static_cast<unsigned long>(exitCode));
      if (exitCode == 0 && !SpoolFile(output, printer, error)) result += " (" + error + ")";
    }
    unlink(output);
  }
  CJSon infos, reply;
  infos.AddString("PATH", path);
  infos.AddString("command", DescribeCommand(argv));
  infos.AddJSon("enumPrinters", printers);
  infos.AddBool("noprint", noPrint);
  reply.AddString("message", result);
  reply.AddJSon("infos", infos);
  SendReply(200, "application/json; charset=utf-8", reply.ToText(FALSE));
  return TRUE;
}
