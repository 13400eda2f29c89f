/*
 * Keeps the port monitors and moves a job's data to its port. PortMonitor supplies defaults and
 * the shared port storage, where each port is a key under the monitor's name in SpoolerStore;
 * TcpPortMonitor sends to a network printer, and TrovanelPortMonitor writes job files to a folder.
 * Callers get a monitor from FindMonitor or FindPortMonitor, then call Deliver to print or Xcv to
 * configure. Xcv commands exchange fixed binary records with UTF-16LE texts and little-endian
 * numbers, which the small helpers at the top read and write.
 */
#include "platform/PortMonitor.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Deadline.h"
#include "platform/Module.h"
#include "platform/PortFolder.h"
#include "platform/Spooler.h"
#include "platform/SpoolerStore.h"
#include "platform/WinError.h"

PortMonitor& LocalMonitor();
PortMonitor& CupsMonitor();

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
DWORD Get32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

void Put32(BYTE* p, DWORD v) {
  // Low byte first: 0x1234 is written as 34 12 00 00.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A UTF-16LE text of at most chars-1 characters, terminated, into a field of chars characters.
void PutText(BYTE* field, DWORD chars, const CString& text) {
  std::string bytes = TextToUtf16LE(text.str());
  // Room for the terminator is left but no NUL is written, so the record must be zeroed
  // beforehand. A field of 64 characters takes at most 126 bytes of text.
  size_t max = (chars - 1) * 2;
  std::memcpy(field, bytes.data(), std::min(bytes.size(), max));
}

CString GetText(const BYTE* field, DWORD chars) {
  // Stops at a zero character or at the end of the field, so a field filled to the brim needs no
  // terminator. Both bytes must be zero: 'A' is 41 00 and does not end the text.
  DWORD length = 0;
  while (length < chars && (field[2 * length] || field[2 * length + 1])) ++length;
  return Utf16LEToText(std::string_view(reinterpret_cast<const char*>(field), 2 * length));
}

DWORD ErrnoCode() { return Win32ErrorFromErrno(errno); }

// A job file is the spooler's account's alone: a job's document is no other account's to read. Its
// folder (made when missing) is reached without a link and must be no other account's: the jobs of every
// account land there.
DWORD OpenAndCopy(const CString& path, const SpoolJob& job) {
  PortFolder folder;
  CString name;
  DWORD rc = folder.Open(path, name, 0755);
  // PortFolder accepts a folder of one other account for writing as that account; job files are
  // not written that way, so it is refused here.
  if (rc == ERROR_SUCCESS && folder.Foreign()) rc = ERROR_ACCESS_DENIED;
  if (rc != ERROR_SUCCESS) return rc;
  // O_NOFOLLOW refuses a link in place of the file itself, which the folder check does not cover.
  // The mode applies only when the file is created; an existing one is emptied and keeps its mode.
  int fd = openat(folder.Descriptor(), name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ErrnoCode();
  rc = CopySpoolFile(job.spoolPath, fd);
  // close can report a write error that was held back. An earlier error from the copy takes
  // precedence.
  if (close(fd) != 0 && rc == ERROR_SUCCESS) rc = ErrnoCode();
  return rc;
}

// Raw TCP to HostName:PortNumber of the port.
class TcpPortMonitor : public PortMonitor {
 public:
  const char* Name() const override { return "Standard TCP/IP Port"; }
  const char* DllName() const override { return "tcpmon.dll"; }
  const char* PortDescription() const override { return "Standard TCP/IP Port"; }

  // Blocks until the data is sent and the printer has closed its side, or a wait on the socket
  // runs into its timeout.
  DWORD Deliver(const CString& port, const SpoolJob& job) override {
    CString host = SpoolerStore::GetString(PortKey(port), "HostName");
    DWORD number = SpoolerStore::GetDword(PortKey(port), "PortNumber", 9100);
    int fd = -1;
    DWORD rc = Connect(host, number, fd);
    if (rc != ERROR_SUCCESS) return rc;
    rc = CopySpoolFile(job.spoolPath, fd);
    if (rc == ERROR_SUCCESS) {
      // Wait for the printer to close its side, so that everything sent has been taken.
      shutdown(fd, SHUT_WR);
      char drain[4096];
      // What the printer sends back is thrown away. The loop ends when it closes the connection,
      // on an error, or after the 30 seconds without data set in Connect; none of these changes
      // the result.
      while (recv(fd, drain, sizeof(drain), 0) > 0) {
      }
    }
    close(fd);
    return rc;
  }

  DWORD Xcv(const CString& port, const CString& command, const BYTE* input, DWORD inputSize, BYTE* output,
            DWORD outputSize, DWORD* needed, bool administrator) override {
    // AddPort and DeletePort are sent without a port name, since the port is named in the record;
    // GetConfigInfo needs one.
    if (port.IsEmpty() && command == "AddPort") {
      if (!administrator) return ERROR_ACCESS_DENIED;
      if (!input || inputSize < kPortDataSize) return ERROR_INVALID_PARAMETER;
      return AddTcpPort(input);
    }
    if (port.IsEmpty() && command == "DeletePort") {
      if (!administrator) return ERROR_ACCESS_DENIED;
      // The name field is 128 bytes, that is 64 characters. A record shorter than 236 bytes yields
      // an empty name, which DeletePort answers with ERROR_UNKNOWN_PORT.
      return DeletePort(PortNameOf(input, inputSize, 128, 236));
    }
    if (!port.IsEmpty() && command == "GetConfigInfo") {
      // Set before the buffer is checked, so a first call without a buffer learns the size to
      // allocate.
      if (needed) *needed = kPortDataSize;
      if (!output || outputSize < kPortDataSize) return ERROR_INSUFFICIENT_BUFFER;
      FillPortData(port, output);
      return ERROR_SUCCESS;
    }
    return PortMonitor::Xcv(port, command, input, inputSize, output, outputSize, needed, administrator);
  }

 private:
  // PORT_DATA_1: name (64 characters) at 0, version 128, protocol 132, size 136, host (49
  // characters) at 144, IP address (16 characters) at 378, port number at 952.
  static const DWORD kPortDataSize = 964;

  DWORD AddTcpPort(const BYTE* data) {
    CString name = GetText(data, 64);
    CString host = GetText(data + 144, 49);
    DWORD protocol = Get32(data + 132);
    DWORD number = Get32(data + 952);
    // The record is validated before AddStoredPort creates the key, so a rejected one leaves
    // nothing in the store.
    if (name.IsEmpty() || host.IsEmpty() || number == 0 || number > 65535) return ERROR_INVALID_PARAMETER;
    if (protocol != 1) return ERROR_NOT_SUPPORTED;
    DWORD rc = AddStoredPort(name);
    if (rc != ERROR_SUCCESS) return rc;
    CString key = PortKey(name);
    rc = SpoolerStore::SetDword(key, "Protocol", protocol);
    if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetString(key, "HostName", host);
    if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetDword(key, "PortNumber", number);
    return rc;
  }

  void FillPortData(const CString& port, BYTE* out) const {
    // Zeroing terminates the texts that PutText writes and clears the fields not set below.
    std::memset(out, 0, kPortDataSize);
    CString key = PortKey(port);
    CString host = SpoolerStore::GetString(key, "HostName");
    PutText(out, 64, port);
    Put32(out + 128, 1);
    Put32(out + 132, SpoolerStore::GetDword(key, "Protocol", 1));
    Put32(out + 136, kPortDataSize);
    PutText(out + 144, 49, host);
    PutText(out + 378, 16, host);
    Put32(out + 952, SpoolerStore::GetDword(key, "PortNumber", 9100));
    Put32(out + 960, 1);
  }

  // Tries the addresses of the host in the resolver's order and keeps the first that connects. On
  // success the caller owns fd; on failure it is negative and the error of the last failed connect
  // is returned.
  static DWORD Connect(const CString& host, DWORD number, int& fd) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host, std::to_string(number).c_str(), &hints, &found) != 0) return ERROR_BAD_NETPATH;
    // This is the result when no socket could be created for any address.
    DWORD rc = ERROR_CONNECTION_REFUSED;
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
      fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
      if (fd < 0) continue;
      timeval timeout{30, 0};  // also bounds connect on Linux
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
      if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
        rc = ERROR_SUCCESS;
        break;
      }
      // Read before close, which may change errno.
      rc = ErrnoCode();
      close(fd);
      fd = -1;
    }
    freeaddrinfo(found);
    return rc;
  }
};

