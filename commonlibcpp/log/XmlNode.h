// A node of the library's permissive XML tree, with its parser and writer. Not a validating or
// namespace-aware processor: it reads what its own rules accept (unquoted attribute values, an escape
// character, the five standard entities) and reports the first error in the parse options. Elements
// nested deeper than 256 levels fail the parse (error 5).
#pragma once

#include <memory>
#include <vector>

#include "commonlibcpp/log/XmlAttr.h"
#include "commonlibcpp/log/XmlDisplayOptions.h"
#include "commonlibcpp/log/XmlParseOptions.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

enum class XmlNodeType : int32_t {
  Element = 0,
  ProcessInstruction = 1,
  Comment = 2,
  CDATA = 3,
  InternalVirtualRoot = 4,  // the document node: its children are the document's top-level nodes
};

class CXmlNode {
 public:
  CXmlNode() = default;
  ~CXmlNode() = default;
  CXmlNode(const CXmlNode&) = delete;
  CXmlNode& operator=(const CXmlNode&) = delete;

  const CString& GetName() const { return m_name; }
  const CString& GetValue() const { return m_value; }
  void SetName(const CString& name) { m_name = name; }
  void SetValue(const CString& value) { m_value = value; }
  XmlNodeType GetType() const { return m_type; }
  void SetType(XmlNodeType type) { m_type = type; }
  CXmlNode* GetParent() const { return m_parent; }
  CXmlNode* GetDocument() const { return m_document; }

  // Loading: each returns the position after what it read, or null on failure (error in the options).
  // Reads one element with its subtree into this node, which is emptied first.
  const char* Load(const char* text, CXmlParseOptions& options);
  // Document load: the top-level element into a new child, then the instructions, comments and CDATA
  // sections after it. Null options mean the document's own.
  const char* LoadChild(const char* text, CXmlParseOptions* options = nullptr);
  // The attributes of a start tag, up to its ">" or "/".
  const char* LoadAttributes(const char* text, CXmlParseOptions& options);
  // Instructions, comments and CDATA sections before an element; `attached` tells that a comment or
  // CDATA section went to this node's parent element.
  const char* LoadOtherNodes(bool& attached, const char* text, CXmlParseOptions& options);

  // Tree access; names compared exactly.
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  CXmlNode* GetChild(int index) const;
  CXmlNode* FindChild(const char* name) const;
  std::vector<CXmlNode*> GetChildren(const char* name) const;
  std::vector<CXmlNode*> GetAllChildren() const;
  CXmlNode* GetFirstElement() const;
  CXmlNode* FindDescendant(const char* name) const;
  const char* GetChildValue(const char* name) const;
  CString GetChildText(const char* name, const CXmlDisplayOptions& options = CXmlDisplayOptions::Default()) const;
  int GetAttrCount() const { return static_cast<int>(m_attributes.size()); }
  CXmlAttr* GetAttr(int index) const;
  CXmlAttr* FindAttr(const char* name) const;
  const char* GetAttrValue(const char* name) const;
  CXmlAttr* FindChildAttr(const char* childName, const char* attrName) const;
  const char* GetChildAttrValue(const char* childName, const char* attrName) const;

  // Tree changes; appended nodes and attributes are owned by this node.
  CXmlNode* AppendChild(const CString& name, const CString& value = CString());
  CXmlNode* AppendChild(CXmlNode* node);
  CXmlNode* AppendChildCopy(const CXmlNode& node);
  CXmlAttr* AppendAttr(const CString& name, const CString& value);
  CXmlAttr* AppendAttr(CXmlAttr* attr);
  BOOL RemoveChild(CXmlNode* node);
  BOOL RemoveAttr(CXmlAttr* attr);
  CXmlNode* DetachChild(CXmlNode* node);
  CXmlAttr* DetachAttr(CXmlAttr* attr);
  // Content only: this node keeps its own parent and document.
  void CopyNode(const CXmlNode& node);
  void CopyBranch(const CXmlNode& node);
  void Close();

  // Text output.
  CString GetXML(const CXmlDisplayOptions& options = CXmlDisplayOptions::Default()) const;
  CString GetText(const CXmlDisplayOptions& options = CXmlDisplayOptions::Default()) const;

 protected:
  // A document class makes its node its own document with its own parse options.
  void MakeDocument(CXmlParseOptions* options);

 private:
  const char* LoadRange(const char* p, const char* end, CXmlParseOptions& options);
  const char* LoadContent(const char* p, const char* end, CXmlParseOptions& options);
  const char* LoadEndTag(const char* p, const char* end, CXmlParseOptions& options, bool& closed);
  const char* LoadAttributesRange(const char* p, const char* end, CXmlParseOptions& options);
  const char* LoadOtherNodesRange(bool& attached, const char* p, const char* end, CXmlParseOptions& options);
  const char* LoadInstruction(const char* p, const char* end, CXmlParseOptions& options);
  const char* LoadMarkedSection(const char* p, const char* end, CXmlParseOptions& options, bool& attached);
  CXmlNode* NewChildForLoad() const;
  // The nodes above this one (the document's node counts), counted up to one past the depth limit.
  int AncestorCount() const;
  void CopyContent(const CXmlNode& node, bool branch);
  void TakeContent(CXmlNode& copy);
  void WriteXML(CString& out, CXmlDisplayOptions& options) const;

  CString m_name;
  CString m_value;
  CXmlNode* m_parent = nullptr;
  std::vector<std::unique_ptr<CXmlNode>> m_children;
  std::vector<std::unique_ptr<CXmlAttr>> m_attributes;
  XmlNodeType m_type = XmlNodeType::Element;
  CXmlNode* m_document = nullptr;
  CXmlParseOptions* m_documentOptions = nullptr;
};

// TRUE when the text is empty or only wide-character white space.
BOOL IsBlankText(const char* text);
