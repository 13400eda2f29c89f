// The Remote Desktop gateway relay of a double-hop connection, loaded by the Remote Desktop client
// inside a first session: towards the second host ("server") it registers and opens a static channel
// through the client's entry points, as the plug-in does; towards the user's device ("client") it
// opens the channel of its own session through the session API (xrdp's library). Host messages are
// reassembled and written whole to the device; what the device sends is read by a thread and written
// to the host, each write from a slot kept until its WRITE_COMPLETE. No print logic.
//
// Threads: the client's event thread (entry, events, server to client) and the reader (client to
// server); they share the open handle and the stop flag (atomics) and the client channel, which is
// closed only after the reader has been joined, at TERMINATED, before the library can be unloaded.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "client/frontends/common/ChannelReassembly.h"
#include "client/frontends/common/ChannelWriteSlots.h"
#include "client/frontends/common/VirtualChannelApi.h"
#include "commonlibcpp/base/WtsApi.h"
#include "commonlibcpp/base/WtsVirtualChannel.h"

class CRdpGatewayRelay {
 public:
  static CRdpGatewayRelay& Instance();

  BOOL VirtualChannelEntry(PCHANNEL_ENTRY_POINTS entryPoints);
  static void VirtualChannelInitEventProc(LPVOID initHandle, UINT event, LPVOID data, UINT dataLength);
  static void VirtualChannelOpenEvent(DWORD openHandle, UINT event, LPVOID data, UINT32 dataLength,
                                      UINT32 totalLength, UINT32 dataFlags);

 private:
  CRdpGatewayRelay();
  void Log(int priority, LPCTSTR format, ...) const TROVANEL_PRINTF(3, 4);
  BOOL Register(PCHANNEL_ENTRY_POINTS entryPoints);
  void OpenClientChannel();
  void OnInitEvent(UINT event);
  void OnOpenEvent(UINT event, LPVOID data, UINT32 dataLength, UINT32 totalLength, UINT32 dataFlags);
  static void MessageArrived(void* relay, const BYTE* data, WORD length);
  void WriteToClient(const BYTE* data, WORD length);
  void ThreadWTSRead();
  void Terminate();

  PCHANNEL_ENTRY_POINTS m_entryPoints = nullptr;  // the client's block, copied; kept for the process
  LPVOID m_initHandle = nullptr;
  std::atomic<DWORD> m_openHandle{0};
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_stop{false};
  CLogger* m_logger = nullptr;
  CString m_serverName, m_clientName;
  CChannelReassembly m_reassembly;
  CChannelWriteSlots m_writes;
  std::unique_ptr<CWtsApi> m_api;
  std::unique_ptr<CWtsVirtualChannel> m_client;  // null when not open
  std::thread m_reader;
};
