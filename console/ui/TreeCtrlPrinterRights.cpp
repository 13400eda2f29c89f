/*
 * Shows the rights records from CPrinterRightsTree::Build as tree items, rebuilding everything on
 * each refresh. One recursion adds the items and a second measures the same records for the
 * minimum width. Each record carries an image index into the list filled by InitImages, so the
 * order of the pictures there has to match the item kinds.
 */
#include "console/ui/TreeCtrlPrinterRights.h"

#include <wx/artprov.h>
#include <wx/display.h>

#include <algorithm>

#include "console/ui/ControlTexts.h"

namespace {

constexpr int kImageSize = 16;
// The room between an item's image and its text, and after the text.
constexpr int kTextMargin = 8;

wxBitmap Picture(const char* themeName, const wxArtID& fallback) {
  wxBitmap bitmap = wxArtProvider::GetBitmap(themeName, wxART_OTHER, wxSize(kImageSize, kImageSize));
  if (!bitmap.IsOk()) bitmap = wxArtProvider::GetBitmap(fallback, wxART_OTHER, wxSize(kImageSize, kImageSize));
  return bitmap;
}

}  // namespace

CTreeCtrlPrinterRights::CTreeCtrlPrinterRights(wxWindow* parent)
    : wxTreeCtrl(parent, IDC_RIGHTS_TREE, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE),
      m_images(kImageSize, kImageSize, true, 1) {}

// The list is emptied first, so a repeated call does not shift the indexes. SetImageList does not
// take ownership; the member has to stay alive while the tree uses it.
void CTreeCtrlPrinterRights::InitImages() {
  m_images.RemoveAll();
  // In the order of the item kinds: printer, account, subnet, OU, workstation.
  m_images.Add(Picture("printer", wxART_PRINT));
  m_images.Add(Picture("avatar-default", wxART_NORMAL_FILE));
  m_images.Add(Picture("network-workgroup", wxART_FOLDER));
  m_images.Add(Picture("network-workgroup", wxART_FOLDER));
  m_images.Add(Picture("computer", wxART_HARDDISK));
  SetImageList(&m_images);
}

void CTreeCtrlPrinterRights::Refresh(BOOL allPrinters) {
  DeleteAllItems();
  wxTreeItemId root = AddRoot("");
  std::vector<TRightsItem> items = CPrinterRightsTree::Build(allPrinters, m_language);
  AddItems(root, items);
  // Room for the entries expanded, up to most of the screen; the rest is scrolled to.
  int most = wxDisplay(this).GetClientArea().width * 3 / 4;
  SetMinSize(wxSize(std::min(EntriesWidth(items, 1), most), -1));
}

// Measures from the records, since collapsed items have no extent on screen. With an indent of 20,
// a 100-pixel text at level 1 takes 2 * 20 + 16 + 2 * 8 + 100 = 172. An empty list gives 0, which
// ends the recursion.
int CTreeCtrlPrinterRights::EntriesWidth(const std::vector<TRightsItem>& items, int level) const {
  int widest = 0;
  for (const TRightsItem& item : items) {
    int text = GetTextExtent(WxText(item.text)).x;
    int width = (level + 1) * static_cast<int>(GetIndent()) + kImageSize + 2 * kTextMargin + text;
    widest = std::max({widest, width, EntriesWidth(item.children, level + 1)});
  }
  return widest;
}

void CTreeCtrlPrinterRights::AddItems(const wxTreeItemId& parent, const std::vector<TRightsItem>& items) {
  for (const TRightsItem& item : items) {
    wxTreeItemId added = AppendItem(parent, WxText(item.text), item.image, item.image);
    AddItems(added, item.children);
  }
}
