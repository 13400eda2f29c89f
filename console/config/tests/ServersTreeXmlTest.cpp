#include <gtest/gtest.h>

#include <string>

#include "console/config/ServersTreeXml.h"
#include "platform/tests/TempRoot.h"

namespace {

// "kind:label[host]" of each child, its own children in braces.
std::string Shape(const TServerTreeNode& node) {
  std::string text;
  for (const TServerTreeNode& child : node.children) {
    if (!text.empty()) text += " ";
    text += std::to_string(child.item.kind) + ":" + child.item.label.GetString();
    if (child.item.kind == SERVER_TREE_SERVER) text += std::string("[") + child.item.host.GetString() + "]";
    if (!child.children.empty()) text += "{" + Shape(child) + "}";
  }
  return text;
}

TServerTreeNode Node(int kind, const char* label, const char* host = "") {
  TServerTreeNode node;
  node.item.kind = kind;
  node.item.label = label;
  node.item.host = host;
  return node;
}

class ServersTreeXmlTest : public ::testing::Test {
 protected:
  TempRoot m_root;
};

TEST_F(ServersTreeXmlTest, LoadsElementsWhereTheyStandAndSkipsUnknownOnes) {
  const char* text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TrovanelAdm version=\"2.5\">"
      "<Server name=\"Solo\" host=\"solo:4600\"><Server name=\"lost\" host=\"x\"/></Server>"
      "<Site name=\"Paris\"><Group name=\"Floor 1\"><Server name=\"Print\" host=\"10.0.0.5\"/>"
      "<Site name=\"Inner\"/></Group><Printer name=\"P1\"/><server name=\"case\" host=\"c\"/></Site>"
      "</TrovanelAdm>";
  TServerTreeNode top;
  std::vector<CString> errors;
  ASSERT_TRUE(CServersTreeXml::Read(text, "PC", top, errors));
  EXPECT_EQ("3:Solo[solo:4600] 1:Paris{2:Floor 1{3:Print[10.0.0.5] 1:Inner}}", Shape(top));
  // There are two errors and not three: the server nested in Solo is dropped without a message.
  // Neither the errors nor the differing version number make Read fail.
  ASSERT_EQ(2u, errors.size());
  EXPECT_EQ("Unknown object 'Printer'", errors[0]);
  EXPECT_EQ("Unknown object 'server'", errors[1]);
}

TEST_F(ServersTreeXmlTest, EmptyTextIsTheComputerAloneAndOtherRootsAreRefused) {
  struct Case {
    const char* text;
    BOOL read;
    const char* shape;
  } const cases[] = {
      {"", TRUE, "3:PC1[PC1]"},
      {"<TrovanelAdm/>", TRUE, ""},
      {"<?xml version=\"1.0\"?><Servers><Server name=\"a\" host=\"a\"/></Servers>", FALSE, ""},
      {"no element at all", FALSE, ""},
      {"<TrovanelAdm><Site name=\"open\">", FALSE, ""},
  };
  for (const Case& c : cases) {
    TServerTreeNode top;
    std::vector<CString> errors;
    EXPECT_EQ(c.read, CServersTreeXml::Read(c.text, "PC1", top, errors)) << c.text;
    // The shape is checked for refused text too: the unclosed site must not leave a half-read tree
    // in top.
    EXPECT_EQ(c.shape, Shape(top)) << c.text;
    if (!c.read) {
      ASSERT_EQ(1u, errors.size()) << c.text;
      EXPECT_EQ("Configuration format not recognized", errors[0]);
    }
  }
}

// The layout is the XML writer's: tabs, CR LF line ends.
TEST_F(ServersTreeXmlTest, WritesTheDeclarationRootAndItemsInTreeOrder) {
  TServerTreeNode top;
  // The children of site are added before top.children grows again, because growing a vector would
  // leave this reference dangling.
  TServerTreeNode& site = top.children.emplace_back(Node(SERVER_TREE_SITE, "Lyon & co"));
  site.children.push_back(Node(SERVER_TREE_GROUP, "Empty"));
  site.children.push_back(Node(SERVER_TREE_SERVER, "<main>", "10.1.1.1:4600"));
  site.children.push_back(Node(SERVER_TREE_SERVER, "Floor\\2", "print\\x"));
  // A node whose kind is none of the three is skipped without failing the write, so it is missing
  // from the text below.
  top.children.push_back(Node(0, "no kind"));
  top.children.push_back(Node(SERVER_TREE_SERVER, "Alone", "alone"));
  CString text;
  ASSERT_TRUE(CServersTreeXml::Write(top, text));
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
      "<TrovanelAdm version=\"1.0\" >\r\n"
      "\t<Site name=\"Lyon &amp; co\" >\r\n"
      "\t\t<Group name=\"Empty\" />\r\n"
      "\t\t<Server name=\"&lt;main&gt;\" host=\"10.1.1.1:4600\" />\r\n"
      "\t\t<Server name=\"Floor\\2\" host=\"print\\x\" />\r\n"
      "\t</Site>\r\n"
      "\t<Server name=\"Alone\" host=\"alone\" />\r\n"
      "</TrovanelAdm>",
      std::string(text.GetString()));

  TServerTreeNode again;
  std::vector<CString> errors;
  ASSERT_TRUE(CServersTreeXml::Read(text, "PC", again, errors));
  EXPECT_EQ("1:Lyon & co{2:Empty 3:<main>[10.1.1.1:4600] 3:Floor\\2[print\\x]} 3:Alone[alone]", Shape(again));
  EXPECT_TRUE(errors.empty());
}

// Servers are leaves, so a child below one is an error and is not skipped like an unknown kind.
// The output text is left alone even though the group before the server could be written.
TEST_F(ServersTreeXmlTest, AServerWithChildrenFailsTheWholeWrite) {
  TServerTreeNode top;
  top.children.push_back(Node(SERVER_TREE_GROUP, "kept"));
  top.children.emplace_back(Node(SERVER_TREE_SERVER, "s", "h")).children.push_back(Node(SERVER_TREE_GROUP, "below"));
  CString text = "unchanged";
  EXPECT_FALSE(CServersTreeXml::Write(top, text));
  EXPECT_EQ("unchanged", text);
}

}  // namespace
