/*
 * Keeps one Win32 error code per thread, translates errno values into such codes and finds an
 * English text for a code. A failing function stores its code, directly or from errno, and its
 * caller reads it later on the same thread. Several errno values share one code, so errno cannot
 * be worked back from what is stored. The text lookup goes by the code passed in and leaves the
 * stored one alone. The socket functions of platform/WinSock.cpp store their errors here too, so a
 * socket error and a file error replace each other.
 */
#include "platform/WinError.h"

#include <cerrno>
#include <map>

namespace {

// Each thread starts with ERROR_SUCCESS and sees only its own code. A failure on a worker thread
// is therefore invisible to the thread that waits for it, and the code has to be handed over as a
// value.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// The project's own English texts for the codes the system reports.
const std::map<DWORD, const char*>& SystemMessages() {
  // Built on the first call, under the language's guarantee that threads arriving together wait
  // for one initialization, so it also works for static objects elsewhere that ask for a text
  // before main. Keys must stay unique: of two entries with the same number the map keeps one and
  // drops the other without a compile error. Some texts end without a full stop, so code that
  // joins them into a sentence cannot count on one.
  static const std::map<DWORD, const char*> messages = {
      {0, "The operation completed successfully."},
      {1, "Incorrect function."},
      {2, "The system cannot find the file specified."},
      {3, "The system cannot find the path specified."},
      {4, "The system cannot open the file."},
      {5, "Access is denied."},
      {6, "The handle is invalid."},
      {8, "Not enough memory resources are available to process this command."},
      {11, "An attempt was made to load a program with an incorrect format."},
      {13, "The data is invalid."},
      {14, "Not enough memory resources are available to complete this operation."},
      {15, "The system cannot find the drive specified."},
      {18, "There are no more files."},
      {29, "The system cannot write to the specified device."},
      {30, "The system cannot read from the specified device."},
      {31, "A device attached to the system is not functioning."},
      {32, "The process cannot access the file because it is being used by another process."},
      {33, "The process cannot access the file because another process has locked a portion of the file."},
      {38, "Reached the end of the file."},
      {39, "The disk is full."},
      {50, "The request is not supported."},
      {53, "The network path was not found."},
      {65, "Network access is denied."},
      {67, "The network name cannot be found."},
      {80, "The file exists."},
      {82, "The directory or file cannot be created."},
      {87, "The parameter is incorrect."},
      {109, "The pipe has been ended."},
      {110, "The system cannot open the device or file specified."},
      {111, "The file name is too long."},
      {112, "There is not enough space on the disk."},
      {120, "This function is not supported on this system."},
      {121, "The semaphore timeout period has expired."},
      {122, "The data area passed to a system call is too small."},
      {123, "The filename, directory name, or volume label syntax is incorrect."},
      {126, "The specified module could not be found."},
      {127, "The specified procedure could not be found."},
      {145, "The directory is not empty."},
      {170, "The requested resource is in use."},
      {183, "Cannot create a file when that file already exists."},
      {193, "The file is not a valid application."},
      {203, "The system could not find the environment option that was entered."},
      {206, "The filename or extension is too long."},
      {223, "The file size exceeds the limit allowed and cannot be saved."},
      {232, "The pipe is being closed."},
      {234, "More data is available."},
      {258, "The wait operation timed out."},
      {259, "No more data is available."},
      {267, "The directory name is invalid."},
      {288, "Attempt to release mutex not owned by caller."},
      {299, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
      {487, "Attempt to access invalid address."},
      {534, "Arithmetic result exceeded 32 bits."},
      {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
      {997, "Overlapped I/O operation is in progress."},
      {998, "Invalid access to memory location."},
      {1004, "Invalid flags."},
      {1011, "The configuration registry key could not be opened."},
      {1012, "The configuration registry key could not be read."},
      {1013, "The configuration registry key could not be written."},
      {1015, "The registry is corrupted."},
      {1016, "An I/O operation initiated by the registry failed unrecoverably."},
      {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
      {1051, "A stop control has been sent to a service that other running services are dependent on."},
      {1052, "The requested control is not valid for this service."},
      {1053, "The service did not respond to the start or control request in a timely fashion."},
      {1055, "The service database is locked."},
      {1056, "An instance of the service is already running."},
      {1058, "The service cannot be started, either because it is disabled or because it has no enabled devices associated with it."},
      {1060, "The specified service does not exist as an installed service."},
      {1061, "The service cannot accept control messages at this time."},
      {1062, "The service has not been started."},
      {1063, "The service process could not connect to the service controller."},
      {1072, "The specified service has been marked for deletion."},
      {1073, "The specified service already exists."},
      {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
      {1114, "A dynamic link library (DLL) initialization routine failed."},
      {1155, "No application is associated with the specified file for this operation."},
      {1168, "Element not found."},
      {1223, "The operation was canceled by the user."},
      {1225, "The remote computer refused the network connection."},
      {1307, "This security ID may not be assigned as the owner of this object."},
      {1314, "A required privilege is not held by the client."},
      {1317, "The specified account does not exist."},
      {1319, "The specified group does not exist."},
      {1326, "The user name or password is incorrect."},
      {1332, "No mapping between account names and security IDs was done."},
      {1336, "The access control list (ACL) structure is invalid."},
      {1337, "The security ID structure is invalid."},
      {1338, "The security descriptor structure is invalid."},
      {1359, "An internal error occurred."},
      {1400, "Invalid window handle."},
      {1460, "This operation returned because the timeout period expired."},
      {1629, "Data supplied is of wrong type."},
      {1796, "The specified port is unknown."},
      {1797, "The printer driver is unknown."},
      {1801, "The printer name is invalid."},
      {1802, "The printer already exists."},
      {1803, "The printer command is invalid."},
      {1804, "The specified datatype is invalid."},
      {1812, "The specified image file did not contain a resource section."},
      {1813, "The specified resource type cannot be found in the image file."},
      {1814, "The specified resource name cannot be found in the image file."},
      {1901, "The specified time is invalid."},
      {1921, "The name of the file cannot be resolved by the system."},
      {3000, "The specified print monitor is unknown."},
      {3001, "The specified printer driver is currently in use."},
      {3002, "The spool file was not found."},
      {3006, "The specified print monitor has already been installed."},
      {3008, "The requested operation is not allowed when there are jobs queued to the printer."},
      {3009, "The requested operation is not allowed when there are jobs queued to the printer."},
      {3012, "No printers were found."},
      {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
      {10009, "The file handle supplied is not valid."},
      {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
      {10014, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
      {10022, "An invalid argument was supplied."},
      {10024, "Too many open sockets."},
      {10035, "A non-blocking socket operation could not be completed immediately."},
      {10036, "A blocking operation is currently executing."},
      {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
      {10038, "An operation was attempted on something that is not a socket."},
      {10039, "A required address was omitted from an operation on a socket."},
      {10040, "A message sent on a datagram socket was larger than the internal message buffer or some other network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
      {10041, "A protocol was specified in the socket function call that does not support the semantics of the socket type requested."},
      {10042, "An unknown, invalid, or unsupported option or level was specified in a getsockopt or setsockopt call."},
      {10043, "The requested protocol has not been configured into the system, or no implementation for it exists."},
      {10044, "The support for the specified socket type does not exist in this address family."},
      {10045, "The attempted operation is not supported for the type of object referenced."},
      {10047, "An address incompatible with the requested protocol was used."},
      {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
      {10049, "The requested address is not valid in its context."},
      {10050, "A socket operation encountered a dead network."},
      {10051, "A socket operation was attempted to an unreachable network."},
      {10052, "The connection has been broken due to keep-alive activity detecting a failure while the operation was in progress."},
      {10053, "An established connection was aborted by the software in your host machine."},
      {10054, "An existing connection was forcibly closed by the remote host."},
      {10055, "An operation on a socket could not be performed because the system lacked sufficient buffer space or because a queue was full."},
      {10056, "A connect request was made on an already connected socket."},
      {10057, "A request to send or receive data was disallowed because the socket is not connected and (when sending on a datagram socket using a sendto call) no address was supplied."},
      {10058, "A request to send or receive data was disallowed because the socket had already been shut down in that direction with a previous shutdown call."},
      {10060, "A connection attempt failed because the connected party did not properly respond after a period of time, or established connection failed because connected host has failed to respond."},
      {10061, "No connection could be made because the target machine actively refused it."},
      {10063, "A name component or a name was too long."},
      {10064, "A socket operation failed because the destination host was down."},
      {10065, "A socket operation was attempted to an unreachable host."},
      {10091, "WSAStartup cannot function at this time because the underlying system it uses to provide network services is currently unavailable."},
      {10093, "Either the application has not called WSAStartup, or WSAStartup failed."},
      {11001, "No such host is known."},
      {11002, "This is usually a temporary error during hostname resolution and means that the local server did not receive a response from an authoritative server."},
      {11003, "A non-recoverable error occurred during a database lookup."},
      {11004, "The requested name is valid, but no data of the requested type was found."},
      {12002, "The operation timed out"},
      {12004, "An internal error occurred"},
      {12005, "The URL is invalid."},
      {12007, "The server name or address could not be resolved"},
      {12029, "A connection with the server could not be established"},
      {12030, "The connection with the server was terminated abnormally"},
      {12031, "The connection with the server was reset"},
      {12037, "The date in the certificate is invalid or has expired"},
      {12038, "The host name in the certificate is invalid or does not match"},
      {12045, "The certificate authority is invalid or incorrect"},
      {12152, "The server returned an invalid or unrecognized response"},
      {12156, "The redirection failed because either the scheme changed or all attempts made to redirect failed"},
      {12157, "An error occurred in the secure channel support"},
  };
  return messages;
}

}  // namespace

// Reading does not clear the code. It stays until the next store, so it says something about a
// call only when that call has reported failure and nothing since has stored another.
DWORD GetLastError() { return t_lastError; }

// Takes any number unchecked, and 0 clears the code. It also puts a code back after cleanup:
// CloseKeepingError in platform/Systemctl.cpp reads the code, closes the descriptor and stores the
// code again.
void SetLastError(DWORD code) { t_lastError = code; }

// Works from its argument alone and stores nothing, so a caller can translate an errno value it
// saved earlier. Callers that test for one code must accept what is grouped under it: a read-only
// file system (EROFS) and a missing permission (EACCES) both come back as ERROR_ACCESS_DENIED.
DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    // An errno of 0 translates to success, so the result describes a failure only if the failed
    // call did set errno.
    case 0: return ERROR_SUCCESS;
    // Linux gives ENOENT for a missing last name and for a missing folder on the way alike. Both
    // become "file not found", where Win32 would tell a missing path apart.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    // Comes when a name used as a folder is something else, as in opening "a/b" where "a" is a
    // plain file.
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    // EMFILE is the process's own descriptor limit and ENFILE the whole system's; the code does
    // not say which was reached.
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    // This is code 183, not the similar 80 ("The file exists."), so a caller checking for an
    // existing name must compare with ERROR_ALREADY_EXISTS.
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    // The nearest match to a file in use: ETXTBSY comes from writing to a program that is running,
    // EBUSY from an object the system still holds, such as a mount point.
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // Opening a folder for writing gives EISDIR. Win32 answers an attempt to open a folder as a
    // file with "access denied", so code written for that check keeps working.
    case EISDIR: return ERROR_ACCESS_DENIED;
    // Seen only where SIGPIPE is ignored, blocked or handled; by default the signal ends the
    // process before the failed write returns.
    case EPIPE: return ERROR_BROKEN_PIPE;
    // ERROR_TIMEOUT is 1460, a different number from WAIT_TIMEOUT (0x102, which is 258), so a
    // comparison with the result of a wait does not match it.
    case ETIMEDOUT: return ERROR_TIMEOUT;
    // On Linux ENOTSUP has the same value as EOPNOTSUPP and is covered here; a case of its own
    // would be a duplicate label and not compile.
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    // The same code as the default below, so a real I/O error cannot be told from an errno value
    // that has no case here.
    case EIO: return ERROR_GEN_FAILURE;
    // The plain Win32 code, 1225. WSAErrorFromErrno turns the same errno value into
    // WSAECONNREFUSED, 10061, so the two translations are not interchangeable for callers that
    // compare codes.
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    // Too many links in a row, or a link at the last name when the file was opened with
    // O_NOFOLLOW.
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    // An unlisted value still yields a failure code, never success. EINTR, EAGAIN and EXDEV end
    // here, so code that wants to retry or to copy across file systems must look at errno itself.
    default: return ERROR_GEN_FAILURE;
  }
}

// Call it straight after the failed call, before a close, a log line or a destructor can change
// errno. The code is returned as well as stored, so the caller can use it without reading it back.
DWORD SetLastErrorFromErrno() {
  DWORD code = Win32ErrorFromErrno(errno);
  SetLastError(code);
  return code;
}

// Gives null for a code without an entry, which the caller must check before using the text. The
// number has to match exactly: 5 finds "Access is denied.", while 7 and the HRESULT form
// 0x80070005 find nothing. The text is a string literal, valid for the whole run and not to be
// freed.
const char* FindSystemMessage(DWORD code) {
  auto it = SystemMessages().find(code);
  // Both calls return the same map object, which makes the comparison with end() valid; iterators
  // of two separate copies could not be compared.
  return it == SystemMessages().end() ? nullptr : it->second;
}
