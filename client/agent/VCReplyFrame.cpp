/*
 * Converts V3 headers between host-order fields and big-endian bytes, and keeps the reply's header
 * twice: as m_header and as the first eight bytes of m_frame, which SetHeader rewrites together.
 * SetPayload leaves the header's size alone, and FrameLength counts by that size, so SetHeader has
 * to be given the payload's length.
 */
#include "client/agent/VCReplyFrame.h"

#include <cstring>

namespace {

WORD GetBE16(const BYTE* at) { return static_cast<WORD>((at[0] << 8) | at[1]); }

void PutBE16(BYTE* at, WORD value) {
  // High byte first: 0x0300 is stored as 03 00.
  at[0] = static_cast<BYTE>(value >> 8);
  at[1] = static_cast<BYTE>(value);
}

}  // namespace

BOOL TVCDatasRec::Read(const BYTE* data, size_t length, TVCDatasRec& header) {
  if (length < VC_HEADER_SIZE) return FALSE;
  header.wVersion = GetBE16(data);
  header.wWantAck = GetBE16(data + 2);
  header.wCmd = GetBE16(data + 4);
  header.wDatasSize = GetBE16(data + 6);
  return TRUE;
}

void TVCDatasRec::Write(BYTE* at) const {
  PutBE16(at, wVersion);
  PutBE16(at + 2, wWantAck);
  PutBE16(at + 4, wCmd);
  PutBE16(at + 6, wDatasSize);
}

CVCReplyFrame::CVCReplyFrame() { SetHeader(0, 0xFFFF, 0); }

BOOL CVCReplyFrame::SetPayload(const void* data, size_t length) {
  if (length > VC_PAYLOAD_MAX) return FALSE;
  if (length) std::memcpy(Payload(), data, length);
  m_payloadLength = static_cast<WORD>(length);
  return TRUE;
}

void CVCReplyFrame::SetHeader(WORD ack, WORD command, WORD size) {
  m_header.wVersion = VC_VERSION_V3;
  m_header.wWantAck = ack;
  m_header.wCmd = command;
  m_header.wDatasSize = size;
  m_header.Write(m_frame);
}
