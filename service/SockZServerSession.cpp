/*
 * Runs the receive loop of a connection and turns each complete frame into one reply. JSON
 * requests pass through code page conversion on the way in and out.
 */
#include "service/SockZServerSession.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "service/JSonAdminRequest.h"

CSockZServerSession::CSockZServerSession(CSockZ& sock, BOOL peerIsAdministrator)
    : m_sock(sock),
      m_peerIsAdministrator(peerIsAdministrator),
      m_log(CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc")) {}

void CSockZServerSession::ServerMode() {
  // The extra byte holds the NUL, so a frame of the full size can still be read as text.
  std::vector<char> data(SOCKZ_MAX_DATA_SIZE + 1);
  for (;;) {
    int closed = FALSE;
    if (!m_sock.PumpReceive(1, 0, &closed) || closed) return;
    // A pump may bring in part of a frame; the loop goes on until it is whole.
    if (!m_sock.IsFrameReady()) continue;
    int command = SOCKZ_CMD_NONE;
    int count = m_sock.RecvFrame(&command, data.data(), SOCKZ_MAX_DATA_SIZE, nullptr);
    m_sock.InitRecvFrame();
    data[static_cast<size_t>(count)] = '\0';
    Answer(command, data.data());
  }
}

void CSockZServerSession::Answer(int command, const char* data) {
  if (command == SOCKZ_CMD_JSON) {
    AnswerJSon(data);
    return;
  }
  CString text = FormatString("command %d not served", command);
  m_sock.SendFrameText(SOCKZ_CMD_KO, text, nullptr, 0);
}

void CSockZServerSession::AnswerJSon(const char* data) {
  if (m_log->GetLevel() >= PRIORITY_INFO) m_log->Info("[%u] Server/JSon request...", m_sock.GetConnectionNumber());
  CJSon request(AnsiToText(data)), reply;
  reply.CreateObject();
  ProcessJSonAdminRequest(request, reply, m_peerIsAdministrator);
  char* printed = JSonPrint(reply.GetNode());
  // If printing fails, the peer still gets an empty JSON object.
  std::string text = TextToAnsi(printed ? printed : "{}");
  free(printed);
  // The size includes the terminating NUL.
  m_sock.SendFrame(SOCKZ_CMD_OK, text.c_str(), static_cast<DWORD>(text.size() + 1), nullptr, 0);
}
