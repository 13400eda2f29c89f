// The servers tree's stored form (the setting ConfigServer): an XML text under the root element
// "TrovanelAdm" (version "1.0") whose Site, Group and Server elements nest as the tree's items do, each
// with its attribute "name", a server also with "host". Reading and writing need no window: the
// servers window fills its tree from the nodes read and writes the nodes of its tree.
#pragma once

#include <vector>

#include "commonlibcpp/log/XmlNode.h"
#include "console/config/ServerTreeItem.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#define SERVERS_TREE_EMPTY_DOCUMENT \
  "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TrovanelAdm version=\"1.0\"></TrovanelAdm>"

class CServersTreeXml {
 public:
  // The stored text's items as the children of top. An empty text gives one server whose label and
  // host are the computer name. FALSE, with "Configuration format not recognized" in errors, when the
  // text has no root element "TrovanelAdm"; an element of any other name adds "Unknown object '%s'"
  // and is skipped, the others still load.
  static BOOL Read(LPCTSTR text, LPCTSTR computerName, TServerTreeNode& top, std::vector<CString>& errors);
  // The document text of top's children; FALSE (text unchanged) when a server has children.
  static BOOL Write(const TServerTreeNode& top, CString& text);

  // The element's child elements as items below parent: sites and groups with their children, servers
  // without (a server's child elements load nowhere).
  static void FillTreeFromXml(const CXmlNode& element, TServerTreeNode& parent, std::vector<CString>& errors);
  // The items below parent as child elements of element, in their order.
  static BOOL AppendTreeToXml(const TServerTreeNode& parent, CXmlNode& element);
};
