/*
 * Translates between characters and entity texts in one pass from left to right, where the first
 * matching table entry wins. Output is not scanned again, so "&amp;lt;" decodes to "&lt;" and goes
 * no further.
 */
#include "commonlibcpp/log/XmlEntityTable.h"

const CXmlEntityTable& CXmlEntityTable::Standard() {
  static const CXmlEntityTable table(
      {{'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}});
  return table;
}

CString CXmlEntityTable::Decode(std::string_view text) const {
  CString out;
  for (size_t at = 0; at < text.size();) {
    const Entry* found = nullptr;
    for (const Entry& entry : m_entries) {
      if (text.substr(at).starts_with(entry.text.str())) {
        found = &entry;
        break;
      }
    }
    if (found) {
      out += found->character;
      // Steps over the whole entity text, so none of its characters reach the output a second
      // time.
      at += found->text.str().size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

CString CXmlEntityTable::Encode(std::string_view text) const {
  CString out;
  for (char ch : text) {
    const Entry* found = nullptr;
    for (const Entry& entry : m_entries) {
      if (entry.character == ch) {
        found = &entry;
        break;
      }
    }
    if (found) {
      out += found->text;
    } else {
      out += ch;
    }
  }
  return out;
}

// A null text counts as empty here and in XmlUnescape.
CString XmlEscape(const char* text) { return CXmlEntityTable::Standard().Encode(text ? text : ""); }

CString XmlUnescape(const char* text) { return CXmlEntityTable::Standard().Decode(text ? text : ""); }
