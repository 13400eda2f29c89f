/*
 * Drives the spooler through its printing calls and checks what ends up in the port, the spool
 * folder, the store and the last error. A test adds a port, then a printer on it, since AddPrinter
 * refuses unknown ports. A job then runs through OpenPrinter, StartDocPrinter, WritePrinter and
 * EndDocPrinter. Its bytes go to a spool file first and reach the port only at EndDocPrinter, so
 * delivery errors show there. List calls are made twice, for the size and for the data, and the
 * strings they return point into the caller's buffer.
 */
#include "platform/Spooler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Accounts.h"
#include "platform/PortMonitor.h"
#include "platform/SpoolerStore.h"
#include "platform/WinError.h"
#include "platform/tests/SpoolerFixture.h"

namespace {

class SpoolerTest : public SpoolerFixture {
 protected:
  // The entries are copies, but their strings lie in buffer, which has to outlive them and must
  // not be refilled while they are in use.
  std::vector<PRINTER_INFO_2> Printers(std::vector<BYTE>& buffer) {
    DWORD needed = 0, count = 0;
    // Success with no buffer at all can only mean that there is no printer. Otherwise the call
    // must fail and report the size it needs.
    if (EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count)) return {};
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    buffer.assign(needed, 0);
    EXPECT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
    auto* infos = reinterpret_cast<PRINTER_INFO_2*>(buffer.data());
    return std::vector<PRINTER_INFO_2>(infos, infos + count);
  }

  // Printer "P" on the local port m_out.
  void AddPrinterP() {
    AddLocalPort(m_out);
    AddTestPrinter("P", m_out);
  }

  // The handle comes back through a reference because ASSERT needs a void function. Callers wrap
  // the call in ASSERT_NO_FATAL_FAILURE so as not to go on with a null handle.
  static void OpenWithAllRights(const char* printer, HANDLE& h) {
    PRINTER_DEFAULTS all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinter(printer, &h, &all));
  }

  std::string m_out = m_root / "out.prn";
};

TEST_F(SpoolerTest, RawJobToLocalPortFileAndNul) {
  AddLocalPort(m_out);
  AddLocalPort("NUL");
  AddTestPrinter("File Printer", m_out);
  AddTestPrinter("Nowhere", "NUL");
  // PrintRaw sends this as one write. It is larger than the 262144 bytes the mixed-size test
  // gathers, so it takes the way of the large writes.
  std::string bytes = SomeBytes(300000);
  EXPECT_EQ(PrintRaw("file printer", bytes), "");  // names are found without case
  EXPECT_EQ(ReadFileBytes(m_out), bytes);
  EXPECT_EQ(PrintRaw("File Printer", "second job"), "");
  // The second job is far shorter than the first, so an appended job or a leftover tail would
  // show.
  EXPECT_EQ(ReadFileBytes(m_out), "second job");
  EXPECT_EQ(PrintRaw("Nowhere", bytes), "");
  // Throws when the folder is missing, so this also shows that the spool folder was made there.
  EXPECT_TRUE(std::filesystem::is_empty(m_root / "var/spool/trovanel"));
  struct stat folder{};
  ASSERT_EQ(stat((m_root / "var/spool/trovanel").c_str(), &folder), 0);
  // Everybody may create files in the folder, and the sticky bit keeps users from removing or
  // renaming those of others.
  EXPECT_EQ(folder.st_mode & 07777, 01777u);
  HKEY key = nullptr;
  // The printer settings are also reachable through the registry calls under the usual print key.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\File Printer", 0,
                         KEY_READ, &key),
            ERROR_SUCCESS);
  char port[512];
  DWORD size = sizeof(port), type = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Port", nullptr, &type, reinterpret_cast<LPBYTE>(port), &size), ERROR_SUCCESS);
  EXPECT_STREQ(port, m_out.c_str());
  RegCloseKey(key);
}

// A device that takes nothing (a terminal whose other side reads nothing, as a printer off line) fails
// its job once it has taken no byte for the stall bound: the delivery never waits on it without end.
TEST_F(SpoolerTest, ADeviceThatTakesNothingFailsItsJobAtTheStallBound) {
  // The test holds the master side open and never reads from it, so the terminal's buffer fills up
  // and further writes make no progress. Closing it early would give a hang-up instead of a stall.
  int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  std::string device = ptsname(terminal);
  AddLocalPort(device);
  AddTestPrinter("Terminal", device);
  auto started = std::chrono::steady_clock::now();
  // One mebibyte is far more than a terminal buffers, so the delivery cannot finish. Writing still
  // succeeds, because those bytes only go to the spool.
  EXPECT_EQ(PrintRaw("Terminal", SomeBytes(1 << 20)), "EndDocPrinter");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // Only the lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kPortStallMilliseconds));
  close(terminal);
}

