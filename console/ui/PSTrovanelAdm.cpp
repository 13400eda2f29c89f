/*
 * Runs the server property sheet around m_server, the configuration its pages share. BuildPages
 * loads it and picks the page names, and Create, called by ShowModal when needed, then makes the
 * window, the pages and the event bindings. To save, ApplyPages has the pages apply their values
 * and SendServerConfig sends the configuration to the service. The pages' changed and unchanged
 * messages set m_modified, which decides whether Quit asks. A timer follows the language setting
 * and relabels the open sheet. BuildPages belongs before Create, which uses both the names and the
 * loaded state.
 */
#include "console/ui/PSTrovanelAdm.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/treectrl.h>

#include "console/config/ConsoleMessages.h"
#include "console/config/ConsoleSettings.h"
#include "console/ui/MyPropPageFrameDefault.h"
#include "console/ui/PSTrovanelAdmLabels.h"
#include "console/ui/PSTrovanelAdmPages.h"
#include "console/ui/PropertyPage.h"
#include "console/ui/WindowHelpers.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/Settings.h"

// The list TROVANEL_SHEET_PAGES is expanded twice, here into declarations of the creating
// functions and below into the table of names and functions. A page added to the list thus appears
// in both, and needs a NewSheetPage function defined under its class name to link.
#define TROVANEL_DECLARE_SHEET_PAGE(Class) CPropertyPage* NewSheetPage##Class();
TROVANEL_SHEET_PAGES(TROVANEL_DECLARE_SHEET_PAGE)
#undef TROVANEL_DECLARE_SHEET_PAGE

namespace {

constexpr int kMsgConfirmation = 2;
constexpr int kMsgSaveChanges = 3;
constexpr int kMsgAbout = 7;
constexpr int kMsgQuit = 22;
constexpr int kMsgApply = 25;
constexpr int kMsgSelectChild = 67;
constexpr int kTreeWidth = 190;
constexpr int kButtonMargin = 7;
constexpr int kLanguagePeriodMs = 500;
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 440;

struct SheetPageFactory {
  const char* name;
  CPropertyPage* (*create)();
};

#define TROVANEL_SHEET_PAGE_ROW(Class) {#Class, &NewSheetPage##Class},
const SheetPageFactory kPageFactories[] = {TROVANEL_SHEET_PAGES(TROVANEL_SHEET_PAGE_ROW)};
#undef TROVANEL_SHEET_PAGE_ROW

const SheetPageFactory* FindFactory(const CString& name) {
  for (const SheetPageFactory& factory : kPageFactories) {
    if (name == factory.name) return &factory;
  }
  return nullptr;
}

wxString Text(WORD language, int message) {
  return wxString::FromUTF8(CConsoleMessages::GetConsoleMessageText(language, 0, message).GetString());
}

}  // namespace

CPSTrovanelAdm::CPSTrovanelAdm(const wxString& caption, wxWindow* parent, UINT startPage)
    : CTreePropSheet(caption, parent, startPage) {}

CPSTrovanelAdm::~CPSTrovanelAdm() {
  if (m_languageTimer) m_languageTimer->Stop();
  // The pages go while the configuration they refer into is still there.
  DestroyChildren();
}

void CPSTrovanelAdm::BuildPages() {
  LoadServerConfig();
  m_server.LogModules();
  m_pageNames.clear();
  for (const CString& name : m_server.GetPageNames()) {
    // Names without a factory are dropped here, and CreatePages relies on that: it calls through
    // FindFactory's result without testing it for null.
    if (FindFactory(name)) m_pageNames.push_back(name);
  }
}

BOOL CPSTrovanelAdm::LoadServerConfig() {
  CString error;
  if (m_server.Load(error)) return TRUE;
  // The configuration can be loaded before the sheet has a window; the box then belongs to the
  // parent window.
  ConsoleMessageBox(GetTreebook() ? this : GetParentWindow(), error, wxOK | wxICON_ERROR, GetLanguage());
  return FALSE;
}

