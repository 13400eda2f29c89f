/*
 * Runs the host side of the session channel against a real client engine and checks printing, file
 * transfer, reply matching, failure handling, text limits and log writing. The fixture's
 * constructor prepares a private folder tree and the engine; SetUp then opens the channel and
 * hands its other end to a ChannelPeer. From there each test calls the host on its own thread
 * while the peer's thread feeds the frames to the engine and returns the replies. Both sides share
 * one file system, so a test can read directly what the client wrote. The channel must be open
 * before the peer is taken, and the host must go before the peer.
 */
#include "console/channel/IndWtsCtxApiTrovanel.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "client/agent/ClientSettings.h"
#include "commonlibcpp/base/MD5Context.h"
#include "console/channel/tests/ChannelPeer.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"

namespace {

// Joins host, peer and engine in one process. The members' declaration order matters, because the
// later ones use the earlier ones.
class IndWtsCtxApiTrovanelTest : public SpoolerFixture {
 protected:
  // The environment members are initialised before the logger, the context and the engine, so
  // these are built with the test's own folders already in place.
  IndWtsCtxApiTrovanelTest()
      : m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()),
        m_temp("TEMP", nullptr),
        m_tmp("TMP", nullptr),
        m_logger("test.device", PRIORITY_ERROR, FALSE) {
    std::filesystem::create_directories(m_root / "run");
    // A user's runtime folder is meant to be open to its owner alone, so the mode is set
    // explicitly rather than left to the umask.
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
    // The session library, as the host's wrapper loads it.
    std::string target = m_root / std::string(TROVANEL_WTS_LIBRARY).substr(1);
    // The library path lost its first character above because joining a path that begins with a
    // slash would replace m_root instead of extending it.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::create_symlink(STANDIN_WTS_FULL, target);
    m_context.SetLogger(&m_logger);
    // The work folder is published before the engine is built on the same context; WorkFile later
    // names files in that folder.
    m_context.PublishWorkDir();
    m_engine = std::make_unique<CClientEngine>(m_context);
  }

  void SetUp() override {
    // The base fixture is set up first, as the steps below and the tests build on it.
    SpoolerFixture::SetUp();
    m_host = std::make_unique<CIndWtsCtxApiTrovanel>();
    // The peer answers as fast as the machine lets it: no reply time-out of a few seconds here.
    m_host->SetReplyTimeout(static_cast<DWORD>(std::chrono::seconds(kHangBound).count()));
    ASSERT_TRUE(m_host->IsStarted());
    ASSERT_TRUE(m_host->ChannelOpen(0xFFFFFFFF)) << m_host->GetLastErrorText();
    // RTLD_NOLOAD only returns a library that is already loaded, so this reaches the very copy in
    // which the host has just opened its channel. A fresh copy would have its own state and no
    // peer to give.
    auto take = reinterpret_cast<int (*)()>(dlsym(dlopen(STANDIN_WTS_FULL, RTLD_NOW | RTLD_NOLOAD), "StandInTakePeer"));
    ASSERT_NE(take, nullptr);
    // The ChannelPeer takes over the descriptor and closes it in its destructor. Its thread starts
    // in the constructor, so the engine has to exist by now.
    m_peer = std::make_unique<ChannelPeer>(take(), *m_engine);
  }
  void TearDown() override {
    // The host goes first, while the peer's thread is still there to read what it may send on
    // closing. Left to the destructors the order would be the reverse, since m_peer is declared
    // last.
    m_host.reset();
    m_peer.reset();
  }

