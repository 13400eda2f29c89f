// TrovanelAdm's setup mode run as a program in a root of the test's own, with recording stub scripts,
// and the close requests of the uninstallation received by listeners of the test.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/StoredValue.h"
#include "console/setup/tests/SetupFixture.h"
#include "platform/tests/OtherAccount.h"
#include "productcommon/common/ConverterUidRange.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

namespace {

namespace fs = std::filesystem;

// Runs the setup as a child process in a root made for the test and judges it by its exit status,
// its output, its logs, the registry and the files it leaves. The fixture fills a support folder
// with small scripts that append their name and arguments to one record file, so a test can read
// back which scripts ran, in what order and with which folders. Many tests then spoil a single
// thing, such as an argument, an owner, a mode or a link, and expect the run to stop there. Status
// 0 means success, 1 a step that failed or was refused, and 2 a command line that was refused.
// Several tests change owners or switch to another account and so need to run as root.
const char* const kScripts[] = {"TrovanelArchive_Install", "TrovanelMon_Install",   "TrovanelSvc_Install",
                                "TrovanelThin_Install",    "TrovanelArchive_Uninstall", "TrovanelMon_Uninstall",
                                "TrovanelSvc_Uninstall",   "TrovanelThin_Uninstall"};

// The folders live in the fixture's root and the installed program works on the same root, so the
// tests can read its registry values with the product's own functions from within the test
// process.
class SetupCommandLineTest : public SetupFixture {
 protected:
  void SetUp() override {
    // Both folder names contain a space, so a script call or a menu entry that did not quote them
    // would split the path and fail the comparison with the record.
    m_install = Folder("opt/Trovanel Server");
    m_support = Folder("media/setup files");
    m_record = m_root / "record.txt";
    for (const char* script : kScripts) {
      // Each script writes one line, name|count|first|second. The record's path is fixed when the
      // script is written, while $#, $1 and $2 are filled in when it runs. Appending keeps the
      // lines in the order in which the scripts ran.
      WriteText(m_support + "/" + script + ".sh",
                std::string("#!/bin/sh\nprintf '%s|%s|%s|%s\\n' ") + script + " \"$#\" \"$1\" \"$2\" >> '" + m_record +
                    "'\n",
                0755);
    }
    for (const char* file : {"TrovanelUSR.exe", "TrovanelSendTo.exe", "TrovanelCopy.exe", "TrovanelMonMngr.exe",
                             "TrovanelUtil.exe", "TrovanelMobileServer.sh"}) {
      // A short text is enough, since the tests look at whether these files are copied and with
      // which mode.
      WriteText(m_support + "/" + file, "program");
    }
  }

  // The list is taken by value because the program's path is put in front of it. The result is the
  // program's exit status.
  int Adm(std::vector<std::string> arguments, std::string* output = nullptr) {
    arguments.insert(arguments.begin(), TROVANEL_ADM_PROGRAM);
    return Run(arguments, output);
  }

  // If no script has run there is no record file; the stream then fails at the first read and the
  // list stays empty, so "nothing ran" needs no special case.
  std::vector<std::string> Recorded() {
    std::vector<std::string> lines;
    std::ifstream file(m_record);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  // Builds the line a script is expected to record: its name, exactly two arguments, the install
  // folder and then the support folder.
  std::string Script(const char* name) { return std::string(name) + "|2|" + m_install + "|" + m_support; }
  std::string AdmLog() { return ReadFileBytes(m_root / "var/log/trovanel/TrovanelAdmLogDir/TrovanelAdm.log"); }
  std::string Events() { return ReadFileBytes(m_root / "var/log/trovanel/events.log"); }

  std::string m_install, m_support, m_record;
};

TEST_F(SetupCommandLineTest, InstallRunsTheScriptsInOrderWithBothFoldersAndMarksTheModules) {
  std::string output;
  // The second option is written with a slash and in capitals, and has to work like the dashed
  // form.
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1", "/REGISTERTROVANELS", "1",
                 "-registerTrovanelArchive", "0"},
                &output),
            0)
      << output << AdmLog();
  // The scripts run in the setup's own order. The monitor's script runs although no option names
  // it, and the archive's does not, because its value is 0.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{Script("TrovanelThin_Install"), Script("TrovanelMon_Install"),
                                                   Script("TrovanelSvc_Install")}));
  EXPECT_EQ(CTrovanelCommon::IsTrovanelThinInstalled(), 1u);
  EXPECT_EQ(CTrovanelCommon::IsTrovanelSInstalled(), 1u);
  EXPECT_EQ(CTrovanelCommon::IsTrovanelArchiveInstalled(), 0u) << "0 selects nothing";
  EXPECT_EQ(RegGetHKLMTrovanelInstallDir(), m_install.c_str());
  std::string events = Events();
  EXPECT_NE(events.find("Trovanel Administrator\t0\t1\tInstallation started for Trovanel-4.7.0220[Aug 11 2020-13:47:13]"),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("Installation finished for Trovanel-4.7.0220[Aug 11 2020-13:47:13]"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat((m_install + "/TrovanelUSR.exe").c_str(), &info), 0);
  // The mask covers the set-user-ID, set-group-ID and sticky bits too, so the comparison also
  // proves that none of them is set.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_TRUE(fs::exists(m_root / "usr/local/share/applications/Brevok/Trovanel Server/Uninstall Trovanel.desktop"));
  EXPECT_TRUE(fs::exists(m_root / "etc/xdg/autostart/TrovanelServer.desktop"));
}

