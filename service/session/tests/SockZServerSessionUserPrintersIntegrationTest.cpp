// A user's printers created (60) and removed (61, 62) through one server session on a loopback socket,
// against the spooler of the test's root: the port of the product's monitor, the printer of the default
// name format with the user's rights, the driver mapping, the removal texts and the saved parameters.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <vector>

#include "commonlibcpp/base/Printer.h"
#include "commonlibcpp/base/SecurityDescriptor.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/Accounts.h"
#include "platform/Registry.h"
#include "productcommon/common/PortConfig.h"
#include "service/session/tests/LoopbackSession.h"

namespace {

// Built on the first call and shared by the tests of this process. The appender is never deleted
// because the loggers keep using it, and adding it only once keeps each line from being captured
// twice. SetUp clears the texts, so a test sees its own lines only.
CCaptureAppender* Capture() {
  static CCaptureAppender* capture = [] {
    auto* appender = new CCaptureAppender("UserPrintersCapture", PRIORITY_ALL);
    for (const char* name : {"net.brevok.Trovanel.SockZ", "net.brevok.Trovanel.TrovanelSvc"}) {
      CLogger* log = CLogFactory::Instance().GetLogger(name);
      log->SetLevel(PRIORITY_DEBUG);
      log->AddAppender(appender);
    }
    return appender;
  }();
  return capture;
}

std::string Captured() {
  std::string all;
  for (const CString& text : Capture()->Texts()) all += std::string(text.GetString()) + "\n";
  return all;
}

// Fixture whose session serves a print peer. The helpers turn each request into one string, so a
// test compares the whole answer at once: "KO:" marks a request that failed as such, while a
// removal that was carried out badly comes back as an ordinary reply with an error text.
class UserPrintersSessionTest : public LoopbackSession {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    Capture()->Clear();
    SessionPeer peer;
    peer.printPeer = TRUE;
    StartSession(peer);
  }

