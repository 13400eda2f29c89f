// The spooler's port monitors (see Spooler.h for what each one does).
#pragma once

#include <ctime>
#include <vector>

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// One finished document in the spool folder, to be delivered.
struct SpoolJob {
  DWORD id = 0;
  CString document;
  CString spoolPath;
};

// A printer that a monitor brings along (a CUPS queue).
struct MonitorPrinter {
  CString name;
  CString port;
  CString comment;
  CString location;
  DWORD status = 0;
};

// A job that a monitor's own queue holds (a CUPS job).
struct MonitorJob {
  DWORD id = 0;
  CString document;
  CString user;
  DWORD status = 0;  // JOB_STATUS_*
  time_t submitted = 0;
};

class PortMonitor {
 public:
  virtual ~PortMonitor() = default;
  virtual const char* Name() const = 0;
  virtual const char* DllName() const = 0;
  virtual const char* PortDescription() const = 0;
  virtual DWORD PortType() const;
  // Port names in store order.
  virtual CStringArray Ports() const;
  virtual std::vector<MonitorPrinter> Printers() const;
  // Win32 codes.
  virtual DWORD Deliver(const CString& port, const SpoolJob& job) = 0;
  // The active jobs of the port's own queue, oldest first; none for monitors without a queue.
  virtual std::vector<MonitorJob> Jobs(const CString& port) const;
  virtual DWORD CancelJob(const CString& port, DWORD id);
  virtual DWORD AddPort(CString& name);
  virtual DWORD DeletePort(const CString& port);
  // An Xcv command to the monitor (port empty) or to one of its ports; the status. Commands that
  // change something need an administrator's handle.
  virtual DWORD Xcv(const CString& port, const CString& command, const BYTE* input, DWORD inputSize, BYTE* output,
                    DWORD outputSize, DWORD* needed, bool administrator);

 protected:
  CString PortsKey() const;
  CString PortKey(const CString& port) const;
  // The port name of a UTF-16LE text at the start of an input of at least minSize bytes, with its
  // NUL inside the first fieldSize bytes; empty when there is none.
  static CString PortNameOf(const BYTE* input, DWORD inputSize, DWORD fieldSize, DWORD minSize);
  DWORD AddStoredPort(const CString& port);
};

// Every monitor, in the order EnumMonitors lists them.
const std::vector<PortMonitor*>& PortMonitors();
PortMonitor* FindMonitor(const CString& name);
// The monitor of a port, and the port's name as the monitor keeps it; NULL when no monitor has it.
PortMonitor* FindPortMonitor(const CString& port, CString& portName);

// The longest a device port may take no byte of a job before the job fails (ERROR_TIMEOUT): a printer
// off line or jammed holds its writer for as long as it stays so.
const DWORD kPortStallMilliseconds = 30000;

// Streams a file to a descriptor (file or socket); a Win32 code.
DWORD CopySpoolFile(const CString& spoolPath, int destination);
// The same from an open file, from its current offset. A destination opened O_NONBLOCK is waited for
// while it takes nothing, stallMilliseconds at most since it last took a byte.
DWORD CopySpoolData(int source, int destination, DWORD stallMilliseconds = INFINITE);
