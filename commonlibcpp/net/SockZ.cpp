/*
 * Exchanges framed messages over a CSock connection: each frame is a 24-byte header followed by a
 * payload sent plain or in zlib format. Sending runs through StartFrame, Pack and SendPacked,
 * which share the endpoint's send buffer. Receiving is a state machine that PumpReceive advances
 * one step at a time from FrameHeader through FrameDatas to FrameReady, keeping its progress in
 * the members between calls. RecvFrame then hands out the ready frame and puts the machine back to
 * FrameHeader, which must happen before the next frame can be read. WaitFrame and WaitAck drive
 * these steps against a time limit.
 */
#include "commonlibcpp/net/SockZ.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/SystemTime.h"

namespace {

// Null until the first endpoint is built; the static callbacks can run before that, so Admits
// tests the pointer.
CLogger* s_log = nullptr;
// One counter for all endpoints of the process, so the numbers within one connection can have
// gaps.
std::atomic<DWORD> s_sequence{0};

// Header plus largest payload: 24 + 288358 = 288382 bytes. A compressed payload waits behind its
// header in a buffer of this size.
const DWORD kBufferSize = SOCKZ_HEADER_SIZE + SOCKZ_MAX_PAYLOAD_SIZE;

bool Admits(int priority) { return s_log && s_log->GetLevel() >= priority; }

// Every line of the endpoint starts with its connection number.
#define ZLOG(priority, format, ...)                                                                \
  do {                                                                                             \
    if (Admits(priority)) s_log->LogFormat(priority, "[%u] " format, m_connection, ##__VA_ARGS__); \
  } while (0)

// Least significant byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void Put32(BYTE* bytes, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD Get32(const BYTE* bytes) {
  // Each byte is widened before its shift; left as a promoted int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
         static_cast<DWORD>(bytes[3]) << 24;
}

// Percentage for the log lines: 50 of 200 gives 25.0. A whole of 0 gives 0.0 instead of a division
// by zero.
double Ratio(DWORD part, DWORD whole) { return whole ? part * 100.0 / whole : 0.0; }

struct CommandName {
  int command;
  const char* name;
};

// GetCommandName scans the whole array, so the order of the rows is free and the -1 row is an
// ordinary match for SOCKZ_CMD_NONE, not an end marker.
const CommandName kCommandNames[] = {
    {0, "Command KO"},
    {1, "Command OK"},
    {8, "remote exit"},
    {9, "get version"},
    {10, "create file"},
    {11, "open file"},
    {12, "close file"},
    {13, "write file"},
    {14, "read file"},
    {17, "move file"},
    {18, "delete file"},
    {19, "copy file"},
    {30, "open win printer"},
    {31, "close win printer"},
    {32, "start doc win printer"},
    {33, "end doc win printer"},
    {34, "write win printer"},
    {35, "read win printer"},
    {38, "get user's printers list"},
    {39, "get printers list"},
    {40, "open net printer"},
    {41, "close net printer"},
    {42, "write net printer"},
    {43, "read net printer"},
    {50, "get archived file name from SID"},
    {51, "save archived file infos"},
    {52, "get user's archived file from SID and file id"},
    {53, "get user's archived files from SID"},
    {54, "delete user's archived file from SID"},
    {60, "Create user's printer"},
    {61, "Destroy user's printers"},
    {70, "Execute command"},
    {90, "print PDF file"},
    {201, "halqord identifier"},
    {301, "set user name"},
    {302, "get user name"},
    {401, "Register user's deviceId"},
    {402, "Unregister user's deviceId"},
    {501, "JSon request"},
    {-1, "No command"},
};

// The index is the exit code. The lookups below use a literal bound of 3 and GetExitCodeNames
// picks entries 1 and 2, so a new name means changing those functions too.
const char* const kExitCodeNames[] = {"Unknown", "Exit", "Restart"};

}  // namespace

// Needs SOCKZ_HEADER_SIZE writable bytes. The offsets are the wire format and must stay the same
// as in Read.
void SockZHeader::Write(BYTE* bytes) const {
  Put32(bytes, connection);
  Put32(bytes + 4, sequence);
  Put32(bytes + 8, compressed);
  Put32(bytes + 12, inflated);
  Put32(bytes + 16, payload);
  Put32(bytes + 20, static_cast<DWORD>(command));
}

