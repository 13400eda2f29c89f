// Reassembly of the messages a Remote Desktop client delivers in chunks (each with the message's total
// length and its FIRST/LAST bits) into one buffer of the largest V3 frame (2008 bytes). A FIRST chunk,
// or Reset at a (re)connection, starts a new message, so no offset survives a broken message or a
// disconnection; a message longer than the buffer, or whose chunks do not add up to the announced total,
// is dropped with an Error line and never handed over with bytes of an earlier one. Owned by the thread
// that delivers the channel events.
#pragma once

#include "client/frontends/common/VirtualChannelApi.h"
#include "commonlibcpp/log/Logger.h"

#define CHANNEL_MESSAGE_MAX 2008

class CChannelReassembly {
 public:
  enum EResult { kMore, kComplete, kDropped };

  explicit CChannelReassembly(CLogger*& logger) : m_logger(logger) {}

  // One chunk; kComplete when it ends a whole message, which Message() then holds (TotalLength() bytes).
  EResult Add(const BYTE* data, UINT32 dataLength, UINT32 totalLength, UINT32 dataFlags);
  void Reset();

  const BYTE* Message() const { return m_buffer; }
  UINT32 TotalLength() const { return m_total; }
  UINT32 Offset() const { return m_offset; }

 private:
  EResult Drop(const char* why);

  CLogger*& m_logger;  // the front end's logger, null until its logging is set up
  BYTE m_buffer[CHANNEL_MESSAGE_MAX] = {};
  UINT32 m_offset = 0;
  UINT32 m_total = 0;
  BOOL m_refused = FALSE;
};
