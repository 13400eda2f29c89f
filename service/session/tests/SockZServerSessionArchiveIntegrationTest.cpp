// The archive commands of a server session for a local peer that is no administrator: it acts only
// for its own SID, in the request fields and inside the record of 51 alike.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/Settings.h"
#include "service/session/SockZServerSession.h"

namespace {

// Runs one session on its own thread for a local peer with a known account, uid 1000 and the name
// "ann", and sends it archive commands through m_sock. The tests' SID S-1-22-1-1000 ends in that
// uid, while 1001 stands for somebody else. The thread uses the fixture's listener, root and stop
// event, so TearDown has to join it before they go.
class ArchiveSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the session starts, as the names in the records are checked against this folder.
    ASSERT_TRUE(RegSetHKLMTrovanelArcArchiveDir((m_root / "archive").c_str()));
    ASSERT_TRUE(m_listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0))));
    CSockAddress local;
    CSockPort port;
    ASSERT_TRUE(m_listener.GetSockName(local, port));
    m_session = std::thread([this] {
      SOCKET accepted = INVALID_SOCKET;
      if (!m_listener.Accept(&accepted)) return;
      CSockZServerSession session(accepted, "session");
      SessionPeer peer;
      peer.local = TRUE;
      peer.accountKnown = TRUE;
      peer.uid = 1000;
      peer.userName = "ann";
      session.SetPeer(peer);
      session.SetWorkFolder((m_root / "work").c_str());
      // The event is never signalled here; the session ends when TearDown closes the client's
      // socket.
      session.ServerMode(nullptr, m_stop);
    });
    ASSERT_TRUE(m_sock.Connect(CSockAddress("127.0.0.1", nullptr), port)) << m_sock.GetLastError().GetString();
    m_sock.SetTimeout(static_cast<DWORD>(std::chrono::seconds(kHangBound).count()));
  }
  void TearDown() override {
    m_sock.Close();
    if (m_session.joinable()) m_session.join();
    // Closed only after the join, because the session holds the event until ServerMode returns.
    CloseHandle(m_stop);
  }
  // The reply text of a request and whether it was an OK.
  BOOL Ask(int command, const CString& text, CString& reply) {
    char buffer[4096] = {};
    // Goes in as the room in the buffer.
    int size = sizeof buffer;
    // Whatever is not one of the three named commands is sent as archive infos.
    BOOL ok = command == SOCKZ_CMD_ARCHIVED_FILE ? m_sock.RequestArchivedFile(text, 1, buffer, &size)
              : command == SOCKZ_CMD_ARCHIVED_FILES ? m_sock.RequestArchivedFiles(text, buffer, &size)
              : command == SOCKZ_CMD_ARCHIVE_FILE_NAME ? m_sock.RequestArchiveFileName(text, buffer, &size)
                                                      : m_sock.RequestSaveArchiveInfos(text, buffer, &size);
    // A refusal's text comes back in the same place as a reply, so tests can search either one.
    reply = ok ? CString(buffer) : m_sock.GetLastError();
    return ok;
  }

  TempRoot m_root;
  HANDLE m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CSock m_listener{"listener"};
  std::thread m_session;
  CTrovanelSockZ m_sock;
};

TEST_F(ArchiveSessionTest, AnotherUsersSIDIsRefused) {
  CString reply;
  for (int command : {SOCKZ_CMD_ARCHIVED_FILE, SOCKZ_CMD_ARCHIVED_FILES}) {
    EXPECT_FALSE(Ask(command, "S-1-22-1-1001", reply)) << command;
    EXPECT_NE(reply.Find("Access denied"), -1) << reply.GetString();
  }
  // The name lies inside the archive folder, so the first refusal below is due to the SID in the
  // record. It was never issued either, which the later request with the peer's own SID relies on.
  CString name = CString((m_root / "archive").c_str()) + "/AR-20261216083005123.zar";
  EXPECT_FALSE(Ask(SOCKZ_CMD_SAVE_ARCHIVE_INFOS, "SID=S-1-22-1-1001|Owner=bob|ArchiveFileName=" + name + "|", reply));
  EXPECT_NE(reply.Find("Access denied"), -1) << reply.GetString();
  // Its own SID passes the policy; a name outside the archive folder is still refused.
  EXPECT_FALSE(Ask(SOCKZ_CMD_SAVE_ARCHIVE_INFOS, "SID=S-1-22-1-1000|Owner=ann|ArchiveFileName=../../x|", reply));
  EXPECT_NE(reply.Find("Archive infos refused"), -1) << reply.GetString();
  // Its record names only a file issued to it.
  EXPECT_FALSE(Ask(SOCKZ_CMD_SAVE_ARCHIVE_INFOS, "SID=S-1-22-1-1000|Owner=ann|ArchiveFileName=" + name + "|", reply));
  EXPECT_NE(reply.Find("Access denied: 'AR-20261216083005123.zar' was not issued to this account"), -1)
      << reply.GetString();
  CString issued;
  ASSERT_TRUE(Ask(SOCKZ_CMD_ARCHIVE_FILE_NAME, "ann", issued)) << issued.GetString();
  // Differs from the refused record above only in the file name, so having been issued is what
  // makes it pass.
  EXPECT_TRUE(Ask(SOCKZ_CMD_SAVE_ARCHIVE_INFOS, "SID=S-1-22-1-1000|Owner=ann|ArchiveFileName=" + issued + "|", reply))
      << reply.GetString();
  EXPECT_FALSE(Ask(SOCKZ_CMD_ARCHIVED_FILES, "S-1-22-1-1000", reply));
  // The fixture sets up no database. Getting this error instead of a denial shows that the peer's
  // own SID passed the access check.
  EXPECT_NE(reply.Find("not connected to db yet"), -1) << reply.GetString();
}

}  // namespace
