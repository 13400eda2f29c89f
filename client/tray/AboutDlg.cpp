#include "client/tray/AboutDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include "client/dialogs/ClientDialogs.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/controls/Hyperlink.h"
#include "productcommon/controls/StaticTransparentBitmap.h"

CAboutDlg::CAboutDlg(wxWindow* owner, LPCTSTR programName)
    : wxDialog(owner, 100, CClientDialogs::Text("À propos de TrovanelTray")),
      m_version(GetVersionLine(programName)),
      m_notice(CTrovanelCommon::GetNoticeText(2003, sizeof(void*) == 8)) {
  m_webSite.Format("WebSite: %s", CTrovanelCommon::GetMakerWebAddress());
  m_contact.Format("Contact: %s", CTrovanelCommon::GetMakerMailAddress());
  CString mailTo;
  mailTo.Format("mailto:%s", CTrovanelCommon::GetMakerMailAddress());
  SetClientSize(ConvertDialogToPixels(wxSize(218, 79)));
  auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
  new wxStaticText(this, IDC_ABOUT_VERSION, CClientDialogs::Text(m_version), at(7, 14));
  auto* webSite = new CHyperlink(this, IDC_ABOUT_WEBSITE, CClientDialogs::Text(m_webSite), at(7, 31));
  webSite->SetUnderline(TRUE);
  webSite->SetTarget(CTrovanelCommon::GetMakerWebAddress());
  auto* contact = new CHyperlink(this, IDC_ABOUT_CONTACT, CClientDialogs::Text(m_contact), at(7, 42));
  contact->SetUnderline(TRUE);
  contact->SetTarget(mailTo);
  new wxStaticText(this, IDC_ABOUT_NOTICE, CClientDialogs::Text(m_notice), at(7, 58));
  auto* picture = new CStaticTransparentBitmap(this, IDC_ABOUT_PICTURE, at(196, 28));
  // The toolkit's printer picture; its transparent pixels need no key colour.
  picture->SetBitmap(wxArtProvider::GetBitmap(wxART_PRINT, wxART_OTHER, wxSize(16, 16)), 0x00FF00FF);
  picture->SizeToBitmap();
  new wxButton(this, wxID_OK, "&OK", at(161, 7), ConvertDialogToPixels(wxSize(50, 14)));
}

CString CAboutDlg::GetVersionLine(LPCTSTR programName) {
  CString line;
  line.Format("%s Version %s", programName, "4.7.0220");
  return line;
}
