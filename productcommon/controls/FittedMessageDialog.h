// The toolkit's own message box (one of the program's windows like the others) that fits the screen:
// the toolkit sets a text on one line however long it is, so a line wider than half the screen is
// wrapped at its blanks. The message (GetMessage) stays as given.
#pragma once

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

class CFittedMessageDialog : public wxGenericMessageDialog {
 public:
  using wxGenericMessageDialog::wxGenericMessageDialog;

  int ShowModal() override;

 private:
  void WrapLongLines();

  bool m_laidOut = false;
};
