/*
 * Relays bytes both ways between the server of an outer RDP connection and the remote client of
 * the session this library runs in. VirtualChannelEntry registers the server-side channel, then
 * opens the client-side one and starts the reader thread. Server chunks come in through
 * OnOpenEvent, pass through m_reassembly and leave by WriteToClient. Client bytes are read by
 * ThreadWTSRead into a slot of m_writes and written to the server from that same slot, which
 * OnOpenEvent frees once the write ends. The two directions share m_client, m_writes, m_openHandle
 * and the flags m_connected and m_stop; Terminate ends both.
 */
#include "client/frontends/tsTrovanelG/RdpGatewayRelay.h"

#include "client/frontends/common/ChannelWriteAll.h"
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "client/frontends/common/GatewayFiles.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Locale.h"
#include "platform/SystemTime.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

const char kModule[] = "tsTrovanelG";
// Also the pause when no slot is free, so in either wait the reader tests m_stop again after about
// this time.
const DWORD kReadTimeout = 10;  // ms
// A read that ends without data before its time-out (the channel broken) is retried after this pause,
// never at once.
const DWORD kFailedReadPause = 10;  // ms

}  // namespace

CRdpGatewayRelay::CRdpGatewayRelay() : m_reassembly(m_logger, &CRdpGatewayRelay::MessageArrived, this) {}

// The client's event procedures carry no pointer to the relay, so they find it here; the object is
// built at the first call.
CRdpGatewayRelay& CRdpGatewayRelay::Instance() {
  static CRdpGatewayRelay relay;
  return relay;
}

// A larger priority number is a more detailed one. The level is tested before formatting, so a
// suppressed line costs no string work, and without a logger the call does nothing.
void CRdpGatewayRelay::Log(int priority, LPCTSTR format, ...) const {
  if (!m_logger || m_logger->GetLevel() < priority) return;
  CString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  m_logger->Log(priority, text);
}

BOOL CRdpGatewayRelay::VirtualChannelEntry(PCHANNEL_ENTRY_POINTS entryPoints) {
  // The low ten bits of a language identifier are the primary language: 0x040C (French, France)
  // gives 0x0C, the same as any other French variant.
  WORD language = GetSystemDefaultLangID() & 0x3FF;
  BOOL debug = RegGetHKCUTrovanelClientDebugMode() ? TRUE : FALSE;
  // Cleared as soon as it is read, so debug logging holds for this load alone; the value read is
  // kept in debug.
  if (debug) RegSetHKCUTrovanelClientDebugMode(0);
  m_logger = ConfigureGatewayLogging(kModule, "RDP", debug);
  Log(PRIORITY_INFO, "%s BuildDate %s %s", kModule, __DATE__, __TIME__);
  Log(PRIORITY_INFO, "  [module]          %s", GetGatewayBuildDate().GetString());
  Log(PRIORITY_INFO, "%s",
      CClientMessages::FormatMessageNoLevel(language, 32, "4.7.0220", CTrovanelCommon::GetNoticeText(2003, TRUE)));
  Log(PRIORITY_DEBUG, "Debug mode activated");
  m_serverName = RegGetTrovanelGatewayRDPServerVirtualChannelName();
  m_clientName = RegGetTrovanelGatewayRDPClientVirtualChannelName();
  Log(PRIORITY_INFO, "VCChannelName for server: '%s'", m_serverName.GetString());
  Log(PRIORITY_INFO, "VCChannelName for client: '%s'", m_clientName.GetString());
  // A refused registration returns before the client channel is opened, so no reader thread is
  // left running in a library whose entry failed.
  if (!Register(entryPoints)) return FALSE;
  CleanGatewayWorkDir("RDP", m_logger);
  // A failure here does not fail the entry: the plug-in stays loaded, and messages from the server
  // are logged and dropped.
  OpenClientChannel();
  return TRUE;
}

BOOL CRdpGatewayRelay::Register(PCHANNEL_ENTRY_POINTS entryPoints) {
  DWORD size = entryPoints ? entryPoints->cbSize : 0;
  if (size < sizeof(CHANNEL_ENTRY_POINTS)) {
    Log(PRIORITY_ERROR, "ChannelEntryPoints too short (%u bytes)", size);
    return FALSE;
  }
  m_entryPoints = static_cast<PCHANNEL_ENTRY_POINTS>(std::calloc(1, size));
  if (!m_entryPoints) {
    Log(PRIORITY_ERROR, "Unable to alloc local memory for ChannelEntryPoints");
    return FALSE;
  }
  // Copies cbSize bytes, not sizeof, so a client's longer block is kept whole. The copy serves the
  // later open and write calls, which come after this entry has returned.
  std::memcpy(m_entryPoints, entryPoints, size);
  CHANNEL_DEF channel = {};
  // The structure was zeroed and at most CHANNEL_NAME_LEN characters are copied, so the name stays
  // terminated; a longer configured name is cut.
  std::strncpy(channel.name, m_serverName.GetString(), CHANNEL_NAME_LEN);
  channel.options = CHANNEL_OPTION_INITIALIZED | CHANNEL_OPTION_ENCRYPT_RDP;
  Log(PRIORITY_DEBUG, "Registering virtual channel %s...", channel.name);
  UINT rc = m_entryPoints->pVirtualChannelInit(&m_initHandle, &channel, 1, VIRTUAL_CHANNEL_VERSION_WIN2000,
                                               &CRdpGatewayRelay::VirtualChannelInitEventProc);
  if (rc != CHANNEL_RC_OK) {
    Log(PRIORITY_ERROR, "VirtualChannelInit RetCode:%d (%s)", static_cast<int>(rc), GetLastErrorText());
    return FALSE;
  }
  Log(PRIORITY_DEBUG, "Virutal channel %s registered.", channel.name);
  if (!(channel.options & CHANNEL_OPTION_INITIALIZED)) {
    Log(PRIORITY_ERROR, "VirtualChannelInit cd.options: %d", static_cast<int>(channel.options));
    return FALSE;
  }
  return TRUE;
}

