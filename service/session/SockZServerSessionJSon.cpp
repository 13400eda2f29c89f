// The JSON administration requests (501): answered by ProcessJSonAdminRequest, which takes whether
// the peer is an administrator. Requests and replies are logged through the secrets mask only.
#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/net/HTTPLogMask.h"
#include "platform/CodePage.h"
#include "service/session/JSonAdminRequest.h"
#include "service/session/SockZServerSession.h"

void CSockZServerSession::ServeJSon() {
  Log(PRIORITY_INFO, "Server/JSon request...");
  CJSon request(m_request), reply;
  Log(PRIORITY_DEBUG, "JSon request:%s", MaskedJSonText(request, TRUE).GetString());
  reply.CreateObject();
  ProcessJSonAdminRequest(request, reply, m_access.Peer().administrator);
  CString text = reply.ToText(FALSE), shown = MaskedJSonText(reply, FALSE);
  Log(PRIORITY_DEBUG, "JSon response:%s", shown.GetString());
  std::string bytes = TextToAnsi(text.GetString());
  if (bytes.size() + 1 > SOCKZ_MAX_DATA_SIZE) {
    // A frame cannot carry it: the peer gets a reply that says so instead of waiting for one.
    CJSon refusal;
    refusal.CreateObject();
    refusal.AddBool("result", FALSE);
    refusal.AddString("msg", FormatString("the response (%u bytes) is larger than a frame (%u bytes)",
                                          static_cast<unsigned>(bytes.size() + 1), SOCKZ_MAX_DATA_SIZE));
    text = shown = refusal.ToText(FALSE);
    bytes = TextToAnsi(text.GetString());
  }
  SendFrame(SOCKZ_CMD_OK, bytes.c_str(), static_cast<DWORD>(bytes.size() + 1), nullptr, FALSE);
  Log(PRIORITY_INFO, "Server/JSon request returns:'%s'.", GetPrintableText(shown).GetString());
}
