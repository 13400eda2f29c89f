// The sheet's page tree from its captions.
#include <gtest/gtest.h>

#include "console/ui/PageTree.h"

namespace {

// "text(page)[children]" of each node.
CString Shape(const std::vector<PageTreeNode>& nodes) {
  CString text;
  for (const PageTreeNode& node : nodes) {
    text += FormatString("%s(%d)", node.text.GetString(), node.page);
    if (!node.children.empty()) text += "[" + Shape(node.children) + "]";
    text += " ";
  }
  return text;
}

TEST(PageTreeTest, LevelsCollectTheirPagesWhereTheyFirstAppear) {
  // A Thin and archive server's pages in the sheet's order: the second archive page joins the first.
  std::vector<CString> captions = {"TrovanelArchive::Archiving server", "Trovanel Monitor", "Trovanel Service",
                                   "TrovanelArchive::Archiving client", "TrovanelUSR::Server's options",
                                   "TrovanelUSR::Client's options", "A::B::Deep", "About"};
  EXPECT_EQ(CString("TrovanelArchive(-1)[Archiving server(0) Archiving client(3) ] Trovanel Monitor(1) "
                    "Trovanel Service(2) TrovanelUSR(-1)[Server's options(4) Client's options(5) ] "
                    "A(-1)[B(-1)[Deep(6) ] ] About(7) "),
            Shape(BuildPageTree(captions)));
  // A page whose caption is a level's name stays a page beside the level.
  EXPECT_EQ(CString("X(0) X(-1)[Y(1) ] "), Shape(BuildPageTree({"X", "X::Y"})));
}

}  // namespace
