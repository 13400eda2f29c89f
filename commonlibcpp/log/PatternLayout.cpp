/*
 * Compiles a conversion pattern into a list of pieces when the layout is built or its parameter is
 * set, then formats each event by walking that list. Compile gathers literal text itself and hands
 * each conversion to ReadConversion, which moves the shared position past it. A malformed
 * conversion stops the compilation and clears m_valid, and Format then fails until another pattern
 * compiles. Format appends to the caller's text, letting AppendField write the bare value before
 * it adds the padding.
 */
#include "commonlibcpp/log/PatternLayout.h"

#include <cstdlib>
#include <cstring>

#include "commonlibcpp/log/DateFormat.h"
#include "platform/Environment.h"
#include "platform/Module.h"

namespace {

const int kModifierLength = 49;
const char kLetters[] = "cdmnNprtabMOuR";

// No line is written longer than this, so a wider field only wastes memory.
const long kMaxFieldWidth = 4999;

// Reading stops at the first non-digit, so "5.10" gives 5; "-3" gives 0 and "99999" is held at
// 4999.
int ReadWidth(const CString& digits) {
  long width = std::strtol(digits, nullptr, 10);
  return static_cast<int>(width < 0 ? 0 : (width > kMaxFieldWidth ? kMaxFieldWidth : width));
}

bool IsLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// The category after its n-th "." from the end; the whole name with fewer dots or no option.
void AppendCategory(CString& out, const CString& category, bool hasOption, const CString& option, int parts) {
  if (!hasOption || option.IsEmpty()) {
    out += category;
    return;
  }
  // An option that is zero, negative or not a number writes no category at all, unlike "{}", which
  // writes the whole name.
  if (parts <= 0) return;
  // Counts dots from the end: for "a.b.c" and 2 parts, the second dot met is the one after "a", so
  // "b.c" is written.
  for (int at = category.GetLength() - 1; at >= 0; --at) {
    if (category[at] == '.' && --parts == 0) {
      out.Append(category.GetString() + at + 1, category.GetLength() - at - 1);
      return;
    }
  }
  out += category;
}

void AppendEnvironment(CString& out, const char* name) {
  CString value;
  if (GetEnvironmentValue(name, value)) out += value;
}

void AppendModuleName(CString& out) {
  CString path = GetModuleFileNameString();
  int slash = path.ReverseFind('/');
  out += slash < 0 ? CString("[NoModuleName]") : path.Mid(slash + 1);
}

}  // namespace

CPatternLayout::CPatternLayout() : CPatternLayout("%-5p - %m%n") {}

CPatternLayout::CPatternLayout(const char* pattern) : m_pattern(pattern) { Compile(); }

BOOL CPatternLayout::SetParam(const char* name, const char* value) {
  if (CString(name).CompareNoCase("ConversionPattern") != 0) return FALSE;
  m_pattern = value;
  Compile();
  return TRUE;
}

CString CPatternLayout::GetParam(const char* name) const {
  return CString(name).CompareNoCase("ConversionPattern") == 0 ? m_pattern : CString();
}

void CPatternLayout::Compile() {
  m_pieces.clear();
  m_valid = TRUE;
  // Joins neighbouring literal text into one piece; a new piece starts only at the beginning or
  // after a conversion.
  auto literal = [this](const char* text) {
    if (m_pieces.empty() || m_pieces.back().letter != 0) m_pieces.emplace_back();
    m_pieces.back().text += text;
  };
  const CString& p = m_pattern;
  for (int at = 0; at < p.GetLength() && m_valid;) {
    char ch = p[at];
    if (ch == '\\') {
      // A single backslash at the very end is dropped and the pattern stays valid.
      if (at + 1 >= p.GetLength()) break;
      char next = p[at + 1];
      // Any other escaped character disappears together with its backslash.
      literal(next == '\\' ? "\\" : next == 'n' ? "\r\n" : next == 'N' ? "\n" : "");
      at += 2;
    } else if (ch == '%' && at + 1 < p.GetLength() && p[at + 1] == '%') {
      literal("%");
      at += 2;
    } else if (ch == '%') {
      m_valid = ReadConversion(at);
    } else {
      char single[2] = {ch, 0};
      literal(single);
      ++at;
    }
  }
}

// Enters with the position on "%" and on success leaves it just past the conversion. For "%-5p"
// the modifier is "-5", giving left alignment, width 5 and letter 'p'; for "%c{2}" the option text
// is "2" and the number 2.
BOOL CPatternLayout::ReadConversion(int& at) {
  const CString& p = m_pattern;
  int letterAt = at + 1;
  while (letterAt < p.GetLength() && !IsLetter(p[letterAt])) ++letterAt;
  if (letterAt >= p.GetLength() || !std::strchr(kLetters, p[letterAt])) return FALSE;
  Piece piece;
  CString modifier = p.Mid(at + 1, letterAt - at - 1).Left(kModifierLength);
  piece.leftAlign = modifier.Left(1) == "-";
  piece.width = ReadWidth(modifier.Mid(piece.leftAlign ? 1 : 0));
  piece.letter = p[letterAt];
  at = letterAt + 1;
  if (at < p.GetLength() && p[at] == '{') {
    int close = p.Find('}', at);
    if (close < 0) return FALSE;
    piece.hasOption = true;
    piece.text = p.Mid(at + 1, close - at - 1);
    piece.number = std::atoi(piece.text);
    at = close + 1;
  }
  m_pieces.push_back(piece);
  return TRUE;
}

BOOL CPatternLayout::Format(const CLoggingEvent& event, CString& text) {
  if (!m_valid) return FALSE;
  for (const Piece& piece : m_pieces) {
    if (piece.letter == 0) {
      text += piece.text;
      continue;
    }
    int start = text.GetLength();
    AppendField(text, piece, event);
    // The width is a minimum, so longer fields are not cut. With "%-5p", "WARN" gets one blank
    // after it; with "%5p", one before it.
    int fill = piece.width - (text.GetLength() - start);
    if (fill <= 0 || piece.letter == 'R') continue;
    if (piece.leftAlign) {
      text += CString(' ', fill);
    } else {
      text.Insert(start, CString(' ', fill));
    }
  }
  return TRUE;
}

void CPatternLayout::AppendField(CString& out, const Piece& piece, const CLoggingEvent& event) {
  switch (piece.letter) {
    case 'c': AppendCategory(out, event.m_category, piece.hasOption, piece.text, piece.number); break;
    case 'd': AppendDateNow(out, piece.hasOption ? piece.text.GetString() : ""); break;
    case 'm': out += event.m_message; break;
    case 'n': out += "\r\n"; break;
    case 'N': out += '\n'; break;
    case 'p': out += GetPriorityName(event.m_priority); break;
    case 'r': out.AppendFormat("%lu", static_cast<unsigned long>(event.m_elapsed)); break;
    case 't': out += event.m_thread; break;
    case 'a': out += event.m_appenderName; break;
    case 'b': out += event.m_appenderClass; break;
    case 'M': AppendModuleName(out); break;
    case 'O': AppendEnvironment(out, "COMPUTERNAME"); break;
    case 'u': AppendEnvironment(out, "USERNAME"); break;
    default: break;  // 'R' writes nothing
  }
}
