// The print service's message catalogue: one row per defined id, indexed by id (ids without a row
// have a null English text). A text missing in a language is null.
#pragma once

#include "platform/Win32Types.h"

struct TServiceMessage {
  LPCTSTR english, french, spanish, italian;
};

// Ids 0 to 135; ServiceMessage(id) is null for an id the catalogue does not define.
const TServiceMessage* ServiceMessage(UINT id);
