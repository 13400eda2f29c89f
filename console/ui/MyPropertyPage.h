// A page that fills its controls in Load and stores them in Save: OnInitDialog builds the controls and
// ends with Reload, Apply calls Save. The defaults do nothing, so a page without Save stores nothing on
// Apply but still clears its changed state.
#pragma once

#include "console/ui/PropertyPage.h"

class CMyPropertyPage : public CPropertyPage {
 public:
  using CPropertyPage::CPropertyPage;

  // Fills the controls from the page's section of the sheet's configuration.
  virtual void Load() {}
  // Writes the controls into the page's section.
  virtual void Save() {}

  BOOL OnApply() override;
  // Load, then the page (and the sheet) unchanged: filling the controls is no change.
  void Reload();
};
