// ProxyConnection: the negotiation with an outgoing proxy that every CSock owns. After the TCP
// connection to the proxy, SendConnectRequest sends the first request; CSock::CreateClient then calls
// ReadReply for each reply until the state is connected (4) or a read fails. HTTP CONNECT with Basic
// or NTLMv2 authentication (the NTLM messages in ProxyConnectionNtlm.cpp) and SOCKS 4 and 5
// (ProxyConnectionSocks.cpp). One thread per object; the shared logger is fetched once.
//
// Every reply is awaited within the reply time-out, so a proxy that says nothing cannot hang the
// caller. An HTTP reply is read up to its blank line, never beyond, and the body of a refusal
// (Content-Length) is drained, so neither tunnel bytes nor an error page are taken for the next reply;
// only "HTTP/1.x nnn" with its blank line within 16 KB is an answer. A SOCKS reply is read to its exact
// length (over as many reads as it takes), so the target's first bytes stay for the caller. Requests
// are sized from their values: no header is ever cut.
// Credentials never reach a log line: Proxy-Authorization values and NTLM answers show "********".
#pragma once

#include <string>
#include <vector>

#include "commonlibcpp/net/ProxyParameters.h"
#include "platform/String.h"
#include "platform/WinSock.h"

class CLogger;

#define PROXY_STATE_FAILED 0
#define PROXY_STATE_READY 1
#define PROXY_STATE_REQUEST_SENT 2
#define PROXY_STATE_NTLM_ANSWER_SENT 3
#define PROXY_STATE_CONNECTED 4

// The SOCKS5 steps.
#define SOCKS5_INIT 0
#define SOCKS5_WAIT_AUTH_METHOD_REPLY 1
#define SOCKS5_SEND_USER_PASSWORD_REQUEST 2
#define SOCKS5_WAIT_USER_PASSWORD_REPLY 3
#define SOCKS5_SEND_CONNECT_REQUEST 4
#define SOCKS5_WAIT_CONNECT_REPLY 5

// The NTLM base64 messages are written into buffers of this size.
#define NTLM_BASE64_SIZE 2048

// An owned byte buffer of the NTLM messages, hashes and responses.
using NtlmBuffer = std::vector<BYTE>;

class ProxyConnection {
 public:
  ProxyConnection();

  BOOL SendConnectRequest(SOCKET socket, LPCTSTR host, LPCTSTR port, const CProxyParameters& parameters);
  // TRUE while the negotiation goes on or has succeeded; FALSE with error set when it failed.
  BOOL ReadReply(SOCKET socket, CString& error);
  BOOL SendHttpConnect(SOCKET socket, const char* ntlmAnswer);
  BOOL ReadHttpReply(SOCKET socket, char* reply, int length, CString& error);

  BOOL SendSocks4Request(SOCKET socket);
  BOOL ReadSocks4Reply(const BYTE* reply, int length, CString& error);
  BOOL SendSocks5Request(SOCKET socket);
  BOOL ReadSocks5Reply(SOCKET socket, const BYTE* reply, int length, CString& error);

  // The negotiate message in base64 into out; its length, 0 when it does not fit size.
  static int MakeNtlmNegotiate(char* out, int size, LPCTSTR domain, LPCTSTR workstation);
  // Decodes the proxy's challenge and computes both responses; FALSE with error set when the text is
  // not a well-formed challenge.
  static BOOL ReadNtlmChallenge(NtlmBuffer& ntResponse, NtlmBuffer& lmResponse, LPCTSTR challengeText, LPCTSTR user,
                                LPCTSTR domain, LPCTSTR password, CString& error);
  // The authenticate message in base64 into out; its length, 0 when it does not fit size.
  static int MakeNtlmAuthenticate(char* out, int size, const NtlmBuffer& ntResponse, const NtlmBuffer& lmResponse,
                                  LPCTSTR user, LPCTSTR domain, LPCTSTR workstation);
  static void NtlmV2Hash(NtlmBuffer& out, LPCTSTR user, LPCTSTR domain, LPCTSTR password);
  static void NtHash(NtlmBuffer& out, LPCTSTR password);
  static void NtlmV2Responses(NtlmBuffer& ntResponse, NtlmBuffer& lmResponse, const NtlmBuffer& hash,
                              const BYTE serverChallenge[8], const BYTE* targetInformation, int length, ULONGLONG nonce,
                              ULONGLONG timeStamp);

  // The request text with every Proxy-Authorization value replaced by "********".
  static CString MaskCredentials(const CString& request);
  static CString GetSocks5StepName(int step);
  static CString GetSocks5MethodName(int method);

  int GetState() const { return m_state; }
  int GetSocks5Step() const { return m_socks5Step; }
  // Time allowed for each reply, in milliseconds (30 s unless set).
  void SetReplyTimeout(DWORD milliseconds) { m_replyTimeout = milliseconds; }
  DWORD GetReplyTimeout() const { return m_replyTimeout; }

 private:
  static CLogger* Log();
  // A Debug dump of the bytes; secrets are dumped as "********" by their callers.
  static void DumpDebug(const char* title, const void* data, size_t length);
  // recv() of at most size bytes within the reply time-out: the count, 0 when the peer closed,
  // SOCKET_ERROR with the status set (WSAETIMEDOUT when nothing came in time).
  int ReceiveWithin(SOCKET socket, char* buffer, int size, int flags, ULONGLONG deadline) const;
  // The header of an HTTP reply, up to and with its blank line; same results as ReceiveWithin.
  int ReceiveHttpHeader(SOCKET socket, std::string& header);
  // The SOCKS reply the current step awaits, to its exact length; same results as ReceiveWithin (a
  // peer that closes early gives the bytes that came).
  int ReceiveSocksReply(SOCKET socket, std::string& reply);
  // The length of that reply from its first bytes (RFC 1928 section 6 for a SOCKS 5 connect reply):
  // more than length while they say more is to come.
  size_t SocksReplyLength(const BYTE* reply, size_t length) const;
  void DrainHttpBody(SOCKET socket, const CString& contentLength);
  BOOL FailHttpReply(const CString& text, CString& error);
  BOOL AnswerNtlmChallenge(SOCKET socket, const CString& challenge, CString& error);
  BOOL FailSocks(const CString& text, CString& error, BOOL failState);
  BOOL SendBytes(SOCKET socket, const void* data, size_t length) const;
  ULONGLONG Deadline() const;

  CProxyParameters m_parameters;
  int m_state = PROXY_STATE_READY;
  int m_socks5Step = SOCKS5_INIT;
  CString m_host;
  CString m_port;
  DWORD m_replyTimeout = 30000;
};

// A 32-bit value from OpenSSL's secure generator; FALSE when it has none to give.
BOOL Random32(DWORD& value);
// Upper-case hexadecimal, two digits per byte.
CString BytesToHex(const BYTE* bytes, int count);
CString GetAvPairTypeName(int type);
