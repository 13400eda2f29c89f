// The host's messages out of the chunks a Remote Desktop client delivers (each chunk with the channel
// message's total length and its FIRST/LAST bits). The host's channel is a byte stream: xrdp's channel
// server regroups the host's writes, so one channel message may carry several V3 frames and a frame may
// continue in the next message. V3 frames are therefore cut by their own header (8 bytes and wDatasSize
// payload bytes, at most 2008 in all); any other message (a V1 or V2 print text) is one channel message.
// Each whole unit goes to the callback, out of one buffer of the largest frame.
//
// A channel message is gathered whole before any of it is handed over, and only one whose chunks add
// up to its total is cut into units. Its total is bound by xrdp's channel server, which reads the host's
// writes at most 32 KiB at a time and sends each read as one message (several frames): a total above
// that is refused at its first chunk; each unit is bound by the largest frame, 2008 bytes. A FIRST chunk
// while a message is still incomplete, a total that changes within a message, chunks that do not add up
// to the total, a total above 32 KiB, a frame announcing more than 2000 payload bytes and a text longer
// than 2008 bytes are each logged as "Reconstitution frame error" and drop the message whole (with a
// frame it had begun), never handed over in part or with bytes of an earlier message; Reset (at a
// (re)connection) does the same silently. Owned by the thread that delivers the channel events.
#pragma once

#include "client/frontends/common/VirtualChannelApi.h"
#include "commonlibcpp/log/Logger.h"

#define CHANNEL_MESSAGE_MAX 2008
// The largest channel message xrdp's channel server sends (its read of the host's writes).
#define CHANNEL_STREAM_MESSAGE_MAX 32768

class CChannelReassembly {
 public:
  typedef void (*MessageCallback)(void* context, const BYTE* data, WORD length);

  CChannelReassembly(CLogger*& logger, MessageCallback callback, void* context)
      : m_logger(logger), m_callback(callback), m_context(context) {}

  void Add(const BYTE* data, UINT32 dataLength, UINT32 totalLength, UINT32 dataFlags);
  void Reset();
  // Bytes of the current channel message received so far.
  UINT32 Offset() const { return m_received; }

 private:
  // Takes bytes into the unit being assembled; the number used (a frame may end inside the chunk).
  UINT32 Take(const BYTE* data, UINT32 length);
  void Deliver();
  void Error(const CString& why);
  BOOL IsFrame() const { return m_length > 0 && m_buffer[0] == 0x03; }

  CLogger*& m_logger;  // the front end's logger, null until its logging is set up
  MessageCallback m_callback;
  void* m_context;
  BYTE m_message[CHANNEL_STREAM_MESSAGE_MAX] = {};  // the channel message being received
  BYTE m_buffer[CHANNEL_MESSAGE_MAX] = {};   // the unit being cut from the messages
  UINT32 m_length = 0;    // bytes of the unit in the buffer
  UINT32 m_total = 0;     // the current channel message's announced length
  UINT32 m_received = 0;  // its bytes received; 0 between messages
  BOOL m_skipping = FALSE;  // the rest of the current channel message is dropped
};
