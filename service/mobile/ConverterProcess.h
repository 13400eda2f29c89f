// The outside converters of the file printing (ImageMagick, img2pdf, LibreOffice): started from an
// argument vector without a shell, in a process group of their own with no descriptor of the service
// beyond /dev/null on the standard streams, and killed with their whole group when they pass the time
// limit (LibreOffice starts children of its own).
//
// A confined run (every converter a document reaches) also has a network namespace of its own (only a
// loopback that is down: no address is reachable, the service's own listeners neither), no new
// privileges, a small environment of its own, and, when the service runs as root, the converter's
// account (`GetConverterAccount`). A service that is not root cannot make a network namespace by
// itself: it makes a user namespace with it, and when the kernel allows neither the converter is not
// started.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

#define CONVERTER_TIME_LIMIT_SECONDS 120u

// Who confined converters run as: nobody (65534 when the machine has no such name) when the service
// runs as root, else the service's own account (switched FALSE).
struct ConverterAccount {
  uid_t uid;
  gid_t gid;
  BOOL switched;
};
ConverterAccount GetConverterAccount();

// "-a b" and "c" of a command line's arguments, Windows-style splitting.
std::vector<CString> SplitConverterOptions(const CString& options);

// Runs argv in folder, waiting at most limitSeconds; `confined` as above. TRUE when it ran to its end
// (exitCode is its status, 128 + signal when a signal ended it); FALSE with the error text when it
// could not start or was killed at the limit.
BOOL RunConverterProcess(const std::vector<CString>& argv, const CString& folder, UINT limitSeconds, BOOL confined,
                         DWORD& exitCode, CString& error);
// "a b c" of the arguments, each one in double quotes when it holds a blank, for the log.
CString DescribeCommand(const std::vector<CString>& argv);
