// CJSon: the handle through which code builds, reads and writes JSON trees (JSonNode.h). A handle
// is empty, owns its tree, or refers to a node of a tree owned elsewhere (ReferTo: adding through
// it fills the owner's tree; it must not outlive that node).
#pragma once

#include <atomic>

#include "commonlibcpp/base/JSonNode.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CJSon {
 public:
  // Diagnostics: trees taken into ownership, and nodes currently held by handles.
  static std::atomic<UINT> ObjectAllocated;
  static std::atomic<INT> ObjectCount;

  // An owning handle on a new empty object.
  CJSon();
  // The parsed text; an empty handle when it does not parse.
  explicit CJSon(LPCTSTR text);
  // A deep copy of source's member key; an empty handle when there is none.
  CJSon(const CJSon& source, LPCTSTR key);
  CJSon(const CJSon& source);
  ~CJSon();
  CJSon& operator=(const CJSon& source);

  void Free();
  void CreateObject();
  void CreateArray();
  void Parse(LPCTSTR text);
  // Reads and parses the file (ANSI, or UTF-8 after a byte-order mark). FALSE, with the handle
  // empty and the last error set, when it cannot be read or does not parse.
  BOOL LoadFromFile(LPCTSTR path);
  // Writes the formatted text in the ANSI code page; FALSE when empty or the file cannot be written.
  BOOL SaveToFile(LPCTSTR path) const;
  // The tree's text, formatted (indented) or compact; "" for an empty handle.
  CString ToText(BOOL compact) const;

  // Own a deep copy of / refer to: the source's root, its member, its item, or a node.
  void CopyFrom(const CJSon& source);
  void CopyFrom(const CJSon& source, LPCTSTR key);
  void CopyFrom(const CJSon& source, int index);
  void CopyFrom(const JSonNode* node);
  void ReferTo(const CJSon& source);
  void ReferTo(const CJSon& source, LPCTSTR key);
  void ReferTo(const CJSon& source, int index);
  void ReferTo(JSonNode* node);

  JSonNode* GetNode() const { return m_node; }
  BOOL IsOwner() const { return m_owner; }
  int GetCount() const;
  static void DumpCounters(LPCTSTR title);

  // Add a member at the end (no test for an existing key); the Append forms add array items.
  void AddString(LPCTSTR key, LPCTSTR text);
  void AddInt(LPCTSTR key, int value);
  void AddDouble(LPCTSTR key, double value);
  void AddBool(LPCTSTR key, BOOL value);
  void AddBool(LPCTSTR key, bool value);
  void AddTrue(LPCTSTR key);
  void AddFalse(LPCTSTR key);
  void AddNull(LPCTSTR key);
  void AddJSon(LPCTSTR key, const CJSon& other);
  // "{BINARY}" followed by the base64 text of the bytes.
  void AddBinary(LPCTSTR key, const BYTE* bytes, int count);
  void AddStringArray(LPCTSTR key, const CStringArray& strings);
  void AppendString(LPCTSTR text);
  void AppendInt(int value);
  void AppendDouble(double value);
  void AppendBool(BOOL value);
  void AppendBool(bool value);
  void AppendTrue();
  void AppendFalse();
  void AppendJSon(const CJSon& other);

  // Replace the first member whose key matches, in its place; nothing when none matches.
  void SetString(LPCTSTR key, LPCTSTR text);
  void SetInt(LPCTSTR key, int value);
  void SetDouble(LPCTSTR key, double value);
  void SetBool(LPCTSTR key, BOOL value);
  void SetBool(LPCTSTR key, bool value);
  void SetTrue(LPCTSTR key);
  void SetFalse(LPCTSTR key);
  void SetJSon(LPCTSTR key, const CJSon& other);
  void SetBinary(LPCTSTR key, const BYTE* bytes, int count);
  // The handle becomes the owner of a new array of the strings.
  void SetStringArray(const CStringArray& strings);

  // Getters never convert between types; a missing member gives "", 0, 0.0 or FALSE. An index
  // counts children from 0, a negative index meaning the first.
  CString GetString(LPCTSTR key) const;
  CString GetString(int index) const;
  int GetInt(LPCTSTR key) const;
  int GetInt(int index) const;
  double GetDouble(LPCTSTR key) const;
  double GetDouble(int index) const;
  BOOL GetBool(LPCTSTR key) const;
  // Type codes: JSonNull for a missing member or an empty handle, JSonFalse for a missing item.
  int GetType() const;
  int GetType(LPCTSTR key) const;
  int GetType(int index) const;
  CString GetTypeName() const;
  CString GetTypeName(LPCTSTR key) const;
  CString GetTypeName(int index) const;
  // The bytes of a "{BINARY}" member when they fit in size; else 0 and nothing copied.
  int GetBinary(LPCTSTR key, BYTE* buffer, int size) const;
  // Empties strings, then adds the text of each child (non-texts as ""); the number added.
  int GetStringArray(LPCTSTR key, CStringArray& strings) const;
  int GetStringArray(CStringArray& strings) const;

  BOOL IsArray() const;
  BOOL IsArray(LPCTSTR key) const;
  BOOL IsObject() const;
  BOOL IsObject(LPCTSTR key) const;
  BOOL IsString() const;
  BOOL IsString(LPCTSTR key) const;
  BOOL IsNumber() const;
  BOOL IsNumber(LPCTSTR key) const;
  BOOL IsNull() const;
  BOOL IsNull(LPCTSTR key) const;
  BOOL IsBool() const;
  BOOL IsBool(LPCTSTR key) const;
  BOOL IsTrue(LPCTSTR key) const;
  BOOL IsFalse(LPCTSTR key) const;

 private:
  void Own(JSonNode* node);
  void Refer(JSonNode* node);
  JSonNode* Member(LPCTSTR key) const;
  JSonNode* Item(int index) const;
  void Add(LPCTSTR key, JSonNode* child);
  bool CanSet(LPCTSTR key) const;
  void Set(LPCTSTR key, JSonNode* child);
  static JSonNode* Binary(const BYTE* bytes, int count);
  static JSonNode* Copy(const CJSon& other);

  BYTE m_owner = TRUE;
  JSonNode* m_node = nullptr;
};