void SockZHeader::Read(const BYTE* bytes) {
  connection = Get32(bytes);
  sequence = Get32(bytes + 4);
  compressed = Get32(bytes + 8);
  inflated = Get32(bytes + 12);
  payload = Get32(bytes + 16);
  // A negative command survives the trip: -1 travels as FFFFFFFF and is cast back to -1 here.
  command = static_cast<int>(Get32(bytes + 20));
}

CSockZ::CSockZ() : CSock("") { Init(); }

CSockZ::CSockZ(SOCKET socket, LPCTSTR name) : CSock(socket, name) { Init(); }

// Shared by both constructors. The logger comes first because InitRecvFrame already logs. A socket
// handed in already open gets its option here, while a client gets it in Connect, once there is a
// socket.
void CSockZ::Init() {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.SockZ");
  m_recvBuffer.reset(new BYTE[kBufferSize]);
  m_dataBuffer.reset(new BYTE[kBufferSize]);
  m_sendBuffer.reset(new BYTE[SOCKZ_MAX_PAYLOAD_SIZE]);
  InitRecvFrame();
  if (IsOpen()) SetNoDelay();
}

// Every frame leaves in one send and a reply waits for it: small frames must not wait for the
// acknowledgement of earlier data.
void CSockZ::SetNoDelay() {
  int on = 1;
  SetSockOpt(TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on), IPPROTO_TCP);
}

BOOL CSockZ::Connect(const CSockAddress& address, const CSockPort& port) {
  if (Admits(PRIORITY_DEBUG)) s_log->Debug("CompresionLevel:%d", m_compressionLevel);
  if (!CreateClient(address, port)) {
    m_error = CSock::GetErrorText();
    return FALSE;
  }
  SetNoDelay();
  return TRUE;
}

BOOL CSockZ::Connect(LPCTSTR host, LPCTSTR port) { return Connect(CSockAddress(host, nullptr), CSockPort(port, "tcp")); }

BOOL CSockZ::Close() {
  if (CSock::Close()) return TRUE;
  m_error = CSock::GetErrorText();
  return FALSE;
}

// Like the two setters below, returns the previous value, so a caller can change a setting for a
// while and put it back.
DWORD CSockZ::SetTimeout(DWORD seconds) { return std::exchange(m_timeout, seconds); }

int CSockZ::SetCompressionLevel(int level) { return std::exchange(m_compressionLevel, level); }

BOOL CSockZ::SetNoCompression(BOOL on) { return std::exchange(m_noCompression, on); }

void CSockZ::ResetStatistics() {
  m_bytesSent = m_dataBytesSent = m_bytesReceived = m_dataBytesReceived = m_recvCalls = m_sendCalls = 0;
}

// Logs m_error, so the error text must be set before the call. The constant FALSE lets callers
// write the failure and their return as one statement.
BOOL CSockZ::Fail(const char* where) {
  if (Admits(PRIORITY_ERROR)) s_log->Error("[%u] %s (%s)", m_connection, where, m_error.GetString());
  return FALSE;
}

BOOL CSockZ::SendFrame(int command, const void* data, DWORD length, DWORD* total, int noCompression) {
  if (!StartFrame(command, length)) return FALSE;
  SockZPacked packed;
  // The compressed form is placed behind the first 24 bytes of the send buffer, which SendPacked
  // fills with the header afterwards.
  int result = Pack(m_codec, data, length, noCompression, m_sendBuffer.get() + SOCKZ_HEADER_SIZE, packed);
  return SendPacked(command, result, packed, total);
}

BOOL CSockZ::StartFrame(int command, DWORD length) {
  ZLOG(PRIORITY_TRACE, "------------ SendFrame ------------------");
  // Exactly 262144 bytes still pass; longer data must be split by the caller. The receiving side
  // refuses a larger inflated size in CheckHeader.
  if (length > SOCKZ_MAX_DATA_SIZE) {
    m_error = "Frame size too long";
    return Fail("SendFrame");
  }
  ZLOG(PRIORITY_DEBUG, "SendFrame %u bytes (Command:%s, NoCompression=%d)...", length, GetCommandName(command),
       m_noCompression);
  return TRUE;
}

