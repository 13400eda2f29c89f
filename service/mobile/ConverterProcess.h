// The outside converters of the file printing (ImageMagick, img2pdf, LibreOffice): started from an
// argument vector without a shell, in a process group of their own with no descriptor of the service
// beyond /dev/null on the standard streams, and killed with their whole group when they pass the time
// limit (LibreOffice starts children of its own).
//
// A confined run (every converter a document reaches) cannot reach another conversion: it has
// namespaces of its own (ConverterConfinement.h: no network, its processes ended with it, only its
// folder writable, limits), no new privileges, a small environment of its own, and, when the service
// runs as root, an account of its own (`GetConverterAccount`). A service that is not root makes the
// namespaces in a user namespace, and when the kernel allows none the converter is not started.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

#define CONVERTER_TIME_LIMIT_SECONDS 120u
// The uids of confined converters when the service runs as root: the installation reserves
// CONVERTER_UID_COUNT uids from CONVERTER_UID_BASE (no account has one), one for each thread id.
#define CONVERTER_UID_BASE 0x70000000u
#define CONVERTER_UID_COUNT 4194304u

// Who confined converters run as: when the service runs as root, the uid (and group) of the calling
// thread's id in the reserved range, which no other conversion has while this one runs (a conversion
// runs on one thread: its folder's hand-over, its converters and the take-back); else the service's
// own account (switched FALSE).
struct ConverterAccount {
  uid_t uid;
  gid_t gid;
  BOOL switched;
};
ConverterAccount GetConverterAccount();

// "-a b" and "c" of a command line's arguments, Windows-style splitting.
std::vector<CString> SplitConverterOptions(const CString& options);

// Runs argv in folder, waiting at most limitSeconds; `confined` as above, where folder is the
// conversion's own (a CConverterFolder's). TRUE when it ran to its end
// (exitCode is its status, 128 + signal when a signal ended it); FALSE with the error text when it
// could not start or was killed at the limit.
BOOL RunConverterProcess(const std::vector<CString>& argv, const CString& folder, UINT limitSeconds, BOOL confined,
                         DWORD& exitCode, CString& error);
// "a b c" of the arguments, each one in double quotes when it holds a blank, for the log.
CString DescribeCommand(const std::vector<CString>& argv);
