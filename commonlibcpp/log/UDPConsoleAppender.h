// Sends the text of each event in UDP datagrams of at most 1024 bytes to one or more hosts, where a
// remote console shows it.
#pragma once

#include <netinet/in.h>

#include <vector>

#include "commonlibcpp/log/AppenderSkeleton.h"
#include "platform/WinSock.h"

class CUDPConsoleAppender : public CAppenderSkeleton {
 public:
  CUDPConsoleAppender(const char* name, int threshold);
  ~CUDPConsoleAppender() override;

  const char* GetClassName() const override { return "UDPConsoleAppender"; }
  CString GetAppenderParams() const override;
  BOOL SetParam(const char* name, const char* value) override;
  CString GetParam(const char* name) const override;
  BOOL Open(CString& error) override;
  BOOL Close(CString& error) override;
  void Write(const CString& text, const CLoggingEvent* event) override;
  BOOL DoAppend(const CLoggingEvent& event) override;
  // Run by Open once the socket exists.
  virtual BOOL OnOpened(CString& error);

  // Converts one text to the ANSI code page and sends it to every host.
  BOOL UDPSend(const CString& text);

 protected:
  // The text sent for one formatted event.
  virtual CString EventText(const CLoggingEvent& event, const CString& formatted);

 private:
  // One target host; a name that did not resolve has no address and its sends fail.
  struct Host {
    bool resolved = false;
    sockaddr_in address{};
  };

  void SetHosts(const CString& hosts);
  void SetPort(const CString& port);
  void SendTo(const Host& host, const std::string& bytes);

  DWORD m_blockSizeForTempo = 0;
  DWORD m_tempoCounter = 0;
  DWORD m_waitTimeForTempo = 0;
  std::vector<Host> m_hosts;
  USHORT m_port;  // network byte order
  SOCKET m_socket = INVALID_SOCKET;
  CString m_portText;
  CString m_hostsText;
};