TEST_F(SpoolerTest, JobStepsAndTheirErrors) {
  AddPrinterP();
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinter("missing", &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(h, nullptr);
  ASSERT_TRUE(OpenPrinter("P", &h, nullptr));
  DWORD written = 0;
  // Without a started document there is nothing to write to or to end, and both calls must fail.
  EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
  EXPECT_FALSE(EndDocPrinter(h));
  // Only the data type is wrong here. The document after it gives a null type and is accepted.
  DOC_INFO_1 text{const_cast<LPTSTR>("doc"), nullptr, const_cast<LPTSTR>("NT EMF 1.008")};
  EXPECT_EQ(StartDocPrinter(h, 1, reinterpret_cast<LPBYTE>(&text)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  std::string toFile = m_root / "printed-to-file.prn";
  // An output file in the document takes the place of the printer's port, which is why m_out must
  // not exist at the end.
  DOC_INFO_1 raw{const_cast<LPTSTR>("doc"), const_cast<LPTSTR>(toFile.c_str()), nullptr};
  DWORD id = StartDocPrinter(h, 1, reinterpret_cast<LPBYTE>(&raw));
  ASSERT_NE(id, 0u);
  EXPECT_EQ(StartDocPrinter(h, 1, reinterpret_cast<LPBYTE>(&raw)), 0u);  // one document at a time
  // The job id names the spool file, padded to five digits: id 7 gives 00007.SPL.
  EXPECT_TRUE(std::filesystem::exists(m_root / FormatString("var/spool/trovanel/%05u.SPL", id).GetString()));
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>("abc"), 3, &written));
  char back[8];
  // Set to a value other than 0 so that the check proves the call has written the count.
  DWORD read = 7;
  EXPECT_TRUE(ReadPrinter(h, back, sizeof(back), &read));
  EXPECT_EQ(read, 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(ReadFileBytes(toFile), "abc");
  EXPECT_FALSE(std::filesystem::exists(m_out));

  // A document left open is dropped with its handle.
  ASSERT_NE(StartDocPrinter(h, 1, reinterpret_cast<LPBYTE>(&raw)), 0u);
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>("lost"), 4, &written));
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_TRUE(std::filesystem::is_empty(m_root / "var/spool/trovanel"));
  // The file still holds the earlier job, so the dropped document was not delivered by the close.
  EXPECT_EQ(ReadFileBytes(toFile), "abc");
  // The value of h is stale by now, and the call has to recognise that and refuse it.
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Whoever watches the spool folder never sees a job file there opened to others: its mode changes only
// once it has left the folder, or never when it is copied into a port on another file system.
TEST_F(SpoolerTest, ASpoolFileIsNeverOpenedToOthersInTheSpoolFolder) {
  char otherFolder[] = "/dev/shm/trovanel-port-XXXXXX";  // another file system, in a folder of root's own
  ASSERT_NE(mkdtemp(otherFolder), nullptr);
  std::string other = std::string(otherFolder) + "/other.prn";
  // A mode of 0 also switches off the owner check below, so the owner given for the new file is
  // not used.
  struct Port {
    std::string path;
    mode_t mode;  // of the file there before the job, 0 for none
    uid_t owner;
  };
  // The three cases are a port file that does not exist yet, one that is replaced and has to keep
  // its mode and owner, and one on another file system, where a rename cannot work and the bytes
  // must be copied.
  std::vector<Port> ports = {{m_root / "new.prn", 0, 0}, {m_root / "kept.prn", 0640, 65534}, {other, 0604, 0}};
  // Only root may give a file to another user.
  if (geteuid() != 0) ports[1].owner = geteuid();
  for (const Port& port : ports) {
    if (port.mode) {
      // The temporary stream is closed at the end of the statement. The mode is then set by chmod,
      // since one given at creation would be cut by the umask.
      std::ofstream(port.path).put('x');
      ASSERT_EQ(chmod(port.path.c_str(), port.mode), 0);
      ASSERT_EQ(chown(port.path.c_str(), port.owner, port.owner), 0);
    }
    AddLocalPort(port.path);
    AddTestPrinter(port.path.substr(port.path.rfind('/') + 1), port.path);
  }
  // The watch needs an existing folder. This job also creates new.prn, so in the loop below that
  // port is printed to a second time.
  ASSERT_EQ(PrintRaw("new.prn", "first"), "");  // makes the spool folder
  // Without the non-blocking flag the read at the end would wait for ever in the good case, where
  // no event comes.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, (m_root / "var/spool/trovanel").c_str(), IN_ATTRIB), 0);
  // The umask can only be read by setting it, so the old value is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  for (const Port& port : ports) {
    std::string name = port.path.substr(port.path.rfind('/') + 1);
    SCOPED_TRACE(name);
    ASSERT_EQ(PrintRaw(name, "job for " + name), "");
    EXPECT_EQ(ReadFileBytes(port.path), "job for " + name);
    struct stat st{};
    ASSERT_EQ(stat(port.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, port.mode ? port.mode : 0600 & ~mask);
    if (port.mode) {
      EXPECT_EQ(st.st_uid, port.owner);
    }
  }
  char events[4096];
  // Events queue up during the loop, so a single read afterwards shows whether a mode or owner
  // changed at any moment, even briefly.
  EXPECT_LE(read(watch, events, sizeof events), 0) << "a spool file's mode or owner changed in the spool folder";
  close(watch);
  std::filesystem::remove_all(otherFolder);
}

// Deliveries at once to one port file: each keeps the mode and owner the administrator gave the file,
// never the spool file's 0600 of another delivery that had just replaced it.
TEST_F(SpoolerTest, ConcurrentDeliveriesKeepThePortFilesModeAndOwner) {
  std::ofstream(m_out).put('x');
  // 0644 differs from the 0600 of a spool file, so a delivery that copies the mode from the wrong
  // file is noticed.
  ASSERT_EQ(chmod(m_out.c_str(), 0644), 0);
  uid_t owner = geteuid() == 0 ? 65534 : geteuid();
  ASSERT_EQ(chown(m_out.c_str(), owner, geteuid() == 0 ? 65534 : getegid()), 0);
  AddPrinterP();
  std::vector<std::thread> printers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // Each thread opens its own handle for every job, 600 jobs in all. Failures are counted in an
    // atomic and compared once the threads have joined.
    printers.emplace_back([&failures] {
      for (int i = 0; i < 150; ++i) {
        if (!PrintRaw("P", "job").empty()) ++failures;
      }
    });
  }
  for (std::thread& printer : printers) printer.join();
  EXPECT_EQ(failures, 0);
  struct stat st{};
  ASSERT_EQ(stat(m_out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, owner);
  // The jobs are all alike, so the content is the same whichever came last, and mixed or doubled
  // deliveries would show.
  EXPECT_EQ(ReadFileBytes(m_out), "job");
  for (const auto& entry : std::filesystem::directory_iterator(m_root.Path())) {
    // Folders in the root have no extension and the port file has .prn, so a temporary file left
    // over by a delivery fails this check.
    EXPECT_EQ(entry.path().extension(), entry.is_directory() ? "" : ".prn") << entry.path() << " left beside the port";
  }
}

// Small writes are gathered before they reach the spool file, large ones go straight through; the
// port gets every byte in order whatever the mix.
TEST_F(SpoolerTest, WritesOfMixedSizesReachThePortWholeAndInOrder) {
  AddPrinterP();
  // The cases are built around this size and must follow the spooler's buffer if that changes. In
  // the second one 262143 + 1 bytes fill 262144 exactly, the next byte starts a new round, and a
  // write of the full size arrives while it waits.
  const size_t kGather = 256 * 1024;
  const std::vector<std::vector<size_t>> cases = {
      {1, 7, 2000, 65536, 3},                      // all gathered, flushed at the end
      {kGather - 1, 1, 1, kGather},                // the buffer filled exactly, then one as large as it
      {100000, 200000, kGather + 5, 10, 3 * kGather},  // gathered, then a large write after them
      {0, 65536, 0, 65536 * 5, 1},                 // empty writes in between
  };
  for (const std::vector<size_t>& sizes : cases) {
    size_t total = 0;
    for (size_t size : sizes) total += size;
    std::string bytes = SomeBytes(total);
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinter("P", &h, nullptr));
    DOC_INFO_1 doc{const_cast<LPTSTR>("mixed"), nullptr, const_cast<LPTSTR>("RAW")};
    ASSERT_NE(0u, StartDocPrinter(h, 1, reinterpret_cast<LPBYTE>(&doc)));
    // Each write takes the next slice of one pattern, so a slice that is lost, doubled or out of
    // order changes the result.
    size_t offset = 0;
    for (size_t size : sizes) {
      DWORD written = 0;
      EXPECT_TRUE(WritePrinter(h, bytes.data() + offset, static_cast<DWORD>(size), &written));
      // A write of 0 bytes must succeed as well and report 0.
      EXPECT_EQ(size, written);
      offset += size;
    }
    EXPECT_TRUE(EndDocPrinter(h));
    ClosePrinter(h);
    // Compared inside EXPECT_TRUE so that a mismatch does not print more than a megabyte of raw
    // bytes.
    EXPECT_TRUE(ReadFileBytes(m_out) == bytes) << "sizes starting " << sizes[0] << ", " << sizes[1];
  }
}