// The stand-in for the product's port monitor.
class TrovanelPortMonitor : public PortMonitor {
 public:
  const char* Name() const override { return "Trovanel Monitor"; }
  const char* DllName() const override { return "TrovanelMon.dll"; }
  const char* PortDescription() const override { return "Trovanel Port"; }

  DWORD Deliver(const CString& port, const SpoolJob& job) override {
    CString folder = TrovanelRootPath("var/spool/trovanel/monitor") + "/" + SafeName(port);
    // Job 12 goes to "12.prn" in the port's folder, which OpenAndCopy creates when it is missing.
    return OpenAndCopy(FormatString("%s/%u.prn", folder.GetString(), job.id), job);
  }

  DWORD AddPort(CString& name) override {
    // Takes the lowest free number: with TRVNL1: and TRVNL2: stored, the new port is TRVNL3:.
    for (unsigned n = 1;; ++n) {
      name.Format("TRVNL%u:", n);
      if (SpoolerStore::FindSubKey(PortsKey(), name).IsEmpty()) break;
    }
    // Starts as zeros, which terminates the name and leaves the fields not set below at 0.
    std::string record(kRecordSize, '\0');
    BYTE* p = reinterpret_cast<BYTE*>(record.data());
    PutText(p, 64, name);
    Put32(p + 128, 1);
    Put32(p + 132, kRecordSize);
    DWORD rc = AddStoredPort(name);
    return rc == ERROR_SUCCESS ? SpoolerStore::SetValue(PortKey(name), "ConfigInfo", REG_BINARY, record) : rc;
  }

