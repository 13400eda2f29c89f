// One server session on a loopback socket, asked through the product's endpoint: the faults the
// session mends (failed data writes, the read quota, an oversized JSON reply, short field lists),
// the stop event, the idle time-out and the log forms of texts.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commonlibcpp/base/JSon.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"
#include "service/session/ServiceState.h"
#include "service/session/SockZServerSession.h"

namespace {

// Fixture for one session served on its own thread. Start opens the listener, starts that thread
// and connects m_sock to it; each test then speaks as the client. The thread writes m_served and
// m_sessionError without a lock, so a test reads them only after it has joined m_session.
class SessionTest : public SpoolerFixture {
 protected:
  // Mounts a tmpfs of the size on the folder, in a mount namespace of this test process only.
  bool MountSmallFolder(const std::string& folder, const char* size) {
    std::filesystem::create_directories(folder);
    // The new mount namespace belongs to the calling thread and is inherited by threads it creates
    // later, so the mount must come before Start or the session would not see the small folder.
    // Making "/" private recursively keeps the tmpfs from propagating to the host's mounts. Both
    // calls need privileges; without them the result is false and the test's ASSERT stops it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) return false;
    // Set only once the tmpfs is mounted, so TearDown unmounts nothing after a failure.
    m_mounted = folder;
    return true;
  }
  void Start(DWORD readQuota = SVC_READ_QUOTA, DWORD idleTimeout = 0) {
    std::filesystem::create_directories(Work());
    // Port 0 lets the kernel pick a free port, which GetSockName then reads back for the client's
    // connect.
    ASSERT_TRUE(m_listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0))));
    CSockAddress local;
    CSockPort port;
    ASSERT_TRUE(m_listener.GetSockName(local, port));
    // The quota and the time-out are captured by value because Start returns while the thread
    // still runs.
    m_session = std::thread([this, readQuota, idleTimeout] {
      SOCKET accepted = INVALID_SOCKET;
      if (!m_listener.Accept(&accepted)) return;
      CSockZServerSession session(accepted, "session");
      SessionPeer peer;
      peer.administrator = TRUE;
      peer.accountKnown = TRUE;
      session.SetPeer(peer);
      session.SetWorkFolder(Work().c_str());
      session.SetReadQuota(readQuota);
      session.SetIdleTimeout(idleTimeout);
      m_served = session.ServerMode(nullptr, m_stop);
      m_sessionError = session.GetLastError();
      // Stored last: whoever sees m_ended true finds the result and the error text already
      // written.
      m_ended = true;
    });
    ASSERT_TRUE(m_sock.Connect(CSockAddress("127.0.0.1", nullptr), port)) << m_sock.GetLastError().GetString();
    // Bounds the client's waits, so a reply that never comes fails the test instead of hanging it.
    m_sock.SetTimeout(static_cast<DWORD>(std::chrono::seconds(kHangBound).count()));
  }
  // The order matters: closing the client ends a session that still waits for frames, the join
  // then returns, and only after it may the stop event go, since the session uses it until its
  // end. The join is skipped when a test has already joined or never called Start. MNT_DETACH
  // unmounts even if something still holds the folder.
  void TearDown() override {
    m_sock.Close();
    if (m_session.joinable()) m_session.join();
    CloseHandle(m_stop);
    if (!m_mounted.empty()) umount2(m_mounted.c_str(), MNT_DETACH);
  }
  std::string Work() const { return m_root / "work"; }
  // The version request answers: no late KO waits in front of its reply.
  void ExpectInStep() {
    CString version, date, computer;
    int up = 0;
    EXPECT_TRUE(m_sock.GetVersion(version, date, computer, up)) << m_sock.GetLastError().GetString();
    EXPECT_EQ(version, TROVANEL_SVC_VERSION);
  }

  std::string m_mounted;
  // Manual reset and not signalled at first: once set, it stays set for every later wait of the
  // session.
  HANDLE m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CSock m_listener{"listener"};
  std::thread m_session;
  BOOL m_served = FALSE;
  std::atomic<bool> m_ended{false};
  CString m_sessionError;
  CTrovanelSockZ m_sock;
};

