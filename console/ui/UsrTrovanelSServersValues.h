// What the user program print servers page edits, without a display: the section
// "PPUsrTrovanelSServers" read into the page's values (server rows, check boxes by control id, texts,
// driver mappings) and written back, and the enabling rules of its controls. A member the section lacks
// reads as false or "" and is not added on save; an empty "DriverMappings" is no mapping.
#pragma once

#include <map>

#include "commonlibcpp/base/JSon.h"
#include "console/ui/ListCells.h"
#include "productcommon/common/TrovanelCommon.h"

#define IDC_USR_AUTO_CREATE 1183
#define IDC_USR_NO_AUTO_CREATION_FOR_ADMINS 1188
#define IDC_USR_GET_ALL_PRINTERS 1187
#define IDC_USR_DEFAULT_CLIENT_PRINTER 1186
#define IDC_USR_DEFAULT_CLIENT_PRINTER_ONLY 1189
#define IDC_USR_DIRECT_PRINTING 1166
#define IDC_USR_ALERT_FINAL_USERS 1167
#define IDC_USR_ASK_DEFAULT_PRINTER 1184
#define IDC_USR_ASK_SITE 1185
#define IDC_USR_WAITING_MESSAGE 1208
#define IDC_USR_SAVE_PARAMETERS 1210
#define IDC_USR_FILTERS 1206
#define IDC_USR_BACKUP_DIR 1219
#define IDC_USR_NAME_FORMAT 1255
#define IDC_USR_NAME_FORMAT_BUTTON 1257
#define IDC_USR_ADD_SERVER 1029
#define IDC_USR_REMOVE_SERVER 1032
#define IDC_USR_EDIT_SERVER 1034
#define IDC_USR_TEST_SERVER 1037
#define IDC_USR_MAPPINGS_LIST 1211
#define IDC_USR_ADD_MAPPING 1030
#define IDC_USR_REMOVE_MAPPING 1033
#define IDC_USR_EDIT_MAPPING 1035

class CUsrTrovanelSServersValues {
 public:
  CListCells m_servers;
  std::map<int, BOOL> m_checks;  // by control id
  CString m_filters;
  CString m_backupDir;
  CString m_nameFormat;
  CTrovanelCommon::CDriverMappings m_mappings;

  // The check box ids in the order Load sets them, then 1210.
  static const int kChecks[];
  static const int kCheckCount;

  void Load(const CJSon& section);
  void Save(CJSon& section) const;
  BOOL IsChecked(int id) const;

  // The enabled state of the controls whose state depends on others, by control id, from the rows and
  // the check boxes, and the selections of both lists.
  std::map<int, BOOL> GetControlStates(int selectedMappings) const;
  // The hosts the connection test asks: the first selected row's host text cut at ','.
  CStringArray GetTestHosts() const;
};
