// One connection of the print service, answered on its own thread: the frames the peer sends, each
// answered before the next is read. So far it answers the JSON administration requests (command
// 501); any other command gets a KO frame. The session decides nothing about the peer: whether it
// is an administrator is given by whoever accepted the connection.
#pragma once

#include "commonlibcpp/log/Logger.h"
#include "commonlibcpp/net/SockZ.h"

class CSockZServerSession {
 public:
  CSockZServerSession(CSockZ& sock, BOOL peerIsAdministrator);

  // Answers frames until the peer closes the connection or it fails.
  void ServerMode();

 private:
  void Answer(int command, const char* data);
  void AnswerJSon(const char* data);

  CSockZ& m_sock;
  BOOL m_peerIsAdministrator;
  CLogger* m_log;
};