TEST_F(SetupCommandLineTest, TheMobileServerGetsItsPamServiceAndAnEditedOneIsKept) {
  fs::path service = m_root / "etc/pam.d/trovanel";
  std::string output;
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelMobile", "1"}, &output), 0) << output << AdmLog();
  EXPECT_EQ(ReadFileBytes(service), "@include /etc/pam.d/common-auth\n@include /etc/pam.d/common-account\n");
  struct stat info {};
  ASSERT_EQ(stat(service.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  // Opening the stream empties the file, so it now holds this single line. If the second
  // installation wrote its default text again, the comparison below would show it.
  std::ofstream(service) << "auth required pam_unix.so\n";
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelMobile", "1"}, &output), 0) << output << AdmLog();
  EXPECT_EQ(ReadFileBytes(service), "auth required pam_unix.so\n");
  EXPECT_NE(AdmLog().find("already exists: kept"), std::string::npos);
}

// An account holding a uid of the converters' reserved range is named by the mobile module's
// installation, which still succeeds.
TEST_F(SetupCommandLineTest, TheMobileServerNamesAnAccountInTheConvertersUidRange) {
  // useradd works on the real machine's accounts, not on the test's root, so the test needs root's
  // rights and has to clean up after itself.
  if (geteuid() != 0) GTEST_SKIP() << "accounts are made by root only";
  // This is the last uid of the range, base + count - 1 = 1883242495, so a check that stopped one
  // short would miss the account. The process id in the name keeps it apart from other accounts.
  std::string name = "tvs" + std::to_string(getpid()), uid = std::to_string(CONVERTER_UID_BASE + CONVERTER_UID_COUNT - 1);
  // The account gets no home folder and no group of its own. -l keeps it out of the lastlog, a
  // file indexed by uid that would seem huge with a uid this high.
  ASSERT_EQ(Run({"useradd", "-M", "-N", "-l", "-s", "/usr/sbin/nologin", "-u", uid, name}), 0);
  std::string output;
  int status = Adm({"-install", m_install, m_support, "-registerTrovanelMobile", "1"}, &output);
  // Removed before the first check, with the status already saved, so that a failing expectation
  // leaves no account behind.
  Run({"userdel", name});
  EXPECT_EQ(status, 0) << output << AdmLog();
  EXPECT_NE(output.find("TrovanelAdm: The converters' reserved uid range 1879048192-1883242495 holds "),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("user '" + name + "' (uid " + uid + ")"), std::string::npos) << output;
  EXPECT_NE(AdmLog().find("MessageBox[TrovanelAdm]: The converters' reserved uid range"), std::string::npos);
}

// The whole line is checked before anything is done: a refused argument leaves everything as it was,
// and the usage goes to standard error.
TEST_F(SetupCommandLineTest, ArgumentErrorsStopBeforeAnythingRuns) {
  // Gives the registry a value that can be lost: a case that cleaned the registry or stored its
  // new database name before the refusal would change the snapshot.
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBName("kept"));
  auto before = RegistrySnapshot("Software\\Brevok");
  // "I" and "S" are no existing folders, yet the expected message is about the argument behind
  // them. "10" shows that a value is not accepted for its first digit, and 99999 and 0 lie on
  // either side of the port range. In the last rows valid options come before the bad one and must
  // not have been carried out.
  struct {
    std::vector<std::string> arguments;
    std::string text;
  } cases[] = {
      {{"-install", "I"}, "TrovanelAdm: support dir. not specified"},
      {{"-install", "I", "S", "install"}, "TrovanelAdm: no option char 'install'"},
      {{"-install", "I", "S", "-frobnicate"}, "TrovanelAdm: bad option '-frobnicate'"},
      {{"-install", m_install, m_support, "-registerTrovanelS", "abc"},
       "TrovanelAdm: -registerTrovanelS: 'abc' is not 0 or 1"},
      {{"-install", m_install, m_support, "-registerTrovanelThin", "10"},
       "TrovanelAdm: -registerTrovanelThin: '10' is not 0 or 1"},
      {{"-install", m_install, m_support, "-registerTrovanelMobile", "1", "-mobileAPIListenPort", "99999"},
       "TrovanelAdm: -mobileAPIListenPort: '99999' is not a port (1 to 65535)"},
      {{"-install", m_install, m_support, "-registerTrovanelMobile", "1", "-mobileHTTPSListenPort", "0"},
       "TrovanelAdm: -mobileHTTPSListenPort: '0' is not a port (1 to 65535)"},
      {{"-install", m_install, m_support, "-registerTrovanelThin", "1", "-addPrinter", "yes", m_install, m_support,
        "driver", "printer", "Thin"},
       "TrovanelAdm: -addPrinter: 'yes' is not 0 or 1"},
      // Options carried out at once wait for the whole line.
      {{"-cleanRegister", "-dbPassword", "s3cret", "-dbName", "other", "-registerShortcuts", "-registerTrovanelD", "2"},
       "TrovanelAdm: -registerTrovanelD: '2' is not 0 or 1"},
      {{"-dbName", "other", "-nosuch"}, "TrovanelAdm: bad option '-nosuch'"},
  };
  for (const auto& c : cases) {
    // The order of the redirections matters: standard error is joined to the captured output
    // first, and only then is standard output thrown away, so the text holds standard error alone.
    // The shell takes the program's path as $0 and the case's arguments as $@.
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null", TROVANEL_ADM_PROGRAM};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string errors;
    EXPECT_EQ(Run(argv, &errors), 2) << c.text;
    EXPECT_NE(errors.find(c.text), std::string::npos) << errors;
    EXPECT_NE(errors.find("Error during parsing command line arguments"), std::string::npos);
    EXPECT_NE(errors.find("usage: TrovanelAdm [option...]"), std::string::npos) << errors;
  }
  // One comparison after the loop covers all the cases, as each of them ought to leave the
  // registry alone.
  EXPECT_EQ(RegistrySnapshot("Software\\Brevok"), before);
  EXPECT_FALSE(fs::exists(m_record));
  EXPECT_EQ(Events().find("Installation started"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(m_install)) << "nothing copied";
  // One of the refused lines asks for the shortcuts, so the whole root is searched for a menu or
  // autostart entry.
  for (const auto& entry : fs::recursive_directory_iterator(m_root.Path())) {
    EXPECT_NE(entry.path().extension(), ".desktop") << entry.path();
  }
  std::string output;
  // Here the value is missing altogether, not wrong. The status is 2 as well, but the reason goes
  // to the log and not to the output.
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelD"}, &output), 2);
  EXPECT_EQ(output.find("register value not specified"), std::string::npos) << "logged only, no box";
  EXPECT_NE(AdmLog().find("register value not specified"), std::string::npos);
  EXPECT_FALSE(fs::exists(m_record));
  EXPECT_EQ(Events().find("Installation started"), std::string::npos);
}

// --help and --version answer any account without the start-up; folders that do not exist are refused
// as a bad value.
TEST_F(SetupCommandLineTest, HelpVersionAndMissingFolders) {
  for (const char* help : {"--help", "-h", "/HELP"}) {
    std::string output;
    EXPECT_EQ(Adm({help}, &output), 0) << help;
    // Searching backwards from position 0 can match only at the start, so the usage must be the
    // very first thing printed.
    EXPECT_EQ(output.rfind("usage: TrovanelAdm [option...]", 0), 0u) << output;
    for (const char* option : {"-install <install dir> <support dir>", "-addPrinter <create 0|1>", "-dbPasswordFile",
                               "visible to every account"}) {
      EXPECT_NE(output.find(option), std::string::npos) << option;
    }
  }
  std::string output;
  for (const char* option : {"-h", "--version"}) {
    // Help and version are refused in company, even when the rest of the line is a valid
    // installation. That keeps a mistyped installation from ending with status 0 and nothing done.
    EXPECT_EQ(Adm({option, "-install", m_install, m_support}, &output), 2);
    EXPECT_NE(output.find(std::string("TrovanelAdm: '") + option + "' takes no other argument\nusage: TrovanelAdm"),
              std::string::npos)
        << output;
  }
  EXPECT_EQ(Adm({"--version"}, &output), 0);
  EXPECT_EQ(output, "TrovanelAdm version 4.7.0220\n");
  EXPECT_EQ(Adm({"-v"}, &output), 0);
  // Has to come before the runs below, which do go through the start-up and may make the log
  // folder. It covers the refused combinations above as well.
  EXPECT_FALSE(fs::exists(m_root / "var/log/trovanel/TrovanelAdmLogDir")) << "no start-up for these";

  // In the first pair both folders are missing and the install folder is the one named; in the
  // second only the support folder is missing.
  for (const auto& folders : {std::vector<std::string>{"/nonexistent", "/nonexistent"},
                              std::vector<std::string>{m_install, m_root / "no support"}}) {
    for (const char* option : {"-install", "-uninstall"}) {
      EXPECT_EQ(Adm({option, folders[0], folders[1], "-registerTrovanelS", "1"}, &output), 2) << option;
      std::string missing = folders[0] == m_install ? folders[1] : folders[0];
      EXPECT_NE(output.find("TrovanelAdm: folder '" + missing + "' does not exist"), std::string::npos) << output;
    }
  }
  EXPECT_FALSE(fs::exists(m_record));
  EXPECT_EQ(CTrovanelCommon::IsTrovanelSInstalled(), 0u);
}

// The archive password from a file only its owner may read, or from standard input, is stored as the
// one of the command line.
TEST_F(SetupCommandLineTest, ThePasswordFromAFileOrStandardInputIsStoredAsFromTheCommandLine) {
  // Reads the stored value back and decrypts it. A value that cannot be decrypted gives an empty
  // text, which equals none of the expected passwords.
  auto stored = [] {
    CString password;
    return DecryptValue(RegGetHKLMTrovanelArcDBPwdCrypted(), password) ? std::string(password.GetString()) : "";
  };
  std::string file = m_root / "db-password";
  WriteText(file, "s3cret file\n", 0600);
  // The line end is not part of the password: "\n" is dropped here and "\r\n" on standard input
  // below, while the space inside stays. Each run stores a different text, so a value left over
  // from the run before cannot pass.
  ASSERT_EQ(Adm({"-dbPasswordFile", file}), 0) << AdmLog();
  EXPECT_EQ(stored(), "s3cret file");
  // A single dash as the file name means standard input.
  ASSERT_EQ(Run({TROVANEL_ADM_PROGRAM, "-dbPasswordFile", "-"}, nullptr, "s3cret stdin\r\n"), 0) << AdmLog();
  EXPECT_EQ(stored(), "s3cret stdin");
  ASSERT_EQ(Adm({"-dbPassword", "s3cret line"}), 0);
  EXPECT_EQ(stored(), "s3cret line");
  EXPECT_NE(AdmLog().find("Registering DBPassword '******'..."), std::string::npos);
  EXPECT_EQ(AdmLog().find("s3cret"), std::string::npos);

  // Refused with the reason, checked on the opened file (a FIFO never makes the setup wait), the stored
  // password unchanged.
  std::string open = m_root / "open", fifo = m_root / "fifo", link = m_root / "link", other = m_root / "other";
  WriteText(open, "s3cret open\n", 0644);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The link leads to the very file that was accepted above, so being a link is the only ground
  // for refusing it.
  fs::create_symlink(file, link);
  WriteText(other, "s3cret other\n", 0600);
  // The mode of this file is 0600, so its owner is what must be noticed. Giving a file away needs
  // root's rights.
  ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
  // The entry under /proc reports itself as a regular file, so a test of the file type alone would
  // let it through; the expected reason shows that the kind of file system counts too.
  struct {
    std::string path, reason;
  } refused[] = {
      {open, "other accounts may read or write it (mode 0644): make it 0600"},
      {fifo, "not a plain file (a FIFO, a device, a socket or a folder)"},
      {"/proc/self/environ", "a file of the kernel's (/proc, /sys), not a plain file"},
      {link, "a link: the password is read from a plain file only"},
      {other, "owned by another account (uid 65534): the file must be root's or the caller's"},
      {m_root / "missing", "No such file or directory"},
  };
  for (const auto& r : refused) {
    std::string output;
    // Status 1 and not 2: the command line is well formed, and it is the step that fails.
    EXPECT_EQ(Adm({"-dbPasswordFile", r.path}, &output), 1) << r.path;
    EXPECT_NE(output.find("Unable to read DBPassword from '" + r.path + "' (" + r.reason + ")"), std::string::npos)
        << output;
  }
  EXPECT_EQ(stored(), "s3cret line");
}

// The setup runs as root the programs folder's TrovanelSvc and the support folder's TrovanelSetup.sh:
// another account's hand on either refuses the installation before any script runs, and the copy into
// the programs folder never writes through a link left there.
TEST_F(SetupCommandLineTest, ProgramsAndSourcedFilesOthersMayChangeAreNotRunAndLinksAreNotFollowed) {
  // The real scripts replace the fixture's recording ones here, since the test is about how they
  // and the program deal with files that others can change.
  for (const char* script : {"TrovanelSetup.sh", "TrovanelSvc_Install.sh", "TrovanelThin_Install.sh", "TrovanelServer.sh"}) {
    fs::copy_file(std::string(TROVANEL_SUPPORT_SOURCE) + "/" + script, m_support + "/" + script,
                  fs::copy_options::overwrite_existing);
  }
  // The marker receives the uid of whoever runs the planted text. Its absence proves that it was
  // not run, and if it is there, the failure message shows under which account.
  std::string marker = m_root / "marker";
  std::string planted = "#!/bin/sh\nid -u > '" + marker + "'\n";

  // The programs folder belongs to another account, which put its own TrovanelSvc there.
  chmod(m_root.Path().c_str(), 0711);
  ASSERT_EQ(chown(m_install.c_str(), 65534, 65534), 0);
  std::string output;
  // The program is written by the other account itself, so it belongs to that account as it would
  // in earnest. Its text and its path are passed as $0 and $1, which spares a further level of
  // quoting. The root's mode 0711 lets the account pass through to the folder.
  ASSERT_EQ(Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
                 "printf '%s' \"$0\" > \"$1\" && chmod 0755 \"$1\"", planted, m_install + "/TrovanelSvc"},
                &output),
            0)
      << output;
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelS", "1"}, &output), 1);
  EXPECT_NE(output.find("Installation refused: folder '" + m_install + "' may be changed by other accounts"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(marker)) << ReadFileBytes(marker);
  EXPECT_EQ(CTrovanelCommon::IsTrovanelSInstalled(), 0u);
  // Undoes the first part completely, so that the next refusal can only come from the writable
  // script.
  fs::remove(m_install + "/TrovanelSvc");
  fs::remove(marker);
  ASSERT_EQ(chown(m_install.c_str(), 0, 0), 0);

  // A TrovanelSetup.sh others may write.
  std::string setup = m_support + "/TrovanelSetup.sh";
  // The planted line is put in front, so reading the script at all would leave the marker. The
  // chmod after it sets mode 0666 exactly, as chmod is not subject to the umask.
  WriteText(setup, "id -u > '" + marker + "'\n" + ReadFileBytes(setup), 0666);
  chmod(setup.c_str(), 0666);
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelS", "1"}, &output), 1);
  EXPECT_NE(output.find("Installation refused: file '" + setup + "' may be changed by other accounts"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(marker)) << ReadFileBytes(marker);
  // Puts the original script back, and the chmod below its mode; the last part needs an
  // installation that gets as far as the copying.
  fs::copy_file(std::string(TROVANEL_SUPPORT_SOURCE) + "/TrovanelSetup.sh", setup, fs::copy_options::overwrite_existing);
  chmod(setup.c_str(), 0644);

  // A link left in the programs folder where the Thin script makes its new file.
  std::string victim = m_root / "victim";
  WriteText(victim, "victim\n", 0600);
  // The link has the name of the script's temporary file. If it were written through, the new
  // content would end up in the victim file.
  fs::create_symlink(victim, m_install + "/TrovanelServer.sh.new");
  // The status is not checked here. What counts is that the victim keeps its bytes and its mode,
  // and that the installed file is a real one with the right content.
  Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1"}, &output);
  EXPECT_EQ(ReadFileBytes(victim), "victim\n") << output;
  struct stat info {};
  ASSERT_EQ(stat(victim.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // lstat looks at the name itself; stat would follow a link and report the file behind it as a
  // regular one.
  ASSERT_EQ(lstat((m_install + "/TrovanelServer.sh").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(ReadFileBytes(m_install + "/TrovanelServer.sh"),
            ReadFileBytes(std::string(TROVANEL_SUPPORT_SOURCE) + "/TrovanelServer.sh"));
}

// A programs folder given through a link in another account's folder: that account repoints the link
// once the installation has started (the world-readable event log says when; here the Thin script
// plays it). Every later step, the registered folder and the logon command keep the folder checked.
TEST_F(SetupCommandLineTest, ALinkRepointedAfterTheCheckLeadsNowhere) {
  // Two programs of the same name are prepared: the one in the real folder adds "real" to the
  // record, the one in the other account's folder writes the marker. Which trace is left tells
  // where the service script's path led.
  std::string real = Folder("opt/real"), deploy = Folder("deploy"), marker = m_root / "marker";
  WriteText(real + "/TrovanelSvc", "#!/bin/sh\necho real >> '" + m_record + "'\n", 0755);
  WriteText(m_support + "/TrovanelSvc_Install.sh", "#!/bin/sh\n\"$1/TrovanelSvc\"\n", 0755);
  ASSERT_EQ(chown(deploy.c_str(), 65534, 65534), 0);
  // Runs a shell command as uid 65534 without further groups, so the files it makes belong to that
  // account and it can do no more than that account may.
  auto asNobody = [](const std::string& command) {
    std::string output;
    int status = Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", command}, &output);
    EXPECT_EQ(status, 0) << command << "\n" << output;
  };
  asNobody("ln -s '" + real + "' '" + deploy + "/current' && mkdir '" + deploy + "/evil' && printf '#!/bin/sh\\nid -u > " +
           marker + "\\n' > '" + deploy + "/evil/TrovanelSvc' && chmod 0755 '" + deploy + "/evil/TrovanelSvc'");
  // The Thin script runs before the service's, so the link changes between the check and its next
  // use. -n makes ln replace the link itself; without it the new link would be made inside the
  // folder the old one points to.
  WriteText(m_support + "/TrovanelThin_Install.sh",
            "#!/bin/sh\nsetpriv --reuid=65534 --regid=65534 --clear-groups ln -sfn '" + deploy + "/evil' '" + deploy +
                "/current'\n",
            0755);

  std::string output;
  // The installation still succeeds, because it goes on with the folder the link led to at the
  // check, opt/real, and not with the link's name.
  EXPECT_EQ(Adm({"-install", deploy + "/current", m_support, "-registerTrovanelThin", "1"}, &output), 0)
      << output << AdmLog();
  // Without this the remaining checks would pass even if the link had not been moved, and would
  // prove nothing.
  ASSERT_EQ(fs::read_symlink(deploy + "/current"), deploy + "/evil") << "the attack was played";
  EXPECT_FALSE(fs::exists(marker)) << "root ran the other account's program as uid " << ReadFileBytes(marker);
  std::vector<std::string> recorded = Recorded();
  // The line is searched for and not compared with the whole record, since the monitor's recording
  // script writes to the same file.
  EXPECT_NE(std::find(recorded.begin(), recorded.end(), "real"), recorded.end()) << ReadFileBytes(m_record);
  EXPECT_EQ(RegGetHKLMTrovanelInstallDir(), real.c_str());
  // The logon command is run at later logons, so it too must name the real folder and hold no
  // trace of the path through the link.
  std::string autostart = ReadFileBytes(m_root / "etc/xdg/autostart/TrovanelServer.desktop");
  EXPECT_NE(autostart.find(real + "/TrovanelServer.sh"), std::string::npos) << autostart;
  EXPECT_EQ(autostart.find("deploy"), std::string::npos) << autostart;
}

// Every file the setup copies or has its scripts install is checked as the scripts it runs are: a
// world-writable one is never copied (the Thin script's TrovanelServer.sh becomes every session's logon
// command).
TEST_F(SetupCommandLineTest, FilesOthersMayChangeAreNeitherCopiedNorInstalled) {
  // One file after another is made writable for others and set right again before the next, so
  // each failure has a single cause. The mode of the logon script is set to 0644 at the start for
  // the same reason.
  std::string user = m_support + "/TrovanelUSR.exe", logon = m_support + "/TrovanelServer.sh", output;
  WriteText(logon, "#!/bin/sh\n", 0644);
  chmod(user.c_str(), 0666);
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1"}, &output), 1) << output;
  EXPECT_NE(output.find("Unable to copy file TrovanelUSR.exe to " + m_install + " (file '" + user +
                        "' may be changed by other accounts)"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(m_install + "/TrovanelUSR.exe"));

  chmod(user.c_str(), 0644);
  chmod(logon.c_str(), 0666);
  // Removes what the run before may have recorded; otherwise the absence of the record could not
  // show that no script ran this time.
  fs::remove(m_record);
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1"}, &output), 1) << output;
  EXPECT_NE(output.find("Installation refused: file '" + logon + "' may be changed by other accounts"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(m_record)) << "no script ran";

  // A printer driver's file, which the spooler keeps.
  chmod(logon.c_str(), 0644);
  const char driver[] = "Lexmark C524 PS3(Trovanel-FR)";
  // The driver's folder is its name followed by the platform, below the support folder. Its files
  // are copied from the real support files, and one of them is made writable for others.
  std::string folder = m_support + "/" + driver + "-Linux x86-64", data = folder + "/TrovanelDriver.dat";
  fs::copy(std::string(TROVANEL_SUPPORT_SOURCE) + "/" + driver + "-Linux x86-64", folder);
  chmod(data.c_str(), 0666);
  // The 0 after -addPrinter asks for no printer, so the failure comes from installing the driver.
  // The cause is in the log, while the output names the driver.
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1", "-addPrinter", "0", m_install,
                 m_support, driver, "printer", "Thin"},
                &output),
            1)
      << output;
  EXPECT_NE(AdmLog().find("unable to copy file '" + data + "'"), std::string::npos) << AdmLog();
  EXPECT_NE(output.find("Printer driver '" + std::string(driver) + "' not installed"), std::string::npos) << output;
}

// The menu's uninstall entry, run as the desktop would, uninstalls with the installation's support
// folder, whose scripts it needs.
TEST_F(SetupCommandLineTest, TheUninstallEntryRunsTheUninstallationWithBothFolders) {
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1"}), 0) << AdmLog();
  fs::remove(m_record);
  std::string exec;
  // The entry is looked for by its file name in the whole root, so the test does not depend on the
  // menu folder's path.
  for (const auto& entry : fs::recursive_directory_iterator(m_root.Path())) {
    if (entry.path().filename() != "Uninstall Trovanel.desktop") continue;
    std::string text = ReadFileBytes(entry.path());
    // "\nExec=" has 6 characters, so the value starts at at + 6 and ends before the next line
    // break. In "A\nExec=run\nB" at is 1 and the next break is at 10, which gives a length of 10 -
    // 1 - 6 = 3, "run".
    size_t at = text.find("\nExec=");
    ASSERT_NE(at, std::string::npos) << text;
    exec = text.substr(at + 6, text.find('\n', at + 1) - at - 6);
  }
  ASSERT_FALSE(exec.empty());
  std::string output;
  // The line goes through a shell, so the quoting in the entry must keep the two folders with
  // spaces together. The comparison below shows whether it did.
  ASSERT_EQ(Run({"sh", "-c", "exec " + exec}, &output), 0) << exec << "\n" << output << AdmLog();
  EXPECT_EQ(Recorded(), (std::vector<std::string>{Script("TrovanelThin_Uninstall"), Script("TrovanelMon_Uninstall"),
                                                   Script("TrovanelSvc_Uninstall")}))
      << exec;
  EXPECT_EQ(CTrovanelCommon::IsTrovanelThinInstalled(), 0u);
}

TEST_F(SetupCommandLineTest, PasswordsNeverReachTheLog) {
  // The built-in configuration at Debug, found through LOG4CPP_CONFIG_PATH.
  std::string config = CTrovanelCommon::GetLoggerConfigAdm();
  // The search starts anew after each replacement and ends because the new text does not contain
  // "info" in quotes. 6 is the length of that word with its quotes.
  for (size_t at; (at = config.find("\"info\"")) != std::string::npos;) config.replace(at, 6, "\"debug\"");
  WriteText(Folder("logconfig") + "/TrovanelAdm.log4cpp.xml", config);
  // The programs started from here inherit the variable, so the setup takes its logging
  // configuration from this folder.
  ScopedEnv search("LOG4CPP_CONFIG_PATH", (m_root / "logconfig").c_str());
  std::string output;
  Adm({"-dbUser", "archivist", "-dbPassword", "s3cr3t-Value", "/dbpassword", "0ther-s3cret"}, &output);
  std::string refused;
  // A line refused for an unknown option is logged as well, so the password must already be masked
  // there.
  Adm({"-dbPassword", "s3cr3t-Value", "-nosuch"}, &refused);
  output += refused;
  std::string log = AdmLog();
  EXPECT_NE(log.find("Command line:-dbUser archivist -dbPassword ****** /dbpassword ******"), std::string::npos) << log;
  EXPECT_NE(log.find("Command line:-dbPassword ****** -nosuch"), std::string::npos) << log;
  // The program counts as argument 0: -dbUser is 1, archivist 2, -dbPassword 3, and its value is
  // number 4.
  EXPECT_NE(log.find("Argument[04]=******"), std::string::npos);
  EXPECT_NE(log.find("Registering DBPassword '******'..."), std::string::npos);
  for (const std::string& text : {log, output, Events()}) {
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
  }
}

TEST_F(SetupCommandLineTest, TheExitCodeTellsAFailedStepAndUnsafeScriptsAreNotRun) {
  // The script's own code 3 appears only in the log; the setup reports a failed step as 1.
  WriteText(m_support + "/TrovanelSvc_Install.sh", "#!/bin/sh\nexit 3\n", 0755);
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelS", "1"}), 1);
  EXPECT_NE(AdmLog().find("ended with exit code 3"), std::string::npos);
  // A failed installation leaves no module marked installed.
  EXPECT_EQ(CTrovanelCommon::IsTrovanelSInstalled(), 0u);

  // Scripts that ran in the first part may have written lines, and the checks below need the
  // record to be absent.
  fs::remove(m_record);
  chmod(m_support.c_str(), 0777);
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelArchive", "1"}), 1);
  EXPECT_FALSE(fs::exists(m_record)) << "nothing runs from a folder others may write";
  EXPECT_NE(AdmLog().find("may be changed by other accounts"), std::string::npos);
  // The folder is set right again before a single script is made writable, which shows that the
  // folder and the script are each checked by themselves.
  chmod(m_support.c_str(), 0755);
  chmod((m_support + "/TrovanelArchive_Install.sh").c_str(), 0777);
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelArchive", "1"}), 1);
  EXPECT_FALSE(fs::exists(m_record));
}

TEST_F(SetupCommandLineTest, AnAccountOutsideTheAdministratorsIsRefused) {
  // The other account has to be able to reach and run the program, which the build folder may not
  // allow, so a copy in the test's root is used.
  std::string copy = m_root / "TrovanelAdm";
  fs::copy_file(TROVANEL_ADM_PROGRAM, copy);
  chmod(copy.c_str(), 0755);
  std::string output;
  int status = Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy, "-install", m_install, m_support,
                    "-registerTrovanelS", "1"},
                   &output);
  // A message from setpriv means that it could not switch the account or start the copy. The setup
  // then did not run, and there is nothing to judge.
  if (output.find("setpriv:") != std::string::npos) GTEST_SKIP() << output;
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("As you are not an Administrator, you can't run this application"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(m_record));
  // The refusal comes so early that not even the event log has an entry.
  EXPECT_EQ(Events(), "");
}

// A listener of the test on a loopback port; the first 2200 bytes one connection sends.
class Listener {
 public:
  // A port that is in use is no failure of the test: the outcome is kept for Bound(), so that the
  // caller can try another one. SO_REUSEADDR allows binding to a port that an earlier run has used
  // shortly before.
  explicit Listener(int port) {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    m_bound = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(m_socket, 2) == 0;
  }
  // The thread uses the socket, so it is joined before the socket is closed. Once Start() has been
  // called, one connection has to arrive and end, or the join goes on waiting.
  ~Listener() {
    if (m_thread.joinable()) m_thread.join();
    close(m_socket);
  }
  bool Bound() const { return m_bound; }
  // Takes one connection and reads until the sender closes it, so the message is complete however
  // it was split on the way. If accept fails, nothing is read and the received text stays empty.
  void Start() {
    m_thread = std::thread([this] {
      int peer = accept(m_socket, nullptr, nullptr);
      char buffer[4096];
      for (ssize_t n; peer >= 0 && (n = read(peer, buffer, sizeof(buffer))) > 0;) m_received.append(buffer, n);
      if (peer >= 0) close(peer);
    });
  }
  // Joins first, so the text is not read while the thread is still adding to it. The reference is
  // valid as long as the listener is.
  const std::string& Received() {
    if (m_thread.joinable()) m_thread.join();
    return m_received;
  }

 private:
  int m_socket = -1;
  bool m_bound = false;
  std::thread m_thread;
  std::string m_received;
};

TEST_F(SetupCommandLineTest, UninstallRunsItsScriptsClearsTheModulesAndClosesEachSessionsProgram) {
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1", "-registerTrovanelArchive", "1"}), 0)
      << AdmLog();
  fs::remove(m_record);
  // The library's path is absolute; without its first slash it can be joined to the root, where
  // the setup is to find the test's session library.
  std::string library = m_root / std::string(TROVANEL_WTS_LIBRARY).substr(1);
  fs::create_directories(fs::path(library).parent_path());
  fs::create_symlink(STANDIN_WTS_FULL, library);
  // Three sessions, one of them with a number above 32767, for which no listener is set up.
  ScopedEnv sessions("STANDIN_SESSIONS", "3,40000,5");
  std::unique_ptr<Listener> three, five;
  int base = 0;
  for (int attempt = 0; attempt < 50 && !base; ++attempt) {
    // A session's port is the base plus its number, so both ports must be free for one base. With
    // process id 1000 the first candidate is 20000 + 7000 = 27000, with listeners on 27003 and
    // 27005. The highest candidate is 49999, well within the port range.
    int candidate = 20000 + (getpid() * 7 + attempt * 131) % 30000;
    three = std::make_unique<Listener>(candidate + 3);
    five = std::make_unique<Listener>(candidate + 5);
    if (three->Bound() && five->Bound()) base = candidate;
  }
  ASSERT_NE(base, 0);
  CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel");
  ASSERT_TRUE(key.Open(TRUE) && key.SetValue("TrovanelPortMonUsrBase", static_cast<DWORD>(base)));
  // Started only after the ports and the registry value are in place: a check that failed earlier
  // ends the test, and a thread already waiting for a connection would then block the destructor.
  three->Start();
  five->Start();

  ASSERT_EQ(Adm({"-uninstall", m_install, m_support}), 0) << AdmLog();
  // The uninstallation begins with the archive. The scripts of the monitor and the service run
  // too, although the installation did not select them by an option.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{Script("TrovanelArchive_Uninstall"), Script("TrovanelThin_Uninstall"),
                                                   Script("TrovanelMon_Uninstall"), Script("TrovanelSvc_Uninstall")}));
  EXPECT_EQ(CTrovanelCommon::IsTrovanelThinInstalled(), 0u);
  EXPECT_EQ(CTrovanelCommon::IsTrovanelArchiveInstalled(), 0u);
  // The menu's and the autostart entries' folders, which the installation made, go with them.
  EXPECT_FALSE(fs::exists(m_root / "usr/local")) << testing::PrintToString(PathsBelow(m_root / "usr"));
  EXPECT_FALSE(fs::exists(m_root / "etc/xdg"));
  EXPECT_FALSE(fs::exists(m_root / "var/lib/trovanel/TrovanelAdmMadeFolders"));
  std::string expected;
  // Builds the expected message apart from the product's own code: a little-endian number, 2180
  // zero bytes, a second number and 12 zero bytes, 4 + 2180 + 4 + 12 = 2200 in all. The first
  // number equals that length.
  ASSERT_EQ(Run({"/usr/bin/python3", "-c",
                 "import struct,sys; sys.stdout.buffer.write(struct.pack('<I2180xI12x', 2200, 9999))"},
                &expected),
            0);
  ASSERT_EQ(expected.size(), 2200u);
  EXPECT_EQ(three->Received(), expected);
  EXPECT_EQ(five->Received(), expected);
  std::string log = AdmLog();
  EXPECT_NE(log.find("Send TrovanelUSR close message to alice@STANDIN-PC[proto:2(RDP)] with sessionId:3..."),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("sessionId:40000"), std::string::npos) << "sessions from 32768 up are skipped";
  EXPECT_NE(Events().find("Uninstallation finished for Trovanel-4.7.0220"), std::string::npos);
  EXPECT_EQ(log.find("Kept on purpose: the mobile module's flag"), std::string::npos) << "not installed here";
}

