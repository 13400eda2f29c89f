// The read-only tree of the printer rights page (control 1178): the printers of the console's machine
// with their permissions and special rights (CPrinterRightsTree), one image a kind of item. The
// product's icons are the desktop theme's (a printer, a person, a network, a computer), with the
// toolkit's own pictures where the theme has none.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "console/ui/PrinterRightsTree.h"

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#define IDC_RIGHTS_TREE 1178

class CTreeCtrlPrinterRights : public wxTreeCtrl {
 public:
  explicit CTreeCtrlPrinterRights(wxWindow* parent);

  void SetLanguage(WORD language) { m_language = language; }
  // The image list of the five item kinds attached to the tree.
  void InitImages();
  // The whole tree rebuilt; nothing expanded or selected. The tree asks for the width of its widest
  // entry expanded, so that a window fitted to it shows the entries whole.
  void Refresh(BOOL allPrinters);
  using wxTreeCtrl::Refresh;

 private:
  void AddItems(const wxTreeItemId& parent, const std::vector<TRightsItem>& items);
  // The width the items and their children take at that level of the tree, expanded.
  int EntriesWidth(const std::vector<TRightsItem>& items, int level) const;

  wxImageList m_images;
  WORD m_language = 9;
};