TEST_F(SessionTest, AFailedFileWriteIsReportedByTheClose) {
  ASSERT_TRUE(MountSmallFolder(Work(), "64k"));
  Start();
  std::string block(200000, 'x');
  ASSERT_TRUE(m_sock.CreateRemoteFile((Work() + "/full.bin").c_str()));
  // The 200000 bytes cannot fit in the 64k (65536 bytes) tmpfs, yet the call returns TRUE: data
  // writes get no reply of their own. The session keeps the failure for the close, and the version
  // request in between must still get its own answer.
  EXPECT_TRUE(m_sock.WriteRemoteFile(block.data(), static_cast<DWORD>(block.size()), nullptr));
  ExpectInStep();
  EXPECT_FALSE(m_sock.CloseRemoteFile());
  EXPECT_NE(m_sock.GetLastError().Find(("unable to write remote file '" + Work() + "/full.bin'").c_str()), -1)
      << m_sock.GetLastError().GetString();
  // Reported once: with room again, the next file is written and closed normally.
  ASSERT_TRUE(m_sock.DeleteRemoteFile((Work() + "/full.bin").c_str()));
  ASSERT_TRUE(m_sock.CreateRemoteFile((Work() + "/small.bin").c_str()));
  EXPECT_TRUE(m_sock.WriteRemoteFile("abc", 3, nullptr));
  EXPECT_TRUE(m_sock.CloseRemoteFile()) << m_sock.GetLastError().GetString();
}

TEST_F(SessionTest, AFailedSpoolWriteIsReportedAndTheJobNotDelivered) {
  // This time the spool folder is the small one, so the job's data fails in the spooler and not in
  // the work folder.
  ASSERT_TRUE(MountSmallFolder(m_root / "var/spool/trovanel", "64k"));
  std::string out = m_root / "printed.prn";
  AddLocalPort(out);
  AddTestPrinter("Small", out);
  Start();
  std::string block(200000, 'p');
  ASSERT_TRUE(m_sock.OpenWinPrinter("root", "Small")) << m_sock.GetLastError().GetString();
  ASSERT_TRUE(m_sock.StartDocWinPrinter("truncated"));
  EXPECT_TRUE(m_sock.WriteWinPrinter(block.data(), static_cast<DWORD>(block.size()), nullptr));
  ExpectInStep();
  // The spooler gathers small writes: the full disk is met at the write or, at the latest, at the end.
  EXPECT_FALSE(m_sock.EndDocWinPrinter());
  EXPECT_NE(m_sock.GetLastError().Find("unable to end doc win printer ("), -1) << m_sock.GetLastError().GetString();
  // 112 is 70h, the Win32 code ERROR_DISK_FULL, so the cause reaches the client and not just the
  // failure.
  EXPECT_NE(m_sock.GetLastError().Find("(112/00000070h)"), -1) << m_sock.GetLastError().GetString();
  EXPECT_TRUE(m_sock.CloseWinPrinter()) << m_sock.GetLastError().GetString();
  // The port's output file must not exist at all: a truncated job is dropped, not printed in part.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(SessionTest, AFailedNetPrinterWriteIsReportedByTheClose) {
  int port = 0;
  int listener = ListenOnLoopback(port);
  std::thread printer([listener] {
    int fd = accept(listener, nullptr, nullptr);
    // Lingering for zero seconds makes close send a reset instead of an orderly end, so the
    // session's later writes fail rather than vanish into a half-closed connection.
    LINGER reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    close(fd);
  });
  Start();
  ASSERT_TRUE(m_sock.OpenNetPrinter("127.0.0.1", std::to_string(port).c_str())) << m_sock.GetLastError().GetString();
  printer.join();
  // The join proves that the printer side has closed; the pause gives the reset time to reach the
  // session's socket before the first write.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string block(100000, 'n');
  // The results are ignored on purpose: what counts is that the failure comes out at the close.
  for (int i = 0; i < 3; ++i) m_sock.WriteNetPrinter(block.data(), static_cast<DWORD>(block.size()), nullptr);
  ExpectInStep();
  EXPECT_FALSE(m_sock.CloseNetPrinter());
  EXPECT_NE(m_sock.GetLastError().Find("unable to close net printer (write failed:"), -1)
      << m_sock.GetLastError().GetString();
  close(listener);
}