BOOL CPSTrovanelAdm::SendServerConfig() {
  CString error;
  if (m_server.Send(error)) return TRUE;
  // Nothing reached the service: the changes still wait to be saved.
  m_modified = TRUE;
  ConsoleMessageBox(this, error, wxOK | wxICON_ERROR, GetLanguage());
  return FALSE;
}

BOOL CPSTrovanelAdm::ConnectToServer(CTrovanelSockZ& sock) {
  CString error;
  if (m_server.Connect(sock, error)) return TRUE;
  ConsoleMessageBox(this, error, wxOK | wxICON_ERROR, GetLanguage());
  return FALSE;
}

BOOL CPSTrovanelAdm::DisconnectFromServer(CTrovanelSockZ& sock) {
  sock.Close();
  return TRUE;
}

// A null name leaves out its part of the refresh, and the two names go to the page in separate
// calls. The result tells whether the sheet has the page CPPGlobalOptions, not whether anything
// was refreshed.
BOOL CPSTrovanelAdm::RefreshPortsPage(LPCTSTR portName, LPCTSTR printerName) {
  if (CPropertyPage* ports = FindPage("CPPPortsPrinters")) {
    if (portName) ports->RefreshLists(portName, nullptr);
    if (printerName) ports->RefreshLists(nullptr, printerName);
  }
  return FindPage("CPPGlobalOptions") != nullptr;
}

// Matches by position, so m_pageNames and m_pages must run in parallel, as CreatePages leaves
// them. Before the pages are created the answer is null.
CPropertyPage* CPSTrovanelAdm::FindPage(LPCTSTR className) const {
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (m_pageNames[i] == className) return m_pages[i];
  }
  return nullptr;
}

long CPSTrovanelAdm::PreCreateWindow(long style) { return style | wxMINIMIZE_BOX; }

TreePropSheet::CPropPageFrame* CPSTrovanelAdm::CreatePageFrame(wxWindow* parent) {
  return new CMyPropPageFrameDefault(parent, wxID_ANY);
}

void CPSTrovanelAdm::OnWndMsg(UINT message) {
  if (message == PSM_CHANGED) m_modified = TRUE;
  if (message == PSM_UNCHANGED) m_modified = FALSE;
}

bool CPSTrovanelAdm::Create() {
  SetTreeViewWidth(kTreeWidth);
  SetEmptyPageText(Text(GetLanguage(), kMsgSelectChild));
  if (!CreateSheet(m_title)) return false;
  // The Esc key then presses no button, so it cannot close the sheet.
  SetEscapeId(wxID_NONE);
  m_apply = new wxButton(this, ID_APPLY_NOW, Text(GetLanguage(), kMsgApply));
  m_apply->Enable(m_server.IsLoaded());
  m_quit = new wxButton(this, wxID_OK, Text(GetLanguage(), kMsgQuit));
  LayoutButtons();
  CreatePages();

  Bind(wxEVT_BUTTON, &CPSTrovanelAdm::OnApplyNow, this, ID_APPLY_NOW);
  Bind(wxEVT_MENU, &CPSTrovanelAdm::OnSendConfig, this, ID_SEND_SERVER_CONFIG);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Quit(); }, wxID_OK);
  Bind(wxEVT_CLOSE_WINDOW, &CPSTrovanelAdm::OnClose, this);
  Bind(wxEVT_MOVE, &CPSTrovanelAdm::OnMove, this);
  Bind(wxEVT_TIMER, &CPSTrovanelAdm::OnLanguageTimer, this);

  // The texts are set before the sheet is measured, since KeepPagesWhole takes its size from the
  // labels as they stand.
  Relocalize(TRUE);
  KeepPagesWhole();
  Fit();
  PlaceOnScreen();
  // Set after the sheet has been placed, so that the moves made while building it do not overwrite
  // the stored position.
  m_trackPosition = TRUE;
  m_languageTimer = std::make_unique<wxTimer>(this);
  m_languageTimer->Start(kLanguagePeriodMs);
  return true;
}

