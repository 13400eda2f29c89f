/*
 * Derives a peer's log label, counting key and SID from its address, port and account.
 */
#include "service/session/SessionPeer.h"

CString SessionPeer::Describe() const {
  CString text = FormatString("%s:%u", address.GetString(), static_cast<unsigned>(port));
  if (accountKnown) text += FormatString(" (uid %u %s)", static_cast<unsigned>(uid), userName.GetString());
  return text;
}

CString SessionPeer::Source() const {
  if (!local) return address;
  return accountKnown ? FormatString("uid %u", static_cast<unsigned>(uid)) : CString(kLocalWithoutAccount);
}

CString SessionPeer::Sid() const {
  // uid defaults to 0, so without this test an unknown account would come out with root's SID.
  if (!accountKnown) return "";
  return uid == 0 ? CString("S-1-5-18") : FormatString("S-1-22-1-%u", static_cast<unsigned>(uid));
}
