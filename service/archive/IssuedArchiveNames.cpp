/*
 * Keeps two maps in step: one finds a name's owner, the other an owner's names in order of issue,
 * so a change to one is made in both.
 */
#include "service/archive/IssuedArchiveNames.h"

#include <algorithm>

std::vector<std::string> CIssuedArchiveNames::Issue(const std::string& name, const CString& owner) {
  std::deque<std::string>& names = m_byOwner[owner];
  std::vector<std::string> expired;
  // At 32 names held, the oldest leaves both maps before the 33rd is added.
  while (names.size() >= kPerOwner) {
    expired.push_back(names.front());
    m_owners.erase(names.front());
    names.pop_front();
  }
  names.push_back(name);
  m_owners[name] = owner;
  return expired;
}

BOOL CIssuedArchiveNames::IsIssuedTo(const std::string& name, const CString& owner) const {
  auto issued = m_owners.find(name);
  return issued != m_owners.end() && issued->second.CompareNoCase(owner) == 0;
}

void CIssuedArchiveNames::Claim(const std::string& name) {
  auto issued = m_owners.find(name);
  if (issued == m_owners.end()) return;
  auto names = m_byOwner.find(issued->second);
  if (names != m_byOwner.end()) {
    // The owner's entry goes with its last name, so no empty queue stays behind.
    std::erase(names->second, name);
    if (names->second.empty()) m_byOwner.erase(names);
  }
  m_owners.erase(issued);
}

size_t CIssuedArchiveNames::GetCount(const CString& owner) const {
  auto names = m_byOwner.find(owner);
  return names == m_byOwner.end() ? 0 : names->second.size();
}
