// One attribute of a search row: its name as the directory spells it and one value text per value,
// in the directory's order (the text forms of the value types: SIDs as S-1-..., GUIDs braced, times
// local, other octet strings in hexadecimal).
#pragma once

#include <string>
#include <utility>

#include "commonlibcpp/ads/ADsTypes.h"
#include "platform/Array.h"
#include "platform/String.h"

class CADsAttrColumn {
 public:
  CADsAttrColumn() : m_name("[UnknownAttribute]") {}
  explicit CADsAttrColumn(const CString& name) : m_name(name) {}
  // Takes over the column's name and values.
  explicit CADsAttrColumn(ADS_SEARCH_COLUMN&& column) { SetFromSearchColumn(std::move(column)); }

  const CString& GetName() const { return m_name; }
  const CStringArray& GetValues() const { return m_values; }
  INT_PTR GetCount() const { return m_values.GetSize(); }

  // A column taken by value: a moved one gives its text values over without a copy.
  void SetFromSearchColumn(ADS_SEARCH_COLUMN column);
  void AddValue(const CString& text) { m_values.Add(text); }
  // A shared empty text when the index is out of range.
  const CString& GetValue(INT_PTR index) const;
  // The values joined with "|": for logs only; callers that need the values take the list.
  CString GetValuesText() const;
  CStringArray& CopyValuesTo(CStringArray& target) const;

  // The text of one value of the given type.
  static CString ValueText(const CString& attribute, ADSTYPE type, std::string bytes);

 private:
  CString m_name;
  CStringArray m_values;
};
