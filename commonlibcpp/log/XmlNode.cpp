/*
 * Parses XML text into a tree by recursive descent and writes the tree back as text. LoadRange
 * reads one element and hands its body to LoadContent, which calls LoadRange again for the
 * children until LoadEndTag reports the matching end tag. The load steps return the position after
 * what they read, and a null from LoadRange stops the whole load. Nodes own their children and
 * attributes through unique_ptr. Parent and document are plain back links, set before a child is
 * loaded because comments, instructions and the depth check follow them.
 */
#include "commonlibcpp/log/XmlNode.h"

#include <cstring>

namespace {

// The slash ends an element name, so "<a/>" gives the name "a".
const char kNameEnd[] = " /\t\r\n>";
const char kAttrNameEnd[] = " \t\n\v\f\r=";
const char kWordEnd[] = " \t\n\v\f\r>";
const char kInstructionNameEnd[] = " \t\n\v\f\r?>";
// Element texts and attribute values are scanned with this escape, so a backslash protects nothing there.
const char kTextEscape = '\x01';
// The parser recurses once per level: a deeper document is refused before it overflows the stack.
const int kMaxElementDepth = 256;

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// The first place in [p, end) that matches, the character after `escape` being invisible; null when none.
template <typename Matches>
const char* FindUnescaped(const char* p, const char* end, char escape, Matches matches) {
  for (; p < end; ++p) {
    if (escape && *p == escape) {
      // Moves onto the protected character, and the loop's own increment then passes it. An escape
      // at the very end protects nothing and ends the search.
      if (++p >= end) break;
      continue;
    }
    if (matches(p)) return p;
  }
  return nullptr;
}

// The first character of `set` in [p, end), escaped ones passed over.
const char* FindOneOf(const char* p, const char* end, const char* set, char escape) {
  // The test for a zero character is needed because strchr also finds the terminator of the set,
  // which would make a zero byte in the text count as a match.
  return FindUnescaped(p, end, escape, [set](const char* at) { return *at && std::strchr(set, *at); });
}

char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool StartsWithNoCase(const char* p, const char* end, const char* text) {
  size_t n = std::strlen(text);
  // Comparing the lengths first keeps p[i] inside the range.
  if (static_cast<size_t>(end - p) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (FoldLower(p[i]) != FoldLower(text[i])) return false;
  }
  return true;
}

// The first place in [p, end) where `text` starts (without regard to case), escaped characters passed over.
const char* FindTextNoCase(const char* p, const char* end, const char* text, char escape) {
  return FindUnescaped(p, end, escape, [end, text](const char* at) { return StartsWithNoCase(at, end, text); });
}

bool IsWideSpace(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Byte length of the wide white-space character at p (UTF-8), 0 when p holds none.
size_t SpaceLength(const char* p, const char* end) {
  unsigned char lead = static_cast<unsigned char>(*p);
  if (lead < 0x80) return IsWideSpace(lead) ? 1 : 0;
  // The lead byte gives the length of the UTF-8 sequence. A continuation byte in this place gives
  // 0 and so is no space.
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (n == 0 || static_cast<size_t>(end - p) < n) return 0;
  // The mask keeps the payload bits of the lead byte. For E3 80 80, n is 3 and the mask 0x0F, so
  // code runs 0x3, 0xC0, 0x3000, which is a wide space of 3 bytes.
  char32_t code = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    unsigned char next = static_cast<unsigned char>(p[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  return IsWideSpace(code) ? n : 0;
}

void TrimWideSpace(const char*& begin, const char*& end) {
  for (size_t n; begin < end && (n = SpaceLength(begin, end)) > 0;) begin += n;
  for (bool cut = true; cut && begin < end;) {
    cut = false;
    // The end cannot be decoded backwards, so lengths of 1 to 4 bytes are tried until a space
    // fills the tail exactly. With E3 80 80 at the end, n = 1 and n = 2 start on continuation
    // bytes and fail, and n = 3 fits.
    for (size_t n = 1; n <= 4 && end - begin >= static_cast<ptrdiff_t>(n); ++n) {
      if (SpaceLength(end - n, end) == n) {
        end -= n;
        cut = true;
        break;
      }
    }
  }
}

// Copies a text range into an element value or attribute value as the options say.
void SetString(CString& target, const char* begin, const char* end, const CXmlParseOptions& options) {
  if (options.trim) TrimWideSpace(begin, end);
  // An empty range leaves the target as it was; it does not clear it.
  if (begin == end) return;
  CString text;
  bool dropped = false;
  for (const char* p = begin; p < end; ++p) {
    // The flag lets the second of two escapes through as text: with a backslash as the escape, two
    // in a row give one, and a single one before another character vanishes.
    if (options.escape && *p == options.escape && !dropped) {
      dropped = true;
      continue;
    }
    dropped = false;
    text += *p;
  }
  // Entities are decoded after the escapes are gone, so the decoder sees the text without them.
  target = options.decodeEntities && options.entities ? options.entities->Decode(text.str()) : text;
}

void SetError(CXmlParseOptions& options, DWORD code, const char* position, const CString& text) {
  // Once an error is recorded, later calls change nothing, so code and position describe the first
  // failure.
  if (options.errorOccurred) return;
  options.errorOccurred = true;
  options.errorPosition = position;
  options.errorCode = code;
  options.errorText = text;
}

// The first "<" at or after p; a text without one is recorded as error 2 whatever came before.
const char* FindOpenTag(const char* p, const char* end, CXmlParseOptions& options) {
  // Escapes are switched off for this search, and text in front of the tag is passed over.
  const char* open = FindOneOf(p, end, "<", 0);
  if (!open) {
    options.errorOccurred = true;
    options.errorPosition = nullptr;
    options.errorCode = 2;
    options.errorText = "XML open tag not found";
  }
  return open;
}

bool IsEndTag(const char* p, const char* end) { return end - p >= 2 && p[0] == '<' && p[1] == '/'; }

void Indent(CString& out, const CXmlDisplayOptions& options, DWORD depth) {
  CString indent = options.indent.Left(127);
  for (DWORD i = 0; i < depth; ++i) out += indent;
}

CString EncodeIf(bool references, const CXmlEntityTable* entities, const CString& text) {
  return references && entities ? entities->Encode(text.str()) : text;
}

}  // namespace

BOOL IsBlankText(const char* text) {
  if (!text) return TRUE;
  const char* begin = text;
  const char* end = text + std::strlen(text);
  // The text is blank when trimming from both sides leaves nothing.
  TrimWideSpace(begin, end);
  return begin == end;
}

// ---- loading

const char* CXmlNode::Load(const char* text, CXmlParseOptions& options) {
  // Null is parsed as an empty text, which ends in error 2 because no open tag is found.
  if (!text) text = "";
  return LoadRange(text, text + std::strlen(text), options);
}

const char* CXmlNode::LoadAttributes(const char* text, CXmlParseOptions& options) {
  if (!text) text = "";
  return LoadAttributesRange(text, text + std::strlen(text), options);
}

const char* CXmlNode::LoadOtherNodes(bool& attached, const char* text, CXmlParseOptions& options) {
  if (!text) text = "";
  return LoadOtherNodesRange(attached, text, text + std::strlen(text), options);
}

const char* CXmlNode::LoadChild(const char* text, CXmlParseOptions* options) {
  // The caller's options win, then those given to MakeDocument, then the process-wide defaults.
  CXmlParseOptions& used = options ? *options : m_documentOptions ? *m_documentOptions : CXmlParseOptions::Default();
  if (!text) text = "";
  const char* end = text + std::strlen(text);
  auto child = std::make_unique<CXmlNode>();
  // The links are set before parsing, so that comments and instructions ahead of the root element
  // find this node as their target. The child itself stays outside m_children until its load
  // succeeds.
  child->m_parent = this;
  child->m_document = this;
  const char* p = child->LoadRange(text, end, used);
  if (!p) return nullptr;
  // Comments read ahead of the root are already among the children, so appending the root now
  // keeps the order of the text.
  CXmlNode* root = AppendChild(child.release());
  bool attached = false;
  return root->LoadOtherNodesRange(attached, p, end, used);
}

const char* CXmlNode::LoadRange(const char* p, const char* end, CXmlParseOptions& options) {
  // A node loaded again keeps nothing of its previous text.
  Close();
  m_name.Empty();
  m_value.Empty();
  p = FindOpenTag(p, end, options);
  // At an end tag the node stays nameless and the position stays on the tag. LoadContent takes the
  // empty name to mean that there was no child.
  if (!p || IsEndTag(p, end)) return p;
  bool attached = false;
  p = LoadOtherNodesRange(attached, p, end, options);
  // A comment or CDATA section has gone to the parent, so this node is finished without a name.
  // LoadContent discards it and starts a fresh one for what follows.
  if (!p || attached) return p;
  // What followed the instructions and comments may be the end of the text or an end tag.
  p = FindOpenTag(p, end, options);
  if (!p || IsEndTag(p, end)) return p;
  // The document node counts as an ancestor: the 256th nested element of a document has 256
  // ancestors and passes, the 257th has 257 and is refused.
  if (AncestorCount() > kMaxElementDepth) {
    SetError(options, 5, p, FormatString("XML elements nested deeper than %d levels", kMaxElementDepth));
    return nullptr;
  }
  const char* nameEnd = FindOneOf(p + 1, end, kNameEnd, 0);
  if (!nameEnd) nameEnd = end;
  m_name = CString(p + 1, static_cast<int>(nameEnd - p - 1));
  p = LoadAttributesRange(nameEnd, end, options);
  if (!p) {
    // This replaces the text of an attribute error as well, while its code and position remain.
    options.errorText = "No attributes found in xml stream";
    return nullptr;
  }
  // LoadAttributesRange stops on ">" or "/" without consuming it, so p can be read here. A slash
  // must be followed directly by ">".
  if (*p == '/') {
    if (end - p >= 2 && p[1] == '>') return p + 2;
    SetError(options, 1, p + 1, "Element must be closed.");
    return nullptr;
  }
  return LoadContent(p + 1, end, options);
}

int CXmlNode::AncestorCount() const {
  int count = 0;
  for (const CXmlNode* up = m_parent; up && count <= kMaxElementDepth; up = up->m_parent) ++count;
  return count;
}

// Links the new node upwards but does not add it to m_children. Its load can therefore reach the
// parent and document, and the caller, who owns it, can still drop it if it stays nameless.
CXmlNode* CXmlNode::NewChildForLoad() const {
  auto* child = new CXmlNode;
  child->m_parent = const_cast<CXmlNode*>(this);
  child->m_document = m_document;
  child->m_type = m_type;
  return child;
}

const char* CXmlNode::LoadContent(const char* p, const char* end, CXmlParseOptions& options) {
  const char* open = FindOneOf(p, end, "<", kTextEscape);
  if (!open) {
    SetError(options, 2, p, FormatString("%s must be closed with </%s>", m_name.GetString(), m_name.GetString()));
    return nullptr;
  }
  // The text before the first tag becomes the value. Later text counts only while the value is
  // still blank: "<a><b/>y</a>" gives "y", but "<a>x<b/>y</a>" keeps "x" and passes over "y".
  SetString(m_value, p, open, options);
  p = open;
  while (p < end) {
    std::unique_ptr<CXmlNode> child(NewChildForLoad());
    p = child->LoadRange(p, end, options);
    if (!p) return nullptr;
    // Ownership moves to this node only for a child that read a name; otherwise the unique_ptr
    // frees it at the end of the round.
    if (!child->m_name.IsEmpty()) AppendChild(child.release());
    if (IsEndTag(p, end)) {
      bool closed = false;
      p = LoadEndTag(p, end, options, closed);
      // An end tag that did not match but was accepted under force leaves closed false, and the
      // loop goes on behind it.
      if (!p || closed) return p;
    } else if (p < end && *p != '<' && IsBlankText(m_value)) {
      open = FindOneOf(p, end, "<", kTextEscape);
      if (!open) {
        SetError(options, 2, p, FormatString("it must be closed with </%s>", m_name.GetString()));
        return nullptr;
      }
      SetString(m_value, p, open, options);
      p = open;
    }
  }
  return p;
}

const char* CXmlNode::LoadEndTag(const char* p, const char* end, CXmlParseOptions& options, bool& closed) {
  const char* nameStart = SkipBlanks(p + 2, end);
  const char* nameEnd = FindOneOf(nameStart, end, kWordEnd, 0);
  if (!nameEnd) {
    SetError(options, 2, nameStart, FormatString("it must be closed with </%s>", m_name.GetString()));
    return nullptr;
  }
  CString endName(nameStart, static_cast<int>(nameEnd - nameStart));
  p = nameEnd + 1;
  // Names must agree exactly, including case. With force set, "<a></b></a>" passes over "</b>" and
  // closes at "</a>"; without it the first end tag is error 3.
  closed = endName == m_name;
  if (!closed && !options.force) {
    SetError(options, 3, p,
             FormatString("'<%s> ... </%s>' is not wel-formed.", m_name.GetString(), endName.GetString()));
    return nullptr;
  }
  return p;
}

const char* CXmlNode::LoadAttributesRange(const char* p, const char* end, CXmlParseOptions& options) {
  for (;;) {
    p = SkipBlanks(p, end);
    // Running out of text returns null without recording an error, because for an instruction this
    // is the regular end.
    if (p >= end) return nullptr;
    if (*p == '>' || *p == '/') return p;
    const char* nameEnd = FindOneOf(p, end, kAttrNameEnd, 0);
    if (!nameEnd) {
      SetError(options, 4, p, FormatString("<%s> attribute has error ", m_name.GetString()));
      return nullptr;
    }
    // The attribute is added before its value is known, so a name without "=" stays in the list
    // with an empty value. Repeated names are added again, and FindAttr returns the first.
    CXmlAttr* attr = AppendAttr(CString(p, static_cast<int>(nameEnd - p)), CString());
    p = SkipBlanks(nameEnd, end);
    if (p >= end || *p != '=') continue;
    p = SkipBlanks(p + 1, end);
    if (p < end && (*p == '"' || *p == '\'')) {
      // The value ends at the same kind of quote that opened it, so the other kind may appear
      // inside.
      const char quote[2] = {*p, '\0'};
      const char* close = FindOneOf(p + 1, end, quote, kTextEscape);
      SetString(attr->m_value, p + 1, close ? close : end, options);
      // An unclosed quote takes the rest of the range as the value, and the next round then
      // returns null.
      p = close ? close + 1 : end;
    } else {
      // A slash does not end an unquoted value, so href=/x/y is read whole.
      const char* valueEnd = FindOneOf(p, end, kWordEnd, kTextEscape);
      if (!valueEnd) valueEnd = end;
      SetString(attr->m_value, p, valueEnd, options);
      p = valueEnd;
    }
  }
}

const char* CXmlNode::LoadOtherNodesRange(bool& attached, const char* p, const char* end,
                                          CXmlParseOptions& options) {
  attached = false;
  for (;;) {
    const char* start = p;
    p = LoadInstruction(p, end, options);
    if (!p) return nullptr;
    p = LoadMarkedSection(p, end, options, attached);
    // Both readers return p unchanged, blanks included, when their construct is absent. An unmoved
    // position therefore means that neither found anything, and the loop can stop.
    if (!p || attached || p == start) return p;
  }
}

const char* CXmlNode::LoadInstruction(const char* p, const char* end, CXmlParseOptions& options) {
  const char* open = SkipBlanks(p, end);
  if (!StartsWithNoCase(open, end, "<?")) return p;
  const char* close = FindTextNoCase(open + 2, end, "?>", options.escape);
  if (!close) return nullptr;
  // Without a document node the instruction is still passed over, but nothing is stored.
  if (m_document) {
    auto instruction = std::make_unique<CXmlNode>();
    instruction->m_type = XmlNodeType::ProcessInstruction;
    const char* nameEnd = FindOneOf(open + 2, close, kInstructionNameEnd, 0);
    if (!nameEnd) nameEnd = close;
    instruction->m_name = CString(open + 2, static_cast<int>(nameEnd - open - 2));
    // The range stops before "?>", so a null result is expected here and is not checked.
    instruction->LoadAttributesRange(nameEnd, close, options);
    // Instructions hang directly under the document node, even when they stand inside a nested
    // element.
    m_document->AppendChild(instruction.release());
  }
  return close + 2;
}

const char* CXmlNode::LoadMarkedSection(const char* p, const char* end, CXmlParseOptions& options, bool& attached) {
  const char* open = SkipBlanks(p, end);
  const char* mark;
  const char* closeMark;
  const char* name;
  XmlNodeType type;
  if (StartsWithNoCase(open, end, "<!--")) {
    mark = "<!--", closeMark = "-->", name = "#COMMENT", type = XmlNodeType::Comment;
  } else if (StartsWithNoCase(open, end, "<![CDATA[")) {
    mark = "<![CDATA[", closeMark = "]]>", name = "#CDATA", type = XmlNodeType::CDATA;
  } else {
    return p;
  }
  const char* text = open + std::strlen(mark);
  const char* close = FindTextNoCase(text, end, closeMark, options.escape);
  if (!close) return nullptr;
  // This node is only the candidate for the next element, so the section belongs to its parent, as
  // a sibling of that element.
  CXmlNode* target = m_parent ? m_parent : m_document;
  if (target) {
    // The content is stored raw, with no trimming, escape removal or entity decoding.
    CXmlNode* node = target->AppendChild(name, CString(text, static_cast<int>(close - text)));
    node->m_type = type;
    // Directly under a document node the flag stays false, so the same load continues to the root
    // element. Inside an element it is true and ends the current LoadRange call.
    attached = m_parent && m_parent->m_type != XmlNodeType::InternalVirtualRoot;
  }
  return close + std::strlen(closeMark);
}

void CXmlNode::MakeDocument(CXmlParseOptions* options) {
  m_type = XmlNodeType::InternalVirtualRoot;
  m_document = this;
  // The pointer is kept, not a copy, so the options must live as long as LoadChild may use them.
  m_documentOptions = options;
}

// ---- tree access

CXmlNode* CXmlNode::GetChild(int index) const {
  return index >= 0 && index < GetChildCount() ? m_children[static_cast<size_t>(index)].get() : nullptr;
}

CXmlNode* CXmlNode::FindChild(const char* name) const {
  for (const auto& child : m_children) {
    if (child->m_name == name) return child.get();
  }
  return nullptr;
}

std::vector<CXmlNode*> CXmlNode::GetChildren(const char* name) const {
  std::vector<CXmlNode*> found;
  for (const auto& child : m_children) {
    if (child->m_name == name) found.push_back(child.get());
  }
  return found;
}

std::vector<CXmlNode*> CXmlNode::GetAllChildren() const {
  std::vector<CXmlNode*> all;
  for (const auto& child : m_children) all.push_back(child.get());
  return all;
}

// Passes over comments, CDATA sections and instructions, which share the child list with elements.
CXmlNode* CXmlNode::GetFirstElement() const {
  for (const auto& child : m_children) {
    if (child->m_type == XmlNodeType::Element) return child.get();
  }
  return nullptr;
}

// Searches depth first and does not test this node itself. In "<a><b><c/></b><c/></a>" a search
// from "a" for "c" finds the one inside "b".
CXmlNode* CXmlNode::FindDescendant(const char* name) const {
  for (const auto& child : m_children) {
    if (child->m_name == name) return child.get();
    if (CXmlNode* found = child->FindDescendant(name)) return found;
  }
  return nullptr;
}

const char* CXmlNode::GetChildValue(const char* name) const {
  CXmlNode* child = FindChild(name);
  // Null means that there is no such child. The returned text belongs to the child and must not be
  // used after its value changes or the child is removed.
  return child ? child->m_value.GetString() : nullptr;
}

CString CXmlNode::GetChildText(const char* name, const CXmlDisplayOptions& options) const {
  CXmlNode* child = FindChild(name);
  return child ? child->GetText(options) : CString();
}

CXmlAttr* CXmlNode::GetAttr(int index) const {
  return index >= 0 && index < GetAttrCount() ? m_attributes[static_cast<size_t>(index)].get() : nullptr;
}

CXmlAttr* CXmlNode::FindAttr(const char* name) const {
  for (const auto& attr : m_attributes) {
    if (attr->m_name == name) return attr.get();
  }
  return nullptr;
}

const char* CXmlNode::GetAttrValue(const char* name) const {
  CXmlAttr* attr = FindAttr(name);
  return attr ? attr->m_value.GetString() : nullptr;
}

CXmlAttr* CXmlNode::FindChildAttr(const char* childName, const char* attrName) const {
  CXmlNode* child = FindChild(childName);
  return child ? child->FindAttr(attrName) : nullptr;
}

const char* CXmlNode::GetChildAttrValue(const char* childName, const char* attrName) const {
  CXmlAttr* attr = FindChildAttr(childName, attrName);
  return attr ? attr->m_value.GetString() : nullptr;
}

// ---- tree changes

CXmlNode* CXmlNode::AppendChild(const CString& name, const CString& value) {
  auto* child = new CXmlNode;
  child->m_name = name;
  child->m_value = value;
  return AppendChild(child);
}

// Takes ownership, so the node must come from new and have no other owner; one that sits in a tree
// has to go through DetachChild first.
CXmlNode* CXmlNode::AppendChild(CXmlNode* node) {
  node->m_parent = this;
  node->m_document = m_document;
  m_children.emplace_back(node);
  return node;
}

CXmlNode* CXmlNode::AppendChildCopy(const CXmlNode& node) {
  auto copy = std::make_unique<CXmlNode>();
  copy->CopyContent(node, true);
  return AppendChild(copy.release());
}

CXmlAttr* CXmlNode::AppendAttr(const CString& name, const CString& value) {
  return AppendAttr(new CXmlAttr(name, value));
}

CXmlAttr* CXmlNode::AppendAttr(CXmlAttr* attr) {
  attr->m_owner = this;
  m_attributes.emplace_back(attr);
  return attr;
}

BOOL CXmlNode::RemoveChild(CXmlNode* node) {
  // The detached node is destroyed on return, so the caller's pointer is dead after TRUE. A node
  // that is not a direct child is left alone and gives FALSE.
  std::unique_ptr<CXmlNode> owned(DetachChild(node));
  return owned != nullptr;
}

BOOL CXmlNode::RemoveAttr(CXmlAttr* attr) {
  std::unique_ptr<CXmlAttr> owned(DetachAttr(attr));
  return owned != nullptr;
}

CXmlNode* CXmlNode::DetachChild(CXmlNode* node) {
  for (auto it = m_children.begin(); it != m_children.end(); ++it) {
    if (it->get() != node) continue;
    // The pointer is released before the erase, which would otherwise delete the node. Ownership
    // passes to the caller.
    it->release();
    m_children.erase(it);
    node->m_parent = nullptr;
    return node;
  }
  return nullptr;
}

CXmlAttr* CXmlNode::DetachAttr(CXmlAttr* attr) {
  for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it) {
    if (it->get() != attr) continue;
    it->release();
    m_attributes.erase(it);
    attr->m_owner = nullptr;
    return attr;
  }
  return nullptr;
}

// Copies name, value, type and attributes. The children this node had are dropped by TakeContent
// and none replace them.
void CXmlNode::CopyNode(const CXmlNode& node) {
  CXmlNode copy;
  copy.CopyContent(node, false);
  TakeContent(copy);
}

void CXmlNode::CopyBranch(const CXmlNode& node) {
  // Built apart first: the source may lie inside this node's own branch.
  CXmlNode copy;
  copy.CopyContent(node, true);
  TakeContent(copy);
}

// Adds to what is already there, so it is called on newly made nodes. With branch set it recurses
// through AppendChildCopy.
void CXmlNode::CopyContent(const CXmlNode& node, bool branch) {
  m_name = node.m_name;
  m_value = node.m_value;
  m_type = node.m_type;
  for (const auto& attr : node.m_attributes) AppendAttr(attr->m_name, attr->m_value);
  if (!branch) return;
  for (const auto& child : node.m_children) AppendChildCopy(*child);
}

void CXmlNode::TakeContent(CXmlNode& copy) {
  Close();
  m_name = std::move(copy.m_name);
  m_value = std::move(copy.m_value);
  m_type = copy.m_type;
  // Appending again, instead of moving the vectors, points the owner, parent and document links at
  // this node and not at the temporary copy.
  for (auto& attr : copy.m_attributes) AppendAttr(attr.release());
  for (auto& child : copy.m_children) AppendChild(child.release());
  copy.m_attributes.clear();
  copy.m_children.clear();
}

// Frees the whole subtree and the attributes but keeps name and value, which LoadRange empties
// itself.
void CXmlNode::Close() {
  m_children.clear();
  m_attributes.clear();
}

// ---- text output

CString CXmlNode::GetXML(const CXmlDisplayOptions& options) const {
  // WriteXML changes the depth as it descends, so it works on a copy and the caller's options stay
  // as they are.
  CXmlDisplayOptions work = options;
  CString out;
  WriteXML(out, work);
  return out;
}

void CXmlNode::WriteXML(CString& out, CXmlDisplayOptions& options) const {
  if (options.newLine && m_type != XmlNodeType::InternalVirtualRoot && m_type != XmlNodeType::ProcessInstruction) {
    out += "\r\n";
    Indent(out, options, options.depth);
  }
  switch (m_type) {
    case XmlNodeType::InternalVirtualRoot:
      for (const auto& child : m_children) child->WriteXML(out, options);
      return;
    case XmlNodeType::ProcessInstruction:
      out += "<?" + m_name;
      if (!m_attributes.empty()) out += ' ';
      for (const auto& attr : m_attributes) out += attr->GetXML(options);
      out += "?>";
      return;
    case XmlNodeType::Comment:
      out += "<!--" + m_value + "-->";
      return;
    case XmlNodeType::CDATA:
      out += "<![CDATA[" + m_value + "]]>";
      return;
    default:
      break;
  }
  out += "<" + m_name;
  if (!m_attributes.empty()) out += ' ';
  for (const auto& attr : m_attributes) out += attr->GetXML(options);
  if (m_children.empty() && m_value.IsEmpty()) {
    out += "/>";
    return;
  }
  out += ">";
  // An element with text alone stays on one line, so no white space is added to its value.
  bool raised = options.newLine && !m_children.empty();
  if (raised) ++options.depth;
  for (const auto& child : m_children) child->WriteXML(out, options);
  // The value follows the children, even if it stood before them in the parsed text.
  if (!m_value.IsEmpty()) {
    if (raised) {
      out += "\r\n";
      Indent(out, options, options.depth);
    }
    out += EncodeIf(options.references, options.entities, m_value);
  }
  if (raised) {
    out += "\r\n";
    // The end tag lines up with its start tag. With the default indent, "a" holding an empty "b"
    // gives a line "<a>", a tabbed line "<b/>" and a line "</a>".
    Indent(out, options, options.depth - 1);
    --options.depth;
  }
  out += "</" + m_name + ">";
}

// Joins the text of the children and then this node's own value, the same order as in WriteXML.
// CDATA comes back unencoded; comments and instructions add nothing.
CString CXmlNode::GetText(const CXmlDisplayOptions& options) const {
  CString text;
  switch (m_type) {
    case XmlNodeType::InternalVirtualRoot:
      for (const auto& child : m_children) text += child->GetText(options);
      return text;
    case XmlNodeType::CDATA:
      return m_value;
    case XmlNodeType::ProcessInstruction:
    case XmlNodeType::Comment:
      return text;
    default:
      break;
  }
  for (const auto& child : m_children) text += child->GetText(CXmlDisplayOptions::Default());
  return text + EncodeIf(options.references, options.entities, m_value);
}
