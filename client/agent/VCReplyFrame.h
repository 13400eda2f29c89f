// The engine's one V3 reply: the 8-byte header (four big-endian 16-bit words: version 0x0300, ACK 1 or
// NACK 0, the request's command, the payload size) followed by a payload of at most 2000 bytes, kept
// until the front end takes it. A second reply replaces one that was not taken.
#pragma once

#include "platform/Win32Types.h"

#define VC_VERSION_V3 0x0300
#define VC_HEADER_SIZE 8
#define VC_PAYLOAD_MAX 2000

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
  WORD GetAck() const { return Word(2); }
  WORD GetCommand() const { return Word(4); }
  WORD GetSize() const { return Word(6); }

  BOOL IsPending() const { return m_pending; }
  void SetPending(BOOL pending) { m_pending = pending; }
  const BYTE* Frame() const { return m_frame; }
  WORD FrameLength() const { return static_cast<WORD>(VC_HEADER_SIZE + GetSize()); }

 private:
  WORD Word(int offset) const { return static_cast<WORD>((m_frame[offset] << 8) | m_frame[offset + 1]); }
  void PutWord(int offset, WORD value);

  BYTE m_frame[VC_HEADER_SIZE + VC_PAYLOAD_MAX] = {0};
  WORD m_payloadLength = 0;
  BOOL m_pending = FALSE;
};
