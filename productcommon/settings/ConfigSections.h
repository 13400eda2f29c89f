// The sections of the print service's configuration commands: getServerConfig builds them from the
// machine values (or the defaults; never a per-user value), setServerConfig applies what a console
// sends back. Which sections a service carries is the command's choice (its installed modules); the
// members of each section, their order and the rules of the special members are here.
//
// Safe forms of the exchange:
// - a stored secret never leaves: it travels as "********" when a value is stored, "" when none; on
//   apply "********" keeps the stored value and any other text replaces it, stored encrypted;
// - a member the section lacks leaves its setting as it is (a missing section changes nothing);
// - the texts a console shows in its own language are recognised in every language.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

enum EConfigSection {
  SectionArchiveServer,
  SectionMonitor,
  SectionTrovanelSvcConfig,
  SectionTrovanelMobileConfig,
  SectionArchiveClient,
  SectionGlobalOptions,
  SectionGlobalOptions2,
  SectionUsrTrovanelSServers,
  SectionAlertConfig,
  SectionOtherParameters,
  SectionCount
};

// The members the command adds itself, each put in its place in its section.
struct TConfigCommandMembers {
  BOOL withODBCSources = FALSE;
  CString odbcDataSources;    // PPArchiveServer "ODBCDatasSources", first, only when asked for
  CString archiveDBError;     // PPArchiveServer "ArchiveDBConnectionError" with them: the archive's last
                              // failed connection, "" while connected
  CStringArray printers;      // PPTrovanelSvcConfig "Printers": local printers and printer connections
  CStringArray localPrinters; // PPGlobalOptions "Printers": without the connections
  BOOL isRegistered = FALSE;  // PPGlobalOptions "IsRegistered", last
  CString driverMappings;     // PPUsrTrovanelSServers "DriverMappings"
  BOOL xenDesktop = FALSE;    // chooses the default of the auto-created printer name format
};

// The texts that stand for a setting's special value on a console: "[Last choosen printer]" (in the
// service's language) for "[DefaultSystemPrinter]", and the console's default 'Send to' label (in every
// language of the catalogue), which stands for no stored label.
struct TConsoleTexts {
  CStringArray lastChosenPrinter;
  CStringArray sendToLabel;
};

#define CONFIG_SECRET_MASK "********"

class CConfigSections {
 public:
  // "PPArchiveServer", "PPMonitor" ...
  static LPCTSTR GetName(EConfigSection section);
  // Appends the section's members, in order, to the object.
  static void Build(EConfigSection section, CJSon& object, const TConfigCommandMembers& own);
  // Writes the machine values of the section's settings from the members the object holds; the
  // command's own members are left to the command. FALSE when a write failed (a secret that cannot be
  // encrypted, a value the store does not take); the JSON key of each such member is added to failures.
  static BOOL Apply(EConfigSection section, const CJSon& object, const TConsoleTexts& texts,
                    CStringArray* failures = nullptr);
};
