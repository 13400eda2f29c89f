/*
 * Keeps the list of unknown identifiers as one stored text. Each recording reads the whole text,
 * parses it into entries, changes or appends one, and writes the whole text back, so the stored
 * order is the order of arrival and index 0 is the oldest.
 */
#include "productcommon/common/HalqordEntries.h"

#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/log/LogFactory.h"
#include "productcommon/settings/Settings.h"

namespace {

CLogger* Log() { return CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc"); }

#define HALQORD_LOG(priority, ...) LOG_IF_ENABLED(Log(), priority, __VA_ARGS__)

}  // namespace

// Appends without clearing, so a fresh object is needed to mirror the text. "a!h1?b!h2" gives (a,
// h1) and then (b, h2).
void CHalqordEntries::Parse(LPCTSTR text) {
  CStringArrayEx items(text, '?');
  for (INT_PTR i = 0; i < items.GetSize(); ++i) {
    CStringArrayEx fields(items.GetItem(i), '!');
    if (fields.GetSize() < 2 || fields.GetItem(0).IsEmpty() || fields.GetItem(1).IsEmpty()) continue;
    HALQORD_LOG(PRIORITY_DEBUG, "Unknown HalqordIdentifier '%s/%s' in list.", fields.GetItem(0).GetString(),
                fields.GetItem(1).GetString());
    Add(CHalqordEntry{fields.GetItem(0), fields.GetItem(1)});
  }
}

CString CHalqordEntries::Format() const {
  CString text;
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    // The separator goes before each entry but the first, so Parse gets back the same entries
    // without an empty item at either end.
    if (!text.IsEmpty()) text += "?";
    text += GetAt(i).Identifier + "!" + GetAt(i).Address;
  }
  return text;
}

INT_PTR CHalqordEntries::Find(const CString& identifier) const {
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    if (GetAt(i).Identifier == identifier) return i;
  }
  return -1;
}

BOOL CHalqordEntries::RemoveIdentifier(const CString& identifier) {
  INT_PTR found = Find(identifier);
  if (found < 0) return FALSE;
  RemoveAt(found);
  return TRUE;
}

BOOL IsHalqordText(const CString& text) {
  if (text.IsEmpty()) return FALSE;
  for (int i = 0; i < text.GetLength(); ++i) {
    // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative, fall
    // below 0x20 and be refused. The two separators are refused because Format writes texts
    // without escaping them.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '!' || c == '?') return FALSE;
  }
  return TRUE;
}

BOOL AddUnknownHalqordIdent(const CString& identifier, const CString& address) {
  CHalqordEntries entries;
  entries.Parse(RegGetHKLMTrovanelSvcHalqordUnknownIdent());
  HALQORD_LOG(PRIORITY_DEBUG, "Checking if HalqordIdentifier '%s/%s' already known in list...", identifier.GetString(),
              address.GetString());
  INT_PTR found = entries.Find(identifier);
  // The same pair again changes nothing, so the setting is not rewritten.
  if (found >= 0 && entries[found].Address == address) {
    HALQORD_LOG(PRIORITY_DEBUG, "HalqordIdentifier '%s' already known.", identifier.GetString());
    return TRUE;
  }
  if (found >= 0) {
    // Updated in place: the entry keeps its position, so a new address does not make it younger
    // when the oldest is dropped.
    entries[found].Address = address;
    HALQORD_LOG(PRIORITY_INFO, "HalqordIdentifier '%s/%s' updated in unknown list.", identifier.GetString(),
                address.GetString());
  } else {
    HALQORD_LOG(PRIORITY_INFO, "Adding HalqordIdentifier '%s/%s' in unknown list.", identifier.GetString(),
                address.GetString());
    entries.Add(CHalqordEntry{identifier, address});
    // With 256 entries stored, the new one makes 257 and index 0 goes. The loop also trims a
    // stored text that already held more than the limit.
    while (entries.GetSize() > kMaxUnknownHalqordEntries) {
      HALQORD_LOG(PRIORITY_WARN, "Unknown HalqordIdentifier list is full (%d entries): '%s/%s' removed.",
                  static_cast<int>(kMaxUnknownHalqordEntries), entries[0].Identifier.GetString(),
                  entries[0].Address.GetString());
      entries.RemoveAt(0);
    }
  }
  if (!RegSetHKLMTrovanelSvcHalqordUnknownIdent(entries.Format())) {
    HALQORD_LOG(PRIORITY_ERROR, "Unable to write the unknown HalqordIdentifier list (%u entries).",
                static_cast<UINT>(entries.GetSize()));
  }
  return TRUE;
}
