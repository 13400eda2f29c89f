/*
 * Writes an attribute as text, leaving the value unencoded when no entity table is set.
 */
#include "commonlibcpp/log/XmlAttr.h"

CString CXmlAttr::GetXML(const CXmlDisplayOptions& options) const {
  CString value = options.references && options.entities ? options.entities->Encode(m_value.str()) : m_value;
  return m_name + "=" + options.quote + value + options.quote + " ";
}
