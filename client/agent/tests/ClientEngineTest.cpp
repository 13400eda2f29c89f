// The channel protocol and the file, folder, drive, log and version commands through the engine's
// message entry, as a front end delivers messages.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "client/agent/ClientSettings.h"
#include "client/agent/tests/EngineFixture.h"
#include "platform/tests/WaitUntil.h"
#include "commonlibcpp/log/LogFactory.h"

namespace {

// Least significant byte first, as the numbers in most payloads here are laid out: 800 = 0x320
// becomes 20 03 00 00. The words of the frame header go the other way round.
std::string LE32(DWORD v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// Six bytes: a 4-byte offset and a 2-byte maximum length. ReadRequest(0, 8192) is 00 00 00 00 00
// 20.
std::string ReadRequest(DWORD offset, WORD maximum) {
  return LE32(offset) + std::string{char(maximum), char(maximum >> 8)};
}

// Stands in for the print side. Each call adds its kind and length or text to one string, so a
// single comparison checks which handlers ran, in which order and how often. The results 11 and 12
// differ so that the value returned by Deliver also tells the handlers apart.
class RecordingParser : public CPrintRequestParser {
 public:
  int ParseDatasV10(const BYTE*, WORD length) override { return calls += "V1:" + std::to_string(length) + ";", 11; }
  int ParseDatasV20(const BYTE*, WORD length) override { return calls += "V2:" + std::to_string(length) + ";", 12; }
  BOOL ParsePrintCommand(LPCTSTR text, int) override { return calls += std::string("P:") + text + ";", TRUE; }
  std::string calls;
};

}  // namespace

class ClientEngineTest : public EngineFixture {
 protected:
  std::string Work(const std::string& name) const { return m_workDir + "/" + name; }
};

TEST_F(ClientEngineTest, GetVersionUnknownCommandsAndBadFrames) {
  // Header words have their high byte first: 0x0300, the acknowledgement flag, the command and the
  // payload size. The reply's size 9 is the 8 characters of the version and a NUL, 17 bytes with
  // the header. The literal is split before the 4 because "\x094" would be read as one escape.
  EXPECT_EQ(Exchange(std::string("\x03\x00\x00\x01\x00\x09\x00\x00", 8)), std::string("\x03\x00\x00\x01\x00\x09\x00\x09"
                                                                                      "4.7.0220\0",
                                                                                      17));

  // In a reply the second word is the outcome, 0 for a failure. 0x012C is command 300, and 0x001D
  // = 29 counts the 28 characters of the text and the NUL.
  EXPECT_EQ(Exchange(Frame(1, 300, Text(""))),
            std::string("\x03\x00\x00\x00\x01\x2C\x00\x1D", 8) + Text("Command not recognized '300'"));
  EXPECT_EQ(Exchange(Frame(0, 300, "")), "") << "no acknowledgement asked, none given";
  EXPECT_TRUE(Logged("Command not recognized '300'"));

  // Announced sizes that differ from what arrived run no command.
  std::string expected = std::string("\x03\x00\x00\x00\x00\x0A\x00\x14", 8) + Text("Bad VC datas format");
  // 50 bytes arrive, announced first as 100 and then as 20. The second case matters because a
  // usable name of 20 characters is there: running the command on the announced part would create
  // the file looked for below.
  EXPECT_EQ(Exchange(Frame(1, 10, std::string(50, 'a'), 100)), expected);
  EXPECT_EQ(Exchange(Frame(1, 10, std::string(50, 'a'), 20)), expected);
  EXPECT_FALSE(std::filesystem::exists(m_workDir + "/" + std::string(20, 'a')));
  EXPECT_EQ(Exchange(Frame(0, 10, std::string(50, 'a'), 100)), "");

  // Too short for a header, a version word 0x0301, an '&' too far: bad formats without reply.
  EXPECT_EQ(Deliver(std::string("\x03\x00", 2)), 0);
  EXPECT_EQ(Exchange(std::string("\x03\x01\x00\x01\x00\x09\x00\x00", 8)), "");
  EXPECT_EQ(Deliver("abcdef&x"), 0);
  EXPECT_TRUE(Logged("Bad VC datas format's dump"));
}

// The place of the separator picks the handler. An '&' among the first six characters means the
// first form, a '?' at the third character the second form; other messages are taken as channel
// frames. Without a parser the print forms are refused with 0.
TEST_F(ClientEngineTest, MessageKindsGoToThePrintRequestSide) {
  EXPECT_EQ(Deliver("1&folder&file"), 0) << "no print queue: refused";
  RecordingParser parser;
  m_engine->SetPrintRequestParser(&parser);
  EXPECT_EQ(Deliver("1&folder&file"), 11);
  EXPECT_EQ(Deliver("ab?query"), 12);
  // Here the '&' is the sixth character, the last place accepted; one further, in the next line,
  // the parser is not called.
  EXPECT_EQ(Deliver("12345&x"), 11);
  EXPECT_EQ(Deliver("123456&x"), 0);
  EXPECT_EQ(Send(60, Text("2?print")).substr(0, 4), std::string("\x03\x00\x00\x01", 4));
  // The lengths count the characters without a NUL, 13 for "1&folder&file". The message sent
  // before the parser was set and the refused one leave no trace. The last entry came through
  // command 60, which carries a print command inside a frame.
  EXPECT_EQ(parser.calls, "V1:13;V2:8;V1:7;P:2?print;");
}

TEST_F(ClientEngineTest, OnlyTheLastOfTwoRepliesIsSent) {
  // Deliver does not collect the reply, so the error text for command 300 is still waiting when
  // the next command answers. The newer reply replaces it and a log line records the loss.
  Deliver(Frame(1, 300, ""));
  EXPECT_EQ(Exchange(Frame(1, 9, "")).substr(0, 8), std::string("\x03\x00\x00\x01\x00\x09\x00\x09", 8));
  EXPECT_TRUE(Logged("VCBuffer not empty"));
  // A further exchange gives 17 bytes, one version reply, so nothing of the dropped text is left
  // over.
  EXPECT_EQ(Exchange(Frame(1, 9, "")).size(), 17u);
}

// A reply's payload holds at most 2000 bytes, NUL included, and 2000 is the 0x07D0 of the size
// field. With a name of 2500 characters the cut falls inside the name, so the closing quote and
// the system's reason are lost, but the text still ends with a NUL.
TEST_F(ClientEngineTest, LongErrorTextsAreCutTo1999Characters) {
  std::string path = Work(std::string(2500, 'n'));
  std::string reply = Send(11, Text(path));
  ASSERT_EQ(reply.size(), 8u + 2000u);
  EXPECT_EQ(reply.substr(6, 2), std::string("\x07\xD0", 2));
  EXPECT_EQ(reply.substr(8, 40), "FileOpen: Unable to open file '" + m_workDir.substr(0, 9));
  EXPECT_EQ(reply.back(), '\0');
}

TEST_F(ClientEngineTest, WorkFileRoundTrip) {
  // The variable and the backslash are resolved before use: the error text below shows the path as
  // Work("doc.pdf"), with a slash.
  std::string path = "%TROVANELWORKDIR%\\doc.pdf";
  EXPECT_EQ(Ack(10, Text(path)), "");
  EXPECT_EQ(Ack(13, "hello"), "");
  // A read the system refuses (the file is open for writing) answers its text; the engine goes on.
  EXPECT_EQ(Nack(14, ReadRequest(0, 10)).substr(0, 10), "FileRead: ");
  // One file can be open at a time, and a refused create leaves it open: the close that follows
  // succeeds once and fails the second time.
  EXPECT_EQ(Nack(10, Text(path)), "FileCreate: A file is already opened (" + Work("doc.pdf") + ")");
  EXPECT_EQ(Ack(12, ""), "");
  EXPECT_EQ(Nack(12, ""), "FileClose: No file opened");
  EXPECT_EQ(Nack(19, ""), "FileGetSize: No file opened");

  EXPECT_EQ(Ack(11, Text(path)), "");
  // The size is 8 bytes with the most significant first, unlike the little-endian offset of a read
  // request.
  EXPECT_EQ(Ack(19, ""), std::string("\0\0\0\0\0\0\0\x05", 8));
  // The file holds 5 bytes: from offset 1 there are 4 left, however many are asked for. An offset
  // past the end, such as 9, gives an empty success and not an error, which is how a host notices
  // the end.
  EXPECT_EQ(Ack(14, ReadRequest(1, 100)), "ello");
  EXPECT_EQ(Ack(14, ReadRequest(9, 100)), "");
  // One byte cannot hold the 6 bytes of a read request.
  EXPECT_EQ(Nack(14, "\x01"), "FileRead: Bad VC datas format");
  EXPECT_EQ(Nack(17, std::string(48, '\0')).substr(0, 37), "FileSetTime: Unable to set file time ");

  std::string times = Ack(18, "");
  // Three times of 16 bytes, each made of eight little-endian words: year, month, day of the week,
  // day, hour, minute, second and milliseconds. In the stamp below, E4 07 is 0x07E4 = 2020.
  ASSERT_EQ(times.size(), 48u);
  EXPECT_EQ(Ack(12, ""), "");

  // Times written through a file opened for writing come back unchanged.
  std::string stamp = {char(0xE4), 7, 3, 0, 2, 0, 17, 0, 8, 0, 9, 0, 10, 0, 0, 0};  // 2020-03-17 08:09:10 UTC
  EXPECT_EQ(Ack(10, Text(Work("stamped"))), "");
  EXPECT_EQ(Ack(17, stamp + stamp + stamp), "");
  std::string read = Ack(18, "");
  // The last write is the third time, so it starts at 2 * 16 = 32.
  EXPECT_EQ(read.substr(32, 16), stamp) << "last write";
  EXPECT_EQ(Ack(12, ""), "");

  // FileCreate empties an existing file.
  EXPECT_EQ(Ack(10, Text(path)), "");
  EXPECT_EQ(Ack(19, ""), std::string(8, '\0'));
  EXPECT_EQ(Ack(12, ""), "");
}

TEST_F(ClientEngineTest, FoldersExistenceMovesAndDeletes) {
  // One command makes the missing parents too. Existence is answered as a 4-byte 1 or 0, and the
  // file question gives 0 for a folder.
  EXPECT_EQ(Ack(30, Text(Work("a/b/c"))), "");
  EXPECT_EQ(Ack(32, Text(Work("a/b/c"))), LE32(1));
  EXPECT_EQ(Ack(20, Text(Work("a/b/c"))), LE32(0));
  std::ofstream(Work("a/b/c/f")) << "x";
  EXPECT_EQ(Ack(20, Text(Work("a/b/c/f"))), LE32(1));
  std::string notEmpty = "DirRemove: Unable to remove directory '" + Work("a/b/c") + "' (";
  EXPECT_EQ(Nack(31, Text(Work("a/b/c"))).substr(0, notEmpty.size()), notEmpty);
  // The new name comes first and the old one second. The move also empties a/b/c, without which
  // its removal at the end would fail as it did just above.
  EXPECT_EQ(Ack(16, Text(Work("g")) + Text(Work("a/b/c/f"))), "");
  EXPECT_TRUE(std::filesystem::exists(Work("g")));
  EXPECT_EQ(Nack(16, Text(Work("h")) + Text(Work("missing"))).substr(0, 30), "FileMove: Unable to move file ");
  EXPECT_EQ(Ack(15, Text(Work("g"))), "");
  EXPECT_EQ(Nack(15, Text(Work("g"))).substr(0, 38), "FileDelete: Unable to delete file '" + m_workDir.substr(0, 3));
  EXPECT_EQ(Ack(31, Text(Work("a/b/c"))), "");
}

TEST_F(ClientEngineTest, PathsOutsideTheWorkFolderAreRefused) {
  std::filesystem::create_directories(m_root / "outside");
  // Paths are judged by where they lead, not by how they are spelled: one link leads to an
  // existing folder outside, the other to a file that does not exist yet and that a create through
  // the link would make.
  ASSERT_EQ(symlink((m_root / "outside").c_str(), Work("link").c_str()), 0);
  ASSERT_EQ(symlink((m_root / "outside/none").c_str(), Work("dangling").c_str()), 0);
  // The system's text followed by its error code, in decimal and in hexadecimal.
  const std::string denied = "(Access is denied. (5/00000005h))";
  struct Case {
    WORD command;
    std::string path, expected;
  } cases[] = {
      {10, "%TROVANELWORKDIR%/../x", "FileCreate: Unable to create file '" + m_workDir + "/../x' " + denied},
      {10, "/etc/passwd", "FileCreate: Unable to create file '/etc/passwd' " + denied},
      {10, "relative.txt", "FileCreate: Unable to create file 'relative.txt' " + denied},
      {10, Work("link/x"), "FileCreate: Unable to create file '" + Work("link/x") + "' " + denied},
      {10, Work("dangling"), "FileCreate: Unable to create file '" + Work("dangling") + "' " + denied},
      {11, "/etc/passwd", "FileOpen: Unable to open file '/etc/passwd' " + denied},
      {15, "%TROVANELWORKDIR%\\..\\x", "FileDelete: Unable to delete file '" + m_workDir + "\\..\\x' " + denied},
      {20, "/etc/passwd", "FileExists: Access is denied. (5/00000005h)"},
      {30, "/tmp/x", "DirCreate: Unable to create directory '/tmp/x' " + denied},
      {31, Work("link"), "DirRemove: Unable to remove directory '" + Work("link") + "' " + denied},
      {32, "/", "DirExists: Access is denied. (5/00000005h)"},
  };
  // The two existence commands answer with an error here too and not with 0, so a refused path is
  // not mistaken for a missing one.
  for (const Case& c : cases) EXPECT_EQ(Nack(c.command, Text(c.path)), c.expected) << c.path;
  EXPECT_EQ(Nack(16, Text("/tmp/moved") + Text(Work("x"))).substr(0, 30), "FileMove: Unable to move file ");
  // The replies alone would not show a file made before the refusal, so the link targets are
  // checked as well.
  EXPECT_FALSE(std::filesystem::exists(m_root / "outside/x"));
  EXPECT_FALSE(std::filesystem::exists(m_root / "outside/none"));
  EXPECT_TRUE(Logged("lies outside the client work folder"));
}

TEST_F(ClientEngineTest, LogAliasReadsTheCurrentLogUpToItsSizeAtOpen) {
  std::string log = Work("TrovanelClient.1.test.log");
  std::string content(3000, 'L');
  // A distinct beginning makes the first block recognisable; with nothing but 'L' a read from a
  // wrong offset would look the same.
  content.replace(0, 10, "first line");
  std::ofstream(log) << content;
  m_context.SetLogFileName(log.c_str());

  // The alias is matched without regard to case and opens the file set in the context, whatever
  // its path.
  EXPECT_EQ(Ack(11, Text("$$trovanelCLIENTlogfile$$")), "");
  // 8192 bytes are asked for, but a reply carries at most 2000, so a host has to go on from the
  // offset it has reached.
  std::string start = Ack(14, ReadRequest(0, 8192));
  EXPECT_EQ(start, content.substr(0, 2000));
  EXPECT_TRUE(Logged("Read max length > buffer size --> new max length:2000"));
  std::ofstream(log, std::ios::app) << "grown";
  // The file now has 3005 bytes, but the limit taken at the open is 3000, so 100 bytes come back
  // and "grown" is left out. The engine logs its own reads, and a limit that moved with the file
  // would keep a host reading.
  EXPECT_EQ(Ack(14, ReadRequest(2900, 500)), content.substr(2900));
  EXPECT_TRUE(Logged("Read file size is limited to 3000"));
  EXPECT_EQ(Ack(14, ReadRequest(3000, 100)), "");
  // In 32 bits 0xFFFFFFF0 + 0x100 wraps to 0xF0, which is below 3000; a limit test on that sum
  // would let the read through.
  EXPECT_EQ(Ack(14, ReadRequest(0xFFFFFFF0u, 0x100)), "") << "no wrap past the limit";
  // A second open is refused and the first file's limit stays.
  EXPECT_EQ(Nack(11, Text(Work("other"))), "FileOpen: A file is already opened (" + log + ")");
  EXPECT_EQ(Ack(14, ReadRequest(2990, 100)), content.substr(2990));
  EXPECT_EQ(Ack(12, ""), "");
}

TEST_F(ClientEngineTest, FileExecuteIsOffUnlessTheMachineAllowsIt) {
  std::string marker = Work("ran");
  std::string command = "/usr/bin/touch " + marker;
  // The payload is two texts, each with its NUL: the command and the folder to run it in.
  EXPECT_EQ(Nack(70, Text(command) + Text(m_workDir)), "FileExecute: Unable to execute command '" + command + "'");
  EXPECT_TRUE(Logged("AllowFileExecute is off"));
  ASSERT_TRUE(RegSetHKCUTrovanelClientAllowFileExecute(1));
  EXPECT_EQ(Nack(70, Text(command) + Text(m_workDir)).substr(0, 12), "FileExecute:") << "a user value has no effect";

  // The same engine refused a moment ago, so the machine value is looked up for each command and a
  // change takes effect without a restart.
  ASSERT_TRUE(RegSetHKLMTrovanelClientAllowFileExecute(1));
  // No shell: the ';' is an argument of touch, not a second command.
  std::string withSeparator = command + " ; " + Work("second");
  EXPECT_EQ(Ack(70, Text(withSeparator) + Text(m_workDir)), "");
  // touch makes its files one after the other: wait for the last one asked for.
  WaitUntil([&] { return std::filesystem::exists(Work("second")); });
  EXPECT_TRUE(std::filesystem::exists(marker));
  // The ';' was given without a path, so finding it in the work folder also shows that the second
  // text became the program's current folder.
  EXPECT_TRUE(std::filesystem::exists(m_workDir + "/;"));
  EXPECT_EQ(Nack(70, Text("/nonexistent/program") + Text("")),
            "FileExecute: Unable to execute command '/nonexistent/program'");
}

TEST_F(ClientEngineTest, DrivesLogLinesAndShortPayloads) {
  std::string drives = Ack(90, Text(""));
  // One 4-byte number for each letter from A to Z, 26 * 4 = 104 bytes, without a count or a final
  // NUL.
  ASSERT_EQ(drives.size(), 104u);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(drives.substr(4 * i, 4), LE32(1)) << char('A' + i);

  // A 4-byte level comes first and the text after it. A line whose level is switched off is still
  // acknowledged, so the reply does not tell whether anything was written.
  EXPECT_EQ(Ack(80, LE32(9998) + Text("from the host")), "");
  EXPECT_TRUE(Logged("from the host"));
  EXPECT_EQ(Ack(80, LE32(800) + "traced"), "") << "a text without NUL ends with the payload";
  EXPECT_FALSE(Logged("traced\n")) << "Trace is below the logger's Debug level";
  // Two bytes are too few for the level, so the payload is refused before any text is looked for.
  EXPECT_EQ(Nack(80, "\x01\x02"), "WriteLog: Bad VC datas format");
}

// Joins two parts tested separately: the logging configuration puts the name of its file in the
// context, and the alias opens that file while the logger still has it open for writing.
TEST_F(ClientEngineTest, LogAliasReadsTheRunLogOfTheLoggingConfiguration) {
  ScopedEnv profile("USERPROFILE", (m_root / "home").c_str());
  ScopedEnv search("LOG4CPP_CONFIG_PATH", (m_root / "none").c_str());
  CString errors;
  ASSERT_TRUE(m_context.ConfigureLogging("agenttest", "test", errors)) << errors.GetString();
  m_context.GetLogger()->Error("first line of the run");  // Error lines reach the file at once
  EXPECT_EQ(Ack(11, Text("$$TrovanelClientLogFile$$")), "");
  std::string start = Ack(14, ReadRequest(0, 8192));
  EXPECT_NE(start.find(" [ERROR] first line of the run "), std::string::npos) << start;
  // The file may be longer than one reply and may have gained lines since, so the comparison
  // covers the length that was read.
  EXPECT_EQ(start, ReadFileBytes(m_context.GetLogFileName().str()).substr(0, start.size()));
  CString stopErrors;
  // The log factory is shared by the whole process; its appenders are stopped here so that they do
  // not go on writing to this test's file.
  CLogFactory::Instance().StopAppenders(stopErrors);
}
