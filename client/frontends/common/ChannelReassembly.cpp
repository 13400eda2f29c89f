#include "client/frontends/common/ChannelReassembly.h"

#include <cstring>

void CChannelReassembly::Reset() {
  m_offset = 0;
  m_total = 0;
  m_refused = FALSE;
}

CChannelReassembly::EResult CChannelReassembly::Drop(const char* why) {
  if (m_logger && m_logger->GetLevel() >= PRIORITY_ERROR) {
    m_logger->Error(CString("Reconstitution frame error") + why);
  }
  Reset();
  return kDropped;
}

CChannelReassembly::EResult CChannelReassembly::Add(const BYTE* data, UINT32 dataLength, UINT32 totalLength,
                                                    UINT32 dataFlags) {
  UINT32 flags = dataFlags & CHANNEL_FLAG_ONLY;
  if (flags & CHANNEL_FLAG_FIRST) Reset();
  if (m_offset == 0) m_total = totalLength;
  if (m_refused || totalLength != m_total || dataLength > CHANNEL_MESSAGE_MAX - m_offset || !data) {
    m_refused = TRUE;
  } else {
    std::memcpy(m_buffer + m_offset, data, dataLength);
    m_offset += dataLength;
  }
  if (!(flags & CHANNEL_FLAG_LAST)) return kMore;
  if (m_refused || m_total > CHANNEL_MESSAGE_MAX) return Drop("");
  if (m_offset != m_total) {
    CString why;
    why.Format(" (%u of %u bytes received, message dropped)", m_offset, m_total);
    return Drop(why);
  }
  m_offset = 0;
  return kComplete;
}