// Changes no member of the endpoint: codec, output buffer and result all come from the caller, so
// blocks can be packed side by side if each has its own. Uncompressed data are not copied, and
// packed.body then points into the caller's data, which must live until SendPacked has returned.
int CSockZ::Pack(CSockZCodec& codec, const void* data, DWORD length, int noCompression, BYTE* out,
                 SockZPacked& packed) const {
  packed.inflated = length;
  // Data sent as they are go out from the caller's buffer, behind the header.
  packed.body = static_cast<const BYTE*>(data);
  // Empty data are never compressed: even an empty zlib stream has bytes, and a header with a
  // payload but an inflated size of 0 is refused by CheckHeader. The argument switches compression
  // off for this frame only when it is exactly 1, the member for the whole endpoint.
  if (length == 0 || noCompression == 1 || m_noCompression) {
    packed.compressed = 0;
    packed.payload = length;
    return Z_OK;
  }
  packed.compressed = 1;
  ZLOG(PRIORITY_TRACE, "Compressing %u (%08Xh) bytes (compression level:%d)...", length, length, m_compressionLevel);
  // The room is 288358 - 24 = 288334 bytes, what is left of the send buffer behind the header. A
  // full block of 262144 bytes that does not shrink may thus still grow by 26190 bytes.
  int result = codec.Compress(static_cast<const BYTE*>(data), length, m_compressionLevel, out,
                              SOCKZ_MAX_PAYLOAD_SIZE - SOCKZ_HEADER_SIZE, &packed.payload);
  ZLOG(PRIORITY_TRACE, "After compress2.");
  if (result != Z_OK) return result;
  packed.body = out;
  ZLOG(PRIORITY_TRACE, "compression result: DeflateSize=%u OriginalSize=%u ratio=%0.2lf%%", packed.payload, length,
       Ratio(packed.payload, length));
  return Z_OK;
}

// Takes Pack's status rather than having the caller test it, so a packing failure is reported in
// the same way as a send failure. The data bytes and the sequence number are counted before that
// test, so a frame that could not be packed uses them up too.
BOOL CSockZ::SendPacked(int command, int packResult, const SockZPacked& packed, DWORD* total) {
  m_dataBytesSent += packed.inflated;
  SockZHeader header;
  header.connection = m_connection;
  header.sequence = s_sequence.fetch_add(1);
  header.command = command;
  if (packResult != Z_OK) {
    m_error.Format("zlib error %s)", GetZlibErrorText(packResult).GetString());
    return Fail("SendFrame");
  }
  header.compressed = packed.compressed;
  header.inflated = packed.inflated;
  header.payload = packed.payload;
  const BYTE* body = packed.body;
  // The header always goes to the front of the send buffer, even when the body lies in the
  // caller's data or in another packing buffer.
  header.Write(m_sendBuffer.get());
  DWORD frameSize = SOCKZ_HEADER_SIZE + header.payload;
  if (total) *total = frameSize;
  ZLOG(PRIORITY_TRACE, "Bytes to send:%u", header.payload);
  DWORD done = 0;
  // A send may take only part of the frame, so each round resumes at done, counted from the start
  // of the header. With a payload of 100 the frame has 124 bytes: if 10 go out first, the next
  // round sends the other 14 header bytes with the body; if that takes 64, done is 74 and the last
  // 50 bytes start at body + 50.
  while (done < frameSize) {
    ZLOG(PRIORITY_TRACE, "Sending %u bytes...", frameSize - done);
    int sent = 0;
    BOOL ok = done < SOCKZ_HEADER_SIZE
                  ? CSock::Send(m_sendBuffer.get() + done, static_cast<int>(SOCKZ_HEADER_SIZE - done), body,
                                static_cast<int>(header.payload), &sent)
                  : CSock::Send(body + (done - SOCKZ_HEADER_SIZE), static_cast<int>(frameSize - done), &sent);
    if (!ok) break;
    ++m_sendCalls;
    m_bytesSent += static_cast<DWORD>(sent);
    done += static_cast<DWORD>(sent);
  }
  if (done < frameSize) {
    m_error.Format("send error (%s)", CSock::GetErrorText().GetString());
    return Fail("SendFrame");
  }
  ZLOG(PRIORITY_DEBUG, "Total bytes sent:%u (%u+%u) header infos: seq:%u inflate:%d deflate:%d, RecvStatus:%s",
       frameSize, SOCKZ_HEADER_SIZE, frameSize - SOCKZ_HEADER_SIZE, header.sequence, static_cast<int>(header.inflated),
       static_cast<int>(header.payload), GetStateName(m_state));
  return TRUE;
}

