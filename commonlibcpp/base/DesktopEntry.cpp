/*
 * Holds the keys of one desktop entry group as an ordered list and turns it into file text and
 * back. ToText escapes the values on the way out. Parse empties the list, unescapes what it reads
 * and stores it through Set, so both directions share the same rules. QuoteExec and SplitExec work
 * on a command line alone and don't touch the list; their quoting is a separate layer beneath the
 * value escaping.
 */
#include "commonlibcpp/base/DesktopEntry.h"

#include <cstring>

namespace {

const char kGroup[] = "[Desktop Entry]";
const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";

CString EscapeValue(const CString& value) {
  CString text;
  for (char c : std::string(value.GetString())) {
    switch (c) {
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      case '\r': text += "\\r"; break;
      default: text += c;
    }
  }
  return text;
}

CString UnescapeValue(const CString& value) {
  CString text;
  std::string raw(value.GetString());
  for (size_t i = 0; i < raw.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      text += raw[i];
      continue;
    }
    switch (raw[++i]) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      // An escaped backslash comes through here too: the first is dropped and the second kept.
      default: text += raw[i];
    }
  }
  return text;
}

}  // namespace

// Set never stores an empty value, so "" means that the key is absent.
CString CDesktopEntry::Get(LPCTSTR key) const {
  for (const auto& entry : m_keys) {
    if (entry.first == key) return entry.second;
  }
  return "";
}

void CDesktopEntry::Set(LPCTSTR key, const CString& value) {
  for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
    if (it->first != key) continue;
    if (value.IsEmpty()) {
      // Erasing invalidates the iterator, so the loop must be left at once, as the return below
      // does.
      m_keys.erase(it);
    } else {
      it->second = value;
    }
    return;
  }
  if (!value.IsEmpty()) m_keys.emplace_back(key, value);
}

CString CDesktopEntry::ToText() const {
  CString text = CString(kGroup) + "\n";
  for (const auto& entry : m_keys) text += entry.first + "=" + EscapeValue(entry.second) + "\n";
  return text;
}

BOOL CDesktopEntry::Parse(const CString& text) {
  m_keys.clear();
  BOOL inGroup = FALSE, found = FALSE;
  int position = 0;
  for (CString line = text.Tokenize("\n", position); position >= 0; line = text.Tokenize("\n", position)) {
    line.TrimRight("\r");
    if (line.Left(1) == "[") {
      // Just the first group with this header counts; a repeated one switches reading off again.
      inGroup = line == kGroup && !found;
      found = found || inGroup;
      continue;
    }
    int equals = line.Find('=');
    // Zero means an empty key and a negative result a line without '='; both are skipped.
    if (!inGroup || line.Left(1) == "#" || equals <= 0) continue;
    CString key = line.Left(equals), value = line.Mid(equals + 1);
    key.Trim();
    value.TrimLeft();
    // The first non-empty value wins: "Name=A" followed by "Name=B" keeps A.
    if (Get(key).IsEmpty()) Set(key, UnescapeValue(value));
  }
  return found;
}

CString CDesktopEntry::QuoteExec(const std::vector<CString>& argv) {
  CString line;
  for (size_t i = 0; i < argv.size(); ++i) {
    CString argument;
    for (char c : std::string(argv[i].GetString())) argument += c == '%' ? CString("%%") : CString(c);
    // An empty argument needs its quotes, or SplitExec would see only spaces and lose it.
    if (argument.IsEmpty() || strpbrk(argument, kReserved)) {
      CString quoted = "\"";
      for (char c : std::string(argument.GetString())) {
        if (strchr("\"`$\\", c)) quoted += '\\';
        quoted += c;
      }
      argument = quoted + "\"";
    }
    if (i > 0) line += " ";
    line += argument;
  }
  return line;
}

std::vector<CString> CDesktopEntry::SplitExec(const CString& exec) {
  std::vector<CString> argv;
  std::string raw(exec.GetString());
  CString current;
  BOOL inQuotes = FALSE, hasArgument = FALSE;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (inQuotes && c == '\\' && i + 1 < raw.size()) {
      current += raw[++i];
    } else if (c == '"') {
      inQuotes = !inQuotes;
      // Quotes alone make an argument, so "" yields an empty one.
      hasArgument = TRUE;
    } else if (c == '%' && i + 1 < raw.size() && raw[i + 1] == '%') {
      current += raw[++i];
      hasArgument = TRUE;
    } else if (c == ' ' && !inQuotes) {
      // Several spaces in a row add no empty arguments.
      if (hasArgument) argv.push_back(current);
      current.Empty();
      hasArgument = FALSE;
    } else {
      current += c;
      hasArgument = TRUE;
    }
  }
  if (hasArgument) argv.push_back(current);
  return argv;
}
