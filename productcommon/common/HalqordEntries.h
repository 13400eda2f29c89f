// The identifiers that announced themselves (command 201) without a port configured for them, kept in
// the setting TrovanelSvcHalqordUnknownIdent as "identifier!address" entries joined by '?', so that an
// administrator sees them in the console and configures their ports.
//
// The list is bounded (kMaxUnknownHalqordEntries): the oldest entry goes, with a Warn line, never a
// part of one. A text holding '!', '?' or a control character can be no identifier or address: it
// would add entries of its own to the list.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"
#include "productcommon/common/HalqordEntry.h"

constexpr INT_PTR kMaxUnknownHalqordEntries = 256;

class CHalqordEntries : public CArray<CHalqordEntry> {
 public:
  // Appends the entries of the text; items without '!' or with an empty identifier or address are
  // skipped, fields after the second ignored.
  void Parse(LPCTSTR text);
  CString Format() const;
  // The first entry of the identifier (with case), or -1.
  INT_PTR Find(const CString& identifier) const;
  // The first entry of the identifier (with case) removed; FALSE when there is none.
  BOOL RemoveIdentifier(const CString& identifier);
};

// FALSE for a text that may not be an identifier or address (empty, '!', '?', control characters).
BOOL IsHalqordText(const CString& text);

// Records an identification without a port in the stored list; TRUE (a failed write is logged only).
BOOL AddUnknownHalqordIdent(const CString& identifier, const CString& address);
