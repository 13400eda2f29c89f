// One run of a service per root, and only a run of the root's owner (the owner of $TROVANEL_ROOT: root
// for "/"): every run, under the control manager or in the foreground, takes the lock
// $TROVANEL_ROOT/run/trovanel/<name>.lock before it opens any socket and holds it until its process ends
// or executes another program.
//
// The lock is an fcntl write lock (byte 0; a run in the foreground locks byte 1 too) and an exclusive flock,
// which is how the previous release locked the same file alone, on a file of the owner's, mode 0600, in a run
// folder of the owner's that no one else may write: no other account can open the file, so none can wait for
// the lock or hold it. A run is refused while another process holds either lock; a flock counts when only the
// owner could open the file or its holder is of the owner's account. A lock file of another owner or mode, or
// something else at its name, is replaced unless a run holds it by either lock: a descriptor of the former
// file, and any lock of it, count for nothing. The replacement is made at <name>.lock.new, which no other
// account can open: the run that holds its locks while both names still lead to the files it found renames
// it into place, and any other tries again and finds that run's file held (so another account's locks for
// reading, which can keep every run from the found file's locks, never let two runs hold); what a run that
// ended between those steps left there is taken again, or removed when it is not the owner's own 0600 file.
// Who holds the lock is read from the locks themselves, never from a text that a run which has ended left
// behind: a reader that may open the file asks the kernel, F_GETLK for the fcntl lock and then a shared
// flock, dropped at once, for an exclusive one. A reader of the owner's account or root, every run among
// them, finds the holder of a flock among the owner's processes (FileLockHolders.h): those whose real,
// effective, saved and file-system uids are all the owner's (a set-user-ID program another account
// started is that account's; where /proc hides other accounts' processes, one the reader may not read is
// not the owner's), holding a descriptor of the file with its flock, taken by that process or, when no other
// account could have opened the descriptor, by any (a run's child, its first process ended; a program root
// runs for another account with that account's descriptor for reading holds none). The answer is bounded by
// those processes and whole, whatever other accounts lock or run; one whose descriptors could not be read
// (undumpable, or more privileged than the reader) may be the holder only as a run of the service's program
// (its command line names the program, which bears the service's name), and then the file is kept unless
// another account's process holds the flock (an exclusive flock has one holder); another account's shared
// flock is none. Any other reader that may open the file, one others could open then, cannot tell whose a
// flock of it is: the holder is unknown. A reader that cannot open the file has one read of /proc/locks, cut
// after 256 KiB or 100 ms (any account can make the list so long that a whole read takes a minute; a read
// also misses a held lock while other processes drop theirs), where a flock is a run's, named, of a file only
// the owner could open, and unknown of another. A run tries its flock again for up to a second, as a reader's
// probe holds it for a moment. The holding process answers for itself without opening the file (a close of
// any descriptor of the file would drop its lock). A holder by flock alone is a run of the previous release,
// which marks nothing: it counts as a run in the foreground, which the control manager cannot stop.
#pragma once

#include <sys/types.h>

#include "platform/String.h"
#include "platform/Win32Types.h"

// The run that holds a service's lock: pid 0 when none does, -1 when a run holds it that this reader
// cannot name (a process of another pid namespace, a flock that a run of the service's program that could
// not be read may hold, or one that a reader that may not read the owner's processes finds of a file
// others could open) or, for a reader that cannot open the file, when the one read of /proc/locks was cut
// before it found a holder (unknown).
struct ServiceInstance {
  long pid = 0;
  BOOL foreground = FALSE;
};

// FALSE with ERROR_SERVICE_ALREADY_RUNNING and the holder when another run holds the lock, with
// ERROR_ACCESS_DENIED when this process is not of the root's owner or the run folder is not the owner's
// alone, with the error of the failed call otherwise. A second call in the process that holds it is TRUE.
BOOL LockServiceInstance(LPCTSTR serviceName, BOOL foreground, ServiceInstance& holder);
ServiceInstance QueryServiceInstance(LPCTSTR serviceName);
// The owner of $TROVANEL_ROOT; FALSE (the error set) when the root cannot be read.
BOOL GetTrovanelRootOwner(uid_t& owner);
// Why the stop control cannot reach a run in the foreground: "<name> runs in the foreground (pid N): it
// stops with ESC or Ctrl-C in its terminal"; empty when no foreground run holds the lock.
CString GetForegroundRunText(LPCTSTR serviceName);
// The run that holds the lock, named for a start it refuses: the text above for a run in the foreground,
// else "<name> already runs as a service (pid N)"; empty when none holds it.
CString GetRunText(LPCTSTR serviceName);
// Returns once the run that held the lock as pid has ended (at once when that pid holds it no longer: its
// run has ended, and the number may be another process's by now; a holder that cannot be named, pid -1,
// may be that run, and the lock is asked again each second while the run lives). The run is watched
// through a pidfd opened before the holder is checked, never by its number; FALSE (the error set) when it
// cannot be.
BOOL WaitForServiceInstanceEnd(LPCTSTR serviceName, long pid);
