/*
 * Loads XML from a file or a text into the document node and finds, creates, reads and writes
 * nodes by path. A file's bytes are checked for their encoding, converted to text and handed to
 * the text load, which closes the old content before parsing. The path methods take one name off
 * the front and recurse with the rest; the value and attribute methods build on them. Read and
 * parse errors land in the parse options in use, a root name that does not match in m_errorText.
 * All documents share one logger, fetched by the first constructor that finds none.
 */
#include "console/config/XmlDocEx.h"

#include <string>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"

namespace {

CLogger* s_log = nullptr;

// Configuration documents are small; a larger file is refused before it is read into memory.
constexpr size_t kMaxDocumentBytes = 64 * 1024 * 1024;
constexpr int kMaxIndent = 121;

// Splits at the first '/': "a/b/c" gives "a" and "b/c". hasRest tells "a" from "a/", which both
// leave an empty rest.
void SplitPath(LPCTSTR path, CString& head, CString& rest, bool& hasRest) {
  CString text(path ? path : "");
  int slash = text.Find('/');
  hasRest = slash >= 0;
  head = hasRest ? text.Left(slash) : text;
  rest = hasRest ? text.Mid(slash + 1) : CString();
}

// TRUE when the bytes are UTF-8 by their byte-order mark or their XML declaration.
bool DeclaresUtf8(const std::string& bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return true;
  if (!bytes.starts_with("<?xml")) return false;
  size_t end = bytes.find("?>");
  // A declaration without its closing "?>" is taken as empty and so names no encoding. Lower case
  // and the removal of blanks let encoding = "UTF-8" match as well.
  CString declaration(bytes.substr(0, end == std::string::npos ? 0 : end));
  declaration.MakeLower();
  declaration.Remove(' ');
  return declaration.Find("encoding=\"utf-8\"") >= 0 || declaration.Find("encoding='utf-8'") >= 0;
}

}  // namespace

CXmlDocEx::CXmlDocEx() {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.common.xdocex");
  MakeDocument(&m_parseInfo);
}

CXmlDocEx::~CXmlDocEx() = default;

BOOL CXmlDocEx::LoadFromFile(LPCTSTR path, CXmlParseInfo* info) {
  // A caller who passes options finds the error there, not in GetParseInfo().
  CXmlParseInfo& used = info ? *info : m_parseInfo;
  std::string bytes;
  // When the read fails the document keeps its present content, since Close() is called only in
  // LoadFromText; a text that fails to parse has already replaced it.
  if (!ReadFileBounded(path, kMaxDocumentBytes, bytes)) {
    used.errorOccurred = true;
    used.errorText = FormatString("Unable to open '%s' (%s)", path, GetLastErrorText());
    return FALSE;
  }
  bool utf8 = DeclaresUtf8(bytes);
  // The mark goes only after DeclaresUtf8 has looked for it, and before the conversion, so that it
  // does not reach the parser as a character ahead of the first tag.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  return LoadFromText(utf8 ? CString(bytes) : AnsiToText(bytes), &used);
}

BOOL CXmlDocEx::LoadFromText(LPCTSTR text, CXmlParseInfo* info) {
  CXmlParseInfo& used = info ? *info : m_parseInfo;
  Close();
  if (!LoadChild(text, &used)) {
    LOG_IF_ENABLED(s_log, PRIORITY_ERROR, "Unable to load XML stream (%s)", used.errorText.GetString());
    return FALSE;
  }
  return TRUE;
}

CXmlNode* CXmlDocEx::FindNode(LPCTSTR path, CXmlNode* start) const {
  CString head, rest;
  bool hasRest = false;
  SplitPath(path, head, rest, hasRest);
  CXmlNode* node = start ? start->FindChild(head) : GetRootElement();
  // The root is taken as the document's first element whatever its name, so the comparison here is
  // what makes a path with another root name fail.
  if (!node || node->GetName() != head) return nullptr;
  return hasRest ? FindNode(rest, node) : node;
}

