#include "client/agent/VCReplyFrame.h"

#include <cstring>

CVCReplyFrame::CVCReplyFrame() { SetHeader(0, 0xFFFF, 0); }

BOOL CVCReplyFrame::SetPayload(const void* data, size_t length) {
  if (length > VC_PAYLOAD_MAX) return FALSE;
  if (length) std::memcpy(Payload(), data, length);
  m_payloadLength = static_cast<WORD>(length);
  return TRUE;
}

void CVCReplyFrame::SetHeader(WORD ack, WORD command, WORD size) {
  PutWord(0, VC_VERSION_V3);
  PutWord(2, ack);
  PutWord(4, command);
  PutWord(6, size);
}

void CVCReplyFrame::PutWord(int offset, WORD value) {
  m_frame[offset] = static_cast<BYTE>(value >> 8);
  m_frame[offset + 1] = static_cast<BYTE>(value);
}
