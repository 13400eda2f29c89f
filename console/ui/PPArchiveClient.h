// The archiving client page (dialog 148): the archive server this service sends its documents to, and
// the test that the archive server's print service answers.
#pragma once

#include "console/ui/ArchiveClientValues.h"
#include "console/ui/PropertyPage.h"

class wxTextCtrl;

class CPPArchiveClient : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 148;

  CPPArchiveClient() : CPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 private:
  void OnTest();

  CArchiveClientValues m_values;
  CJSon m_section;
  wxTextCtrl* m_host = nullptr;
};
