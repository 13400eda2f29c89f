// Raw jobs from the host through the engine to real printers of this machine (a queue of a cupsd of
// the test's own, a Local Port file), network printing to a loopback listener, and the printers list.
#include <cups/cups.h>

#include <cstdio>
#include <random>

#include "client/agent/ZlibEx.h"
#include "client/agent/tests/EngineFixture.h"
#include "platform/tests/CupsServer.h"

namespace {

// About 200 KB that look like a print stream: text with runs and some binary noise.
std::string PrintLikeFile() {
  std::string data;
  std::mt19937 random(5);
  // The test needs far more than one chunk's worth of data. The size is checked before each round,
  // so the result holds at least 204800 bytes and may run over by part of a round. The fixed seed
  // gives the same bytes on each run.
  while (data.size() < 200 * 1024) {
    data += "%%Page: " + std::to_string(data.size()) + "\n/F1 12 Tf 72 720 Td (Invoice line) Tj\n";
    for (int i = 0; i < 40; ++i) data += static_cast<char>(random());
    data += std::string(random() % 64, ' ');
  }
  return data;
}

// md5sum's digest of the bytes, written to a file first.
std::string Md5sum(const std::string& path) {
  std::string command = "md5sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // 32 hex digits and the NUL. If md5sum cannot be run or prints nothing, the result is the empty
  // string, which the caller's check for 32 characters turns into a failure.
  char digest[33] = {0};
  if (!pipe || fscanf(pipe, "%32s", digest) != 1) digest[0] = '\0';
  if (pipe) pclose(pipe);
  return digest;
}

}  // namespace

class AgentPrintingIntegrationTest : public EngineFixture {
 protected:
  // The host's side of one compressed job: open, chunks of at most 2000 compressed bytes, close with
  // an acknowledgement. The close's reply payload.
  std::string SendCompressedJob(const std::string& printer, const std::string& data) {
    // The third field, 1, goes with compressed data; the plain jobs below open with the printer's
    // name alone and send their bytes as they are.
    EXPECT_EQ(Ack(130, Text(printer + "|doc|1")), "");
    CZlibEx codec;
    codec.DeflateInit();
    // Noise hardly shrinks and deflate adds bytes of its own, so 1700 raw bytes leave 300 spare
    // under the limit of 2000. The job takes at least 121 chunks, and substr shortens the last
    // one.
    for (size_t at = 0; at < data.size(); at += 1700) {
      std::string chunk = data.substr(at, 1700);
      std::vector<BYTE> out;
      codec.Deflate(reinterpret_cast<const BYTE*>(chunk.data()), static_cast<DWORD>(chunk.size()), out);
      EXPECT_LE(out.size(), 2000u);
      // The first argument 0 asks for no acknowledgement, so any reply here would be unexpected.
      EXPECT_EQ(Exchange(Frame(0, 134, std::string(out.begin(), out.end()))), "");
    }
    // The result still starts with the 8-byte frame header; callers compare it whole or cut it off
    // with substr(8).
    return Send(131, "");
  }

  std::string m_data = PrintLikeFile();
};

TEST_F(AgentPrintingIntegrationTest, CompressedRawJobToACupsQueueAndToALocalPort) {
  std::string file = m_root / "job.bin";
  std::ofstream(file, std::ios::binary) << m_data;
  std::string digest = Md5sum(file);
  ASSERT_EQ(digest.size(), 32u);

  CupsServer cups;
  ASSERT_TRUE(cups.Running());
  // The variable serves code that reads the environment later, while cupsSetServer sets the server
  // for the calling thread, where libcups may already have picked one.
  setenv("CUPS_SERVER", cups.Address().c_str(), 1);
  cupsSetServer(cups.Address().c_str());
  std::string reply = SendCompressedJob("testq", m_data);
  // The header reads 0x0300, then 1 for success, command 0x0083 = 131 and size 0x0021 = 33: the 32
  // digits and their NUL. The length 8 is given because the literal contains NULs.
  EXPECT_EQ(reply, std::string("\x03\x00\x00\x01\x00\x83\x00\x21", 8) + Text(digest));
  // The scheduler prints after the engine has answered, so the output file may still be growing.
  // The local port below is read straight after the close, without a wait.
  WaitUntil([&] { return ReadFileBytes(cups.Output()).size() >= m_data.size(); });
  EXPECT_EQ(ReadFileBytes(cups.Output()), m_data);

  std::string port = m_root / "local.prn";
  AddLocalPort(port);
  AddTestPrinter("Local", port);
  EXPECT_EQ(SendCompressedJob("Local", m_data).substr(8), Text(digest));
  EXPECT_EQ(ReadFileBytes(port), m_data);
}