// Reuses what exists and appends the rest. For "A/B/C" in a document with root A and child B, the
// first call matches A, the next finds B, the third appends C and the last, with an empty path,
// returns C.
CXmlNode* CXmlDocEx::CreateNodeFromPath(LPCTSTR path, CXmlNode* parent) {
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "-CreateNodeFromPath:'%s', parentNode:'%s'", path ? path : "",
                 parent ? parent->GetName().GetString() : "");
  // Ends the recursion: after the last name the rest is empty and parent is the node found or
  // created. A first call with an empty path returns its parent argument, null included.
  if (!path || !*path) return parent;
  if (parent) LOG_IF_ENABLED(s_log, PRIORITY_INFO, "node name:'%s'", parent->GetName().GetString());
  CString head, rest;
  bool hasRest = false;
  SplitPath(path, head, rest, hasRest);
  if (hasRest) {
    LOG_IF_ENABLED(s_log, PRIORITY_INFO, "  SubPath:%s", rest.GetString());
  } else {
    LOG_IF_ENABLED(s_log, PRIORITY_INFO, "  No sub path");
  }
  if (parent) {
    LOG_IF_ENABLED(s_log, PRIORITY_INFO, "  subPath avant loop: %s", rest.GetString());
    CXmlNode* child = parent->FindChild(head);
    if (!child) {
      LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Node '%s' not found. (path:%s)", head.GetString(), rest.GetString());
      child = parent->AppendChild(head);
    }
    return CreateNodeFromPath(rest, child);
  }
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "  Checking root name '%s'", head.GetString());
  CXmlNode* root = GetRootElement();
  // A document without a root element gives null and leaves m_errorText as it was.
  if (!root) return nullptr;
  if (root->GetName() != head) {
    m_errorText.Format("Root name doesn't match: %s != %s", head.GetString(), root->GetName().GetString());
    return nullptr;
  }
  if (!hasRest) return root;
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, " NodeNameRoot:%s", root->GetName().GetString());
  return CreateNodeFromPath(rest, root);
}

// An empty result can mean a missing node or an empty value; FindNode tells the two apart.
CString CXmlDocEx::GetNodeValue(LPCTSTR path, CXmlNode* start) const {
  CXmlNode* node = FindNode(path, start);
  return node ? node->GetValue() : CString();
}

BOOL CXmlDocEx::SetNodeValue(LPCTSTR path, LPCTSTR value, CXmlNode* start) {
  CXmlNode* node = FindNode(path, start);
  // Elements are created only when the full path is not found; the part of it that exists is
  // reused. A null result here becomes FALSE, as when the path starts with another root name.
  if (!node) node = CreateNodeFromPath(path, start);
  if (!node) return FALSE;
  node->SetValue(value ? value : "");
  return TRUE;
}

CXmlAttr* CXmlDocEx::FindAttribute(LPCTSTR path, LPCTSTR name) const {
  CXmlNode* node = FindNode(path);
  // node and name are tested in the loop condition, so a missing node or a null name runs no pass
  // and ends in null.
  for (int i = 0; node && name && i < node->GetAttrCount(); ++i) {
    if (node->GetAttr(i)->GetName().CompareNoCase(name) == 0) return node->GetAttr(i);
  }
  return nullptr;
}

CString CXmlDocEx::GetAttributeValue(LPCTSTR path, LPCTSTR name) const {
  CXmlAttr* attr = FindAttribute(path, name);
  return attr ? attr->GetValue() : CString();
}

// Each child shows up twice: as a summary line in its parent's list, then in its own block from
// the recursive call.
void CXmlDocEx::Dump(const CXmlNode* node, int depth) const {
  if (!node) node = GetRootElement();
  if (!node || !s_log || s_log->GetLevel() < PRIORITY_INFO) return;
  // Two blanks a level, up to GetIndent's limit: depth 60 gives 120 blanks, depth 61 and deeper
  // 121.
  CString indent = GetIndent(2 * depth);
  s_log->Info("%sXMLRoot name: '%s', value: '%s'", indent.GetString(), node->GetName().GetString(),
              node->GetValue().GetString());
  s_log->Info("%sAttrs count:%u", indent.GetString(), static_cast<unsigned>(node->GetAttrCount()));
  for (int i = 0; i < node->GetAttrCount(); ++i) {
    s_log->Info("%s  Attr: '%s', '%s'", indent.GetString(), node->GetAttr(i)->GetName().GetString(),
                node->GetAttr(i)->GetValue().GetString());
  }
  s_log->Info("%sChilds count:%u", indent.GetString(), static_cast<unsigned>(node->GetChildCount()));
  for (int i = 0; i < node->GetChildCount(); ++i) {
    const CXmlNode* child = node->GetChild(i);
    s_log->Info("%s  [%-20s] name: '%s', value: '%s'", indent.GetString(),
                GetNodeTypeName(static_cast<int>(child->GetType())), child->GetName().GetString(),
                child->GetValue().GetString());
    Dump(child, depth + 1);
  }
}

LPCTSTR CXmlDocEx::GetNodeTypeName(int type) {
  // The position is the type's number, as Dump casts the node type to int. A new type needs its
  // name at that position and a higher bound in the test below.
  static const char* const kNames[] = {"Element", "ProcessInstruction", "Comment", "CDATA", "InternalVirtualRoot"};
  return type >= 0 && type < 5 ? kNames[type] : "[UnknownNodeType]";
}

CString CXmlDocEx::GetIndent(int depth) {
  return CString(' ', depth < 0 ? 0 : depth > kMaxIndent ? kMaxIndent : depth);
}
