// The base of every page of the server property sheet (CPSTrovanelAdm): a panel that the sheet creates
// inside its page tree when the page is added. A page keeps the sheet as its owner and reaches the
// configuration, the language and the server through it. Its controls carry the page's control ids as
// their wx ids, so that the sheet's relabelling table finds them. User-interface thread only.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/panel.h>

class CPSTrovanelAdm;

// The command the sheet posts to a page (a wxEVT_MENU event of this id) after relabelling it.
constexpr int ID_PAGE_RELOCALIZE = 1252;
// A page's messages to its sheet (CPSTrovanelAdm::OnWndMsg): it has changed, or is unchanged again.
constexpr UINT PSM_CHANGED = 0x0468;
constexpr UINT PSM_UNCHANGED = 0x046D;

class CPropertyPage : public wxPanel {
 public:
  explicit CPropertyPage(UINT dialogId);

  // The window inside the sheet's page tree, then OnInitDialog. Called by the sheet.
  BOOL CreatePage(CPSTrovanelAdm& sheet, wxWindow* parent);

  UINT GetDialogId() const { return m_dialogId; }
  CPSTrovanelAdm* GetSheet() const { return m_sheet; }
  BOOL IsModified() const { return m_modified; }
  // The page's changed state; the sheet's modified flag follows the last page that called it.
  void SetModified(BOOL changed = TRUE);

  // Builds and fills the page's controls (load them so that it does not count as a change).
  virtual BOOL OnInitDialog() { return TRUE; }
  // Apply (and Quit with Yes): store the controls into the page's section, then SetModified(FALSE).
  // The sheet sends the configuration after every page has stored its values.
  virtual BOOL OnApply();
  // Texts the sheet's relabelling table does not cover (list columns, combo items), after the sheet
  // relabelled the page's controls in the new language.
  virtual void OnRelocalize() {}
  // The ports page's lists reloaded for one port or one printer (each name null when not given).
  virtual void RefreshLists(LPCTSTR /*portName*/, LPCTSTR /*printerName*/) {}

 private:
  UINT m_dialogId;
  CPSTrovanelAdm* m_sheet = nullptr;
  BOOL m_modified = FALSE;
};

// In a page's source: the factory through which the sheet's page table (PSTrovanelAdmPages.h) creates it.
#define TROVANEL_SHEET_PAGE(Class) \
  CPropertyPage* NewSheetPage##Class() { return new Class(); }
