/*
 * Wraps a JSON node tree as a value object that either owns its tree or refers to nodes of another
 * one. m_owner records which, and Free deletes the tree only when it is owned, so a referred tree
 * must outlive the objects that point into it. Writers build a child node first and pass it to Add
 * or Set, which attach it or delete it. Readers find a node through Member or Item and turn a
 * missing one into a default value. Loading and saving convert between the tree's text and the
 * ANSI code page.
 */
#include "commonlibcpp/base/JSon.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/TextCoding.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/WinError.h"

namespace {

CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.common.JSon");

// Marks a JSON string whose remainder is Base64; Binary writes the mark and GetBinary requires it.
const char kBinaryPrefix[] = "{BINARY}";
const std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileClose>;

// The kind is in the low byte of type; higher bits are masked off before comparing. A null node is
// of no kind.
BOOL IsType(const JSonNode* node, int type) { return node && (node->type & 0xFF) == type ? TRUE : FALSE; }

void LogError(const char* format, const char* path, const char* detail) {
  if (s_log && s_log->GetLevel() >= PRIORITY_ERROR) s_log->Error(format, path, detail);
}

bool ReadWhole(FILE* file, std::string& bytes) {
  char chunk[65536];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, count);
  // fread returns 0 both at the end and on an error, and ferror tells the two apart.
  return !std::ferror(file);
}

}  // namespace

// ObjectAllocated counts the trees taken into ownership and never falls. ObjectCount counts the
// objects that hold a node, owned or referred, and falls again in Free.
std::atomic<UINT> CJSon::ObjectAllocated{0};
std::atomic<INT> CJSon::ObjectCount{0};

// The constructors reach Free before they have set a node, so m_node must already be null by then.
CJSon::CJSon() { CreateObject(); }

CJSon::CJSon(LPCTSTR text) { Parse(text); }

CJSon::CJSon(const CJSon& source, LPCTSTR key) { CopyFrom(source, key); }

CJSon::CJSon(const CJSon& source) { CopyFrom(source); }

CJSon::~CJSon() { Free(); }

// Assigning to a referring object detaches it: it gets its own copy and the tree it pointed to is
// left unchanged.
CJSon& CJSon::operator=(const CJSon& source) {
  if (this != &source) CopyFrom(source);
  return *this;
}

// Takes over the node without releasing a previous one, so callers run Free first. A null node is
// not counted, which matches Free's early return.
void CJSon::Own(JSonNode* node) {
  m_owner = TRUE;
  m_node = node;
  if (node) {
    ++ObjectAllocated;
    ++ObjectCount;
  }
}

void CJSon::Refer(JSonNode* node) {
  m_owner = FALSE;
  m_node = node;
  if (node) ++ObjectCount;
}

void CJSon::Free() {
  if (!m_node) return;
  --ObjectCount;
  if (m_owner) JSonDelete(m_node);
  m_node = nullptr;
}

void CJSon::CreateObject() {
  Free();
  Own(JSonCreateObject());
}

void CJSon::CreateArray() {
  Free();
  Own(JSonCreateArray());
}

void CJSon::Parse(LPCTSTR text) {
  Free();
  // If the text does not parse, the object is left without a node, which LoadFromFile uses as its
  // test.
  Own(JSonParse(text));
}

