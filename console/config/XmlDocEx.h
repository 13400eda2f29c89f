// CXmlDocEx: the console's XML document, the document node of the logging library's XML tree with its
// own parse options, and the finding, creating, reading and writing of nodes by a path of element names
// separated by '/' (names compared exactly). Without a start node the first name of a path is the root
// element's; with one, a child of the start node. A document serves one thread at a time; its trace
// lines go to "net.brevok.common.xdocex".
//
// A file is read whole and taken as UTF-8 when it begins with the UTF-8 byte-order mark or its XML
// declaration says encoding="UTF-8" (what the console's own exports write), else as text in the ANSI
// code page; it is converted as a whole, so no character is split between blocks.
#pragma once

#include "commonlibcpp/log/XmlNode.h"
#include "commonlibcpp/log/XmlParseOptions.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// The parser's options and error state under the console's name for them.
typedef CXmlParseOptions CXmlParseInfo;

class CXmlDocEx : public CXmlNode {
 public:
  CXmlDocEx();
  ~CXmlDocEx();
  CXmlDocEx(const CXmlDocEx&) = delete;
  CXmlDocEx& operator=(const CXmlDocEx&) = delete;

  // Replaces the document's content by the file's. Null options are the document's own. FALSE with the
  // options' error text ("Unable to open '%s' (%s)", or the parser's) when it cannot be read or parsed.
  BOOL LoadFromFile(LPCTSTR path, CXmlParseInfo* info = nullptr);
  // The same from a text.
  BOOL LoadFromText(LPCTSTR text, CXmlParseInfo* info = nullptr);

  CXmlNode* GetRootElement() const { return GetFirstElement(); }
  CXmlNode* FindNode(LPCTSTR path, CXmlNode* start = nullptr) const;
  // The node of the path, created with its missing elements (never the root element itself); null, with
  // the document's error text set, when the path's first name is not the root element's.
  CXmlNode* CreateNodeFromPath(LPCTSTR path, CXmlNode* parent = nullptr);
  CString GetNodeValue(LPCTSTR path, CXmlNode* start = nullptr) const;
  BOOL SetNodeValue(LPCTSTR path, LPCTSTR value, CXmlNode* start = nullptr);
  // The first attribute of the path's node (no start node) whose name matches without regard to case.
  CXmlAttr* FindAttribute(LPCTSTR path, LPCTSTR name) const;
  CString GetAttributeValue(LPCTSTR path, LPCTSTR name) const;
  // The tree below the node (null: the root element) at Info.
  void Dump(const CXmlNode* node = nullptr, int depth = 0) const;

  CXmlParseInfo& GetParseInfo() { return m_parseInfo; }
  const CString& GetErrorText() const { return m_errorText; }

  // "Element", "ProcessInstruction", "Comment", "CDATA", "InternalVirtualRoot", "[UnknownNodeType]".
  static LPCTSTR GetNodeTypeName(int type);
  // depth blanks, for depths 0 to 121 (beyond: 121).
  static CString GetIndent(int depth);

 private:
  CXmlParseInfo m_parseInfo;
  CString m_errorText;
};