  // The reply text, or "KO:" and the error text.
  std::string Create(const char* user, const char* driver, const std::string& parameters = "") {
    char reply[4096];
    int size = sizeof reply;
    // Session 3, "host1" and "LocalHP" return in the names the service builds: port
    // "TrovanelPort/<user>/3/host1" and the printer in m_printer.
    if (!m_sock.RequestCreateUserPrinter(user, "client1", 3, "host1", "LocalHP", driver, 0, "", parameters.c_str(), 4,
                                         0, reply, &size)) {
      return "KO:" + std::string(m_sock.GetLastError().GetString());
    }
    // strnlen stops at the returned size, so a reply without a terminating zero is not read past
    // its end.
    return std::string(reply, strnlen(reply, static_cast<size_t>(size)));
  }
  // Forced, with one wait pass (an idle queue is then seen empty).
  std::string DestroyAll(const char* user, const char* port = "", UINT wait = 1) {
    char reply[4096];
    int size = sizeof reply;
    if (!m_sock.RequestDestroyUserPrinters(user, user, 3, "host1", wait, 1, port, 0, reply, &size)) {
      return "KO:" + std::string(m_sock.GetLastError().GetString());
    }
    return std::string(reply, strnlen(reply, static_cast<size_t>(size)));
  }
  // The account and the user are separate arguments: the saved parameters test passes "root" and
  // "dom\alice", and the file is named after the user. With save set to 1 the reply carries the
  // file's path after a '|'.
  std::string DestroyOne(const char* account, const char* user, const char* printer, UINT save, UINT wait = 1) {
    char reply[4096];
    int size = sizeof reply;
    if (!m_sock.RequestDestroyUserPrinter(account, user, printer, wait, 1, save, reply, &size)) {
      return "KO:" + std::string(m_sock.GetLastError().GetString());
    }
    return std::string(reply, strnlen(reply, static_cast<size_t>(size)));
  }
  static bool PrinterExists(const std::string& name) {
    HANDLE h = nullptr;
    if (!OpenPrinter(name.c_str(), &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
  }
  // The access masks of the printer's ACEs by SID text.
  static std::map<std::string, ACCESS_MASK> Rights(const std::string& name) {
    std::map<std::string, ACCESS_MASK> rights;
    HANDLE h = nullptr;
    // Full access is asked for because reading the security descriptor needs more than the right
    // to print.
    PRINTER_DEFAULTS all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinter(name.c_str(), &h, &all)) return rights;
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    BOOL read = GetPrinter(h, 3, buffer.data(), 8192, &needed);
    ClosePrinter(h);
    if (!read) return rights;
    CSecurityDescriptor security(reinterpret_cast<PRINTER_INFO_3*>(buffer.data())->pSecurityDescriptor);
    DWORD count = 0;
    security.GetAceCount(count);
    for (DWORD i = 0; i < count; ++i) {
      PSID sid = nullptr;
      CString text;
      ACCESS_MASK mask = 0;
      if (security.GetAceSid(i, sid) && CSecurityDescriptor::SidToText(sid, text) && security.GetAceAccessMask(i, mask)) {
        // Several entries of one SID are merged into one mask; a SID met for the first time starts
        // at 0.
        rights[text.GetString()] |= mask;
      }
    }
    return rights;
  }

  const std::string m_printer = "Trovanel-LocalHP (on host1) in session 3";
};

TEST_F(UserPrintersSessionTest, CreationMakesThePortAndAPrinterOfTheUserAloneAndRemovalTakesBoth) {
  HKEY mapping = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel\\TrovanelSvc\\TrovanelDriverMapping",
                                          0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &mapping, nullptr));
  // The value's name is the client's driver and its data the server's; sizeof counts the closing
  // zero that REG_SZ data includes.
  const char server[] = "Raw Driver";
  RegSetValueEx(mapping, "HP Universal", 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof server);
  RegCloseKey(mapping);

  // The client's driver is mapped without case; the store's placeholder format gives way to the default.
  EXPECT_EQ("TrovanelPort/nobody/3/host1|" + m_printer, Create("nobody", "hp UNIVERSAL"));
  EXPECT_TRUE(CPortConfig::TrovanelSPortExists("TrovanelPort/nobody/3/host1"));
  std::map<std::string, ACCESS_MASK> rights = Rights(m_printer);
  // S-1-22-1-<uid> is Samba's form for a Unix user without a SID of its own; uid 65534 gives
  // "S-1-22-1-65534".
  std::string nobody = "S-1-22-1-" + std::to_string(getpwnam("nobody")->pw_uid);
  // PRINTER_ALL_ACCESS: the standard rights F0000h with administer (4) and use (8) give F000Ch.
  EXPECT_EQ(0xF000Cu, rights[nobody]);
  EXPECT_EQ(0u, rights.count("S-1-1-0")) << "Everyone has no entry";

  // The same printer again: the error names it after a '|'.
  std::string again = Create("nobody", "hp universal");
  EXPECT_NE(std::string::npos, again.find("] Unable to create printer '" + m_printer + "' (The printer already exists."))
      << again;
  EXPECT_NE(std::string::npos, again.find(").|" + m_printer)) << again;

  // The refused second creation must leave the first printer and its port in place, since this
  // removal still has to find both.
  EXPECT_EQ("all printers and associated port successfully removed", DestroyAll("nobody"));
  EXPECT_FALSE(PrinterExists(m_printer));
  EXPECT_FALSE(CPortConfig::TrovanelSPortExists("TrovanelPort/nobody/3/host1"));
}

TEST_F(UserPrintersSessionTest, RefusedRemovalsAnswerTheirErrorTexts) {
  // No such port: the monitor refuses its deletion.
  EXPECT_EQ("Error while destroying port and associated printer(s)", DestroyAll("nobody", "TrovanelPort/none"));
  EXPECT_EQ("Error while destroying printer", DestroyOne("nobody", "nobody", "No such printer", 0));

  // Forced without a wait pass: the printers go, but the queues were never seen empty.
  ASSERT_EQ("TrovanelPort/nobody/3/host1|" + m_printer, Create("nobody", "Raw Driver"));
  EXPECT_EQ("Error while destroying printer", DestroyOne("nobody", "nobody", m_printer.c_str(), 0, 0));
  EXPECT_FALSE(PrinterExists(m_printer));
  // The same name can be created again only because the printer did go, despite the error text of
  // the removal.
  ASSERT_EQ("TrovanelPort/nobody/3/host1|" + m_printer, Create("nobody", "Raw Driver"));
  EXPECT_EQ("Error while destroying port and associated printer(s)", DestroyAll("nobody", "", 0));
  EXPECT_FALSE(PrinterExists(m_printer));
}

