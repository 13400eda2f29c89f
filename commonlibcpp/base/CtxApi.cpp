/*
 * Supplies the Citrix entry names and messages for a library bound at run time, and adds the
 * queries that need Citrix record layouts. Calls go by index into kEntries through the one library
 * object that Library() returns. The record queries hand ReadRecord a size and a lambda that
 * unpacks the fields; EnumerateServers and ShadowSession call their entry point directly and
 * answer FALSE when there is none.
 */
#include "commonlibcpp/base/CtxApi.h"

#include <cstring>

#include "platform/CodePage.h"

namespace {

// Index of the entry that follows the shared ones, so "WFShadowSessionW" must stay last in
// kEntries.
constexpr size_t kShadowSession = kSessionServerEntryCount;

const SessionEntryPoint kEntries[kSessionServerEntryCount + 1] = {
    {"WFFreeMemory", TRUE},
    {"WFCloseServer", TRUE},
    {"WFTerminateProcess", TRUE},
    {"WFDisconnectSession", TRUE},
    {"WFLogoffSession", TRUE},
    {"WFShutdownSystem", TRUE},
    {"WFWaitSystemEvent", TRUE},
    {"WFVirtualChannelOpen", TRUE},
    {"WFVirtualChannelClose", TRUE},
    {"WFVirtualChannelRead", TRUE},
    {"WFVirtualChannelWrite", TRUE},
    {"WFVirtualChannelPurgeInput", TRUE},
    {"WFVirtualChannelPurgeOutput", TRUE},
    {"WFVirtualChannelQuery", TRUE},
    {"WFEnumerateServersW", TRUE},
    {"WFOpenServerW", TRUE},
    {"WFEnumerateSessionsW", TRUE},
    {"WFEnumerateProcessesW", TRUE},
    {"WFQuerySessionInformationW", TRUE},
    {"WFQueryUserConfigW", FALSE},
    {"WFSetUserConfigW", TRUE},
    {"WFSendMessageW", TRUE},
    {"WFShadowSessionW", TRUE},
};

const SessionLibraryTexts kTexts = {
    "CCtxApi",
    {"Loading library %s...", nullptr},
    PRIORITY_INFO,
    "library %s could not be loaded (%s)",
    {"Library %s loaded", "Getting procs address...", nullptr},
    "CCtxApi::Startup: one or more functions haven't found in the WFAPI library",
    nullptr,
};

const char* ColorDepthName(DWORD code) {
  switch (code) {
    case 1: return "16";
    case 2: return "256";
    case 4: return "64K";
    case 8: return "16M";
    default: return "[UnknownColorDepth]";
  }
}

}  // namespace

// The local static is built at the first call, and only once even when threads meet here.
CSessionLibrary& CCtxApi::Library() {
  static CSessionLibrary library("net.brevok.common.CtxApi", TROVANEL_CTX_LIBRARY, kEntries,
                                 kSessionServerEntryCount + 1, kTexts);
  return library;
}

CCtxApi::CCtxApi() : CSessionServerApi(Library()) {}

BOOL CCtxApi::GetClientInfo(CString& name, CString& directory, DWORD& build, DWORD& productId, DWORD& hardwareId,
                            DWORD session) {
  // Two string pointers come before the three numbers: with 8-byte pointers the numbers start at
  // byte 16 and the size asked for is 28.
  constexpr size_t kNumbers = 2 * sizeof(WCHAR*);
  return ReadRecord(WFClientInfo, kNumbers + 3 * sizeof(DWORD), session, [&](const BYTE* record, DWORD) {
    // Copying the pointers out avoids relying on the byte buffer's alignment.
    const WCHAR* text[2];
    memcpy(text, record, sizeof(text));
    name = text[0] ? Utf16ToText(text[0]) : CString();
    directory = text[1] ? Utf16ToText(text[1]) : CString();
    build = WordAt(record + kNumbers, 0);
    productId = WordAt(record + kNumbers, 1);
    hardwareId = WordAt(record + kNumbers, 2);
  });
}

BOOL CCtxApi::GetClientDisplay(CString& display, DWORD session) {
  return ReadRecord(WTSClientDisplay, 3 * sizeof(DWORD), session, [&display](const BYTE* record, DWORD) {
    // Words 1024, 768 and 8 give "1024 x 768 (16M colors)".
    display.Format("%u x %u (%s colors)", WordAt(record, 0), WordAt(record, 1), ColorDepthName(WordAt(record, 2)));
  });
}

BOOL CCtxApi::EnumerateServers(const char* domainName, void** list, DWORD* count) {
  auto enumerate = Call<PFN_EnumerateServers>(kSessionEnumerateServers);
  // Without an entry point, list and count are left untouched.
  return enumerate && enumerate(TextToUtf16(domainName ? domainName : "").c_str(), 0, 1, list, count);
}

BOOL CCtxApi::ShadowSession(DWORD a, DWORD b, DWORD c) {
  auto shadow = Call<PFN_ShadowSession>(kShadowSession);
  return shadow && shadow(TextToUtf16(GetServerName().GetString()).c_str(), a, b, c);
}

BOOL CCtxApi::GetClientVersionText(CString& version, DWORD session) {
  return ReadRecord(WFClientVersion, 3 * sizeof(DWORD), session, [&version](const BYTE* record, DWORD) {
    // Word 0 is passed over: 6 and 20 in the next two give "6.20".
    version.Format("%u.%u", WordAt(record, 1), WordAt(record, 2));
  });
}