// Gathered bytes were counted as written: when they cannot reach the spool file (here past the file
// size limit of a child process), the document fails from then on and is never delivered, not printed
// with a gap. The failure shows at EndDocPrinter, or at the write that flushes them and every one after.
TEST_F(SpoolerTest, GatheredBytesThatCannotBeSpooledFailTheDocument) {
  AddPrinterP();
  struct Case {
    std::vector<size_t> writes;
    size_t firstFailing;  // index of the first write that fails; writes.size() when none does
  };
  // With a limit of 100000 bytes, one write of 150000 is only gathered and succeeds, so
  // EndDocPrinter fails. A second one would bring the buffer to 300000, past 262144: it forces the
  // flush and fails, and so does the small write after it.
  const Case cases[] = {{{150000}, 1}, {{150000, 150000, 10}, 1}};
  for (const Case& c : cases) {
    pid_t child = fork();
    if (child == 0) {
      // Going past the limit would by default kill the process with this signal. When it is
      // ignored, the write fails with an error the spooler can handle.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{100000, 100000};
      // The limit holds for the whole process and its hard part cannot be raised again without
      // privilege, so it is set in a child.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
      HANDLE h = nullptr;
      DOC_INFO_1 doc{const_cast<LPTSTR>("too large"), nullptr, const_cast<LPTSTR>("RAW")};
      if (!OpenPrinter("P", &h, nullptr) || StartDocPrinter(h, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) _exit(3);
      for (size_t i = 0; i < c.writes.size(); ++i) {
        std::string bytes = SomeBytes(c.writes[i]);
        DWORD written = 0;
        // The comparison also fails when a write succeeds that should not. It relies on success
        // being exactly 1.
        if (WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written) != (i < c.firstFailing)) _exit(4);
      }
      // The exit code tells the parent which step went wrong: 2 the limit, 3 the start, 4 a write,
      // 5 an EndDocPrinter that succeeded.
      _exit(EndDocPrinter(h) ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ(0, WEXITSTATUS(status)) << c.writes.size() << " writes";
    EXPECT_FALSE(std::filesystem::exists(m_out));
    // The child ended without ClosePrinter and the parent has made no spooler call since, so the
    // failing EndDocPrinter itself must have removed the files.
    EXPECT_TRUE(std::filesystem::is_empty(m_root / "var/spool/trovanel")) << "nothing of the job is left";
  }
}

TEST_F(SpoolerTest, DeliveryFailureIsReported) {
  std::string folder = m_root / "gone";
  // The folder exists while the port and printer are added and disappears only before the job, so
  // the error can come only from the delivery.
  std::filesystem::create_directories(folder);
  AddLocalPort(folder + "/out.prn");
  AddTestPrinter("P", folder + "/out.prn");
  // Removes only an empty folder, so this also shows that adding the port did not create its file.
  std::filesystem::remove(folder);
  EXPECT_EQ(PrintRaw("P", "data"), "EndDocPrinter");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(SpoolerTest, AddPrinterChecksWhatItNeeds) {
  AddLocalPort(m_out);
  struct Case {
    const char* name;
    const char* port;
    const char* driver;
    DWORD error;
  };
  // Each row has one wrong field and is right in the others, so the error belongs to that one
  // check.
  const Case cases[] = {
      {"Bad\\Name", m_out.c_str(), "Raw Driver", ERROR_INVALID_PRINTER_NAME},
      {"", m_out.c_str(), "Raw Driver", ERROR_INVALID_PRINTER_NAME},
      {"P", "NoSuchPort:", "Raw Driver", ERROR_UNKNOWN_PORT},
      {"P", m_out.c_str(), "No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
  };
  for (const Case& c : cases) {
    PRINTER_INFO_2 info{};
    info.pPrinterName = const_cast<LPTSTR>(c.name);
    info.pPortName = const_cast<LPTSTR>(c.port);
    info.pDriverName = const_cast<LPTSTR>(c.driver);
    EXPECT_EQ(AddPrinter(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  AddTestPrinter("P", m_out);
  PRINTER_INFO_2 again{};
  // Differs from the existing printer only in case, which has to count as the same name.
  again.pPrinterName = const_cast<LPTSTR>("p");
  again.pPortName = const_cast<LPTSTR>(m_out.c_str());
  again.pDriverName = const_cast<LPTSTR>("Raw Driver");
  EXPECT_EQ(AddPrinter(nullptr, 2, reinterpret_cast<LPBYTE>(&again)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));

  std::vector<BYTE> buffer;
  // The refused calls above must have left nothing behind: only the one good printer is listed.
  std::vector<PRINTER_INFO_2> printers = Printers(buffer);
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_STREQ(printers[0].pPrinterName, "P");
  EXPECT_STREQ(printers[0].pPortName, m_out.c_str());
  EXPECT_STREQ(printers[0].pDriverName, "Raw Driver");
  EXPECT_STREQ(printers[0].pComment, "a test printer");
  EXPECT_STREQ(printers[0].pPrintProcessor, "winprint");
  EXPECT_STREQ(printers[0].pDatatype, "RAW");
  EXPECT_NE(printers[0].pSecurityDescriptor, nullptr);
  // The descriptor shares the buffer with strings of any length, so it has to be aligned before it
  // can be read as a structure.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(printers[0].pSecurityDescriptor) % 8, 0u);
  EXPECT_TRUE(printers[0].Attributes & PRINTER_ATTRIBUTE_LOCAL);

  HANDLE h = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWithAllRights("P", h));
  EXPECT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  EXPECT_TRUE(Printers(buffer).empty());
}

TEST_F(SpoolerTest, DriversAreListedAtLevelsOneToThree) {
  // Added after the fixture's driver but listed before it, so the list is ordered by name and not
  // by time of adding.
  DRIVER_INFO_2 second{3, const_cast<LPTSTR>("Another Driver"), nullptr, const_cast<LPTSTR>("other.so"), nullptr, nullptr};
  ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&second)));
  // Starts at 7 so that the check for 0 shows the failing call resets the count.
  DWORD needed = 0, count = 7;
  EXPECT_FALSE(EnumPrinterDrivers(nullptr, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(count, 0u);
  std::vector<BYTE> buffer(needed);
  // A null environment and the spooler's own name select the same drivers; a foreign environment
  // is refused below.
  ASSERT_TRUE(EnumPrinterDrivers(nullptr, const_cast<LPTSTR>(SPOOLER_ENVIRONMENT), 2, buffer.data(), needed, &needed,
                                 &count));
  ASSERT_EQ(count, 2u);
  auto* drivers = reinterpret_cast<DRIVER_INFO_2*>(buffer.data());
  EXPECT_STREQ(drivers[0].pName, "Another Driver");
  EXPECT_STREQ(drivers[0].pDriverPath, "other.so");
  EXPECT_STREQ(drivers[1].pName, "Raw Driver");
  EXPECT_STREQ(drivers[1].pEnvironment, SPOOLER_ENVIRONMENT);
  EXPECT_EQ(drivers[1].cVersion, 3u);

  EXPECT_FALSE(EnumPrinterDrivers(nullptr, const_cast<LPTSTR>("Windows x64"), 2, buffer.data(), needed, &needed, &count));
  EXPECT_EQ(GetLastError(), 1805u);  // ERROR_INVALID_ENVIRONMENT
  EXPECT_FALSE(EnumPrinterDrivers(nullptr, nullptr, 4, buffer.data(), needed, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

  // Level 3 adds the help file, the dependent files (a list of NUL-ended names) and the data type.
  const char files[] = "a.dat\0b.dat\0";
  DRIVER_INFO_3 third{3, const_cast<LPTSTR>("Third Driver"), nullptr, const_cast<LPTSTR>("t.so"), const_cast<LPTSTR>("t.ppd"),
                      const_cast<LPTSTR>("t.ui"), const_cast<LPTSTR>("t.hlp"), const_cast<LPTSTR>(files), nullptr,
                      const_cast<LPTSTR>("RAW")};
  ASSERT_TRUE(AddPrinterDriver(nullptr, 3, reinterpret_cast<LPBYTE>(&third)));
  // The needed size depends on the level, so it is asked for again; the failure of this call is
  // expected and not checked.
  EnumPrinterDrivers(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  buffer.assign(needed, 0);
  ASSERT_TRUE(EnumPrinterDrivers(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count));
  ASSERT_EQ(count, 3u);
  auto* full = reinterpret_cast<DRIVER_INFO_3*>(buffer.data());
  EXPECT_STREQ(full[2].pHelpFile, "t.hlp");
  EXPECT_EQ(std::string(full[2].pDependentFiles, 13), std::string("a.dat\0b.dat\0", 12) + '\0');
  EXPECT_STREQ(full[2].pDefaultDataType, "RAW");
  EXPECT_EQ(full[0].pDependentFiles[0], '\0') << "an empty list without level-3 values";
  EnumPrinterDrivers(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  buffer.assign(needed, 0);
  ASSERT_TRUE(EnumPrinterDrivers(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count));
  EXPECT_STREQ(reinterpret_cast<DRIVER_INFO_1*>(buffer.data())[2].pName, "Third Driver");
}

TEST_F(SpoolerTest, SecurityLevel3AndAccessCheck) {
  AddPrinterP();
  HANDLE h = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWithAllRights("P", h));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinter(h, 3, nullptr, 0, &needed));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinter(h, 3, buffer.data(), needed, &needed));
  // The descriptor, and the owner and DACL taken from it, point into buffer and are valid only
  // until it is filled again.
  PSECURITY_DESCRIPTOR sd = reinterpret_cast<PRINTER_INFO_3*>(buffer.data())->pSecurityDescriptor;
  PSID owner = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorOwner(sd, &owner, &defaulted));
  EXPECT_EQ(SidToString(owner), SidToString(SidPtr(GetCallerSid())));
  ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
  ACL_SIZE_INFORMATION info{};
  ASSERT_TRUE(GetAclInformation(dacl, &info, sizeof(info), AclSizeInformation));
  EXPECT_EQ(info.AceCount, 3u);

  // A DACL-only descriptor replaces the DACL and keeps the owner: only someone else may print.
  BYTE aclBuffer[64];
  PACL other = reinterpret_cast<PACL>(aclBuffer);
  InitializeAcl(other, sizeof(aclBuffer), ACL_REVISION);
  AddAccessAllowedAce(other, ACL_REVISION, PRINTER_ALL_ACCESS, SidPtr(SidFromText("S-1-22-1-12345")));
  SECURITY_DESCRIPTOR update;
  InitializeSecurityDescriptor(&update, SECURITY_DESCRIPTOR_REVISION);
  // The descriptor only points to the list, so both have to live until SetPrinter has returned.
  SetSecurityDescriptorDacl(&update, TRUE, other, FALSE);
  PRINTER_INFO_3 info3{&update};
  ASSERT_TRUE(SetPrinter(h, 3, reinterpret_cast<LPBYTE>(&info3), 0));
  ClosePrinter(h);

  // Not null at first, so that the check shows a refused open clears the handle.
  HANDLE refused = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinter("P", &refused, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(refused, nullptr);
  // The owner still reads and writes the descriptor.
  PRINTER_DEFAULTS control{nullptr, nullptr, READ_CONTROL | WRITE_DAC};
  ASSERT_TRUE(OpenPrinter("P", &h, &control));
  // The old buffer is still large enough, since the new list has one entry where the first had
  // three.
  EXPECT_TRUE(GetPrinter(h, 3, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
  DOC_INFO_1 doc{const_cast<LPTSTR>("doc"), nullptr, nullptr};
  // The handle was opened without the right to print, and that is checked when the document
  // starts.
  EXPECT_EQ(StartDocPrinter(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(h);
}

TEST_F(SpoolerTest, ADamagedDescriptorLetsNobodyIn) {
  AddPrinterP();
  // The length is given because the bytes contain a NUL, where a plain literal would end. Six
  // bytes are fewer than the fixed header of a descriptor, so it cannot be read.
  ASSERT_EQ(SpoolerStore::SetValue("Printers\\P", "Security", REG_BINARY, std::string("\x01\x00\x04\x80\xff\xff", 6)),
            static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinter("P", &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  std::vector<BYTE> buffer;
  std::vector<PRINTER_INFO_2> printers = Printers(buffer);
  ASSERT_EQ(printers.size(), 1u);
  // The printer stays in the list, but without a descriptor, so whoever reads the list has to
  // expect null here.
  EXPECT_EQ(printers[0].pSecurityDescriptor, nullptr);
}

TEST_F(SpoolerTest, PrinterData) {
  AddPrinterP();
  HANDLE h = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWithAllRights("P", h));
  DWORD value = 42;
  EXPECT_EQ(SetPrinterData(h, const_cast<LPTSTR>("Setting"), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
            static_cast<DWORD>(ERROR_SUCCESS));
  DWORD type = 0, needed = 0, back = 0;
  // The printer data calls return their status directly, and a missing buffer gives
  // ERROR_MORE_DATA here, not ERROR_INSUFFICIENT_BUFFER as in the list calls.
  EXPECT_EQ(GetPrinterData(h, const_cast<LPTSTR>("Setting"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetPrinterData(h, const_cast<LPTSTR>("Setting"), &type, reinterpret_cast<LPBYTE>(&back), 4, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(back, 42u);
  EXPECT_EQ(GetPrinterData(h, const_cast<LPTSTR>("Missing"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ClosePrinter(h);
  // The rights belong to the handle, so the same user who could set the value before is now
  // refused.
  ASSERT_TRUE(OpenPrinter("P", &h, nullptr));  // print rights only
  EXPECT_EQ(SetPrinterData(h, const_cast<LPTSTR>("Setting"), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(h);
}

TEST_F(SpoolerTest, PortsAndMonitors) {
  AddLocalPort(m_out);
  AddTcpPort("IP_127.0.0.1", "127.0.0.1", 9101);
  // Each call makes a further port with the next free number, which the list below shows as
  // TRVNL1: and TRVNL2:.
  ASSERT_TRUE(AddPort(nullptr, nullptr, const_cast<LPTSTR>("Trovanel Monitor")));
  ASSERT_TRUE(AddPort(nullptr, nullptr, const_cast<LPTSTR>("Trovanel Monitor")));
  EXPECT_FALSE(AddPort(nullptr, nullptr, const_cast<LPTSTR>("No Monitor")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));
  EXPECT_EQ(Xcv("XcvMonitor Local Port", "AddPort", Wide(m_out)), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // A local port is a file, and a relative path is refused.
  EXPECT_EQ(Xcv("XcvMonitor Local Port", "AddPort", Wide("relative.prn")), static_cast<DWORD>(ERROR_INVALID_NAME));

  DWORD needed = 0, count = 0;
  EnumPorts(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPorts(nullptr, 2, buffer.data(), needed, &needed, &count));
  auto* ports = reinterpret_cast<PORT_INFO_2*>(buffer.data());
  std::vector<std::pair<std::string, std::string>> listed;
  for (DWORD i = 0; i < count; ++i) listed.emplace_back(ports[i].pPortName, ports[i].pMonitorName);
  // Ports come grouped by monitor, in the order in which EnumMonitors lists the monitors below.
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{m_out, "Local Port"},
                                                                      {"IP_127.0.0.1", "Standard TCP/IP Port"},
                                                                      {"TRVNL1:", "Trovanel Monitor"},
                                                                      {"TRVNL2:", "Trovanel Monitor"}}));

  EnumMonitors(nullptr, 1, nullptr, 0, &needed, &count);
  buffer.assign(needed, 0);
  ASSERT_TRUE(EnumMonitors(nullptr, 1, buffer.data(), needed, &needed, &count));
  std::vector<std::string> monitors;
  for (DWORD i = 0; i < count; ++i) monitors.push_back(reinterpret_cast<MONITOR_INFO_1*>(buffer.data())[i].pName);
  EXPECT_EQ(monitors, (std::vector<std::string>{"Local Port", "Standard TCP/IP Port", "CUPS Port", "Trovanel Monitor"}));

  std::string config;
  ASSERT_EQ(Xcv("XcvPort IP_127.0.0.1", "GetConfigInfo", std::string(132, '\0'), &config), 0u);
  // The reply has the size and layout of the record AddTcpPort sent, so the same offsets apply:
  // the host at 144, the port at 952. The 18 bytes read next are 9 characters of 2 bytes.
  ASSERT_EQ(config.size(), 964u);
  EXPECT_EQ(Utf16LEToText(config.substr(144, 18)), "127.0.0.1");
  // The bytes are 8D and 23, so 141 + 35 * 256 = 9101. The casts matter because 8D would be
  // negative as a signed char.
  EXPECT_EQ(static_cast<BYTE>(config[952]) | (static_cast<BYTE>(config[953]) << 8), 9101);

  // The port was made with capital letters, so the lookup ignores case. Deleting it again finds
  // nothing.
  EXPECT_TRUE(DeletePort(nullptr, nullptr, const_cast<LPTSTR>("trvnl1:")));
  EXPECT_FALSE(DeletePort(nullptr, nullptr, const_cast<LPTSTR>("trvnl1:")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
  EXPECT_EQ(Xcv("XcvMonitor Standard TCP/IP Port", "DeletePort", Record("IP_127.0.0.1", 236)), 0u);
  HANDLE xcv = nullptr;
  // The object of a port exists only as long as the port does.
  EXPECT_FALSE(OpenPrinter(",XcvPort IP_127.0.0.1", &xcv, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(SpoolerTest, TrovanelMonitorKeepsRecordsAndWritesJobs) {
  // The record has its total length at offset 132, which must match the size of the string.
  std::string record = Record("TRVNL7:", 4276);
  Put32(record, 128, 1);
  Put32(record, 132, 4276);
  // Any field would do for the round trip: this byte goes in as 4, is changed to 6 through
  // SetConfigInfo and is read back.
  record[2452] = 4;
  ASSERT_EQ(Xcv("XcvMonitor Trovanel Monitor", "AddPort", record), 0u);
  EXPECT_EQ(Xcv("XcvMonitor Trovanel Monitor", "AddPort", record), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  std::string exists = Record("TRVNL7:", 136);
  // The answer is about the port named in the input, not the one that was opened: an error status
  // when that name is taken, 0 when it is free.
  EXPECT_EQ(Xcv("XcvPort TRVNL7:", "PortExists", exists), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
  EXPECT_EQ(Xcv("XcvPort TRVNL7:", "PortExists", Record("TRVNL8:", 136)), 0u);
  std::string back;
  ASSERT_EQ(Xcv("XcvPort TRVNL7:", "GetConfigInfo", std::string(136, '\0'), &back), 0u);
  EXPECT_EQ(back, record);
  record[2452] = 6;
  ASSERT_EQ(Xcv("XcvPort TRVNL7:", "SetConfigInfo", record), 0u);
  ASSERT_EQ(Xcv("XcvPort TRVNL7:", "GetConfigInfo", std::string(136, '\0'), &back), 0u);
  EXPECT_EQ(back[2452], 6);
  EXPECT_EQ(Xcv("XcvPort TRVNL7:", "NoSuchCommand", ""), static_cast<DWORD>(ERROR_INVALID_FUNCTION));

  AddTestPrinter("Session Printer", "TRVNL7:");
  EXPECT_EQ(PrintRaw("Session Printer", "job data"), "");
  std::filesystem::path folder = m_root / "var/spool/trovanel/monitor/TRVNL7:";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  std::vector<std::string> jobs;
  // The monitor writes each job as a file into a folder named after the port. The file names are
  // left open; only the number and the content are checked.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) jobs.push_back(ReadFileBytes(entry.path()));
  EXPECT_EQ(jobs, std::vector<std::string>{"job data"});

  std::string remove = Record("TRVNL7:", 240);
  EXPECT_EQ(Xcv("XcvMonitor Trovanel Monitor", "DeletePort", remove), 0u);
  EXPECT_EQ(Xcv("XcvMonitor Trovanel Monitor", "DeletePort", remove), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
}

TEST_F(SpoolerTest, StoreKeepsNamesAndSortsWithoutCase) {
  // Only the backslash separates keys. The slash and the percent sign are part of the name and
  // must come back unchanged, as must the leading dot of the value name.
  ASSERT_EQ(SpoolerStore::SetString("A\\b/c%d", ".hidden", "x"), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(SpoolerStore::CreateKey("A\\Zeta"), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(SpoolerStore::CreateKey("A\\alpha"), static_cast<DWORD>(ERROR_SUCCESS));
  CStringArray keys = SpoolerStore::SubKeys("A");
  ASSERT_EQ(keys.GetSize(), 3);
  // Added last but listed first. A plain byte order would put Zeta, with its capital letter,
  // before alpha.
  EXPECT_EQ(keys[0], "alpha");
  EXPECT_EQ(keys[1], "b/c%d");
  EXPECT_EQ(keys[2], "Zeta");
  EXPECT_EQ(SpoolerStore::GetString("A\\b/c%d", ".hidden"), "x");
  // The result is the name as it was stored, not as it was asked for.
  EXPECT_EQ(SpoolerStore::FindSubKey("A", "ZETA"), "Zeta");
  // Deletes the key with everything below it, which the check of a child key confirms.
  EXPECT_EQ(SpoolerStore::DeleteKey("A"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(SpoolerStore::KeyExists("A\\alpha"));
}

}  // namespace
