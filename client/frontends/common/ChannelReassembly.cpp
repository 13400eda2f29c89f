/*
 * Chunks are gathered in m_message, and at the LAST chunk Add feeds the whole message through
 * Take, which builds one unit at a time in m_buffer and passes it on through Deliver. After Error,
 * m_skipping reduces the remaining chunks to mere counting until LAST or a new FIRST clears it.
 * m_length outlives a call of Add, which is how a frame begun in one message goes on in the next.
 */
#include "client/frontends/common/ChannelReassembly.h"

#include <algorithm>
#include <cstring>

namespace {

const UINT32 kHeaderSize = 8;

// Bytes 6 and 7 are the payload size, high byte first: 0x01 and 0x2C give 300, so the frame is 308
// bytes long.
UINT32 FrameLength(const BYTE* header) { return kHeaderSize + (static_cast<UINT32>(header[6]) << 8 | header[7]); }

}  // namespace

void CChannelReassembly::Reset() {
  m_length = 0;
  m_total = 0;
  m_received = 0;
  m_skipping = FALSE;
}

void CChannelReassembly::Error(const CString& why) {
  if (m_logger && m_logger->GetLevel() >= PRIORITY_ERROR) m_logger->Error("Reconstitution frame error");
  if (m_logger && m_logger->GetLevel() >= PRIORITY_DEBUG) m_logger->Debug("%s", why.GetString());
  m_length = 0;
  m_skipping = TRUE;
}

void CChannelReassembly::Deliver() {
  WORD length = static_cast<WORD>(m_length);
  // Cleared before the callback, so the assembly is already empty while it runs; the bytes in
  // m_buffer last only until the next unit overwrites them.
  m_length = 0;
  m_callback(m_context, m_buffer, length);
}

UINT32 CChannelReassembly::Take(const BYTE* data, UINT32 length) {
  // With nothing held, the first new byte decides the kind; otherwise the first byte held does, so
  // a continued frame is not judged by its payload.
  if (m_length == 0 ? data[0] != 0x03 : !IsFrame()) {
    // Not a V3 frame: the rest of the channel message is the unit.
    if (length > CHANNEL_MESSAGE_MAX - m_length) {
      Error("message longer than 2008 bytes, dropped");
    } else {
      std::memcpy(m_buffer + m_length, data, length);
      m_length += length;
    }
    return length;
  }
  UINT32 used = 0;
  if (m_length < kHeaderSize) {
    used = std::min(length, kHeaderSize - m_length);
    std::memcpy(m_buffer + m_length, data, used);
    m_length += used;
    if (m_length < kHeaderSize) return used;
  }
  UINT32 frame = FrameLength(m_buffer);
  if (frame > CHANNEL_MESSAGE_MAX) {
    Error("frame longer than 2008 bytes, dropped");
    return length;
  }
  // With 100 bytes of a 308-byte frame held and 500 offered, 208 are taken and the loop in Add
  // offers the other 292 again.
  UINT32 more = std::min(length - used, frame - m_length);
  std::memcpy(m_buffer + m_length, data + used, more);
  m_length += more;
  if (m_length == frame) Deliver();
  return used + more;
}

void CChannelReassembly::Add(const BYTE* data, UINT32 dataLength, UINT32 totalLength, UINT32 dataFlags) {
  UINT32 flags = dataFlags & CHANNEL_FLAG_ONLY;
  if (flags & CHANNEL_FLAG_FIRST) {
    if (m_received != 0 && !m_skipping) Error("message cut off by the next one");
    m_skipping = FALSE;
    m_total = totalLength;
    m_received = 0;
  } else if (m_received == 0 && !m_skipping) {
    m_total = totalLength;
  }
  if (!m_skipping && m_received == 0 && m_total > CHANNEL_STREAM_MESSAGE_MAX) {
    Error("message longer than 32768 bytes, dropped");
  }
  // The subtraction cannot wrap: while nothing is skipped, the chunks accepted so far never exceed
  // m_total.
  if (!m_skipping && (totalLength != m_total || dataLength > m_total - m_received || (!data && dataLength))) {
    Error("chunk does not fit the message's length, dropped");
  }
  // Nothing is handed over before the whole message is in and adds up to its total.
  if (!m_skipping && dataLength) std::memcpy(m_message + m_received, data, dataLength);
  m_received += dataLength;
  if (!(flags & CHANNEL_FLAG_LAST)) return;
  if (!m_skipping && m_received != m_total) {
    CString why;
    why.Format("%u of %u bytes received, message dropped", m_received, m_total);
    Error(why);
  }
  for (UINT32 at = 0; !m_skipping && at < m_total;) at += Take(m_message + at, m_total - at);
  // A text message ends with its channel message; a frame may go on in the next one.
  if (!m_skipping && m_length > 0 && !IsFrame()) Deliver();
  if (m_skipping) m_length = 0;
  m_received = 0;
  m_skipping = FALSE;
}