int CPSTrovanelAdm::ShowModal() {
  if (!GetTreebook() && !Create()) return wxID_CANCEL;
  return wxDialog::ShowModal();
}

void CPSTrovanelAdm::PlaceOnScreen() {
  wxPoint stored(static_cast<int>(RegGetHKCUTrovanelAdmPosLeft()), static_cast<int>(RegGetHKCUTrovanelAdmPosTop()));
  // A place stored on another screen layout still shows the whole sheet.
  wxRect screen = wxGetClientDisplayRect();
  wxSize size = GetSize();
  // On a screen 1920 wide starting at 0, GetRight() is 1919, so a sheet 640 wide may start at 1919
  // + 1 - 640 = 1280 at most, and a stored 2500 becomes 1280. The inner max matters when the sheet
  // is larger than the screen: the upper bound would fall below the lower one, which std::clamp
  // does not allow.
  stored.x = std::clamp(stored.x, screen.x, std::max(screen.x, screen.GetRight() + 1 - size.x));
  stored.y = std::clamp(stored.y, screen.y, std::max(screen.y, screen.GetBottom() + 1 - size.y));
  Move(stored);
}

// Raises the minimum size to what the contents need and grows the sheet to it, but never shrinks
// it. If the contents need 700 x 400, the minimum becomes 700 x 440, and a sheet of 900 x 420
// grows to 900 x 440.
void CPSTrovanelAdm::KeepPagesWhole() {
  wxSize needed = GetSizer()->ComputeFittingWindowSize(this);
  needed.IncTo(wxSize(kMinWidth, kMinHeight));
  SetMinSize(needed);
  needed.IncTo(GetSize());
  SetSize(needed);
}

void CPSTrovanelAdm::LayoutButtons() {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(m_apply, 0, wxRIGHT, kButtonMargin);
  buttons->Add(m_quit, 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(GetTreebook(), 1, wxEXPAND | wxALL, kButtonMargin);
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kButtonMargin);
  SetSizer(sizer);
}

void CPSTrovanelAdm::CreatePages() {
  std::vector<CString> created;
  for (const CString& name : m_pageNames) {
    CPropertyPage* page = FindFactory(name)->create();
    if (!page->CreatePage(*this, GetTreebook())) {
      // Not created: the toolkit never owned it, and the sheet leaves it out.
      delete page;
      continue;
    }
    m_pages.push_back(page);
    created.push_back(name);
    AddPage(page, wxString::FromUTF8(name.GetString()));
  }
  // Drops the names of pages that were not created. If the second of three failed, m_pages would
  // hold two pages against three names, and FindPage would return the third page for the second
  // name.
  m_pageNames = created;
}

void CPSTrovanelAdm::Relocalize(BOOL initial) {
  WORD language = GetLanguage();
  // Remembered before the page tree is refilled, so that the page can be activated again at the
  // end.
  wxWindow* active = initial ? nullptr : GetActivePage();
  m_quit->SetLabel(Text(language, kMsgQuit));
  m_apply->SetLabel(Text(language, kMsgApply));
  for (const SheetPageLabels& row : SheetLabels()) {
    CPropertyPage* page = FindPage(row.page);
    if (!page) continue;
    RelabelPage(*page, row.page);
    SetPageCaption(page, Text(language, row.caption));
    // Queued rather than called, so the page renews its own texts after the sheet has finished
    // relabelling.
    wxQueueEvent(page, new wxCommandEvent(wxEVT_MENU, ID_PAGE_RELOCALIZE));
    page->Refresh();
  }
  if (CPropertyPage* about = FindPage("CPPAbout")) SetPageCaption(about, Text(language, kMsgAbout));
  SetEmptyPageText(Text(language, kMsgSelectChild));
  // The tree is refilled after the captions are set so that it shows the new ones, and its
  // branches are then expanded again.
  RefillPageTree();
  wxTreeCtrl* tree = GetTreebook()->GetTreeCtrl();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
       item = tree->GetNextChild(tree->GetRootItem(), cookie)) {
    ExpandPageTree(item);
  }
  // CPPGlobalOptions, when the sheet has it, is activated in place of the remembered page. Without
  // either, or if activation fails, the start page is taken.
  if (CPropertyPage* options = FindPage("CPPGlobalOptions")) active = options;
  if (!active || !SetActivePage(active)) SetActivePage(GetStartPage());
  Layout();
}

