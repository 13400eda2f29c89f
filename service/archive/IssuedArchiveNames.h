// The archive file names issued to accounts (peers that act only for themselves), each with its SID,
// until that account's record claims it. An account holds at most kPerOwner names not yet claimed: a
// further one expires the account's oldest, so a peer that asks for names without end keeps no more
// than that. Not locked itself: the archive's name lock guards it.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/String.h"

class CIssuedArchiveNames {
 public:
  static constexpr size_t kPerOwner = 32;

  // Keeps the name (without folder) issued to the SID; the names that expired for it, oldest first.
  std::vector<std::string> Issue(const std::string& name, const CString& owner);
  BOOL IsIssuedTo(const std::string& name, const CString& owner) const;
  void Claim(const std::string& name);
  size_t GetCount(const CString& owner) const;

 private:
  std::map<std::string, CString> m_owners;
  // Per SID, its names in the order issued.
  std::map<CString, std::deque<std::string>> m_byOwner;
};
