/*
 * Connects a Remote Desktop client to the agent as a channel add-in. The entry copies the client's
 * procedure block, registers one channel and starts the agent; static callbacks then forward init
 * and open events to the single plugin instance. Received chunks go through m_reassembly to
 * MessageArrived and OnMessage, and a reply leaves through WriteReply in a slot of m_writes, which
 * a later write event frees. The copied block has to be in place before the channel can be opened
 * or written.
 */
#include "client/frontends/tsTrovanel/ChannelPlugin.h"

#include <cstdlib>
#include <cstring>

#include "client/agent/ClientEngine.h"
#include "client/agent/ClientMessages.h"
#include "client/agent/ClientStartup.h"
#include "client/agent/PdfPrinter.h"
#include "client/agent/PrintRequests.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

const TClientBuild kAgentBuild = {CLIENT_WORKDIR_VARIABLE, "Trovanel"};

// The agent of this module: its print side plugged into the module's engine.
struct TAgent {
  // The body runs after the members below are built, although it stands above them, so the engine
  // is given a finished parser.
  TAgent() { CClientEngine::Instance().SetPrintRequestParser(&requests); }
  // The declaration order matters: requests is built with printer, and startup with requests.
  CPdfPrinter printer{CClientContext::Instance()};
  CPrintRequests requests{CClientContext::Instance(), printer};
  CClientStartup startup{CClientContext::Instance(), requests};
};

// The agent is built at the first call, which VirtualChannelEntry makes only after the channel is
// registered.
TAgent& Agent() {
  static TAgent agent;
  return agent;
}

const CClientContext& Context() { return CClientContext::Instance(); }

}  // namespace

// This and the string variant are installed as the context's profile readers in StartLogging; they
// just pass their arguments on.
int GetProfileIntStub(LPCTSTR section, LPCTSTR key, int defaultValue) {
  return GetProfileIntDefault(section, key, defaultValue);
}

int GetProfileStringStub(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer, int bufferSize) {
  return GetProfileStringDefault(section, key, defaultValue, buffer, bufferSize);
}

// The reassembly holds m_logger by reference, so it sees the logger StartLogging assigns later;
// this comes back as the first argument of MessageArrived.
CChannelPlugin::CChannelPlugin() : m_reassembly(m_logger, &CChannelPlugin::MessageArrived, this) {}

// Pairs with the calloc in CopyEntryPoints; freeing a null pointer does nothing when no block was
// copied.
CChannelPlugin::~CChannelPlugin() { std::free(m_entryPoints); }

// The classic init and open callbacks have no user parameter, so they find the plugin through this
// one instance.
CChannelPlugin& CChannelPlugin::Instance() {
  static CChannelPlugin plugin;
  return plugin;
}

void CChannelPlugin::StartLogging() {
  CClientContext& context = CClientContext::Instance();
  // Both profile readers are in place before ReadStartSettings runs.
  context.getProfileInt = GetProfileIntStub;
  context.getProfileString = GetProfileStringStub;
  context.PublishWorkDir();
  context.ReadStartSettings();
  CString errors;
  context.ConfigureLogging(m_build.moduleName, m_build.kind, errors);
  m_logger = context.GetLogger();
  Context().Log(PRIORITY_INFO, "%s BuildDate %s %s", m_build.moduleName, __DATE__, __TIME__);
  Context().Log(PRIORITY_INFO, "  [module]          %s", GetClientBuildDate().GetString());
  Context().Log(PRIORITY_INFO, "%s",
                CClientMessages::FormatMessageNoLevel(context.GetLanguage(), 32, "4.7.0220",
                                                      CTrovanelCommon::GetNoticeText(2003, TRUE)));
  Context().Log(PRIORITY_DEBUG, "Debug mode activated");
  Context().Log(PRIORITY_DEBUG, "%s VirtualChannelEntry.",
                CClientMessages::GetMessageLevelPrefix(context.GetLanguage(), MSG_LEVEL_DEBUG));
}

BOOL CChannelPlugin::CopyEntryPoints(PCHANNEL_ENTRY_POINTS entryPoints) {
  // The client's block lives on its stack: keep a copy of the cbSize bytes it announces.
  DWORD size = entryPoints ? entryPoints->cbSize : 0;
  // A null block counts as size 0 and ends here too. With 4-byte DWORDs and 8-byte pointers the
  // minimum is 40 bytes, so a block announcing 80 passes and is copied whole.
  if (size < sizeof(CHANNEL_ENTRY_POINTS)) {
    Context().Log(PRIORITY_ERROR, "ChannelEntryPoints too short (%u bytes)", size);
    return FALSE;
  }
  // A client that calls the entry again (a library kept loaded) hands a new block.
  std::free(m_entryPoints);
  // A failed calloc leaves the pointer null instead of pointing at the freed block, so the
  // destructor does not free that a second time.
  m_entryPoints = static_cast<PCHANNEL_ENTRY_POINTS>(std::calloc(1, size));
  if (!m_entryPoints) {
    Context().Log(PRIORITY_ERROR, "Unable to alloc local memory for ChannelEntryPoints");
    return FALSE;
  }
  std::memcpy(m_entryPoints, entryPoints, size);
  return TRUE;
}

