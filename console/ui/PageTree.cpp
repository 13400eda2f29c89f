/*
 * Splits each caption at its "::" marks and walks down from the top level, making an inner node
 * where none matches, then appends the page as a leaf: "A::B" at index 2 becomes leaf B with page
 * 2 under A.
 */
#include "console/ui/PageTree.h"

#include <algorithm>

namespace {

void AddToTree(std::vector<PageTreeNode>& top, const CString& caption, int page) {
  std::vector<PageTreeNode>* level = &top;
  CString rest = caption;
  for (int at = rest.Find("::"); at != -1; at = rest.Find("::")) {
    CString part = rest.Left(at);
    rest = rest.Mid(at + 2);
    // A page with the same text is no match, so a page never gains children.
    auto found = std::find_if(level->begin(), level->end(),
                              [&part](const PageTreeNode& node) { return node.page == -1 && node.text == part; });
    if (found == level->end()) found = level->insert(level->end(), PageTreeNode{part, -1, {}});
    level = &found->children;
  }
  level->push_back(PageTreeNode{rest, page, {}});
}

}  // namespace

std::vector<PageTreeNode> BuildPageTree(const std::vector<CString>& captions) {
  std::vector<PageTreeNode> top;
  for (size_t i = 0; i < captions.size(); ++i) AddToTree(top, captions[i], static_cast<int>(i));
  return top;
}
