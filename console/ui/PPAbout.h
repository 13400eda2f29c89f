// The About page, last of every server property sheet: the console's version, the maker's notice line
// and the links to the maker's web site and contact address. It reads and writes no configuration.
#pragma once

#include "console/ui/PropertyPage.h"

class CPPAbout : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 100;

  CPPAbout() : CPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;

  // The texts of the page's lines, the same whatever server is administered.
  static CString VersionLine();
  static CString NoticeLine();
  static CString WebSiteLabel();
  static CString WebSiteTarget();
  static CString ContactLabel();
  static CString ContactTarget();
};
