// The client package installer: carries the tray program (RES_EXE 101, when the build has it), the
// product's ICA driver (102) and the compatible driver (103), installs them into the found ICA client
// as modules "Trovanel" and "Delvane", remembers the client folder and registers itself as the package's
// uninstaller; at uninstallation it removes all of it. In installer mode it first copies itself into a
// per-machine or per-user folder and runs that copy, through a /bin/sh script given its arguments as a
// vector, to do the work, ending with its result; the copy's standard error reaches the caller's too.
#pragma once

#include "commonlibcpp/log/Logger.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CommandLineParser;

#define CLIENT_ICA_KEY "Software\\Brevok\\Trovanel\\TrovanelClientICA"

// The options in their order; uninstall and DelvaneCompatibility only for a program not named "_uninstall".
void DeclareClientPackageOptions(CommandLineParser& parser, BOOL namedUninstaller);
// The command line checked (the help, or a refusal with exit 2, before anything is written), logging
// set up, the installer run, a failure recorded as InstallReturnCode and said on standard error; the exit
// code.
int RunClientPackageInstaller(CString& errorText, int count, const char* const* arguments);
// The run of the parsed options: 0 on success, non-zero on a failure (in installer mode, the copy's).
int ClientPackageInstallerMain(CString& errorText, const CommandLineParser& parser);

// Root, or a member of the administration group ("sudo") among the process's own groups.
BOOL IsCurrentUserLocalAdmin();
// Removes the uninstall entry and the installer's key, then starts the script that removes the
// program's own file and folder after it has ended.
BOOL AutoRemoveInstaller(BOOL localAdmin, const char* displayName, const char* keyName, CString& errorText,
                         CLogger* log);