BOOL CSockZ::SendFrameText(int command, LPCTSTR text, DWORD* total, int noCompression) {
  // The whole ANSI text goes out with its NUL, however many bytes a character takes.
  std::string ansi = TextToAnsi(text ? text : "");
  // The NUL counts as data: "abc" makes a frame of 4 bytes. Null or empty text makes one of 1
  // byte, so a text frame is never an empty frame.
  return SendFrame(command, ansi.c_str(), static_cast<DWORD>(ansi.size() + 1), total, noCompression);
}

// Resets the state and the counters but leaves m_header and the buffers as they were; RecvFrame
// relies on being able to call it after copying from them.
void CSockZ::InitRecvFrame() {
  ZLOG(PRIORITY_TRACE, "InitRecvFrame");
  m_state = FrameHeader;
  m_headerBytes = m_payloadBytes = m_readPosition = 0;
}

// TRUE covers three outcomes: nothing arrived in the time given, some progress was made, or the
// peer closed, which only *closed tells. Callers test IsFrameReady to learn whether a whole frame
// is there.
BOOL CSockZ::PumpReceive(int seconds, int microseconds, int* closed) {
  *closed = FALSE;
  if (!WaitReadable(seconds, microseconds)) return TRUE;
  ZLOG(PRIORITY_TRACE, "-------------- PumpReceive --------------");
  ZLOG(PRIORITY_TRACE, "status:%s", GetStateName(m_state));
  if (m_state == FrameHeader) return ReceiveHeader(closed);
  if (m_state == FrameDatas) return ReceivePayload(closed);
  // A ready frame still occupies the buffers, so this read only looks for the peer's close. A byte
  // arriving now is an error, and it is consumed: the peer must not send another frame until this
  // one has been taken.
  BYTE byte;
  int count = 0;
  if (!Recv(&byte, 1, &count)) {
    m_error.Format("recv error %s", CSock::GetErrorText().GetString());
    return Fail("PumpReceive");
  }
  ++m_recvCalls;
  if (count == 1) {
    m_error = "recv buffer already filled, overflowing datas...";
    return Fail("PumpReceive");
  }
  *closed = TRUE;
  return TRUE;
}

// A close by the peer is also TRUE, with *count 0, so callers must test the count before adding it
// to their progress.
BOOL CSockZ::ReceivePiece(BYTE* into, DWORD wanted, int* count) {
  if (!Recv(into, static_cast<int>(wanted), count)) {
    m_error.Format("recv error %s", CSock::GetErrorText().GetString());
    return Fail("PumpReceive");
  }
  ++m_recvCalls;
  if (*count == 0) {
    ZLOG(PRIORITY_DEBUG, "connection closed by remote host");
  } else {
    m_bytesReceived += static_cast<DWORD>(*count);
  }
  return TRUE;
}