  // Writes a source file for the host under m_root and returns its path. The stream is a temporary
  // that is closed at the end of its statement, so the bytes are on file when the path is
  // returned. A second call with the same name replaces the content.
  std::string Local(const std::string& name, const std::string& bytes) {
    std::string path = m_root / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Names a file in the client's work folder, which the test can open itself to see what arrived
  // there.
  std::string WorkFile(const std::string& name) const { return GetClientWorkDir().str() + "/" + name; }
  // The seed is fixed, so a failure can be repeated: the same size gives the same bytes, and a
  // shorter result is the beginning of a longer one.
  static std::string RandomBytes(size_t size) {
    std::mt19937 random(31);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  }
  // Lets a large job be compared by its digest, so that a mismatch prints two short texts instead
  // of hundreds of thousands of bytes.
  static std::string Md5(const std::string& bytes) {
    CMD5Context md5;
    md5.Init();
    md5.Update(bytes.data(), bytes.size());
    CString text;
    md5.GetHashText(text);
    return text.str();
  }

  // Declared first so that they are constructed before the logger, context, engine and host and
  // destroyed after them.
  ScopedEnv m_runtime, m_temp, m_tmp;
  CLogger m_logger;
  CClientContext m_context;
  // Must stay above m_peer: the peer's thread works on a reference to this engine, and members are
  // destroyed from the last to the first.
  std::unique_ptr<CClientEngine> m_engine;
  std::unique_ptr<CIndWtsCtxApiTrovanel> m_host;
  std::unique_ptr<ChannelPeer> m_peer;
};

// Prints one job of 400,000 bytes twice, plain and compressed. Its first 300,000 bytes are random
// and its last 100,000 are one repeated letter, so the compressed run meets both blocks that grow
// and blocks that shrink.
TEST_F(IndWtsCtxApiTrovanelTest, PrintFileReachesThePrinterByteForByteCompressedOrNot) {
  // Random bytes do not compress: each block grows under fixed Huffman codes and must still fit a frame.
  std::string job = RandomBytes(300000) + std::string(100000, 'a');
  std::string source = Local("job.prn", job);
  // The port's file name also serves as the printer's name, which gives each case a printer and an
  // output file of its own.
  struct TCase {
    BOOL compressed;
    const char* port;
  } cases[] = {{FALSE, "plain.out"}, {TRUE, "packed.out"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.compressed);
    std::string port = m_root / c.port;
    AddLocalPort(port);
    AddTestPrinter(c.port, port);
    DWORD raw = 0, sent = 0;
    CString error;
    ASSERT_TRUE(m_host->PrintFile(source.c_str(), c.port, "document", c.compressed, 0, raw, sent, error)) << error;
    EXPECT_EQ(raw, job.size());
    // Only the plain run has a known number of bytes sent, equal to the bytes read; the compressed
    // figure depends on the data and is left unchecked.
    if (!c.compressed) {
      EXPECT_EQ(sent, raw);
    }
    // The close goes without acknowledgement: a version request after it has been answered.
    CString version;
    // The peer handles frames one after another on a single thread, so the answer to this request
    // shows that the close before it was handled. Without it the port's file might be read too
    // early.
    ASSERT_TRUE(m_host->GetClientVersion(version));
    EXPECT_EQ(Md5(ReadFileBytes(port)), Md5(job));
  }
}

// Sends a file to the client, fetches it back whole and then fetches only its last 3,000 bytes.
// The sizes cover an empty file, one of 4,000 bytes and one with an odd length of 10,001.
TEST_F(IndWtsCtxApiTrovanelTest, PutThenGetRoundTripsAFileAndItsTail) {
  for (size_t size : {size_t(0), size_t(4000), size_t(10001)}) {
    SCOPED_TRACE(size);
    std::string bytes = RandomBytes(size);
    CString error;
    std::string remote = WorkFile("round.bin");
    ASSERT_TRUE(m_host->PutFile(Local("up.bin", bytes).c_str(), remote.c_str(), 0, error)) << error;
    EXPECT_EQ(ReadFileBytes(remote), bytes);
    std::string back = m_root / "back.bin";
    // A tail length of 0 asks for the whole file.
    ASSERT_TRUE(m_host->GetFile(remote.c_str(), back.c_str(), 0, 0, error)) << error;
    EXPECT_EQ(ReadFileBytes(back), bytes);
    // back.bin still holds the whole copy here, so for the two larger sizes the comparison also
    // fails if the shorter tail does not replace the old content.
    ASSERT_TRUE(m_host->GetFile(remote.c_str(), back.c_str(), 3000, 0, error)) << error;
    // A file of 4,000 bytes gives its bytes from offset 1,000 on, and one of 10,001 from offset
    // 7,001. The condition keeps the unsigned subtraction from wrapping for the empty file, where
    // substr would otherwise throw.
    EXPECT_EQ(ReadFileBytes(back), bytes.substr(size > 3000 ? size - 3000 : 0));
  }
}

// Checks that both times are taken before the host reads the source, since that read can itself
// change the access time.
TEST_F(IndWtsCtxApiTrovanelTest, PutFileSendsTheTimesTheSourceHadBeforeTheCopy) {
  std::string source = Local("dated.bin", RandomBytes(5000));
  // An access time older than the change time: the copy's read moves it on (relatime).
  timespec times[2] = {{978307200, 0}, {1577836800, 0}};
  // utimensat takes the access time first and the modification time second; the null-like flag
  // value 0 means that links are followed.
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  CString error;
  std::string remote = WorkFile("dated.bin");
  ASSERT_TRUE(m_host->PutFile(source.c_str(), remote.c_str(), 0, error)) << error;
  struct stat copied {};
  // The times are read with stat before anything opens the copy, because reading its content could
  // move the access time.
  ASSERT_EQ(stat(remote.c_str(), &copied), 0);
  EXPECT_EQ(copied.st_atim.tv_sec, 978307200);
  EXPECT_EQ(copied.st_mtim.tv_sec, 1577836800);
}

// Covers a reply that belongs to another command and a refusal that comes from the engine itself.
TEST_F(IndWtsCtxApiTrovanelTest, RepliesAreMatchedToTheirCommand) {
  // The peer will first send a frame of 10 bytes, an 8-byte header with command 0x63 and the text
  // "ok", and only then the real drives reply.
  m_peer->StaleFrameBefore(VC_CMD_ENUM_DRIVES);
  BYTE drives[VC_DRIVES_SIZE] = {};
  ASSERT_TRUE(m_host->EnumDrives(drives)) << m_host->GetLastErrorText();
  // The size is that of the drives reply, which shows that the stale frame was passed over and not
  // taken as the answer.
  EXPECT_EQ(m_host->GetLastReadSize(), VC_HEADER_SIZE + VC_DRIVES_SIZE);
  CString value;
  // No NackCommand is set here, so the request goes through to the engine and the refusal, with
  // its text, is the engine's own. The host puts that text in brackets after its own words.
  EXPECT_FALSE(m_host->GetClientIniParameter("Name", value));
  EXPECT_EQ(m_host->GetLastErrorText(), "Station sent a NACK (Command not recognized '300')");
}

// Checks that a refused or failed operation leaves the channel usable: oversized sources, a
// refusal in the middle of a fetch and, at the end, a peer that is gone.
TEST_F(IndWtsCtxApiTrovanelTest, FailuresKeepTheProtocolInStep) {
  std::string big = m_root / "big.bin";
  int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  // The size is 4,294,967,296, one more than 32 bits can hold; cut to a DWORD it would read as 0.
  // Extending the file this way leaves a hole, so no such amount of data is written.
  ASSERT_EQ(ftruncate(fd, 0x100000000LL), 0);
  close(fd);
  DWORD raw = 0, sent = 0;
  CString error;
  EXPECT_FALSE(m_host->PutFile(big.c_str(), "big.bin", 0, error));
  EXPECT_NE(error.Find("4 GiB or more"), -1) << error;
  EXPECT_FALSE(m_host->PrintFile(big.c_str(), "any", "doc", FALSE, 0, raw, sent, error));
  EXPECT_NE(error.Find("4 GiB or more"), -1) << error;

  // A refused size query still closes the remote file.
  std::string remote = WorkFile("small.bin");
  ASSERT_TRUE(m_host->PutFile(Local("small.bin", "abc").c_str(), remote.c_str(), 0, error)) << error;
  // The peer answers the size query itself and does not pass it to the engine, so the remote file
  // opened just before is still open there. The setting stays in force until it is changed below.
  m_peer->NackCommand(VC_CMD_FILE_GET_SIZE);
  EXPECT_FALSE(m_host->GetFile(remote.c_str(), (m_root / "got.bin").c_str(), 0, 0, error));
  // The text "nope" comes from the peer's frame, so the message proves that the refusal reached
  // the caller with its reason.
  EXPECT_EQ(error, CString("Unable to get file size for '" + remote + "' (Station sent a NACK (nope))"));
  CString version;
  // Makes sure that the frames sent earlier have been recorded before the list is read, and shows
  // that request and reply are still in step.
  ASSERT_TRUE(m_host->GetClientVersion(version));
  std::vector<WORD> commands = m_peer->Commands();
  ASSERT_GE(commands.size(), 3u);
  // The last command is the version request just answered, so the one before it has to be the
  // close.
  EXPECT_EQ(commands[commands.size() - 2], VC_CMD_FILE_CLOSE);

  // No client answers in time: the acknowledged command fails after the time-out.
  m_host->SetReplyTimeout(1);
  // Puts back the peer's initial value, which stands for no command to refuse.
  m_peer->NackCommand(0xFFFF);
  // Destroying the peer joins its thread and closes its end of the socket, so nobody is left to
  // answer. The reset in TearDown then finds an empty pointer and does nothing.
  m_peer.reset();
  EXPECT_FALSE(m_host->GetClientVersion(version));
  EXPECT_NE(m_host->GetLastErrorText().Find("Unable to "), -1) << m_host->GetLastErrorText();
}

// Shows three treatments of long texts: a file name that is accepted, a display text that is
// shortened and a command line that fails.
TEST_F(IndWtsCtxApiTrovanelTest, TextsAreCutToThePayloadAndLimited) {
  std::string name = WorkFile(std::string(2500, 'x'));
  // Starts as TRUE so that the check below passes only if the call really writes its answer.
  BOOL exists = TRUE;
  ASSERT_TRUE(m_host->IsFileExist(name.c_str(), exists));
  EXPECT_FALSE(exists);
  EXPECT_EQ(CIndWtsCtxApiTrovanel::LimitTextLength(CString(std::string(100, 'a'))).GetLength(), 100);
  CString limited = CIndWtsCtxApiTrovanel::LimitTextLength(CString(std::string(101, 'a')));
  // The dots count towards the limit: 101 characters become 97 and three dots, which is 100 again,
  // while the text of exactly 100 above stays as it is.
  EXPECT_EQ(limited, CString(std::string(97, 'a') + "..."));
  // The two texts come to 2,010 characters together and the call has to fail, unlike the one with
  // the long file name above.
  EXPECT_FALSE(m_host->FileExecute(std::string(1990, 'c').c_str(), std::string(20, 'f').c_str()));
}

}  // namespace

namespace {

// Checks the result of a log line sent to the client, first on a working channel and then on one
// that does not take the whole write.
TEST_F(IndWtsCtxApiTrovanelTest, WriteLogToClientReportsTheWrite) {
  // The channel from SetUp is closed first, so the write below has to succeed without it.
  ASSERT_TRUE(m_host->ChannelClose());
  EXPECT_TRUE(m_host->WriteLogToClient(1, "a line for the client"));
  // A channel that never takes the last byte: the line is written on neither channel.
  ScopedEnv shortWrites("STANDIN_SHORT_WRITE", "1");
  // One second instead of the long bound from SetUp, so that a wait for the incomplete write does
  // not hold up the test.
  m_host->SetReplyTimeout(1);
  EXPECT_FALSE(m_host->WriteLogToClient(1, "a line for the client"));
}

}  // namespace
