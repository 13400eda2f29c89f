/*
 * Copies the columns of one search row into the group's fields, replacing what an earlier row left
 * there.
 */
#include "commonlibcpp/ads/ADsGroup.h"

void CADsGroup::SetFromRow(const CADsObjectEntry& row, BOOL withDescription) {
  m_distinguishedName = row.GetFirst("distinguishedName");
  m_commonName = row.GetFirst("name");
  m_description = withDescription ? row.GetFirst("description") : CString();
  m_created = row.GetFirst("whenCreated");
  m_changed = row.GetFirst("whenChanged");
  m_objectGUID = row.GetFirst("objectGUID");
  m_objectSid = row.GetFirst("objectSid");
  // CopyValuesTo only appends, so a reused group would otherwise keep its old memberships.
  m_groups.RemoveAll();
  row.GetColumn("memberOf").CopyValuesTo(m_groups);
}