void CRdpGatewayRelay::OpenClientChannel() {
  Log(PRIORITY_INFO, "Opening channel '%s' on client...", m_clientName.GetString());
  CWtsApi::Startup();
  m_api = std::make_unique<CWtsApi>();
  auto channel = std::make_unique<CWtsVirtualChannel>(*m_api);
  if (!channel->Open(WTS_CURRENT_SESSION, m_clientName)) {
    Log(PRIORITY_ERROR, "Virtual channel could not be opened (%s)", GetLastErrorText());
    return;
  }
  // Set before the thread starts, because ThreadWTSRead uses m_client without a null test. If the
  // open failed, it stays null and no thread exists.
  m_client = std::move(channel);
  Log(PRIORITY_INFO, "Virtual channel for remote client is opened");
  m_reader = std::thread([this] { ThreadWTSRead(); });
}

void CRdpGatewayRelay::VirtualChannelInitEventProc(LPVOID, UINT event, LPVOID, UINT) {
  Instance().OnInitEvent(event);
}

void CRdpGatewayRelay::VirtualChannelOpenEvent(DWORD, UINT event, LPVOID data, UINT32 dataLength,
                                               UINT32 totalLength, UINT32 dataFlags) {
  Instance().OnOpenEvent(event, data, dataLength, totalLength, dataFlags);
}

void CRdpGatewayRelay::OnInitEvent(UINT event) {
  Log(PRIORITY_DEBUG, "VirtualChannelInitEventProc");
  switch (event) {
    case CHANNEL_EVENT_INITIALIZED:
      Log(PRIORITY_DEBUG, "CHANNEL_EVENT_INITIALIZED");
      break;
    case CHANNEL_EVENT_CONNECTED: {
      Log(PRIORITY_DEBUG, "CHANNEL_EVENT_CONNECTED");
      m_reassembly.Reset();
      DWORD handle = 0;
      // A copy, since the open call takes a writable character pointer.
      std::string name = m_serverName.str();
      if (m_entryPoints->pVirtualChannelOpen(m_initHandle, &handle, name.data(),
                                             &CRdpGatewayRelay::VirtualChannelOpenEvent) != CHANNEL_RC_OK) {
        Log(PRIORITY_ERROR, "virtual channel open failed %s", GetLastErrorText());
        break;
      }
      // The handle is stored before m_connected is raised: the reader tests the flag first and
      // then writes with the handle.
      m_openHandle = handle;
      m_connected = true;
      Log(PRIORITY_DEBUG, "OpenHandle is %08X", handle);
      break;
    }
    case CHANNEL_EVENT_V1_CONNECTED:
      Log(PRIORITY_DEBUG, "CHANNEL_EVENT_V1_CONNECTED");
      break;
    case CHANNEL_EVENT_DISCONNECTED:
      Log(PRIORITY_DEBUG, "CHANNEL_EVENT_DISCONNECTED");
      // The reader keeps running while disconnected; what it still reads from the client is
      // dropped until the next connection.
      m_connected = false;
      m_reassembly.Reset();
      break;
    case CHANNEL_EVENT_TERMINATED:
      Terminate();
      break;
    default:
      Log(PRIORITY_DEBUG, "VirtualChannelInit: unrecognized init event");
      break;
  }
}

void CRdpGatewayRelay::Terminate() {
  m_stop = true;
  m_connected = false;
  if (m_client) {
    Log(PRIORITY_INFO, "Closing virtual channel for remote client...");
    // The reader sees the flag within its read time-out; it is joined before the channel closes, so
    // the library can be unloaded after this event.
    if (m_reader.joinable()) m_reader.join();
    m_client.reset();
  }
  Log(PRIORITY_DEBUG, "CHANNEL_EVENT_TERMINATED");
  Log(PRIORITY_INFO, "Trovanel Driver closed.");
  // Comes last, after the closing lines and after the join, since the reader logs its own end.
  CString errors;
  CLogFactory::Instance().StopAppenders(errors);
}

