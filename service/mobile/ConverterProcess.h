// The outside converters of the file printing (ImageMagick, img2pdf, LibreOffice): started from an
// argument vector without a shell, in a process group of their own with no descriptor of the service
// beyond /dev/null on the standard streams, and killed with their whole group when they pass the time
// limit (LibreOffice starts children of its own).
//
// A confined run (every converter a document reaches) cannot reach another conversion: it has
// namespaces of its own (ConverterConfinement.h: no network, its processes ended with it, only its
// folder writable, limits), no new privileges, a small environment of its own, and, when the service
// runs as root, an account of its own (ConverterAccount.h). A service that is not root makes the
// namespaces in a user namespace, and when the kernel allows none the converter is not started.
//
// A confined run ends whole: an outer child outside the namespaces waits for the first process inside,
// a waiter of the service's own code whose end the kernel makes the end of every process of the
// conversion, and the converter is that process's child. At the time limit the service has the outer
// child kill the first process by its pid, and returns once the outer child has reaped it. Both
// children end with their parent (a parent-death signal, which the converter cannot clear on either),
// so a service that ends leaves no conversion behind.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "service/mobile/ConverterAccount.h"

#define CONVERTER_TIME_LIMIT_SECONDS 120u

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
