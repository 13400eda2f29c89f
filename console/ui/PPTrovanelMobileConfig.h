// The mobile server page of the server property sheet (section "PPTrovanelMobileConfig"): the HTTP
// server's listen address, session time-out, largest upload, the print server that receives the
// uploads, the image and office converters and the trace mode. The two numbers are checked at every
// change and at Apply: a value out of its range is shown, keeps the page open and stores nothing.
// User-interface thread only.
#pragma once

#include "console/ui/MobileConfigValues.h"
#include "console/ui/PropertyPage.h"

class CComboBoxLocalIPAddress;
class wxCheckBox;
class wxTextCtrl;

class CPPTrovanelMobileConfig : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 170;

  CPPTrovanelMobileConfig() : CPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;
  // FALSE, with the range message shown and the offending edit focused, when a number is refused.
  BOOL OnApply() override;

  const CMobileConfigValues& GetValues() const { return m_values; }

 protected:
  // The range message; a box of the console.
  virtual void ShowRangeError(const CString& text);

 private:
  void CreateControls();
  void ShowValues();
  void ReadValues();
  // The numbers checked; the message shown and the edit focused when one is refused.
  BOOL CheckNumbers();
  void OnChanged();
  void OnChooseConverter(wxTextCtrl* edit, LPCTSTR filter, LPCTSTR extension);

  CMobileConfigValues m_values;
  BOOL m_filling = FALSE;
  CComboBoxLocalIPAddress* m_address = nullptr;
  wxTextCtrl *m_port = nullptr, *m_sessionTimeout = nullptr, *m_uploadMax = nullptr, *m_servers = nullptr,
             *m_imagePath = nullptr, *m_imageOptions = nullptr, *m_officePath = nullptr, *m_officeOptions = nullptr;
  wxCheckBox* m_debugMode = nullptr;
};
