// CStringArrayExT: a text split at one separator character into its non-empty pieces (runs of
// separators count as one; leading and trailing separators give no item), as the URL-encoded form
// split takes them. A template over a string type and its character type; the builds here use it
// with 8-bit text (CString, char).
#pragma once

#include "platform/Array.h"

template <class TString, class TChar>
class CStringArrayExT : public CArray<TString, const TString&> {
 public:
  CStringArrayExT() = default;
  CStringArrayExT(const TChar* text, TChar separator) { Split(text, separator); }

  // Replaces the items by the pieces of the text up to its NUL; a null text gives none.
  void Split(const TChar* text, TChar separator) {
    this->RemoveAll();
    if (!text) return;
    const TChar* start = text;
    for (const TChar* at = text;; ++at) {
      if (*at != separator && *at != 0) continue;
      if (at > start) this->Add(TString(start, static_cast<int>(at - start)));
      if (*at == 0) return;
      start = at + 1;
    }
  }
};