TEST_F(AgentPrintingIntegrationTest, RawJobRulesAndAJobThatWasNotCommitted) {
  EXPECT_EQ(Nack(134, "x"), "WinPrinterWrite: No file opened");
  EXPECT_EQ(Nack(131, ""), "WinPrinterClose: No file opened");
  // The comparison stops inside the printer's name, before the error text that depends on the
  // system.
  EXPECT_EQ(Nack(130, Text("Missing")).substr(0, 43), "WinPrinterOpen: Unable to open printer 'Mis");

  std::string port = m_root / "plain.prn";
  AddLocalPort(port);
  AddTestPrinter("Plain", port);
  EXPECT_EQ(Ack(130, Text("Plain")), "");
  EXPECT_EQ(Ack(131, ""), Text("d41d8cd98f00b204e9800998ecf8427e")) << "the MD5 of no bytes";
  EXPECT_EQ(Ack(130, Text("Plain")), "");
  // The refused second open must leave the first job as it was: the two writes that follow still
  // go to it and come out joined in the port's file.
  EXPECT_EQ(Nack(130, Text("Plain")), "WinPrinterOpen: A printer is already opened");
  EXPECT_EQ(Exchange(Frame(0, 134, "uncompressed ")), "");
  EXPECT_EQ(Exchange(Frame(0, 134, "bytes")), "");
  std::string digest = Ack(131, "");
  EXPECT_EQ(ReadFileBytes(port), "uncompressed bytes");
  EXPECT_EQ(digest, Text(Md5sum(port)));

  // A printer whose port refuses the job at its end: no digest of a job that did not print.
  int unused = FreePort();
  AddTcpPort("IP_refusing", "127.0.0.1", static_cast<DWORD>(unused));
  AddTestPrinter("Refusing", "IP_refusing");
  // The open succeeds and the write asks for no acknowledgement, so the failure first shows in the
  // reply to the close. A host has to read that reply before it counts the job as printed.
  EXPECT_EQ(Ack(130, Text("Refusing|doc")), "");
  EXPECT_EQ(Exchange(Frame(0, 134, "lost")), "");
  std::string refused = Nack(131, "");
  EXPECT_EQ(refused.substr(0, 32), "WinPrinterClose: EndDocPrinter: ") << refused;
  EXPECT_EQ(Ack(130, Text("Plain")), "") << "the refused job is closed";
  EXPECT_EQ(Ack(131, "").size(), 33u);
}

TEST_F(AgentPrintingIntegrationTest, NetworkPrinterToALoopbackListener) {
  int port = 0;
  int listener = ListenOnLoopback(port);
  ASSERT_GE(listener, 0);
  std::string received;
  // The listener has to be read while the engine sends, hence a thread of its own. It writes to
  // received by reference, so that string may be looked at after the join and not before.
  std::thread peer([&] { received = ReceiveAll(listener); });
  EXPECT_EQ(Nack(144, "x"), "NetPrinterWrite: No NetPrinter opened");
  EXPECT_EQ(Ack(140, Text("127.0.0.1:" + std::to_string(port) + "|")), "");
  EXPECT_EQ(Nack(140, Text("127.0.0.1:" + std::to_string(port) + "|")), "NetPrinterOpen: NetPrinter already opened");
  std::string sent;
  // Ten full chunks of 2000 bytes; m_data is over ten times longer, so none of them is short.
  for (size_t at = 0; at < 20000; at += 2000) {
    std::string chunk = m_data.substr(at, 2000);
    EXPECT_EQ(Exchange(Frame(0, 144, chunk)), "");
    sent += chunk;
  }
  // Closing ends the connection, which lets the peer finish reading; joining before this close
  // would wait for an end that has not come.
  EXPECT_EQ(Ack(141, ""), "");
  peer.join();
  close(listener);
  EXPECT_EQ(received, sent);
  EXPECT_EQ(Nack(141, ""), "NetPrinterClose: No NetPrinter opened");

  EXPECT_EQ(Nack(140, Text("/dev/lp0|")), "NetPrinterOpen: NetPrinter device '/dev/lp0' not supported");
  std::string refused = Nack(140, Text("127.0.0.1:" + std::to_string(FreePort()) + "|"));
  // This answer is about the connection and not about a printer already opened, so the failed open
  // before it left nothing open.
  EXPECT_EQ(refused.substr(0, 42), "NetPrinterOpen: Unable to connect to '127.") << refused;
}

TEST_F(AgentPrintingIntegrationTest, PrintersListIsCutAfterTheLastWholeItem) {
  EXPECT_EQ(Ack(120, Text("")), Text("")) << "no printers: the empty text";
  std::string port = m_root / "list.prn";
  AddLocalPort(port);
  // An item takes at least 55 characters (name, '!', comment), so 40 of them need at least 2200
  // and cannot fit in the 2000 bytes of a reply.
  for (int i = 0; i < 40; ++i) AddTestPrinter("Printer with a rather long name number " + std::to_string(i), port);
  std::string list = Ack(120, Text(""));
  ASSERT_FALSE(list.empty());
  EXPECT_LE(list.size(), 2000u);
  EXPECT_EQ(list.back(), '\0');
  std::string text = list.substr(0, list.size() - 1);
  // The final NUL was taken off above; a '!' before it shows that the cut fell between two items
  // and not inside one.
  EXPECT_EQ(text.back(), '!') << "ends with a whole item";
  EXPECT_EQ(text.substr(0, 55), "Printer with a rather long name number 0!a test printer");
  EXPECT_TRUE(Logged("printers list cut"));
}
