/*
 * Reaches the bridge's VDP_ functions through one CSessionLibrary shared by the process and
 * answers questions about a session with them. An object starts the library in its constructor and
 * gives it up in its destructor, while the static members use the same library without an object.
 * Calls pass an Entry value to the library to say which function they mean.
 */
#include "commonlibcpp/base/VdpApi.h"

#include "commonlibcpp/base/ErrorText.h"

namespace {

// These values are positions in kEntries, so both lists must keep the same order; a name inserted
// in one alone would make calls reach the wrong function. kEntryCount stays last because it sizes
// the table.
enum Entry : size_t {
  kFreeMemory, kChannelOpen, kChannelClose, kChannelRead, kChannelWrite, kChannelPurgeInput, kChannelPurgeOutput,
  kChannelQuery, kQuerySessionInformation, kEntryCount
};

const SessionEntryPoint kEntries[kEntryCount] = {
    {"VDP_FreeMemory", TRUE},
    {"VDP_VirtualChannelOpen", TRUE},
    {"VDP_VirtualChannelClose", TRUE},
    {"VDP_VirtualChannelRead", TRUE},
    {"VDP_VirtualChannelWrite", TRUE},
    {"VDP_VirtualChannelPurgeInput", TRUE},
    {"VDP_VirtualChannelPurgeOutput", TRUE},
    {"VDP_VirtualChannelQuery", TRUE},
    {"VDP_QuerySessionInformationW", TRUE},
};

const SessionLibraryTexts kTexts = {
    "CVdpApi",
    {"Initializing VDPApi...", "Loading library '%s'...", nullptr},
    PRIORITY_INFO,
    "CVdpApi::Startup library could not be loaded",
    {"CVdpApi::Startup library loaded", nullptr},
    "CVdpApi::Startup: one or more functions haven't found in the VDP bridge library",
    "End of initialization for VDPApi.",
};

}  // namespace

// The local static is built at the first call, so the constructor of a global object elsewhere can
// already use it.
CSessionLibrary& CVdpApi::Library() {
  static CSessionLibrary library("net.brevok.common.VdpApi", TROVANEL_VDP_LIBRARY, kEntries, kEntryCount, kTexts);
  return library;
}

const SessionChannelEntries& CVdpApi::ChannelEntries() {
  static constexpr SessionChannelEntries kChannel = {kChannelOpen,       kChannelClose,       kChannelRead, kChannelWrite,
                                                     kChannelPurgeInput, kChannelPurgeOutput, kChannelQuery};
  return kChannel;
}

// The result of Startup is kept so that the destructor calls Cleanup only for a start-up that
// succeeded. Otherwise a failed object could give up the library while another one still uses it.
CVdpApi::CVdpApi() {
  Library().Log();
  m_holdsLibrary = Startup();
}

CVdpApi::~CVdpApi() {
  if (m_holdsLibrary) Cleanup();
}

BOOL CVdpApi::GetCurrentSessionId(DWORD& sessionId) {
  return Library().GetCurrentSessionId(kQuerySessionInformation, sessionId);
}

void CVdpApi::FreeMemory(void* memory) { Library().FreeSessionMemory(memory); }

BOOL CVdpApi::QuerySessionInformation(DWORD session, DWORD infoClass, WCHAR** buffer, DWORD* bytes) {
  // The level is asked first, so the arguments are not prepared when Debug is off. The handle is
  // narrowed to 32 bits for the text only; the query gets it whole.
  if (Library().LogEnabled(PRIORITY_DEBUG))
    Logger()->Debug("Querying session information (hServer:%u,sessionId:%u,type:%u)...",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_hServer)), session, infoClass);
  return Library().QuerySession(kQuerySessionInformation, m_hServer, session, infoClass, buffer, bytes);
}

BOOL CVdpApi::GetClientProtocolType(USHORT& type, DWORD session) {
  CSessionLibrary& library = Library();
  if (library.LogEnabled(PRIORITY_DEBUG)) Logger()->Debug("VdpApi::GetClientProtocolType...");
  if (!IsLibraryLoaded()) return FALSE;
  if (library.LogEnabled(PRIORITY_DEBUG)) Logger()->Debug("Querying session information...");
  if (!Read(WTSClientProtocolType, type, session)) {
    if (library.LogEnabled(PRIORITY_ERROR)) Logger()->Error("Unable to query session information (%s)", GetLastErrorText());
    return FALSE;
  }
  if (library.LogEnabled(PRIORITY_DEBUG)) Logger()->Debug("Query session information OK!");
  return TRUE;
}

BOOL CVdpApi::GetClientInfo(CString& name, CString& directory, DWORD& build, DWORD& productId, DWORD& hardwareId,
                            DWORD session) {
  if (!IsLibraryLoaded()) return FALSE;
  // The numbers are cleared before the first query, so one that fails reads as 0. The two strings
  // are not cleared and keep the caller's text when their query fails.
  build = productId = hardwareId = 0;
  auto note = [this](BOOL ok, const char* line) {
    if (!ok && Library().LogEnabled(PRIORITY_DEBUG)) Logger()->Debug(CString(line));
  };
  // The product id is read into a USHORT and widened into the caller's DWORD only on success.
  USHORT product = 0;
  BOOL gotProduct = GetClientProductId(product, session);
  if (gotProduct) productId = product;
  note(gotProduct, "VDPApi::QSI WTSClientProductId==false");
  note(GetClientHardwareId(hardwareId, session), "VDPApi::QSI WTSClientHardwareId==false");
  note(GetClientBuildNumber(build, session), "VDPApi::QSI WTSClientBuildNumber==false");
  note(GetClientDirectory(directory, session), "VDPApi::QSI WTSClientDirectory==false");
  note(GetClientName(name, session), "VDPApi::QSI WTSClientName==false");
  return TRUE;
}
