/*
 * Fills one page with fixed content: a picture, the version line, two links and the notice line,
 * stacked in a vertical sizer. Static functions compose the texts from the constants below and
 * from CTrovanelCommon, so a caller can have them without creating the page. OnInitDialog only
 * places them in controls and keeps none of these in members.
 */
#include "console/ui/PPAbout.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/controls/Hyperlink.h"

TROVANEL_SHEET_PAGE(CPPAbout)

namespace {

constexpr const char* kVersion = "4.7.0220";
constexpr int kFirstYear = 2003;
constexpr int kVersionLine = 1055;
constexpr int kNoticeLine = 1056;
constexpr int kWebSiteLink = 1176;
constexpr int kContactLink = 1177;
constexpr int kPicture = 1052;

// Takes the text as UTF-8. wxString::FromUTF8 gives an empty string for bytes that are not valid
// UTF-8, so a text in another encoding would show as a blank line.
wxString Wx(const CString& text) { return wxString::FromUTF8(text.GetString()); }

}  // namespace

CString CPPAbout::VersionLine() { return FormatString("Trovanel Administrator version %s", kVersion); }
CString CPPAbout::NoticeLine() { return CTrovanelCommon::GetNoticeText(kFirstYear, TRUE); }
CString CPPAbout::WebSiteLabel() { return FormatString("Web site: %s", CTrovanelCommon::GetMakerWebAddress()); }
CString CPPAbout::WebSiteTarget() { return CTrovanelCommon::GetMakerWebAddress(); }
CString CPPAbout::ContactLabel() { return FormatString("Contact: %s", CTrovanelCommon::GetMakerMailAddress()); }
// The target needs the mailto: scheme to be a mail link, while ContactLabel shows the bare
// address.
CString CPPAbout::ContactTarget() { return FormatString("mailto:%s", CTrovanelCommon::GetMakerMailAddress()); }

BOOL CPPAbout::OnInitDialog() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The toolkit's printer picture stands for the product's.
  sizer->Add(new wxStaticBitmap(this, kPicture, wxArtProvider::GetBitmap(wxART_PRINT, wxART_OTHER, wxSize(48, 48))), 0,
             wxALL, 8);
  sizer->Add(new wxStaticText(this, kVersionLine, Wx(VersionLine())), 0, wxALL, 8);
  auto* webSite = new CHyperlink(this, kWebSiteLink);
  webSite->SetUnderline(TRUE);
  webSite->SetLabel(Wx(WebSiteLabel()));
  webSite->SetTarget(WebSiteTarget());
  auto* contact = new CHyperlink(this, kContactLink);
  contact->SetUnderline(TRUE);
  contact->SetLabel(Wx(ContactLabel()));
  contact->SetTarget(ContactTarget());
  sizer->Add(webSite, 0, wxLEFT | wxRIGHT, 8);
  // The extra wxTOP keeps 8 pixels between the two links, as neither has a bottom border.
  sizer->Add(contact, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  sizer->Add(new wxStaticText(this, kNoticeLine, Wx(NoticeLine())), 0, wxALL, 8);
  SetSizer(sizer);
  return TRUE;
}