void CPSTrovanelAdm::RelabelPage(CPropertyPage& page, LPCTSTR pageName) const {
  WORD language = GetLanguage();
  for (const SheetPageLabels& row : SheetLabels()) {
    if (CString(row.page) != pageName) continue;
    for (const SheetControlLabel& label : row.controls) {
      // A control the page does not have is skipped.
      if (wxWindow* control = page.FindWindow(label.control)) control->SetLabel(Text(language, label.message));
    }
  }
}

void CPSTrovanelAdm::ExpandPageTree(const wxTreeItemId& item) { GetTreebook()->GetTreeCtrl()->ExpandAllChildren(item); }

BOOL CPSTrovanelAdm::ApplyPages() {
  BOOL applied = TRUE;
  // OnApply stands to the left of &&, so the remaining pages are still applied after one has
  // refused; the other way round they would be skipped.
  for (CPropertyPage* page : m_pages) applied = page->OnApply() && applied;
  return applied;
}

void CPSTrovanelAdm::OnApplyNow(wxCommandEvent&) {
  if (!m_server.IsLoaded()) return;
  // The queued command is handled after this method has returned, so ApplyPages below has already
  // run when the configuration is sent.
  wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, ID_SEND_SERVER_CONFIG));
  ApplyPages();
}

void CPSTrovanelAdm::OnSendConfig(wxCommandEvent&) { SendServerConfig(); }

void CPSTrovanelAdm::Quit() {
  if (m_modified) {
    WORD language = GetLanguage();
    int answer = ConsoleMessageBox(this, CConsoleMessages::GetConsoleMessageText(language, 0, kMsgSaveChanges),
                                   wxYES_NO | wxCANCEL | wxICON_QUESTION, language, kMsgConfirmation);
    if (answer == wxID_CANCEL) return;
    if (answer == wxID_NO) {
      EndDialog(wxID_CANCEL);
      return;
    }
    // Yes: closed only once the service has the configuration.
    if (!ApplyPages() || !SendServerConfig()) return;
  }
  EndDialog(wxID_OK);
}

void CPSTrovanelAdm::OnClose(wxCloseEvent& event) {
  // A close that cannot be refused goes through without the question.
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  // The title bar's box is Quit, with its question.
  event.Veto();
  // Quit may open a message box, so it runs after the close event has been dealt with.
  CallAfter([this] { Quit(); });
}

void CPSTrovanelAdm::OnMove(wxMoveEvent& event) {
  event.Skip();
  // While minimized the sheet has no position worth storing.
  if (!m_trackPosition || IsIconized()) return;
  wxPoint position = GetPosition();
  RegSetHKCUTrovanelAdmPosLeft(static_cast<DWORD>(position.x));
  RegSetHKCUTrovanelAdmPosTop(static_cast<DWORD>(position.y));
}

void CPSTrovanelAdm::OnLanguageTimer(wxTimerEvent&) {
  WORD language = RegGetHKLMTrovanelLanguage();
  // Most ticks end here, and the sheet is relabelled only when the stored language differs. The
  // new id is set before Relocalize, which takes its texts in the sheet's language, and the size
  // is checked again because the new texts may be longer.
  if (language == m_server.GetLanguageId()) return;
  m_server.SetLanguageId(language);
  Relocalize(FALSE);
  KeepPagesWhole();
}
