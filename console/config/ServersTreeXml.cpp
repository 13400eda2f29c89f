/*
 * Converts the servers tree between its stored XML text and TServerTreeNode values, with a
 * CXmlDocEx in between. Reading parses the text, looks up the root element and descends
 * recursively, adding nodes and error lines to what the caller passed in. Writing starts from the
 * empty document, appends elements by the same recursion and takes the text at the end. Both
 * directions use one table of element names and kinds, so a kind written under a name is read back
 * as that kind. The discovered flag is not stored.
 */
#include "console/config/ServersTreeXml.h"

#include "console/config/XmlDocEx.h"

namespace {

const char kRootName[] = "TrovanelAdm";

struct TElementKind {
  const char* name;
  int kind;
};
const TElementKind kElementKinds[] = {
    {"Site", SERVER_TREE_SITE}, {"Group", SERVER_TREE_GROUP}, {"Server", SERVER_TREE_SERVER}};

const char* ElementName(int kind) {
  for (const TElementKind& entry : kElementKinds) {
    if (entry.kind == kind) return entry.name;
  }
  return nullptr;
}

int ElementKind(const CString& name) {
  for (const TElementKind& entry : kElementKinds) {
    if (name == entry.name) return entry.kind;
  }
  // 0 is free to mean "unknown" because the kinds run from 1 to 3.
  return 0;
}

CString AttributeText(const CXmlNode& element, const char* name) {
  const char* value = element.GetAttrValue(name);
  // A missing attribute becomes an empty text, so an element without "name" still loads, with an
  // empty label.
  return value ? CString(value) : CString();
}

}  // namespace

BOOL CServersTreeXml::Read(LPCTSTR text, LPCTSTR computerName, TServerTreeNode& top, std::vector<CString>& errors) {
  CXmlDocEx document;
  // The writer leaves backslashes as they are: read with the parser's escape character, a label or host
  // holding one would come back without it.
  CXmlParseInfo& info = document.GetParseInfo();
  // Must precede the loads below: they pass no options, so they parse with the document's own,
  // which info refers to.
  info.escape = '\0';
  CString stored(text ? text : "");
  if (stored.IsEmpty()) {
    document.LoadFromText(SERVERS_TREE_EMPTY_DOCUMENT);
    CXmlNode* server = document.FindNode(kRootName)->AppendChild("Server");
    server->AppendAttr("name", computerName);
    server->AppendAttr("host", computerName);
  } else {
    document.LoadFromText(stored);
  }
  CXmlNode* root = document.FindNode(kRootName);
  if (!root) {
    errors.emplace_back("Configuration format not recognized");
    return FALSE;
  }
  // top is not emptied first; the items read are added after children it already has.
  FillTreeFromXml(*root, top, errors);
  return TRUE;
}

void CServersTreeXml::FillTreeFromXml(const CXmlNode& element, TServerTreeNode& parent,
                                      std::vector<CString>& errors) {
  for (int i = 0; i < element.GetChildCount(); ++i) {
    const CXmlNode& child = *element.GetChild(i);
    // Comments and other non-element nodes are passed over without an error line.
    if (child.GetType() != XmlNodeType::Element) continue;
    int kind = ElementKind(child.GetName());
    if (kind == 0) {
      errors.push_back(FormatString("Unknown object '%s'", child.GetName().GetString()));
      // The unknown element's whole subtree is dropped with it, at the cost of one error line
      // however deep it is.
      continue;
    }
    // The reference holds through the recursion, which adds to node.children and not to
    // parent.children, whose growth could move the node.
    TServerTreeNode& node = parent.children.emplace_back();
    node.item.kind = kind;
    node.item.label = AttributeText(child, "name");
    if (kind == SERVER_TREE_SERVER) {
      node.item.host = AttributeText(child, "host");
    } else {
      FillTreeFromXml(child, node, errors);
    }
  }
}

BOOL CServersTreeXml::Write(const TServerTreeNode& top, CString& text) {
  CXmlDocEx document;
  document.LoadFromText(SERVERS_TREE_EMPTY_DOCUMENT);
  if (!AppendTreeToXml(top, *document.FindNode(kRootName))) return FALSE;
  text = document.GetXML();
  return TRUE;
}

BOOL CServersTreeXml::AppendTreeToXml(const TServerTreeNode& parent, CXmlNode& element) {
  for (const TServerTreeNode& node : parent.children) {
    const char* name = ElementName(node.item.kind);
    if (!name) continue;
    // Reading does not descend into a server, so children written here would be lost on the next
    // load; the whole write is refused instead.
    if (node.item.kind == SERVER_TREE_SERVER && !node.children.empty()) return FALSE;
    CXmlNode* child = element.AppendChild(name);
    child->AppendAttr("name", node.item.label);
    if (node.item.kind == SERVER_TREE_SERVER) {
      child->AppendAttr("host", node.item.host);
    } else if (!AppendTreeToXml(node, *child)) {
      return FALSE;
    }
  }
  return TRUE;
}
