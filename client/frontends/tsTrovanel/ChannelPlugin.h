// The Remote Desktop (and VMware) channel plug-in: one per loaded library (Instance). Its entry starts
// the run's logging, registers the static channel "TROVNL" with the client, starts the client print
// agent, opens the channel at each connection, hands each reassembled host message to the agent and
// writes the agent's reply back. The client calls the entry and the event procedures on its own
// threads, one event at a time; the reassembly and the open handle are touched only there.
#pragma once

#include "client/frontends/common/ChannelReassembly.h"
#include "client/frontends/common/ChannelWriteSlots.h"
#include "client/frontends/common/VirtualChannelApi.h"

#define TROVANEL_CHANNEL_NAME "TROVNL"

// The agent's readers of the ICA client's configuration: these clients have none, so the defaults.
int GetProfileIntStub(LPCTSTR section, LPCTSTR key, int defaultValue);
int GetProfileStringStub(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer, int bufferSize);

// What tells the two deliverables apart.
struct TPluginBuild {
  LPCTSTR moduleName;  // "tsTrovanel" or "vwTrovanel"
  LPCTSTR kind;        // the log kind: "RDP" or "VDP"
};

class CChannelPlugin {
 public:
  static CChannelPlugin& Instance();

  BOOL VirtualChannelEntry(PCHANNEL_ENTRY_POINTS entryPoints, const TPluginBuild& build);
  // The client's callbacks.
  static void VirtualChannelInitEventProc(LPVOID initHandle, UINT event, LPVOID data, UINT dataLength);
  static void VirtualChannelOpenEvent(DWORD openHandle, UINT event, LPVOID data, UINT32 dataLength,
                                      UINT32 totalLength, UINT32 dataFlags);

 private:
  CChannelPlugin();
  // At the library's unload: the entry points' copy goes with it.
  ~CChannelPlugin();
  void StartLogging();
  BOOL CopyEntryPoints(PCHANNEL_ENTRY_POINTS entryPoints);
  void OnInitEvent(UINT event);
  void OnOpenEvent(UINT event, LPVOID data, UINT32 dataLength, UINT32 totalLength, UINT32 dataFlags);
  static void MessageArrived(void* plugin, const BYTE* data, WORD length);
  void OnMessage(const BYTE* data, WORD length);
  void WriteReply(const BYTE* frame, WORD length);
  void Terminate();

  TPluginBuild m_build = {"tsTrovanel", "RDP"};
  PCHANNEL_ENTRY_POINTS m_entryPoints = nullptr;  // the client's block, copied; until the next load or the unload
  LPVOID m_initHandle = nullptr;
  DWORD m_openHandle = 0;
  CLogger* m_logger = nullptr;
  CChannelReassembly m_reassembly;
  CChannelWriteSlots m_writes;
  BOOL m_agentStarted = FALSE;
};
