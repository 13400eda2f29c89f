// One attribute of an XML node.
#pragma once

#include "commonlibcpp/log/XmlDisplayOptions.h"
#include "platform/String.h"

class CXmlNode;

class CXmlAttr {
 public:
  CXmlAttr() = default;
  CXmlAttr(const CString& name, const CString& value) : m_name(name), m_value(value) {}

  const CString& GetName() const { return m_name; }
  const CString& GetValue() const { return m_value; }
  void SetName(const CString& name) { m_name = name; }
  void SetValue(const CString& value) { m_value = value; }
  CXmlNode* GetOwner() const { return m_owner; }

  // name="value" followed by one blank; the value encoded when the options ask for references.
  CString GetXML(const CXmlDisplayOptions& options) const;

 private:
  friend class CXmlNode;

  CString m_name;
  CString m_value;
  CXmlNode* m_owner = nullptr;
};
