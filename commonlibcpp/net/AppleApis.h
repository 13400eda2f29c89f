// CAppleApis: one push notification to one iOS device through the push gateway's legacy binary
// interface: one frame over a TLS connection authenticated by a client certificate. After the frame
// the sender waits briefly: the gateway answers only to refuse (an error response, then it closes), so
// an answer or a closed connection is a failure and silence within the wait is success.
// Each call makes its own socket and TLS context; the object keeps nothing between calls.
#pragma once

#include <string>

#include "commonlibcpp/net/HTTPEx.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// How long the sender listens for a refusal after the frame.
#define APPLE_ANSWER_WAIT 500u

class CAppleApis : public CHTTPEx {
 public:
  BOOL SendNotification(const char* certificatePath, const char* certificatePassword, const char* gatewayAddress,
                        const char* deviceToken, const char* message, CString& errorText);

  // The message as plain ASCII: printable characters stay, è é ê become 'e', à 'a', ù 'u', ç 'c', and
  // every other character '_'.
  static CString FoldAlertText(const char* text);
  // The address split at ':': the host, and the port when given, else the default.
  static void SplitHostPort(const char* address, const char* defaultPort, CString& host, CString& port);
  static int HexNibbleValue(char ch);
  // The frame of Data model: command 0, token length 32, the token, payload length, payload.
  static std::string BuildFrame(const char* deviceToken, const CString& payload);
  // {"aps":{"alert":<folded message>,"sound":"default"}} without white space.
  static CString BuildPayload(const char* message);
};