BOOL CSockZ::ReceiveHeader(int* closed) {
  // The header is decoded only once all of its bytes are there.
  if (m_headerBytes == 0) {
    ZLOG(PRIORITY_TRACE, "Reading header...");
  } else {
    ZLOG(PRIORITY_TRACE, "Reading header(next)...");
  }
  int count = 0;
  // Asks only for the missing header bytes: after a first piece of 10, the next read wants 14.
  // Payload bytes stay in the socket until the header has been checked and their target is known.
  if (!ReceivePiece(m_recvBuffer.get() + m_headerBytes, SOCKZ_HEADER_SIZE - m_headerBytes, &count)) return FALSE;
  if (count == 0) {
    *closed = TRUE;
    return TRUE;
  }
  m_headerBytes += static_cast<DWORD>(count);
  ZLOG(PRIORITY_DEBUG, "Receive %d bytes (header) total:%u", count, m_headerBytes);
  if (m_headerBytes < SOCKZ_HEADER_SIZE) {
    ZLOG(PRIORITY_WARN, "Receive header not complete (%d < %d)", static_cast<int>(m_headerBytes), SOCKZ_HEADER_SIZE);
    if (Admits(PRIORITY_WARN)) s_log->Dump(PRIORITY_WARN, "PumpReceive", m_recvBuffer.get(), m_headerBytes);
    return TRUE;
  }
  m_header.Read(m_recvBuffer.get());
  ZLOG(PRIORITY_TRACE, "Receive header complete:inflate:%d deflate:%d", static_cast<int>(m_header.inflated),
       static_cast<int>(m_header.payload));
  if (!CheckHeader()) return Fail("PumpReceive");
  // An empty frame is ready at once, since CheckHeader has made sure that its payload is empty
  // too. Waiting for a payload here would take the next frame's header for it.
  m_state = m_header.inflated == 0 ? FrameReady : FrameDatas;
  ZLOG(PRIORITY_TRACE, "NewStatus:%s Header infos: seq:%u FrameSizeDeflate:%u FrameSizeInflate:%u",
       GetStateName(m_state), m_header.sequence, m_header.payload, m_header.inflated);
  if (Admits(PRIORITY_TRACE)) s_log->Dump(PRIORITY_TRACE, "PumpReceive", m_recvBuffer.get(), SOCKZ_HEADER_SIZE);
  if (m_state == FrameReady) return TRUE;
  // A small payload has often arrived along with its header, so the frame may become ready in this
  // step. Otherwise the state stays FrameDatas and the next PumpReceive goes on from
  // m_payloadBytes.
  DrainPayload();
  return CompletePayload();
}

// No sender builds a header that contradicts itself: such a header is refused, never trusted.
BOOL CSockZ::CheckHeader() {
  const SockZHeader& h = m_header;
  if (h.payload > SOCKZ_MAX_PAYLOAD_SIZE) {
    m_error = "header frame size overflow";
  } else if (h.compressed > 1) {
    m_error.Format("header frame inconsistent (compressed flag %u)", h.compressed);
  } else if (h.inflated > SOCKZ_MAX_DATA_SIZE) {
    m_error.Format("header frame inconsistent (inflated size %u above %u)", h.inflated, SOCKZ_MAX_DATA_SIZE);
  } else if ((h.payload == 0) != (h.inflated == 0)) {
    m_error.Format("header frame inconsistent (payload size %u, inflated size %u)", h.payload, h.inflated);
  } else if (!h.compressed && h.inflated != h.payload) {
    m_error.Format("header frame inconsistent (uncompressed payload size %u, inflated size %u)", h.payload, h.inflated);
  } else {
    return TRUE;
  }
  return FALSE;
}

BYTE* CSockZ::PayloadTarget() {
  // Data sent as they are land in the data buffer at once; zlib data wait behind the header.
  return m_header.compressed ? m_recvBuffer.get() + SOCKZ_HEADER_SIZE : m_dataBuffer.get();
}

int CSockZ::DrainPayload() {
  // What has already arrived of the payload is taken in the same step, without waiting.
  int count = 0;
  // The request never exceeds what is missing from this frame, so bytes of a following frame stay
  // in the socket. The loop ends at the full payload or at the first recv that yields nothing;
  // neither a close nor an error is reported from here.
  for (ssize_t more;
       m_payloadBytes < m_header.payload && (more = recv(GetSocket(), PayloadTarget() + m_payloadBytes,
                                                         m_header.payload - m_payloadBytes, MSG_DONTWAIT)) > 0;) {
    ++m_recvCalls;
    count += static_cast<int>(more);
    m_bytesReceived += static_cast<DWORD>(more);
    m_payloadBytes += static_cast<DWORD>(more);
  }
  return count;
}

// Called after every piece; with bytes still missing it changes nothing and returns TRUE. The data
// bytes are counted after decoding because DecodePayload may correct the inflated size.
BOOL CSockZ::CompletePayload() {
  if (m_payloadBytes == m_header.payload) {
    if (!DecodePayload()) return FALSE;
    m_state = FrameReady;
    m_dataBytesReceived += m_header.inflated;
  }
  ZLOG(PRIORITY_TRACE, "NewStatus:%s Header infos: (datas) FrameSizeDeflate:%u FrameSizeInflate:%u",
       GetStateName(m_state), m_header.payload, m_header.inflated);
  return TRUE;
}

