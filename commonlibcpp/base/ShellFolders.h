// The shell's special folders as the freedesktop folders that stand for them: the XDG base folders
// (XDG_DATA_HOME, XDG_CONFIG_HOME, the first of XDG_DATA_DIRS and XDG_CONFIG_DIRS, with the XDG
// defaults) and the user folders of xdg-user-dirs ($XDG_CONFIG_HOME/user-dirs.dirs). The all-users
// folders (the programs' prefix, the first of XDG_CONFIG_DIRS) lie below TROVANEL_ROOT.
//   CSIDL_PROGRAMS          $XDG_DATA_HOME/applications
//   CSIDL_COMMON_PROGRAMS   <install prefix>/share/applications (GetInstallPrefix)
//   CSIDL_STARTUP           $XDG_CONFIG_HOME/autostart
//   CSIDL_COMMON_STARTUP    <first of $XDG_CONFIG_DIRS, /etc/xdg>/autostart
//   CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA   config home, data home, first config dir
//   CSIDL_DESKTOP(DIRECTORY), CSIDL_PERSONAL, CSIDL_MYMUSIC, CSIDL_MYVIDEO, CSIDL_MYPICTURES,
//   CSIDL_TEMPLATES         the user folders DESKTOP, DOCUMENTS, MUSIC, VIDEOS, PICTURES, TEMPLATES
//   CSIDL_PROFILE           $HOME
// Every other number has no location ("").
#pragma once

#include "platform/String.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_STARTUP 0x0007
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_MYVIDEO 0x000e
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_STARTUP 0x0018
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028

CString GetSpecialFolderPath(int csidl);