BOOL CChannelPlugin::VirtualChannelEntry(PCHANNEL_ENTRY_POINTS entryPoints, const TPluginBuild& build) {
  m_build = build;
  // Comes before the block is checked, so that a rejected block can be logged.
  StartLogging();
  if (!CopyEntryPoints(entryPoints)) return FALSE;
  CHANNEL_DEF channel = {};
  // At most 7 characters are copied; the eighth byte of the zeroed record ends the name.
  std::strncpy(channel.name, TROVANEL_CHANNEL_NAME, CHANNEL_NAME_LEN);
  // The client keeps the options it is given and reports success through its result alone.
  channel.options = CHANNEL_OPTION_INITIALIZED | CHANNEL_OPTION_ENCRYPT_RDP;
  Context().Log(PRIORITY_DEBUG, "Registering virtual channel %s...", TROVANEL_CHANNEL_NAME);
  UINT rc = m_entryPoints->pVirtualChannelInit(&m_initHandle, &channel, 1, VIRTUAL_CHANNEL_VERSION_WIN2000,
                                               &CChannelPlugin::VirtualChannelInitEventProc);
  if (rc != CHANNEL_RC_OK) {
    Context().Log(PRIORITY_ERROR, "VirtualChannelInit RetCode:%d (%s)", static_cast<int>(rc), GetLastErrorText());
    return FALSE;
  }
  Context().Log(PRIORITY_DEBUG, "Virutal channel %s registered.", TROVANEL_CHANNEL_NAME);
  // The init gets the record by pointer and can rewrite its options, so the bit is tested again:
  // options of 0 end the entry even though the call returned CHANNEL_RC_OK.
  if (!(channel.options & CHANNEL_OPTION_INITIALIZED)) {
    Context().Log(PRIORITY_ERROR, "VirtualChannelInit cd.options: %d", static_cast<int>(channel.options));
    return FALSE;
  }
  Agent().startup.InitClient(m_build.kind, kAgentBuild);
  // Set before the startup actions, so a terminate event from here on stops the agent.
  m_agentStarted = TRUE;
  Agent().startup.RunClientStartupActions();
  return TRUE;
}

void CChannelPlugin::VirtualChannelInitEventProc(LPVOID, UINT event, LPVOID, UINT) { Instance().OnInitEvent(event); }

void CChannelPlugin::VirtualChannelOpenEvent(DWORD, UINT event, LPVOID data, UINT32 dataLength, UINT32 totalLength,
                                             UINT32 dataFlags) {
  Instance().OnOpenEvent(event, data, dataLength, totalLength, dataFlags);
}

void CChannelPlugin::OnInitEvent(UINT event) {
  Context().Log(PRIORITY_DEBUG, "VirtualChannelInitEventProc");
  switch (event) {
    case CHANNEL_EVENT_INITIALIZED:
      Context().Log(PRIORITY_DEBUG, "CHANNEL_EVENT_INITIALIZED");
      break;
    case CHANNEL_EVENT_CONNECTED: {
      Context().Log(PRIORITY_DEBUG, "CHANNEL_EVENT_CONNECTED");
      // A frame may span messages, so bytes left from an earlier connection must go first;
      // otherwise the new channel's first bytes would be taken as the rest of an old frame.
      m_reassembly.Reset();
      // The open procedure takes a non-const char pointer, hence a local array and not the literal
      // itself.
      char name[] = TROVANEL_CHANNEL_NAME;
      if (m_entryPoints->pVirtualChannelOpen(m_initHandle, &m_openHandle, name,
                                             &CChannelPlugin::VirtualChannelOpenEvent) != CHANNEL_RC_OK) {
        Context().Log(PRIORITY_ERROR, "virtual channel open failed %s", GetLastErrorText());
      }
      break;
    }
    case CHANNEL_EVENT_V1_CONNECTED:
      Context().Log(PRIORITY_DEBUG, "CHANNEL_EVENT_V1_CONNECTED");
      break;
    case CHANNEL_EVENT_DISCONNECTED:
      Context().Log(PRIORITY_DEBUG, "CHANNEL_EVENT_DISCONNECTED");
      m_reassembly.Reset();
      break;
    case CHANNEL_EVENT_TERMINATED:
      Context().Log(PRIORITY_DEBUG, "CHANNEL_EVENT_TERMINATED");
      Terminate();
      break;
    default:
      Context().Log(PRIORITY_DEBUG, "VirtualChannelInit: unrecognized init event");
      break;
  }
}

