// The pages the server property sheet can hold: one line a page, X(class). The class is declared in
// console/ui/<class without its leading C>.h, derives from CPropertyPage (or CMyPropertyPage) and its
// source says TROVANEL_SHEET_PAGE(class) once. Which pages a service gets, and in what order, is the
// sheet's rule (CServerSheetConfig::GetPageNames); a page missing from this table is left out.
#pragma once

#define TROVANEL_SHEET_PAGES(X) \
  X(CPPAbout) \
  X(CPPAlertConfig) \
  X(CPPArchiveClient) \
  X(CPPArchiveServer) \
  X(CPPClientAdm) \
  X(CPPGlobalOptions) \
  X(CPPGlobalOptions2) \
  X(CPPMonitor) \
  X(CPPOtherParameters) \
  X(CPPUsrTrovanelSServers) \
  X(CPPPortsPrinters) \
  X(CPPTrovanelMobileConfig) \
  X(CPPTrovanelSvcConfig) \
  X(CPPUsersPrintersRights)