BOOL CSockZ::ReceivePayload(int* closed) {
  ZLOG(PRIORITY_TRACE, "Next frame's piece (left:%u)...", m_header.payload - m_payloadBytes);
  int count = 0;
  if (!ReceivePiece(PayloadTarget() + m_payloadBytes, m_header.payload - m_payloadBytes, &count)) return FALSE;
  if (count == 0) {
    *closed = TRUE;
    return TRUE;
  }
  m_payloadBytes += static_cast<DWORD>(count);
  count += DrainPayload();
  ZLOG(PRIORITY_TRACE, "Receive %d bytes (datas) left:%u", count, m_header.payload - m_payloadBytes);
  return CompletePayload();
}

BOOL CSockZ::DecodePayload() {
  const BYTE* payload = m_recvBuffer.get() + SOCKZ_HEADER_SIZE;
  if (!m_header.compressed) {
    ZLOG(PRIORITY_TRACE, "Frame ready [seq:%u], storing %u bytes...", m_header.sequence, m_header.payload);
    return TRUE;
  }
  ZLOG(PRIORITY_TRACE, "Frame ready [seq:%u], decompressing %u bytes...", m_header.sequence, m_header.payload);
  // Never more than the announced size, which CheckHeader kept within the data limit.
  DWORD produced = 0;
  // The announced size is passed as the room in the data buffer, so a payload that inflates to
  // more cannot write past it.
  int result = m_codec.Inflate(payload, m_header.payload, m_dataBuffer.get(), m_header.inflated, &produced);
  if (result != Z_OK) {
    m_error.Format("zlib error (seq:%u) %s", m_header.sequence, GetZlibErrorText(result).GetString());
    Fail("PumpReceive");
    if (Admits(PRIORITY_TRACE)) s_log->Dump(PRIORITY_TRACE, "Uncompress error buffer", payload, m_header.payload);
    return FALSE;
  }
  // The stream may yield less than the header announced. RecvFrame measures the frame by this
  // field, and would hand out leftovers of earlier frames if it kept the announced size.
  m_header.inflated = produced;
  ZLOG(PRIORITY_TRACE, "DeflateSize=%u OriginalSize=%u ratio=%0.2lf%%", m_header.payload, m_header.inflated,
       Ratio(m_header.payload, m_header.inflated));
  return TRUE;
}

// Does not test the state, so callers check IsFrameReady first: after the last piece the position
// is back at 0 while the old header and data are still there. A frame of 700 bytes read with a
// size of 511 gives 511, then 189, and the second call frees the machine for the next frame.
// Command and peer number are given with each piece.
int CSockZ::RecvFrame(int* command, void* buffer, int size, DWORD* peerConnection) {
  if (peerConnection) *peerConnection = m_header.connection;
  if (command) *command = m_header.command;
  // An empty frame has no last byte to trigger the reset below, so it is released here.
  if (m_header.inflated == 0) {
    InitRecvFrame();
    return 0;
  }
  if (m_readPosition >= m_header.inflated) return 0;
  // A size of zero or less copies nothing and leaves the frame ready.
  DWORD count = std::min(m_header.inflated - m_readPosition, static_cast<DWORD>(size > 0 ? size : 0));
  std::memcpy(buffer, m_dataBuffer.get() + m_readPosition, count);
  m_readPosition += count;
  if (m_readPosition >= m_header.inflated) InitRecvFrame();
  return static_cast<int>(count);
}

