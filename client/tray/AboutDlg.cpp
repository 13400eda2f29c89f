#include "client/tray/AboutDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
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
  // The texts in a column as wide as the widest (the notice line), the OK button and the picture beside
  // them: the resource's fixed places are the other platform's font units and cut the notice here.
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(new wxStaticText(this, IDC_ABOUT_VERSION, CClientDialogs::Text(m_version)), 0, wxBOTTOM, 12);
  auto* webSite = new CHyperlink(this, IDC_ABOUT_WEBSITE, CClientDialogs::Text(m_webSite));
  webSite->SetUnderline(TRUE);
  webSite->SetTarget(CTrovanelCommon::GetMakerWebAddress());
  texts->Add(webSite, 0, wxBOTTOM, 4);
  auto* contact = new CHyperlink(this, IDC_ABOUT_CONTACT, CClientDialogs::Text(m_contact));
  contact->SetUnderline(TRUE);
  contact->SetTarget(mailTo);
  texts->Add(contact, 0, wxBOTTOM, 12);
  texts->Add(new wxStaticText(this, IDC_ABOUT_NOTICE, CClientDialogs::Text(m_notice)));
  auto* picture = new CStaticTransparentBitmap(this, IDC_ABOUT_PICTURE);
  // The toolkit's printer picture; its transparent pixels need no key colour.
  picture->SetBitmap(wxArtProvider::GetBitmap(wxART_PRINT, wxART_OTHER, wxSize(16, 16)), 0x00FF00FF);
  picture->SizeToBitmap();
  picture->SetMinSize(picture->GetSize());
  auto* side = new wxBoxSizer(wxVERTICAL);
  side->Add(new wxButton(this, wxID_OK, "&OK"), 0, wxBOTTOM, 12);
  side->Add(picture, 0, wxALIGN_CENTRE_HORIZONTAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(texts, 1, wxALL, 12);
  row->Add(side, 0, wxTOP | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(row);
}

CString CAboutDlg::GetVersionLine(LPCTSTR programName) {
  CString line;
  line.Format("%s Version %s", programName, "4.7.0220");
  return line;
}
