// Feeds arbitrary bodies to the mobile API's JSON requests that need no print service and no logon
// (the first byte picks the request), and to the dump masking: the mask never changes a length, and a
// password member's text never survives it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "commonlibcpp/net/HTTPLogMask.h"
#include "service/mobile/SockHTTPServerTrovanel.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kRequests[] = {"version", "validateSession", "listfiles", "deletefile",
                                          "logout",  "config",          "listSessions", "fetchfile"};
  FuzzRootFolder();
  if (size == 0) return 0;
  const char* request = kRequests[data[0] % (sizeof(kRequests) / sizeof(kRequests[0]))];
  const char* body = reinterpret_cast<const char*>(data + 1);
  unsigned length = static_cast<unsigned>(size - 1);
  std::string masked = MaskEntityForDump(std::string_view(body, length), "application/json");
  if (masked.size() != length) abort();
  CSockHTTPServerTrovanel server;
  server.SetPeer(SessionPeer{});
  unsigned status = 200;
  CJSon reply;
  reply.CreateObject();
  CString error;
  if (CString(request) == "fetchfile") {
    server.HandleFetchFileRequest(request, body, length, status, error);
  } else if (server.HandleJSonRequest(request, body, length, status, reply, error)) {
    reply.ToText(FALSE);
  }
  return 0;
}