void CChannelPlugin::Terminate() {
  Context().Log(PRIORITY_INFO, "Trovanel Driver closed.");
  // The print worker ends before the client may unload the library.
  if (m_agentStarted) Agent().startup.StopClient();
  // Cleared so that a second terminate event does not stop the agent again; a repeated entry sets
  // it anew.
  m_agentStarted = FALSE;
  CString errors;
  // The appenders stop last, so that lines logged during StopClient can still reach them.
  CLogFactory::Instance().StopAppenders(errors);
}

void CChannelPlugin::OnOpenEvent(UINT event, LPVOID data, UINT32 dataLength, UINT32 totalLength, UINT32 dataFlags) {
  // Other bits are masked off so that exactly one of the four tests in the log line holds: 0x13
  // becomes 3, which gives Only=1 and zeros for the rest.
  UINT32 flags = dataFlags & CHANNEL_FLAG_ONLY;
  // The offset is read before Add counts this chunk: for a message in chunks of 1600 and 400 bytes
  // the second line shows 1600.
  Context().Log(PRIORITY_DEBUG,
                "VirtualChannelOpenEvent DataLen:%d,TotalLen=%d,OffsetData=%d Flags:%08Xh First=%d Mid=%d Last=%d "
                "Only=%d",
                static_cast<int>(dataLength), static_cast<int>(totalLength), static_cast<int>(m_reassembly.Offset()),
                dataFlags, flags == CHANNEL_FLAG_FIRST, flags == CHANNEL_FLAG_MIDDLE, flags == CHANNEL_FLAG_LAST,
                flags == CHANNEL_FLAG_ONLY);
  switch (event) {
    case CHANNEL_EVENT_DATA_RECEIVED:
      Context().Log(PRIORITY_DEBUG, "CHANNEL_EVENT_DATA_RECEIVED");
      // At a LAST chunk the completed units run through OnMessage, replies included, before this
      // call returns.
      m_reassembly.Add(static_cast<const BYTE*>(data), dataLength, totalLength, dataFlags);
      break;
    case CHANNEL_EVENT_WRITE_COMPLETE:
      Context().Log(PRIORITY_DEBUG, "CHANNEL_EVENT_WRITE_COMPLETE");
      // For write events data is the user data of the write, which WriteReply set to the slot's
      // address.
      m_writes.Release(data);
      break;
    case CHANNEL_EVENT_WRITE_CANCELLED:
      Context().Log(PRIORITY_DEBUG, "CHANNEL_EVENT_WRITE_CANCELLED");
      // A cancelled write gives its slot back as well; otherwise eight of them would leave Take
      // with nothing to hand out.
      m_writes.Release(data);
      break;
    default:
      Context().Log(PRIORITY_DEBUG, "VirutalChannelOpenEvent: unrecognized open event");
      break;
  }
}

void CChannelPlugin::MessageArrived(void* plugin, const BYTE* data, WORD length) {
  static_cast<CChannelPlugin*>(plugin)->OnMessage(data, length);
}

void CChannelPlugin::OnMessage(const BYTE* data, WORD length) {
  Context().Log(PRIORITY_INFO, "%s",
                CClientMessages::FormatMessageWithLevel(Context().GetLanguage(), MSG_LEVEL_NONE, 80, m_build.kind,
                                                        static_cast<int>(length)));
  // data points into the reassembly's buffer, which the next unit overwrites, so the message is
  // parsed here and the reply fetched straight afterwards.
  ParseReceivedDatas(data, length);
  const BYTE* frame = nullptr;
  WORD replyLength = 0;
  if (GetDatasToSend(&frame, &replyLength)) WriteReply(frame, replyLength);
}

void CChannelPlugin::WriteReply(const BYTE* frame, WORD length) {
  // The engine rebuilds its reply frame at the next message: the client writes a copy that stays
  // untouched until its WRITE_COMPLETE.
  BYTE* slot = length <= CChannelWriteSlots::kSlotSize ? m_writes.Take() : nullptr;
  // Null means either that all eight slots are busy or that the reply is over 4096 bytes; in the
  // latter case Take is not called, so no slot is claimed.
  if (!slot) {
    Context().Log(PRIORITY_ERROR, "VirtualChannelWrite error: no free write buffer, reply of %u bytes dropped",
                  static_cast<UINT>(length));
    return;
  }
  std::memcpy(slot, frame, length);
  Context().Log(PRIORITY_INFO, "Writing %u bytes to virtual channel", static_cast<UINT>(length));
  // The slot is passed twice, as the bytes to write and as the user data by which the write event
  // identifies it.
  UINT rc = m_entryPoints->pVirtualChannelWrite(m_openHandle, slot, length, slot);
  if (rc != CHANNEL_RC_OK) {
    Context().Log(PRIORITY_ERROR, "VirtualChannelWrite error: %d", static_cast<int>(rc));
    // The write was refused at once, so the slot is freed here and not left to a write event.
    m_writes.Release(slot);
  }
}