BOOL CJSon::LoadFromFile(LPCTSTR path) {
  // The old content goes first, so it is lost even when the file cannot be read.
  Free();
  m_owner = TRUE;
  File file(std::fopen(path, "rb"));
  std::string bytes;
  if (!file || !ReadWhole(file.get(), bytes)) {
    // errno is turned into an error code before anything else can overwrite it, and the code is
    // set again after the logging.
    DWORD code = SetLastErrorFromErrno();
    LogError("Cannot read the JSON file '%s': %s", path, GetErrorText(code));
    SetLastError(code);
    return FALSE;
  }
  // With the mark the bytes are taken as UTF-8 without conversion; otherwise they are read in the
  // ANSI code page.
  bool utf8 = bytes.starts_with(kUtf8Mark);
  CString text = utf8 ? CString(bytes.substr(kUtf8Mark.size())) : AnsiToText(bytes);
  Parse(text);
  if (!m_node) {
    const char* at = JSonGetErrorPos();
    // The error position points into text, which must therefore still exist here. The offset
    // counts from the converted text, so a UTF-8 mark of 3 bytes is not included.
    CString where = FormatString("offset %d", at ? static_cast<int>(at - text.GetString()) : 0);
    LogError("The JSON file '%s' does not parse at %s", path, where.GetString());
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return TRUE;
}

CString CJSon::ToText(BOOL compact) const {
  if (!m_node) return "";
  // The printed text is a heap buffer that the caller has to release with free.
  std::unique_ptr<char, decltype(&std::free)> text(compact ? JSonPrintUnformatted(m_node) : JSonPrint(m_node),
                                                   &std::free);
  return text ? CString(text.get()) : CString();
}

BOOL CJSon::SaveToFile(LPCTSTR path) const {
  if (!m_node) return FALSE;
  std::unique_ptr<char, decltype(&std::free)> text(JSonPrint(m_node), &std::free);
  if (!text) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::string bytes = TextToAnsi(text.get());
  // Opening empties an existing file, so the text is printed and converted beforehand; running out
  // of memory while printing leaves the old file as it was.
  File file(std::fopen(path, "wb"));
  bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // Buffered bytes may fail to reach the disk only at the close, so its result counts too.
  // release() keeps the deleter from closing the file twice.
  if (file && std::fclose(file.release()) != 0) written = false;
  if (!written) {
    DWORD code = SetLastErrorFromErrno();
    LogError("Cannot write the JSON file '%s': %s", path, GetErrorText(code));
    SetLastError(code);
    return FALSE;
  }
  return TRUE;
}

void CJSon::CopyFrom(const CJSon& source) { CopyFrom(source.m_node); }

void CJSon::CopyFrom(const CJSon& source, LPCTSTR key) { CopyFrom(source.Member(key)); }

void CJSon::CopyFrom(const CJSon& source, int index) { CopyFrom(source.Item(index)); }

void CJSon::CopyFrom(const JSonNode* node) {
  // The copy is made first: node may belong to the tree being released.
  JSonNode* copy = JSonDuplicate(node, TRUE);
  Free();
  Own(copy);
}

void CJSon::ReferTo(const CJSon& source) { ReferTo(source.m_node); }

void CJSon::ReferTo(const CJSon& source, LPCTSTR key) { ReferTo(source.Member(key)); }

void CJSon::ReferTo(const CJSon& source, int index) { ReferTo(source.Item(index)); }

void CJSon::ReferTo(JSonNode* node) {
  // Referring to the node already held changes nothing. Without this test an owning object would
  // delete the very node it is about to refer to.
  if (node == m_node && node) return;
  Free();
  Refer(node);
}

int CJSon::GetCount() const {
  int count = 0;
  // Walks the sibling list, so the cost grows with the number of children. An object without a
  // node or children gives 0.
  for (const JSonNode* child = m_node ? m_node->child : nullptr; child; child = child->next) ++count;
  return count;
}

void CJSon::DumpCounters(LPCTSTR title) {
  std::printf("--%s--\n  ObjectAllocated: %u\n  ObjectCount    : %d\n", title, ObjectAllocated.load(),
              ObjectCount.load());
}

JSonNode* CJSon::Member(LPCTSTR key) const { return JSonGetObjectItem(m_node, key); }

JSonNode* CJSon::Item(int index) const { return JSonGetArrayItem(m_node, index); }

// Takes ownership of child in either case: it joins the tree or is deleted, so callers must not
// use it afterwards.
void CJSon::Add(LPCTSTR key, JSonNode* child) {
  if (!m_node || !JSonAddItemToObject(m_node, key, child)) JSonDelete(child);
}

// Set methods change existing keys only. Testing first avoids building a node that would be thrown
// away.
bool CJSon::CanSet(LPCTSTR key) const { return Member(key) != nullptr; }

void CJSon::Set(LPCTSTR key, JSonNode* child) {
  if (!JSonReplaceItemInObject(m_node, key, child)) JSonDelete(child);
}

JSonNode* CJSon::Binary(const BYTE* bytes, int count) {
  // Room for the 8-character prefix, 4 characters for every 3 bytes begun, and the terminator: 5
  // bytes need 8 + 8 + 1 = 17. A negative count is sized as 0.
  std::vector<char> text(sizeof(kBinaryPrefix) - 1 + 4 * (((count > 0 ? count : 0) + 2) / 3) + 1);
  std::copy(kBinaryPrefix, kBinaryPrefix + sizeof(kBinaryPrefix) - 1, text.begin());
  Base64Encode(bytes, count, text.data() + sizeof(kBinaryPrefix) - 1);
  return JSonCreateString(text.data());
}

JSonNode* CJSon::Copy(const CJSon& other) { return JSonDuplicate(other.m_node, TRUE); }

void CJSon::AddString(LPCTSTR key, LPCTSTR text) { Add(key, JSonCreateString(text)); }
void CJSon::AddInt(LPCTSTR key, int value) { Add(key, JSonCreateNumber(value)); }
void CJSon::AddDouble(LPCTSTR key, double value) { Add(key, JSonCreateNumber(value)); }
void CJSon::AddBool(LPCTSTR key, BOOL value) { Add(key, JSonCreateBool(value)); }
void CJSon::AddBool(LPCTSTR key, bool value) { Add(key, JSonCreateBool(value ? TRUE : FALSE)); }
void CJSon::AddTrue(LPCTSTR key) { Add(key, JSonCreateTrue()); }
void CJSon::AddFalse(LPCTSTR key) { Add(key, JSonCreateFalse()); }
void CJSon::AddNull(LPCTSTR key) { Add(key, JSonCreateNull()); }
void CJSon::AddBinary(LPCTSTR key, const BYTE* bytes, int count) { Add(key, Binary(bytes, count)); }

void CJSon::AddJSon(LPCTSTR key, const CJSon& other) {
  // Adds a deep copy, so later changes to other do not show here. An empty other adds no key at
  // all.
  if (other.m_node) Add(key, Copy(other));
}

void CJSon::AddStringArray(LPCTSTR key, const CStringArray& strings) {
  if (!m_node) return;
  // The array is filled before it is attached, so a failure midway deletes it and the key never
  // appears with part of the strings.
  JSonNode* array = JSonCreateArray();
  for (const CString& text : strings) {
    if (!JSonAddItemToArray(array, JSonCreateString(text))) {
      JSonDelete(array);
      return;
    }
  }
  Add(key, array);
}

void CJSon::AppendString(LPCTSTR text) { AddString("", text); }
void CJSon::AppendInt(int value) { AddInt("", value); }
void CJSon::AppendDouble(double value) { AddDouble("", value); }
void CJSon::AppendBool(BOOL value) { AddBool("", value); }
void CJSon::AppendBool(bool value) { AddBool("", value); }
void CJSon::AppendTrue() { AddTrue(""); }
void CJSon::AppendFalse() { AddFalse(""); }
void CJSon::AppendJSon(const CJSon& other) { AddJSon("", other); }

void CJSon::SetString(LPCTSTR key, LPCTSTR text) {
  if (CanSet(key)) Set(key, JSonCreateString(text));
}
void CJSon::SetInt(LPCTSTR key, int value) {
  if (CanSet(key)) Set(key, JSonCreateNumber(value));
}
void CJSon::SetDouble(LPCTSTR key, double value) {
  if (CanSet(key)) Set(key, JSonCreateNumber(value));
}
void CJSon::SetBool(LPCTSTR key, BOOL value) {
  if (CanSet(key)) Set(key, JSonCreateBool(value));
}
void CJSon::SetBool(LPCTSTR key, bool value) { SetBool(key, value ? TRUE : FALSE); }
void CJSon::SetTrue(LPCTSTR key) {
  if (CanSet(key)) Set(key, JSonCreateTrue());
}
void CJSon::SetFalse(LPCTSTR key) {
  if (CanSet(key)) Set(key, JSonCreateFalse());
}
void CJSon::SetJSon(LPCTSTR key, const CJSon& other) {
  if (other.m_node && CanSet(key)) Set(key, Copy(other));
}
void CJSon::SetBinary(LPCTSTR key, const BYTE* bytes, int count) {
  if (CanSet(key)) Set(key, Binary(bytes, count));
}

void CJSon::SetStringArray(const CStringArray& strings) {
  std::vector<const char*> texts;
  // The pointers borrow the strings' own storage, which has to last until the array has been
  // created.
  for (const CString& text : strings) texts.push_back(text.GetString());
  JSonNode* array = JSonCreateStringArray(texts.data(), static_cast<int>(texts.size()));
  // Replaces the object's whole content, not one key.
  Free();
  Own(array);
}

namespace {

CString TextOf(const JSonNode* node) {
  // Other kinds are not converted: a number or a missing node gives an empty string.
  return IsType(node, JSonString) && node->valueString ? CString(node->valueString) : CString();
}

// A number of the node, 0 without a node.
template <typename T>
T NumberOf(const JSonNode* node, T JSonNode::*field) {
  // The kind is not checked; the field is returned as the node holds it. The member pointer
  // selects int or double.
  return node ? node->*field : T();
}

int TypeOf(const JSonNode* node, int missing) { return node ? node->type & 0xFF : missing; }

}  // namespace

CString CJSon::GetString(LPCTSTR key) const { return TextOf(Member(key)); }
CString CJSon::GetString(int index) const { return TextOf(Item(index)); }
int CJSon::GetInt(LPCTSTR key) const { return NumberOf(Member(key), &JSonNode::valueInt); }
int CJSon::GetInt(int index) const { return NumberOf(Item(index), &JSonNode::valueInt); }
double CJSon::GetDouble(LPCTSTR key) const { return NumberOf(Member(key), &JSonNode::valueDouble); }
double CJSon::GetDouble(int index) const { return NumberOf(Item(index), &JSonNode::valueDouble); }
// TRUE for a JSON true alone; a missing key, a number 1 or the string "true" gives FALSE.
BOOL CJSon::GetBool(LPCTSTR key) const { return IsType(Member(key), JSonTrue); }

int CJSon::GetType() const { return TypeOf(m_node, JSonNull); }
int CJSon::GetType(LPCTSTR key) const { return TypeOf(Member(key), JSonNull); }
int CJSon::GetType(int index) const { return TypeOf(Item(index), JSonFalse); }
CString CJSon::GetTypeName() const { return GetJSonTypeName(GetType()); }
CString CJSon::GetTypeName(LPCTSTR key) const { return GetJSonTypeName(GetType(key)); }
// Tests the item itself, because GetType(index) reports JSonFalse for a missing one and would
// yield a type name.
CString CJSon::GetTypeName(int index) const { return Item(index) ? GetJSonTypeName(GetType(index)) : ""; }

int CJSon::GetBinary(LPCTSTR key, BYTE* buffer, int size) const {
  std::string text = TextToAnsi(GetString(key).str());
  if (!text.starts_with(kBinaryPrefix)) return 0;
  text.erase(0, sizeof(kBinaryPrefix) - 1);
  // Four characters decode to at most three bytes: 8 characters reserve 7, one of them spare.
  std::vector<BYTE> bytes(text.size() / 4 * 3 + 1);
  int remainder = 0;
  int count = Base64Decode(text.data(), bytes.data(), &remainder);
  // Nothing is copied if characters are left over or the buffer is too small. The result 0 also
  // stands for empty data and for a missing key.
  if (remainder != 0 || count > size) return 0;
  std::copy(bytes.begin(), bytes.begin() + count, buffer);
  return count;
}

namespace {

int StringsOf(const JSonNode* node, CStringArray& strings) {
  strings.RemoveAll();
  // A child that is not a string adds an empty one, so positions match those in the JSON. Earlier
  // contents of the caller's array are removed.
  for (const JSonNode* child = node ? node->child : nullptr; child; child = child->next) strings.Add(TextOf(child));
  return static_cast<int>(strings.GetSize());
}

}  // namespace

int CJSon::GetStringArray(LPCTSTR key, CStringArray& strings) const { return StringsOf(Member(key), strings); }
int CJSon::GetStringArray(CStringArray& strings) const { return StringsOf(m_node, strings); }

BOOL CJSon::IsArray() const { return IsType(m_node, JSonArray); }
BOOL CJSon::IsArray(LPCTSTR key) const { return IsType(Member(key), JSonArray); }
BOOL CJSon::IsObject() const { return IsType(m_node, JSonObject); }
BOOL CJSon::IsObject(LPCTSTR key) const { return IsType(Member(key), JSonObject); }
BOOL CJSon::IsString() const { return IsType(m_node, JSonString); }
BOOL CJSon::IsString(LPCTSTR key) const { return IsType(Member(key), JSonString); }
BOOL CJSon::IsNumber() const { return IsType(m_node, JSonNumber); }
BOOL CJSon::IsNumber(LPCTSTR key) const { return IsType(Member(key), JSonNumber); }
// An object without a node is not null here, although GetType reports JSonNull for it.
BOOL CJSon::IsNull() const { return IsType(m_node, JSonNull); }
BOOL CJSon::IsNull(LPCTSTR key) const { return IsType(Member(key), JSonNull); }
// True and false are two separate kinds, so both have to be tested.
BOOL CJSon::IsBool() const { return IsType(m_node, JSonFalse) || IsType(m_node, JSonTrue); }
BOOL CJSon::IsBool(LPCTSTR key) const { return IsType(Member(key), JSonFalse) || IsType(Member(key), JSonTrue); }
BOOL CJSon::IsTrue(LPCTSTR key) const { return IsType(Member(key), JSonTrue); }
BOOL CJSon::IsFalse(LPCTSTR key) const { return IsType(Member(key), JSonFalse); }