TEST_F(SessionTest, TheReadQuotaEndsWithAKoNotAnEmptyReply) {
  Start(300000);
  // The temporary stream is flushed and closed at the end of this statement, so the whole file is
  // there before it is opened remotely. Start comes first because it creates the work folder.
  std::ofstream(Work() + "/big.bin") << std::string(700000, 'q');
  ASSERT_TRUE(m_sock.OpenRemoteFile((Work() + "/big.bin").c_str()));
  std::vector<char> buffer(SOCKZ_MAX_DATA_SIZE);
  int size = static_cast<int>(buffer.size());
  ASSERT_TRUE(m_sock.ReadRemoteFile(buffer.data(), &size, nullptr));
  EXPECT_EQ(size, 262144);
  size = static_cast<int>(buffer.size());
  ASSERT_TRUE(m_sock.ReadRemoteFile(buffer.data(), &size, nullptr));
  // The second read gets what the quota leaves, 300000 - 262144 = 37856 bytes. The third must fail
  // although 400000 bytes of the file remain; an empty reply would look like the end of the file.
  EXPECT_EQ(size, 300000 - 262144);
  size = static_cast<int>(buffer.size());
  EXPECT_FALSE(m_sock.ReadRemoteFile(buffer.data(), &size, nullptr));
  EXPECT_NE(m_sock.GetLastError().Find("read quota exceeded"), -1) << m_sock.GetLastError().GetString();
}

TEST_F(SessionTest, AJsonResponseLargerThanAFrameSaysSo) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  std::string huge(300000, 'h');
  RegSetValueEx(key, "Huge", 0, REG_SZ, reinterpret_cast<const BYTE*>(huge.c_str()), static_cast<DWORD>(huge.size() + 1));
  RegCloseKey(key);
  Start();
  CString value;
  EXPECT_FALSE(m_sock.GetRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", "Huge", KEY_READ, value));
  EXPECT_NE(m_sock.GetLastError().Find("is larger than a frame"), -1) << m_sock.GetLastError().GetString();
}

TEST_F(SessionTest, ShortFieldListsAreRefusedWithTheCommandsText) {
  Start();
  EXPECT_FALSE(m_sock.MoveRemoteFile((Work() + "/a").c_str(), ""));
  EXPECT_NE(m_sock.GetLastError().Find("unable to move file '"), -1) << m_sock.GetLastError().GetString();
  EXPECT_FALSE(m_sock.CopyRemoteFile("", ""));
  EXPECT_NE(m_sock.GetLastError().Find("unable to copy file '"), -1) << m_sock.GetLastError().GetString();
  EXPECT_FALSE(m_sock.ExecuteCommand("", "", FALSE, 1));
  EXPECT_NE(m_sock.GetLastError().Find("Unable to execute '"), -1) << m_sock.GetLastError().GetString();
  ExpectInStep();
}

TEST_F(SessionTest, TheStopEventEndsAnIdleSessionAndClosesItsFile) {
  Start();
  ASSERT_TRUE(m_sock.CreateRemoteFile((Work() + "/open.bin").c_str()));
  SetEvent(m_stop);
  // The client stays connected and sends nothing, so only the event can end the session, and
  // ServerMode then returns TRUE.
  ASSERT_TRUE(WaitUntil([this] { return m_ended.load(); }));
  m_session.join();
  EXPECT_TRUE(m_served);
}

TEST_F(SessionTest, ASilentPeerIsDropped) {
  Start(SVC_READ_QUOTA, 1);
  m_session.join();
  // A time-out makes ServerMode return FALSE with an error text, unlike the stop event.
  EXPECT_FALSE(m_served);
  EXPECT_NE(m_sessionError.Find("no complete frame for 1 seconds"), -1) << m_sessionError.GetString();
}

TEST(SessionTexts, PrintableTextAndPaths) {
  EXPECT_EQ(CSockZServerSession::GetPrintableText("a\nb\rc\td"), "a<LF>b<CR>c<TAB>d");
  // 170 characters: the first 120 and the last 40 stay, and the 10 between them become "...".
  std::string longText = std::string(120, 'a') + std::string(10, 'b') + std::string(40, 'c');
  EXPECT_EQ(CSockZServerSession::GetPrintableText(longText.c_str()),
            std::string(120, 'a') + "..." + std::string(40, 'c'));
  // With 123 characters only 3 follow the first 120, so the tail is those 3 and repeats nothing
  // from the head.
  std::string shortTail = std::string(120, 'a') + "xyz";
  EXPECT_EQ(CSockZServerSession::GetPrintableText(shortTail.c_str()), std::string(120, 'a') + "...xyz");
  SetCurrentLogFileName("/var/log/trovanel/TrovanelSvc.log");
  EXPECT_EQ(CSockZServerSession::ResolvePath("trovanelsvccurrentlog"), "/var/log/trovanel/TrovanelSvc.log");
  setenv("TROVANEL_TEST_FOLDER", "/srv/x", 1);
  EXPECT_EQ(CSockZServerSession::ResolvePath("%TROVANEL_TEST_FOLDER%/a.pdf"), "/srv/x/a.pdf");
}

}  // namespace
