// Who holds a lock of a file, as /proc tells it: the kernel's list of locks, which every account may read
// and any account can make long, and the processes with their descriptors, which tell whose a process is
// and which of its open files hold a lock. Every read of a process is whole; a process that could not be
// read, other than by having ended, is said to be unknown, never to hold nothing (but for a process of the
// account's that does not run the account's program, and one whose status the reader may not read: see
// FindAccountsFlockHolder).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/Win32Types.h"

// A held write lock of a file, as a line of the kernel's lock lists gives it: "1: FLOCK  ADVISORY  WRITE
// 2301 fe:00:10952818 0 EOF" (in /proc/locks, and in a descriptor's fdinfo after "lock:"). A request
// waiting for a lock is none.
struct FileWriteLock {
  std::string kind;  // FLOCK, POSIX, OFDLCK
  long pid = 0;      // of the process that took it; 0 or less when of another pid namespace
  long first = 0;
  long last = LONG_MAX;  // LONG_MAX: to the end of the file
};

// The write locks of the file in one read of /proc/locks, cut after 256 KiB or 100 ms (the kernel lists a
// page at a time from the list's start, so a whole read takes time that grows with the square of the list:
// 200,000 locks of one account take 19 s); whole: the read reached the list's end.
std::vector<FileWriteLock> ReadListedWriteLocks(const struct stat& file, BOOL& whole);

// What a walk of processes found of a file's exclusive flock: no holder; a process it could not read
// (other than by having ended), which may hold it; the holder.
enum class Flocking { HoldsNone, Unknown, Holds };

// Only the account (or root) could open the file: it is the account's, and no other may read or write it.
BOOL OnlyAccountCouldOpen(const struct stat& file, uid_t account);

// Among the account's processes, whether one holds an exclusive flock of the file through a descriptor of
// it (holder: its pid). A process is the account's when its real, effective, saved and file-system uids
// all are: a set-user-ID program that another account started keeps that account's real uid. One whose
// status the reader may not read (/proc mounted hidepid=1) is another account's: the account may read its
// own, and root every one. The fdinfo of a descriptor names the flock's taker (its thread group: any of
// its threads took it), which may be another process that shared the open file with it and may have
// ended. The flock holds when the process took it itself, or when no other account could have opened the
// descriptor, whichever process took it: the file is one only the account could open, or the descriptor
// writes and no other account may write the file. So a run's child that inherited the descriptor holds
// once the run's first process ended, and a program that root runs for another account (sudo, pkexec)
// with that account's descriptor of a file others may read, which that account opened for reading, is no
// holder, whether the taker still lives or has ended. A child holding, its taker ended, a descriptor for
// reading of a file others could open goes unfound: no release's run opens the file so. A process whose
// first thread has ended lists its descriptors in its threads' folders, which are read then. A process
// of the account's whose descriptors cannot be read (one that made itself undumpable, one more privileged
// than the reader) may hold it only when it runs the program, as its command line, which every account
// may read, names it (the last part of its first word): any other is no holder. Bounded by the account's
// processes, their threads and their descriptors, never by what other accounts lock elsewhere.
Flocking FindAccountsFlockHolder(const struct stat& file, uid_t account, LPCTSTR program, long& holder);
// Whether a process of any other account holds an exclusive flock of the file that it took itself
// (Holds), as far as the reader may read them (Unknown when one could not be read).
Flocking FindOtherAccountsFlockHolder(const struct stat& file, uid_t account);
