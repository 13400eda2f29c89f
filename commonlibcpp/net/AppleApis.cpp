/*
 * Turns one message into a binary push frame and sends it over a TLS socket of its own.
 * SendNotification checks the token length first, because BuildFrame reads 64 characters without
 * looking for an end. BuildPayload folds the message to ASCII and wraps it in JSON, and BuildFrame
 * puts the token and that JSON behind their length fields. After sending, a short wait on the
 * socket decides between success and refusal. Failures after the token check and in it leave
 * through Fail, which fills the caller's error text and logs it.
 */
#include "commonlibcpp/net/AppleApis.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/JSonNode.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/Sock.h"

namespace {

CLogger* Log() {
  static CLogger* const log = CLogFactory::Instance().GetLogger("net.brevok.common.HTTP");
  return log;
}

#define APPLE_LOG(priority, ...) LOG_IF_ENABLED(Log(), priority, __VA_ARGS__)

const size_t kTokenDigits = 64;

// Returns FALSE so that a caller can report and leave in one statement.
BOOL Fail(CString& errorText, const CString& text) {
  errorText = text;
  APPLE_LOG(PRIORITY_ERROR, "%s", text.GetString());
  return FALSE;
}

// The next code point of UTF-8 text (a byte that starts no sequence counts as itself).
char32_t NextCodePoint(const unsigned char*& p) {
  unsigned char lead = *p++;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // following bytes. For "é" (C3 A9) the lead gives 3, and the loop makes (3 << 6) | 0x29 = 233.
  char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
  // A NUL is no continuation byte, so a sequence cut off by the end of the text stops here without
  // passing the terminator. It then yields 0xFFFD, which FoldAlertText turns into '_'.
  for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) value = (value << 6) | (*p++ & 0x3F);
  return extra == 0 ? value : 0xFFFD;
}

}  // namespace

CString CAppleApis::FoldAlertText(const char* text) {
  CString folded;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;) {
    char32_t ch = NextCodePoint(p);
    if (ch >= 32 && ch <= 126) {
      folded.AppendChar(static_cast<char>(ch));
    } else if (ch == 232 || ch == 233 || ch == 234) {
      folded.AppendChar('e');
    } else if (ch == 224) {
      folded.AppendChar('a');
    } else if (ch == 249) {
      folded.AppendChar('u');
    } else if (ch == 231) {
      folded.AppendChar('c');
    } else {
      folded.AppendChar('_');
    }
  }
  return folded;
}

void CAppleApis::SplitHostPort(const char* address, const char* defaultPort, CString& host, CString& port) {
  CStringArrayEx pieces(address ? address : "", ':');
  host = pieces.GetItem(0);
  port = pieces.GetSize() > 1 ? pieces.GetItem(1) : CString(defaultPort);
}

int CAppleApis::HexNibbleValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  // A character that is no hex digit counts as 0, with no error to the caller.
  return 0;
}

CString CAppleApis::BuildPayload(const char* message) {
  CJSon aps;
  aps.AddString("alert", FoldAlertText(message));
  aps.AddString("sound", "default");
  CJSon root;
  root.AddJSon("aps", aps);
  char* text = JSonPrintUnformatted(root.GetNode());
  CString payload(text ? text : "");
  // The printed text belongs to this method, so it is copied into the payload and then released
  // with free.
  std::free(text);
  return payload;
}

// Needs a token of at least 64 characters. With the 40-byte payload of the message "Hi" the frame
// has 3 + 32 + 2 + 40 = 77 bytes.
std::string CAppleApis::BuildFrame(const char* deviceToken, const CString& payload) {
  std::string frame;
  frame += '\0';
  frame += '\0';
  frame += static_cast<char>(kTokenDigits / 2);
  for (size_t i = 0; i < kTokenDigits; i += 2) {
    // Two digits make one byte, high nibble first: "a1" gives 10 << 4 | 1 = 0xA1.
    frame += static_cast<char>(HexNibbleValue(deviceToken[i]) << 4 | HexNibbleValue(deviceToken[i + 1]));
  }
  // The length field has 16 bits, high byte first. The same masked value limits the bytes appended
  // below, so the field and the data agree.
  unsigned length = static_cast<unsigned>(payload.GetLength()) & 0xFFFFu;
  frame += static_cast<char>(length >> 8);
  frame += static_cast<char>(length & 0xFF);
  frame.append(payload.GetString(), length);
  return frame;
}

BOOL CAppleApis::SendNotification(const char* certificatePath, const char* certificatePassword,
                                  const char* gatewayAddress, const char* deviceToken, const char* message,
                                  CString& errorText) {
  const char* address = gatewayAddress ? gatewayAddress : "";
  APPLE_LOG(PRIORITY_INFO, "Sending Apple Notification for token id:'%s (URL:%s)'...", deviceToken ? deviceToken : "",
            address);
  CString text;
  size_t tokenLength = deviceToken ? std::strlen(deviceToken) : 0;
  if (tokenLength != kTokenDigits) {
    text.Format("Bad deviceId length (%u provided, %u expected)", static_cast<unsigned>(tokenLength),
                static_cast<unsigned>(kTokenDigits));
    return Fail(errorText, text);
  }
  std::string frame = BuildFrame(deviceToken, BuildPayload(message));
  if (Log() && Log()->GetLevel() >= PRIORITY_DEBUG) {
    Log()->Dump(PRIORITY_DEBUG, "APN notification", reinterpret_cast<const BYTE*>(frame.data()),
                static_cast<UINT>(frame.size()));
  }
  CSock sock("");
  if (!sock.InitSSLContext("", certificatePath ? certificatePath : "", certificatePassword ? certificatePassword : "",
                           text, FALSE)) {
    return Fail(errorText, text);
  }
  CString host, port;
  SplitHostPort(address, "443", host, port);
  if (!sock.CreateClient(CSockAddress(host, nullptr), CSockPort(port, "tcp"))) {
    text.Format("Unable to connect to '%s' (%s).", address, sock.GetErrorText().GetString());
    return Fail(errorText, text);
  }
  if (!sock.Send(frame.data(), static_cast<int>(frame.size()))) {
    text.Format("Error while sending data '%s' (%s).", address, sock.GetErrorText().GetString());
    return Fail(errorText, text);
  }
  // The gateway says nothing to a frame it takes; it refuses one with an error response and closes.
  // The close is watched on the socket itself: the TLS records it may send first (session tickets)
  // are no answer.
  pollfd watched{sock.GetSocket(), POLLRDHUP, 0};
  // Only 0, the wait running out, is success. A closed or broken connection gives 1 and a failing
  // poll gives -1, and both are reported as a failure.
  if (poll(&watched, 1, static_cast<int>(APPLE_ANSWER_WAIT)) != 0) {
    text.Format("Connection closed by '%s' after the notification.", address);
    return Fail(errorText, text);
  }
  APPLE_LOG(PRIORITY_INFO, "%u bytes sent to '%s'", static_cast<unsigned>(frame.size()), address);
  sock.Close();
  return TRUE;
}
