// The page "Printers' rights" of the server property sheet (dialog 151), added only when the
// administered service is the console's own machine: a read-only tree of the machine's printers with
// their permissions and special rights (CTreeCtrlPrinterRights), the check box "Display all printers"
// (1097) and Refresh (1166). It has no section of the configuration and writes nothing, so neither the
// filter nor a refresh marks it modified: Quit asks nothing for them.
#pragma once

#include "console/ui/PropertyPage.h"

#include <wx/checkbox.h>

class CTreeCtrlPrinterRights;

#define IDD_USERS_PRINTERS_RIGHTS 151
#define IDC_RIGHTS_PAGE_LABEL 1209
#define IDC_RIGHTS_ALL_PRINTERS 1097
#define IDC_RIGHTS_REFRESH 1166

class CPPUsersPrintersRights : public CPropertyPage {
 public:
  CPPUsersPrintersRights() : CPropertyPage(IDD_USERS_PRINTERS_RIGHTS) {}

  BOOL OnInitDialog() override;
  CTreeCtrlPrinterRights* GetTree() const { return m_tree; }

 private:
  // The tree rebuilt with the state of 1097.
  void OnRefresh();

  CTreeCtrlPrinterRights* m_tree = nullptr;
  wxCheckBox* m_allPrinters = nullptr;
};