TEST_F(UserPrintersSessionTest, SavedParametersLandInTheWorkFolderUnderANameWithoutSeparators) {
  ASSERT_EQ("TrovanelPort/nobody/3/host1|" + m_printer, Create("nobody", "Raw Driver"));
  // The account's own settings of the printer, which the saved file carries beside the printer's.
  HKEY modes = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_USERS, "S-1-5-18\\Printers\\DevModePerUser", 0, nullptr, 0,
                                          KEY_ALL_ACCESS, nullptr, &modes, nullptr));
  // Written before the removal, because the parameters are saved while the printer is being
  // removed.
  RegSetValueEx(modes, m_printer.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\x02"), 2);
  RegCloseKey(modes);
  // The backslash of "dom\alice" becomes '_', so the user's name stays part of the file name. The
  // printer appears under its client name "LocalHP", not under the long name in m_printer.
  std::string saved = Work() + "/dom_alice~-~LocalHP~-~PrinterConfig.tvc";
  EXPECT_EQ("Printers successfully removed|" + saved, DestroyOne("root", "dom\\alice", m_printer.c_str(), 1))
      << Captured();
  EXPECT_TRUE(std::filesystem::is_regular_file(saved));
  EXPECT_FALSE(PrinterExists(m_printer));
  // One entry exactly: the saved file, with no temporary file left beside it.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(Work()), std::filesystem::directory_iterator()));

  // A parameters file is taken from the work folder only, and never one another account made there.
  std::string outside = m_root / "outside.tvc", planted = Work() + "/planted~-~LocalHP~-~PrinterConfig.tvc";
  // Both copies have the content of the saved file, so only the folder and the owner can make the
  // difference below.
  std::filesystem::copy_file(saved, outside);
  std::filesystem::copy_file(saved, planted);
  // Giving a file to another uid needs root, so the test must run as root.
  ASSERT_EQ(0, chown(planted.c_str(), 65534, 65534));
  for (const std::string& file : {outside, planted, saved}) {
    Capture()->Clear();
    // Creation succeeds in all three passes: a refused parameters file costs the printer its
    // settings, not its existence. The log is cleared before each pass because the checks below
    // search all captured text, and an earlier pass's line would count for this one.
    ASSERT_EQ("TrovanelPort/root/3/host1|" + m_printer, Create("root", "Raw Driver", file));
    bool imported = Captured().find("from file '" + file + "' imported successfully") != std::string::npos;
    EXPECT_EQ(file == saved, imported) << Captured();
    EXPECT_EQ(file == outside, Captured().find("' refused: it is not in the work folder") != std::string::npos);
    EXPECT_EQ(file == planted, Captured().find("' refused: it belongs to another account") != std::string::npos);
    // Frees the printer's name for the next pass, which creates the same one.
    EXPECT_EQ("all printers and associated port successfully removed", DestroyAll("root"));
  }
}

TEST_F(UserPrintersSessionTest, TheUserPrintersListHoldsThePrintersTheUserMayUse) {
  ASSERT_EQ("TrovanelPort/nobody/3/host1|" + m_printer, Create("nobody", "Raw Driver"));
  AddLocalPort(m_root / "other.prn");
  AddTestPrinter("Not granted", m_root / "other.prn");
  {
    CPrinter other("Not granted");
    ASSERT_TRUE(other.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)));
    // Without Everyone's entry, "nobody" has no right left on this printer. The revocation is what
    // keeps it off the list, as both printers are local and would match the enumeration.
    ASSERT_TRUE(other.RevokeRightsOfSid("S-1-1-0"));
  }
  CPrinterArray printers;
  ASSERT_TRUE(m_sock.GetUserPrintersList("nobody", "", printers, 0, "127.0.0.1", "", PRINTER_ENUM_LOCAL))
      << m_sock.GetLastError().GetString();
  // Asserted, not expected, because the lines below read the first element.
  ASSERT_EQ(1, printers.GetSize());
  EXPECT_EQ(CString(m_printer.c_str()), printers[0].PrinterName);
  EXPECT_EQ(CString("TrovanelPort/nobody/3/host1"), printers[0].PortName);
}

}  // namespace
