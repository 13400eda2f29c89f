/*
 * Turns a flat list of captioned pages into a page tree with a caption strip above the current
 * page. CreateSheet has to come first, since it makes the book that parents the pages and the
 * frame that shows captions. AddPage then only records pages, and RefillPageTree puts them into
 * the book. Selection changes, whether by the user or by SetActivePage, end in ShowCaption.
 */
#include "console/ui/TreePropSheet.h"

#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <functional>

#include "console/ui/PageTree.h"
#include "console/ui/PropPageFrameDefault.h"

namespace TreePropSheet {

namespace {

constexpr int kEmptyTextMargin = 10;

// The page tree leaves room above the page for the page frame.
class FramedTreebook : public wxTreebook {
 public:
  FramedTreebook(wxWindow* parent, wxWindowID id) : wxTreebook(parent, id) {}
  void SetFrame(wxWindow* frame) { m_frame = frame; }

 protected:
  // Cuts the frame's height off the top: a page area at y 0, 300 high, with a frame of 24 becomes
  // y 24, 276 high. A very small window gives height 0, not a negative one.
  wxRect GetPageRect() const override {
    wxRect rect = wxTreebook::GetPageRect();
    if (m_frame) {
      int height = m_frame->GetMinSize().y;
      rect.y += height;
      rect.height = std::max(0, rect.height - height);
    }
    return rect;
  }
  void DoSize() override {
    wxTreebook::DoSize();
    if (!m_frame) return;
    // The base class's rectangle is asked for, not the reduced one, because the frame belongs in
    // the strip cut from it.
    wxRect rect = wxTreebook::GetPageRect();
    m_frame->SetSize(rect.x, rect.y, rect.width, m_frame->GetMinSize().y);
  }

 private:
  wxWindow* m_frame = nullptr;
};

}  // namespace

bool CTreePropSheet::CreateSheet(const wxString& title) {
  if (!wxDialog::Create(m_parent, wxID_ANY, title.empty() ? m_caption : title, wxDefaultPosition, wxDefaultSize,
                        PreCreateWindow(wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER))) {
    return false;
  }
  auto* book = new FramedTreebook(this, wxID_ANY);
  m_book = book;
  m_frame = CreatePageFrame(book);
  book->SetFrame(m_frame->GetWnd());
  if (m_treeWidth > 0) book->GetTreeCtrl()->SetMinSize(wxSize(m_treeWidth, -1));
  m_book->Bind(wxEVT_TREEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    ShowCaption();
    // Skipping lets other handlers see the page change as well.
    event.Skip();
  });
  return true;
}

CPropPageFrame* CTreePropSheet::CreatePageFrame(wxWindow* parent) { return new CPropPageFrameDefault(parent, wxID_ANY); }

void CTreePropSheet::AddPage(wxWindow* page, const wxString& caption) { m_pages.push_back(Page{page, caption}); }

// Only the stored caption changes; the tree shows it after the next RefillPageTree.
void CTreePropSheet::SetPageCaption(wxWindow* page, const wxString& caption) {
  for (Page& entry : m_pages) {
    if (entry.window == page) entry.caption = caption;
  }
}

wxWindow* CTreePropSheet::GetActivePage() const { return m_book ? m_book->GetCurrentPage() : nullptr; }

BOOL CTreePropSheet::SetActivePage(wxWindow* page) {
  int index = m_book->FindPage(page);
  if (index == wxNOT_FOUND) return FALSE;
  m_book->SetSelection(static_cast<size_t>(index));
  ShowCaption();
  return TRUE;
}

// The index counts pages as added, not tree positions: with the single caption "A::B", page 0 sits
// at position 1, behind the inner level A. An index out of range gives FALSE.
BOOL CTreePropSheet::SetActivePage(UINT index) {
  return index < m_pages.size() && SetActivePage(m_pages[index].window);
}

void CTreePropSheet::RefillPageTree() {
  // The last page is always a leaf: removing from the end never takes a subtree along.
  while (m_book->GetPageCount() > 0) m_book->RemovePage(m_book->GetPageCount() - 1);
  // RemovePage takes a window out of the book without destroying it. The caller's pages are reused
  // below, while the level panels made here have to be destroyed.
  for (wxWindow* level : m_levelPages) level->Destroy();
  m_levelPages.clear();

  std::vector<CString> captions;
  for (const Page& page : m_pages) captions.emplace_back(page.caption.utf8_str());
  size_t count = 0;
  std::function<void(const PageTreeNode&, int)> insert = [&](const PageTreeNode& node, int parent) {
    wxString text = wxString::FromUTF8(node.text.GetString());
    wxWindow* window = nullptr;
    if (node.page >= 0) {
      window = m_pages[static_cast<size_t>(node.page)].window;
    } else {
      window = new wxPanel(m_book);
      wxString empty = m_emptyPageText;
      empty.Replace("%s", text);
      new wxStaticText(window, wxID_ANY, empty, wxPoint(kEmptyTextMargin, kEmptyTextMargin));
      m_levelPages.push_back(window);
    }
    // Nodes are added parent first, so the running count equals the book position. "A::B", "A::C"
    // and "D" give A 0, B 1, C 2, D 3, and B and C are inserted below position 0.
    int at = static_cast<int>(count++);
    if (parent < 0) {
      m_book->AddPage(window, text);
    } else {
      m_book->InsertSubPage(static_cast<size_t>(parent), window, text);
    }
    for (const PageTreeNode& child : node.children) insert(child, at);
  };
  for (const PageTreeNode& node : BuildPageTree(captions)) insert(node, -1);
  ShowCaption();
}

// Needs both book and frame. With no page selected the caption is cleared.
void CTreePropSheet::ShowCaption() {
  int selection = m_book->GetSelection();
  m_frame->SetCaption(selection == wxNOT_FOUND ? wxString() : m_book->GetPageText(static_cast<size_t>(selection)),
                      wxNullBitmap);
}

}  // namespace TreePropSheet
