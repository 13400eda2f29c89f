// Mail to an SMTP server through libcurl: "smtps://" for port 465, else "smtp://" with STARTTLS
// whenever the server offers it, the server's certificate and name always checked (extra roots through
// SSL_CERT_FILE). Addresses and header texts holding CR or LF are refused; the body goes with CR LF
// line ends, and libcurl stuffs the lines that begin with a dot, so no text ends the message early.
// The last reply line of the server is kept for error texts; nothing of the mail is logged.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "productcommon/common/SMTPMessage.h"

class CSMTPConnection {
 public:
  // Checks that the server answers on host:port.
  BOOL Connect(LPCTSTR host, UINT port);
  BOOL SendMessage(const CSMTPMessage& message);
  BOOL Disconnect();
  // The server's last reply, or libcurl's text of the failure when there is none.
  const CString& GetLastCommandResponse() const { return m_lastResponse; }

  // The message as it goes into the SMTP transaction (headers, blank line, body with CR LF ends);
  // FALSE when a header text or an address holds CR or LF.
  static BOOL BuildText(const CSMTPMessage& message, std::string& text);

 private:
  CString Url() const;

  CString m_host;
  UINT m_port = 25;
  CString m_lastResponse;
};
