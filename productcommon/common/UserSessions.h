// The remote-desktop sessions of this machine below session 32768 whose user, client name and protocol
// read: from the session API's library when it can list them, else logind's sessions whose identifier
// is a number (the user, the remote host as client name, protocol 2 for sessions of xrdp's session
// manager). The client's build number is known only where the library gives it; 0 otherwise.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

struct TUserSession {
  DWORD id = 0;
  CString user;
  CString client;
  USHORT protocol = 0;
  // The connect state's name ("Active", "Connected", "Disconnected" ...).
  CString state;
  DWORD build = 0;
};

class CUserSessions {
 public:
  // FALSE (the last error set) when neither the library nor logind can list them.
  static BOOL List(std::vector<TUserSession>& sessions);
};
