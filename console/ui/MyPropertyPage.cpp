#include "console/ui/MyPropertyPage.h"

BOOL CMyPropertyPage::OnApply() {
  Save();
  SetModified(FALSE);
  return CPropertyPage::OnApply();
}

void CMyPropertyPage::Reload() {
  Load();
  // After the events that filling the controls queued: the last change state is "unchanged".
  CallAfter([this] { SetModified(FALSE); });
}