// The record of the folders the setup made names what the uninstallation removes: one that may be
// another account's is left as it is with all it names, one of the root's owner removes only folders
// below the menu's and the autostart folder's bases, and the installation writes it through no link
// and into no folder other accounts may write.
TEST_F(SetupCommandLineTest, TheMadeFoldersRecordRemovesOnlyTheSetupsFoldersAndIsWrittenThroughNoLink) {
  std::string record = m_root / "var/lib/trovanel/TrovanelAdmMadeFolders", list = m_root / "outside/list";
  // Three folders to tell apart: one below the autostart base, one outside the bases, and one that
  // is reached only by a path that climbs out of the base. All are empty, so nothing but the
  // setup's own rules keeps them.
  std::string made = Folder("etc/xdg/made"), outside = Folder("outside/empty"), dotted = Folder("outside/dotted");
  Folder("var/lib/trovanel");
  WriteText(list, made + "\n");
  // Status 0 is expected each time: a record that may not be used is passed over and does not fail
  // the uninstallation.
  auto uninstall = [&](const char* what) {
    std::string output;
    EXPECT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << what << output << AdmLog();
  };
  // Each of these records names a folder that could be removed, so its survival proves that the
  // record was not followed. The cases differ in one point each: a link, the owner, the group's
  // write bit and the write bit for others.
  const struct {
    const char* what;
    std::function<void()> arrange;
  } refused[] = {
      {"a link", [&] { fs::create_symlink(list, record); }},
      {"another account's", [&] {
         WriteText(record, made + "\n");
         ASSERT_EQ(chown(record.c_str(), 65534, 65534), 0);
       }},
      {"writable by the group", [&] { WriteText(record, made + "\n", 0664); }},
      {"writable by others", [&] { WriteText(record, made + "\n", 0646); }},
  };
  for (const auto& c : refused) {
    c.arrange();
    uninstall(c.what);
    EXPECT_TRUE(fs::is_directory(made)) << c.what;
    // Clears the way for the next case. For the link this removes the link alone, not the list it
    // leads to.
    fs::remove(record);
  }
  EXPECT_EQ(ReadFileBytes(list), made + "\n");

  // The last path begins with the base as text but ends up outside it, so comparing the beginnings
  // of paths would not be enough. In these expressions / binds tighter than +, so each path is
  // joined before the line break is added.
  WriteText(record, made + "\n" + outside + "\n" + m_root / "etc/xdg/../../outside/dotted" + "\n");
  uninstall("the root's owner's");
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::is_directory(outside)) << "outside the bases";
  EXPECT_TRUE(fs::is_directory(dotted)) << "a path through \"..\"";
  EXPECT_FALSE(fs::exists(record));

  // With these folders gone the installation has to make them again, and so has something to
  // record. It still succeeds, but it leaves the record out because others may write to its
  // folder.
  fs::remove_all(m_root / "etc/xdg");
  chmod((m_root / "var/lib/trovanel").c_str(), 0777);
  std::string output;
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1"}, &output), 0) << output << AdmLog();
  EXPECT_TRUE(fs::exists(m_root / "etc/xdg/autostart/TrovanelServer.desktop"));
  EXPECT_FALSE(fs::exists(record)) << "written into a folder every account may write";

  // The menu's folders stay made: the next installation makes the autostart folders alone.
  chmod((m_root / "var/lib/trovanel").c_str(), 0755);
  fs::remove(record);
  fs::remove_all(m_root / "etc/xdg");
  std::string victim = m_root / "outside/victim";
  WriteText(victim, "victim\n", 0600);
  // The link has the name of the temporary file through which the record is written. It must be
  // replaced, not followed, and must not remain afterwards.
  fs::create_symlink(victim, record + ".new");
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1"}, &output), 0) << output << AdmLog();
  EXPECT_EQ(ReadFileBytes(victim), "victim\n");
  struct stat info {};
  ASSERT_EQ(lstat(record.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The deepest folder comes first, so removing them in this order empties a folder before its own
  // turn comes. etc is not listed, since it was there before.
  EXPECT_EQ(ReadFileBytes(record), m_root / "etc/xdg/autostart\n" + m_root / "etc/xdg\n");
  EXPECT_FALSE(fs::exists(record + ".new"));
}

// In a root another account owns, the record and every name inside the root are that account's: a link
// it puts on the way to a recorded folder, a base's own or one below it, leads the removal nowhere out of
// the root, and the uninstallation says which folder stays and why.
TEST_F(SetupCommandLineTest, AFolderRecordedThroughALinkOfTheRootsOwnerStays) {
  // The setup's own folders, and those the links lead to, lie outside the machine's root.
  std::string machine = Folder("machine"), outside = Folder("outside");
  // From here the setup works in the folder "machine", which belongs to the other account, while
  // the install and support folders stay outside it.
  ScopedEnv root("TROVANEL_ROOT", machine.c_str());
  ASSERT_EQ(chown(machine.c_str(), kNobody, kNobody), 0);
  std::string record = machine + "/var/lib/trovanel/TrovanelAdmMadeFolders", made = machine + "/etc/xdg/made";
  fs::create_directories(machine + "/var/lib/trovanel");
  const struct {
    const char* link;
    const char* below;
  } links[] = {
      {"usr/local/lnk", "victim"},  // just below the menu's base
      {"etc/xdg/a/b", "c/victim"},  // deeper below the autostart folder's base
      {"usr/local", "victim"},      // the menu's base itself
  };
  for (const auto& c : links) {
    // For "etc/xdg/a/b" the record names machine/etc/xdg/a/b/c/victim. As b is a link, that path
    // leads to outside/etc/xdg/a/b/c/victim, which is the folder that must survive.
    std::string link = machine + "/" + c.link, target = outside + "/" + c.link, recorded = link + "/" + c.below;
    fs::create_directories(target + "/" + c.below);
    fs::create_directories(made);
    // An earlier case may have made a real folder here: for the first link usr/local is a folder,
    // and in the last case it has to be a link itself. remove_all does not follow links.
    fs::remove_all(link);
    fs::create_directories(fs::path(link).parent_path());
    fs::create_symlink(target, link);
    // lchown changes the owner of the link itself; chown would change the folder behind it.
    ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
    // The second entry can be reached without a link. Its removal shows that one refused folder
    // does not keep the rest of the record from being worked through.
    WriteText(record, recorded + "\n" + made + "\n");
    ASSERT_EQ(chown(record.c_str(), kNobody, kNobody), 0);
    std::string output;
    EXPECT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << c.link << output;
    EXPECT_TRUE(fs::is_directory(target + "/" + c.below)) << c.link;
    EXPECT_NE(output.find("TrovanelAdm: '" + recorded + "' stays: '" + link + "' on its way is a link"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(made)) << "a folder reached through no link goes: " << c.link;
    EXPECT_FALSE(fs::exists(record)) << c.link;
    fs::remove(link);
  }
}

// Every path below the folder with what it holds: a file's bytes, a link's target.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> held;
  for (const std::string& path : PathsBelow(folder)) {
    fs::path full = folder + "/" + path;
    // The question about links comes first, because is_regular_file follows a link and would take
    // it for the file behind it.
    held[path] = fs::is_symlink(full) ? "link " + fs::read_symlink(full).string()
                 : fs::is_regular_file(full) ? ReadFileBytes(full) : std::string("folder");
  }
  return held;
}

// The account that owns the folder holding the root may point the root's name wherever it likes, at a
// root of root's own too, or move its own folder there aside in the middle of a run: root's setup
// refuses such a root before it reads or writes anything in it (its log either), and the root the name
// leads to keeps its record of made folders, its registry and its logs byte for byte.
TEST_F(SetupCommandLineTest, ARootInAFolderOfAnotherAccountIsRefusedAndTheRootItLeadsToStaysAsItWas) {
  // "home" belongs to the other account and holds the name that will be used as the root; "own" is
  // a root of root's own elsewhere.
  std::string home = Folder("home/nobody"), machine = home + "/root", own = Folder("own");
  ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
  {
    // The variable is set for this block only. The installation fills "own" with a record, a
    // registry and logs, which the loop after it makes sure of, as an empty root would prove
    // nothing.
    ScopedEnv root("TROVANEL_ROOT", own.c_str());
    std::string output;
    ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelThin", "1"}, &output), 0) << output;
  }
  for (const char* held : {"var/lib/trovanel/TrovanelAdmMadeFolders", "var/lib/trovanel/registry",
                           "var/log/trovanel/TrovanelAdmLogDir/TrovanelAdm.log", "var/log/trovanel/events.log"}) {
    ASSERT_TRUE(fs::exists(own + "/" + held)) << held;
  }
  const auto before = Snapshot(own);
  // The first case is a link that leads to a filled root, the second a real, empty folder. Both
  // are refused because of the folder that holds the name, which is why the expected message names
  // "home".
  const struct {
    const char* what;
    std::function<void()> arrange;
  } roots[] = {
      {"a link of nobody's to root's own root", [&] {
         fs::create_symlink(own, machine);
         ASSERT_EQ(lchown(machine.c_str(), kNobody, kNobody), 0);
       }},
      {"a folder of nobody's", [&] {
         fs::create_directory(machine);
         ASSERT_EQ(chown(machine.c_str(), kNobody, kNobody), 0);
       }},
  };
  ScopedEnv root("TROVANEL_ROOT", machine.c_str());
  for (const auto& c : roots) {
    c.arrange();
    // The first-run helper, which root runs before the installation, as the setup's modes.
    for (const char* mode : {"-uninstall", "-install", "TrovanelFirstRun"}) {
      // Two programs are tried: the modes that begin with a dash belong to the setup, the third is
      // a program of its own. The name is needed because each puts its own in front of the
      // message.
      std::string output, program = mode[0] == '-' ? "TrovanelAdm" : mode;
      int status = mode[0] == '-' ? Adm({mode, m_install, m_support, "-registerTrovanelThin", "1"}, &output)
                                  : Run({TROVANEL_FIRST_RUN_PROGRAM, m_support, "Trovanel File",
                                         own + "/var/spool/trovanel/file/out.prn", "9100"}, &output);
      EXPECT_EQ(status, 1) << c.what << mode;
      EXPECT_NE(output.find(program + ": The root '" + machine + "' is refused: folder '" + home +
                            "' may be changed by other accounts (owner: nobody); nothing was done"),
                std::string::npos)
          << c.what << mode << output;
      EXPECT_TRUE(Snapshot(own) == before) << c.what << mode;
      // Only a real folder is looked into. Through the link the listing would show the content of
      // "own", which is rightly not empty and is covered by the snapshot.
      if (!fs::is_symlink(machine)) {
        EXPECT_TRUE(PathsBelow(machine).empty()) << c.what << mode << " (nothing written there, a log either)";
      }
    }
    // Removes the link, or the folder if it is empty; a folder with something in it would make
    // this throw.
    fs::remove(machine);
  }
  // These are the three lines of the one installation that was allowed, so neither the refused
  // runs nor the first-run program have added to the record.
  EXPECT_TRUE(Recorded() == std::vector<std::string>({Script("TrovanelThin_Install"), Script("TrovanelMon_Install"),
                                                      Script("TrovanelSvc_Install")}))
      << "no script ran for the refused root";
}

}  // namespace
