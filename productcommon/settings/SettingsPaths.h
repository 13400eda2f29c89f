// The five keys of the settings, below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
#pragma once

#define SETTING_PATH_Root "Software\\Brevok\\Trovanel"
#define SETTING_PATH_Archive SETTING_PATH_Root "\\TrovanelArchive"
#define SETTING_PATH_Mon SETTING_PATH_Root "\\TrovanelMon"
#define SETTING_PATH_Svc SETTING_PATH_Root "\\TrovanelSvc"
#define SETTING_PATH_Thin SETTING_PATH_Root "\\TrovanelThin"
