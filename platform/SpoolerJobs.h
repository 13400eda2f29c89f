// The jobs the spooler holds between StartDocPrinter and their delivery. Each one is its spool file
// `<id>.SPL` in $TROVANEL_ROOT/var/spool/trovanel/ and a record `<id>.SHD` beside it (one "name=value"
// line per field, '%', CR and LF written as %25, %0D, %0A), so that every process of the machine sees
// the jobs of the others: the process that spooled a job delivers it, any process may list it, and a
// cancellation removes both files, which the spooling process notices at EndDocPrinter.
// A record whose process has ended is dropped at the next listing.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <vector>

#include "platform/Spooler.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

struct HeldJob {
  DWORD id = 0;
  CString printer;
  CString document;
  uid_t owner = 0;
  pid_t process = 0;
  time_t submitted = 0;
  DWORD status = JOB_STATUS_SPOOLING;
};

class SpoolerJobs {
 public:
  static CString Folder();
  static CString SpoolPath(DWORD id);
  // Writes (or replaces) the job's record; a Win32 code.
  static DWORD Record(const HeldJob& job);
  // The held jobs of a printer (name without case; every printer when empty), oldest first.
  static std::vector<HeldJob> Held(const CString& printer);
  // Removes the job's spool file and record; a Win32 code.
  static DWORD Cancel(const HeldJob& job);
  // Removes the record alone, once the job is delivered or dropped.
  static void Forget(DWORD id);

  // The record's text and its reading (empty id when it is not one).
  static CString Format(const HeldJob& job);
  static HeldJob Parse(const CString& text);
};
