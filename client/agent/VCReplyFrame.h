// The V3 frame header and the engine's one V3 reply. The header is four 16-bit words in network byte
// order (big-endian), read and written word by word, never copied as a structure. The reply is that
// header followed by a payload of at most 2000 bytes, kept until the front end takes it; a second reply
// replaces one that was not taken.
#pragma once

#include <cstddef>

#include "platform/Win32Types.h"

#define VC_VERSION_V3 0x0300
#define VC_HEADER_SIZE 8
#define VC_PAYLOAD_MAX 2000

// The 8-byte header of every V3 frame, request and reply alike, in host byte order.
struct TVCDatasRec {
  WORD wVersion = VC_VERSION_V3;
  WORD wWantAck = 0;  // request: 1 when the host waits for a reply; reply: 1 ACK, 0 NACK
  WORD wCmd = 0;
  WORD wDatasSize = 0;  // payload bytes after the header

  // The header of the first VC_HEADER_SIZE bytes; FALSE when fewer arrived.
  static BOOL Read(const BYTE* data, size_t length, TVCDatasRec& header);
  void Write(BYTE* at) const;
};

class CVCReplyFrame {
 public:
  CVCReplyFrame();

  // The payload buffer (VC_PAYLOAD_MAX bytes) that the handlers write into.
  BYTE* Payload() { return m_frame + VC_HEADER_SIZE; }
  WORD GetPayloadLength() const { return m_payloadLength; }
  void SetPayloadLength(WORD length) { m_payloadLength = length; }
  // Copies the bytes into the payload; FALSE (nothing written) when they do not fit.
  BOOL SetPayload(const void* data, size_t length);

  void SetHeader(WORD ack, WORD command, WORD size);
  const TVCDatasRec& GetHeader() const { return m_header; }

  BOOL IsPending() const { return m_pending; }
  void SetPending(BOOL pending) { m_pending = pending; }
  // The header's bytes followed by the payload.
  const BYTE* Frame() const { return m_frame; }
  WORD FrameLength() const { return static_cast<WORD>(VC_HEADER_SIZE + m_header.wDatasSize); }

 private:
  TVCDatasRec m_header;
  BYTE m_frame[VC_HEADER_SIZE + VC_PAYLOAD_MAX] = {0};
  WORD m_payloadLength = 0;
  BOOL m_pending = FALSE;
};