  DWORD Xcv(const CString& port, const CString& command, const BYTE* input, DWORD inputSize, BYTE* output,
            DWORD outputSize, DWORD* needed, bool administrator) override {
    bool changes = command == "AddPort" || command == "DeletePort" || command == "SetConfigInfo";
    // Checked ahead of the commands, so the branches below need no check of their own.
    if (changes && !administrator) return ERROR_ACCESS_DENIED;
    if (port.IsEmpty() && command == "AddPort") {
      // The minimum of 136 bytes covers the 128-byte name and the two 4-byte numbers after it.
      CString name = PortNameOf(input, inputSize, 128, 136);
      if (name.IsEmpty()) return ERROR_INVALID_PARAMETER;
      DWORD rc = AddStoredPort(name);
      return rc == ERROR_SUCCESS ? StoreRecord(name, input, inputSize) : rc;
    }
    if (port.IsEmpty() && command == "DeletePort") return DeletePort(PortNameOf(input, inputSize, 128, 240));
    if (port.IsEmpty()) return PortMonitor::Xcv(port, command, input, inputSize, output, outputSize, needed, administrator);
    if (command == "PortExists") {
      CString name = PortNameOf(input, inputSize, 128, 136);
      if (name.IsEmpty()) return ERROR_INVALID_PARAMETER;
      // Success means that the name is still free within this monitor; a taken name is reported as
      // an error.
      return SpoolerStore::FindSubKey(PortsKey(), name).IsEmpty() ? ERROR_SUCCESS : ERROR_PRINTER_ALREADY_EXISTS;
    }
    if (command == "SetConfigInfo") {
      if (!input || inputSize < 136) return ERROR_INVALID_PARAMETER;
      // The record is stored as it came, at whatever length, and GetConfigInfo returns the same
      // bytes.
      return StoreRecord(port, input, inputSize);
    }
    if (command == "GetConfigInfo") {
      DWORD type = REG_NONE;
      std::string record;
      if (!SpoolerStore::GetValue(PortKey(port), "ConfigInfo", type, record)) return ERROR_FILE_NOT_FOUND;
      if (needed) *needed = static_cast<DWORD>(record.size());
      if (!output || outputSize < record.size()) return ERROR_INSUFFICIENT_BUFFER;
      std::memcpy(output, record.data(), record.size());
      return ERROR_SUCCESS;
    }
    return PortMonitor::Xcv(port, command, input, inputSize, output, outputSize, needed, administrator);
  }

 private:
  static const DWORD kRecordSize = 4276;

  DWORD StoreRecord(const CString& port, const BYTE* input, DWORD inputSize) {
    return SpoolerStore::SetValue(PortKey(port), "ConfigInfo", REG_BINARY,
                                  std::string(reinterpret_cast<const char*>(input), inputSize));
  }

  // Makes one folder name of a port name: "a/b" becomes "a_b", while "TRVNL1:" stays as it is. "."
  // and ".." would lead to another folder and are replaced whole.
  static CString SafeName(const CString& port) {
    CString name(port);
    for (int i = 0; i < name.GetLength(); ++i) {
      if (name[i] == '/' || name[i] == '\\' || static_cast<unsigned char>(name[i]) < 0x20) name.SetAt(i, '_');
    }
    return name == "." || name == ".." ? CString("_") : name;
  }
};

}  // namespace

DWORD PortMonitor::PortType() const { return PORT_TYPE_WRITE; }

CStringArray PortMonitor::Ports() const { return SpoolerStore::SubKeys(PortsKey()); }

std::vector<MonitorPrinter> PortMonitor::Printers() const { return {}; }

std::vector<MonitorJob> PortMonitor::Jobs(const CString&) const { return {}; }

DWORD PortMonitor::CancelJob(const CString&, DWORD) { return ERROR_INVALID_PARAMETER; }

DWORD PortMonitor::AddPort(CString&) { return ERROR_NOT_SUPPORTED; }