void CRdpGatewayRelay::OnOpenEvent(UINT event, LPVOID data, UINT32 dataLength, UINT32 totalLength,
                                   UINT32 dataFlags) {
  // FIRST is 1, LAST is 2, ONLY is both (3) and MIDDLE is neither (0). With the other bits masked
  // off, exactly one of the four values logged below is 1.
  UINT32 flags = dataFlags & CHANNEL_FLAG_ONLY;
  Log(PRIORITY_DEBUG, "OpenHandle:%08X", static_cast<DWORD>(m_openHandle));
  Log(PRIORITY_DEBUG,
      "VirtualChannelOpenEvent DataLen:%d,TotalLen=%d,OffsetData=%d Flags:%08Xh First=%d Mid=%d Last=%d Only=%d",
      static_cast<int>(dataLength), static_cast<int>(totalLength), static_cast<int>(m_reassembly.Offset()), dataFlags,
      flags == CHANNEL_FLAG_FIRST, flags == CHANNEL_FLAG_MIDDLE, flags == CHANNEL_FLAG_LAST, flags == CHANNEL_FLAG_ONLY);
  switch (event) {
    case CHANNEL_EVENT_DATA_RECEIVED:
      Log(PRIORITY_DEBUG, "CHANNEL_EVENT_DATA_RECEIVED");
      m_reassembly.Add(static_cast<const BYTE*>(data), dataLength, totalLength, dataFlags);
      break;
    case CHANNEL_EVENT_WRITE_COMPLETE:
      Log(PRIORITY_DEBUG, "CHANNEL_EVENT_WRITE_COMPLETE");
      // For this event data is the user pointer given to the write, here the slot itself. Until
      // now the client may still be reading from it.
      m_writes.Release(data);
      break;
    case CHANNEL_EVENT_WRITE_CANCELLED:
      Log(PRIORITY_DEBUG, "CHANNEL_EVENT_WRITE_CANCELLED");
      // A cancelled write gives its slot back too; otherwise the reader would in time find none
      // free.
      m_writes.Release(data);
      break;
    default:
      Log(PRIORITY_DEBUG, "VirutalChannelOpenEvent: unrecognized open event");
      break;
  }
}

void CRdpGatewayRelay::MessageArrived(void* relay, const BYTE* data, WORD length) {
  static_cast<CRdpGatewayRelay*>(relay)->WriteToClient(data, length);
}

void CRdpGatewayRelay::WriteToClient(const BYTE* data, WORD length) {
  Log(PRIORITY_INFO, "%u bytes received from server (RDP).", static_cast<UINT>(length));
  if (!m_client) {
    Log(PRIORITY_ERROR, "Virtual channel for remote client is not opened.");
    return;
  }
  // Runs on the thread that delivered the event, while the reader may be reading from the same
  // channel. Fewer bytes than length counts as a failure, and the rest is not sent again.
  DWORD done = ChannelWriteAll(*m_client, data, length);
  if (done == length) {
    Log(PRIORITY_INFO, "%u bytes written to client.", static_cast<UINT>(done));
  } else {
    Log(PRIORITY_ERROR, "Unable to write to virtual channel (%s)", GetLastErrorText());
  }
}

void CRdpGatewayRelay::ThreadWTSRead() {
  Log(PRIORITY_INFO, "Starting thread ThreadWTSRead...");
  while (!m_stop) {
    BYTE* slot = m_writes.Take();
    if (!slot) {  // every buffer is still being written to the server
      Sleep(kReadTimeout);
      continue;
    }
    auto start = std::chrono::steady_clock::now();
    ULONG read = 0;
    BOOL ok = m_client->Read(kReadTimeout, reinterpret_cast<char*>(slot), CChannelWriteSlots::kSlotSize, &read);
    if (!ok || read == 0) {
      // Nothing was read, so no write will complete to free this slot; it must be given back here.
      m_writes.Release(slot);
      // A read that used its full 10 ms has already waited and is repeated at once; one that
      // failed after 1 ms sleeps first, so a broken channel does not spin the processor.
      if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kReadTimeout)) Sleep(kFailedReadPause);
      continue;
    }
    Log(PRIORITY_INFO, "%u bytes received from client.", static_cast<UINT>(read));
    // The slot is passed twice, as the data and as the user pointer that comes back with the
    // completion. With no connection nothing is written, and 1 merely stands for a result other
    // than CHANNEL_RC_OK.
    UINT rc = m_connected ? m_entryPoints->pVirtualChannelWrite(m_openHandle, slot, read, slot) : 1;
    if (rc != CHANNEL_RC_OK) {
      // A refused write brings no completion event, so the slot is freed here and its bytes are
      // dropped. After an accepted one it belongs to the client until OnOpenEvent releases it.
      m_writes.Release(slot);
      Log(PRIORITY_ERROR, "VirtualChannelWrite error: %d", static_cast<int>(rc));
    } else {
      Log(PRIORITY_INFO, "%u bytes written to server.", static_cast<UINT>(read));
    }
  }
  Log(PRIORITY_INFO, "Thread ThreadWTSRead ended.");
}
