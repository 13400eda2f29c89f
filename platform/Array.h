// CArray and CStringArray: the class library's growable arrays over std::vector.
#pragma once

#include <utility>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

// Wraps a std::vector behind signed indexes and the Windows class library's method names. Element
// access goes through GetAt, whose at() throws std::out_of_range for a bad index; a negative one
// becomes a huge size_t and is caught too. Methods that change the size can move the elements, so
// pointers, references and iterators taken earlier must not be used afterwards.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  bool IsEmpty() const { return m_items.empty(); }
  // -1 when empty, so a loop running up to and including this index does nothing.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // A negative size empties the array; elements added by growing are value-initialized.
  void SetSize(INT_PTR size) { m_items.resize(static_cast<size_t>(size < 0 ? 0 : size)); }

  const TYPE& GetAt(INT_PTR index) const { return m_items.at(static_cast<size_t>(index)); }
  TYPE& GetAt(INT_PTR index) { return m_items.at(static_cast<size_t>(index)); }
  TYPE& ElementAt(INT_PTR index) { return GetAt(index); }
  void SetAt(INT_PTR index, ARG_TYPE item) { GetAt(index) = item; }
  void SetAtGrow(INT_PTR index, ARG_TYPE item) {
    // Fills the gap: setting index 5 in an array of 2 makes the size 6, with 2 to 4
    // value-initialized.
    if (index >= GetSize()) SetSize(index + 1);
    SetAt(index, item);
  }
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  TYPE& operator[](INT_PTR index) { return GetAt(index); }
  TYPE* GetData() { return m_items.data(); }
  const TYPE* GetData() const { return m_items.data(); }

  // Index of the new element.
  INT_PTR Add(ARG_TYPE item) {
    m_items.push_back(item);
    return GetUpperBound();
  }
  INT_PTR Add(TYPE&& item) {
    m_items.push_back(std::move(item));
    return GetUpperBound();
  }
  // Returns the index of the first appended element, which is the old size.
  INT_PTR Append(const CArray& other) {
    INT_PTR first = GetSize();
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    return first;
  }
  void Copy(const CArray& other) { m_items = other.m_items; }
  void InsertAt(INT_PTR index, ARG_TYPE item, INT_PTR count = 1) {
    // Inserting past the end pads first: index 5 in an array of 2 grows it to 5, then inserts.
    if (index > GetSize()) SetSize(index);
    m_items.insert(m_items.begin() + index, static_cast<size_t>(count), item);
  }
  // Unlike GetAt this checks nothing: index and index + count must lie within the array.
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
  }
  void RemoveAll() { m_items.clear(); }
  void FreeExtra() { m_items.shrink_to_fit(); }

  typename std::vector<TYPE>::iterator begin() { return m_items.begin(); }
  typename std::vector<TYPE>::iterator end() { return m_items.end(); }
  typename std::vector<TYPE>::const_iterator begin() const { return m_items.begin(); }
  typename std::vector<TYPE>::const_iterator end() const { return m_items.end(); }

 private:
  std::vector<TYPE> m_items;
};

// Adds no members, so it can be passed wherever a reference to its base is taken.
class CStringArray : public CArray<CString, const CString&> {};