// The limit covers the whole frame, not each piece. TRUE means a ready frame or a close by the
// peer, told apart by *closed; FALSE means a failure or a time-out, and a time-out also closes the
// socket.
BOOL CSockZ::WaitFrame(int seconds, int milliseconds, int* closed) {
  // The unsigned difference of two ticks stays right when the tick counter wraps to 0 during the
  // wait.
  DWORD start = GetTickCount();
  DWORD limit = static_cast<DWORD>(seconds) * 1000 + static_cast<DWORD>(milliseconds);
  for (;;) {
    // Wait in the kernel for what is left of the time rather than spin on short polls.
    DWORD elapsed = GetTickCount() - start;
    DWORD left = elapsed < limit ? limit - elapsed : 0;
    // With a limit of 2500 ms and 700 gone, left is 1800: 1 second and 800010 microseconds. The
    // extra 10 keep the wait above zero when no time is left.
    if (!PumpReceive(static_cast<int>(left / 1000), static_cast<int>(left % 1000) * 1000 + 10, closed)) return FALSE;
    // Tested before the ready state, so a frame completed after the limit is dropped as well.
    if (GetTickCount() - start > limit) {
      m_error = "wait for receive timed out";
      // A reply that comes later must never pass for the answer to the next request.
      CSock::Close();
      InitRecvFrame();
      return FALSE;
    }
    if (*closed || IsFrameReady()) return TRUE;
  }
}

// Consumes one reply frame. SOCKZ_CMD_OK alone is success; with another command the reply's text
// becomes part of the error text.
BOOL CSockZ::WaitAck(int seconds, int milliseconds) {
  int closed = FALSE;
  if (!WaitFrame(seconds, milliseconds, &closed)) return FALSE;
  if (!IsFrameReady()) {
    if (closed) return FALSE;
    m_error = "no ack received";
    return FALSE;
  }
  char text[512];
  int command = SOCKZ_CMD_NONE;
  // One byte is kept back for the NUL, as the reply need not end with one. An empty reply gives a
  // count of 0 and thus an empty text.
  int count = RecvFrame(&command, text, sizeof(text) - 1, nullptr);
  // What lies beyond the text taken here belongs to no later request.
  InitRecvFrame();
  text[count] = '\0';
  if (command == SOCKZ_CMD_OK) return TRUE;
  m_error = "Ack KO (" + AnsiToText(text) + ")";
  return FALSE;
}

const char* CSockZ::GetCommandName(int command) {
  for (const CommandName& row : kCommandNames) {
    if (row.command == command) return row.name;
  }
  return "Unknown command";
}

const char* CSockZ::GetStateName(int state) {
  switch (state) {
    case FrameHeader: return "FrameHeader";
    case FrameDatas: return "FrameDatas";
    case FrameReady: return "FrameReady";
    default: return "[Unknown frame status]";
  }
}

CString CSockZ::GetZlibErrorText(int code) {
  switch (code) {
    case Z_OK: return "No Zlib error";
    case Z_STREAM_END: return "ZLib:end of stream";
    case Z_NEED_DICT: return "ZLib:dictonnary is needed";
    case Z_ERRNO: return "ZLib:Read/Write error";
    case Z_STREAM_ERROR: return "ZLib:invalid compression level";
    case Z_DATA_ERROR: return "ZLib:invalid or incomplete deflate data";
    case Z_MEM_ERROR: return "ZLib:out of memory";
    case Z_BUF_ERROR: return "ZLib:buffer error";
    case Z_VERSION_ERROR: return "ZLib:zlib version mismatch";
    // Codes without a text of their own keep their number: 7 gives "ZLib error 7".
    default: return FormatString("ZLib error %d", code);
  }
}

const char* CSockZ::GetExitCodeName(int code) {
  // Codes outside 0 to 2, negative ones included, share the name of code 0.
  return code >= 0 && code < 3 ? kExitCodeNames[code] : kExitCodeNames[0];
}

// The case of the letters does not matter. Null and unknown names give 0, the same as "Unknown"
// itself, so a caller cannot tell them apart.
int CSockZ::GetExitCodeFromName(LPCTSTR name) {
  for (int code = 0; code < 3; ++code) {
    if (CString(kExitCodeNames[code]).CompareNoCase(name ? name : "") == 0) return code;
  }
  return 0;
}

// Gives "Exit|Restart"; the name of code 0 is left out.
CString CSockZ::GetExitCodeNames() { return FormatString("%s|%s", kExitCodeNames[1], kExitCodeNames[2]); }

void CSockZ::LogErrorCallback(LPCTSTR text) {
  // The text is passed as an argument and not as the format, so a percent sign in it is printed as
  // it stands.
  if (Admits(PRIORITY_ERROR)) s_log->Error("%s", text);
}

void CSockZ::LogDebugCallback(LPCTSTR text) {
  if (Admits(PRIORITY_DEBUG)) s_log->Debug("%s", text);
}