DWORD PortMonitor::DeletePort(const CString& port) {
  // The key is deleted under the name the store returned, not under the caller's text.
  CString stored = port.IsEmpty() ? CString() : SpoolerStore::FindSubKey(PortsKey(), port);
  if (stored.IsEmpty()) return ERROR_UNKNOWN_PORT;
  return SpoolerStore::DeleteKey(PortKey(stored));
}

DWORD PortMonitor::Xcv(const CString&, const CString&, const BYTE*, DWORD, BYTE*, DWORD, DWORD*, bool) {
  return ERROR_INVALID_FUNCTION;
}

// Name() is virtual, so each monitor gets a branch of its own, such as "Monitors\Trovanel
// Monitor\Ports".
CString PortMonitor::PortsKey() const { return CString("Monitors\\") + Name() + "\\Ports"; }

CString PortMonitor::PortKey(const CString& port) const { return PortsKey() + "\\" + port; }

CString PortMonitor::PortNameOf(const BYTE* input, DWORD inputSize, DWORD fieldSize, DWORD minSize) {
  if (!input || inputSize < minSize || fieldSize < 2) return CString();
  // Bytes are halved into characters, and the smaller of the two sizes keeps the scan within the
  // input.
  CString name = GetText(input, std::min(fieldSize, inputSize) / 2);
  // A backslash would split the key that PortKey builds, so such a name is treated as no name, as
  // is one with a comma.
  return name.Find('\\') >= 0 || name.Find(',') >= 0 ? CString() : name;
}

DWORD PortMonitor::AddStoredPort(const CString& port) {
  if (port.IsEmpty()) return ERROR_INVALID_PARAMETER;
  CString owner;
  // The name must be new across the monitors, not just in this one, because FindPortMonitor goes
  // by the port name alone and takes the first match.
  if (FindPortMonitor(port, owner)) return ERROR_ALREADY_EXISTS;
  return SpoolerStore::CreateKey(PortKey(port));
}

const std::vector<PortMonitor*>& PortMonitors() {
  static TcpPortMonitor tcp;
  static TrovanelPortMonitor trovanel;
  // The list order is the search order of both lookups below. The objects are built on the first
  // call and shared from then on, so callers must not delete them.
  static const std::vector<PortMonitor*> monitors = {&LocalMonitor(), &tcp, &CupsMonitor(), &trovanel};
  return monitors;
}

PortMonitor* FindMonitor(const CString& name) {
  for (PortMonitor* monitor : PortMonitors()) {
    if (name.CompareNoCase(monitor->Name()) == 0) return monitor;
  }
  return nullptr;
}

PortMonitor* FindPortMonitor(const CString& port, CString& portName) {
  for (PortMonitor* monitor : PortMonitors()) {
    for (const CString& name : monitor->Ports()) {
      if (name.CompareNoCase(port) == 0) {
        // Matching ignores case, and the caller receives the stored spelling. portName is left
        // untouched when nothing matches.
        portName = name;
        return monitor;
      }
    }
  }
  return nullptr;
}

DWORD CopySpoolFile(const CString& spoolPath, int destination) {
  int source = open(spoolPath, O_RDONLY | O_CLOEXEC);
  // Whatever the reason open failed, the caller sees the one code for a missing spool file.
  if (source < 0) return ERROR_SPOOL_FILE_NOT_FOUND;
  DWORD rc = CopySpoolData(source, destination);
  close(source);
  return rc;
}

DWORD CopySpoolData(int source, int destination, DWORD stallMilliseconds) {
  CDeadline stall(stallMilliseconds);
  for (;;) {
    // With a null offset, sendfile reads from the source's current position and moves it on, so
    // repeated calls continue where the last one stopped. A return of 0 means the end of the
    // source.
    ssize_t sent = sendfile(destination, source, nullptr, 1 << 30);
    // The time limit starts afresh whenever data moves, so it bounds a standstill and not the
    // length of the whole copy.
    if (sent > 0) stall = CDeadline(stallMilliseconds);
    if (sent > 0 || (sent < 0 && errno == EINTR)) continue;
    // With INFINITE an EAGAIN ends the copy as an error: on a blocking socket it means that the
    // send timeout has run out.
    if (sent < 0 && errno == EAGAIN && stallMilliseconds != INFINITE) {
      // The bound is the loop's, not poll's: a device may say it is ready and still take nothing.
      if (stall.HasPassed()) return ERROR_TIMEOUT;
      pollfd ready{destination, POLLOUT, 0};
      // The result is not needed, because the loop tries sendfile again whether the device became
      // ready or the wait ended.
      poll(&ready, 1, static_cast<int>(stall.RemainingMilliseconds()));
      continue;
    }
    return sent < 0 ? ErrnoCode() : ERROR_SUCCESS;
  }
}
