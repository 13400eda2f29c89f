// The entity table of the XML parser and writer: characters and the entity texts that stand for them.
#pragma once

#include <string_view>
#include <vector>

#include "platform/String.h"

class CXmlEntityTable {
 public:
  struct Entry {
    char character;
    CString text;  // at most 10 characters, starting with '&'
  };

  explicit CXmlEntityTable(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

  // The five entities &amp; &quot; &apos; &lt; &gt;, in that order.
  static const CXmlEntityTable& Standard();

  const std::vector<Entry>& GetEntries() const { return m_entries; }

  // Each entity text met (exact, with case) becomes its character; everything else passes unchanged.
  CString Decode(std::string_view text) const;
  // Each character with an entry becomes its entity text.
  CString Encode(std::string_view text) const;

 private:
  std::vector<Entry> m_entries;
};

// Encode or decode a text with the standard table.
CString XmlEscape(const char* text);
CString XmlUnescape(const char* text);
