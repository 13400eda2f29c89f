// A property sheet whose pages are a tree (wxTreebook): the tree is built from the page captions ("::"
// separates the levels, BuildPageTree), an inner level shows the empty-page text, and a page frame
// made by the sheet's factory shows the current page's caption above it. The sheet keeps its pages in
// the order they were added; the caller lays out the dialog around GetTreebook(). UI thread only.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "console/ui/PropPageFrame.h"
#include "platform/Win32Types.h"

#include <wx/dialog.h>
#include <wx/treebook.h>

#include <vector>

namespace TreePropSheet {

class CTreePropSheet : public wxDialog {
 public:
  // The window comes with CreateSheet.
  CTreePropSheet(const wxString& caption, wxWindow* parent, UINT startPage)
      : m_caption(caption), m_parent(parent), m_startPage(startPage) {}

  wxTreebook* GetTreebook() const { return m_book; }
  CPropPageFrame* GetPageFrame() const { return m_frame; }
  // The text of an inner level's empty page, its "%s" the level's name.
  void SetEmptyPageText(const wxString& text) { m_emptyPageText = text; }
  void SetTreeViewWidth(int width) { m_treeWidth = width; }

  // A page window (a child of GetTreebook()) and its caption; shown once the tree is refilled.
  void AddPage(wxWindow* page, const wxString& caption);
  void SetPageCaption(wxWindow* page, const wxString& caption);
  wxWindow* GetActivePage() const;
  BOOL SetActivePage(wxWindow* page);
  BOOL SetActivePage(UINT index);
  // Builds the page tree again from the captions, keeping no selection.
  void RefillPageTree();

 protected:
  // The dialog, its page tree and page frame; the window style is PreCreateWindow's.
  bool CreateSheet(const wxString& title);
  // The style of the dialog before its window is made.
  virtual long PreCreateWindow(long style) { return style; }
  // The factory of the page frame, a child of the tree.
  virtual CPropPageFrame* CreatePageFrame(wxWindow* parent);
  wxWindow* GetParentWindow() const { return m_parent; }
  const wxString& GetCaption() const { return m_caption; }
  UINT GetStartPage() const { return m_startPage; }

 private:
  struct Page {
    wxWindow* window;
    wxString caption;
  };
  void ShowCaption();

  wxString m_caption;
  wxWindow* m_parent;
  UINT m_startPage;
  wxString m_emptyPageText = "%s";
  int m_treeWidth = -1;
  std::vector<Page> m_pages;
  // The empty pages of the inner levels, made by RefillPageTree.
  std::vector<wxWindow*> m_levelPages;
  wxTreebook* m_book = nullptr;
  CPropPageFrame* m_frame = nullptr;
};

}  // namespace TreePropSheet
