// The directory access object: the domain controller to talk to, the DNS domain and the last result.
// Every search, reader, finder, query and writer is one of its methods; each opens the connection
// it needs (LdapConnection.h) and closes it before it returns, so nothing is held between calls.
// One thread at a time uses an object.
//
// Values that come from names go into filters escaped as RFC 4515 prescribes and into DNs escaped
// as RFC 4514 prescribes; DNs are split with an RFC 4514-aware parser (LdapText.h).
#pragma once

#include <memory>

#include "commonlibcpp/ads/ADsAttrInfo.h"
#include "commonlibcpp/ads/ADsAttributeList.h"
#include "commonlibcpp/ads/ADsContainerEntry.h"
#include "commonlibcpp/ads/ADsGroup.h"
#include "commonlibcpp/ads/ADsSearchResults.h"
#include "commonlibcpp/ads/ADsTypes.h"
#include "commonlibcpp/ads/ADsUser.h"
#include "commonlibcpp/ads/LdapConnection.h"

class CActiveDirectoryServices {
 public:
  // "%" asks the RootDSE for the default controller; any other name is kept as it is.
  CActiveDirectoryServices(const char* domainController, const char* dnsDomain);

  HRESULT GetLastResult() const { return m_lastResult; }
  const CString& GetDomainControllerName() const { return m_domainController; }
  void AttachToDomainController(const char* name);
  void SetDNSDomain(const char* domain);

  static BOOL GetDefaultDomainController(CString& name);
  static CString BuildLDAPPath(const CString& server, const CString& path);
  CString GetDomainLDAPPath();

  // Search.
  BOOL SearchObjects(const CString& path, const CString& filter, const CADsAttributeList& attributes,
                     CADsSearchResults& results, int scope);

  // Row by row: SearchObjectsFromPath opens and runs the search and reads its first row; while
  // noRows is 0, FetchGroup or FetchUser read the current row and search.NextRow() moves on;
  // EndFetchObjects ends the search with the last row result.
  BOOL SearchObjectsFromPath(const CString& path, const CString& filter, int scope, CLdapConnection& search,
                             BOOL& noRows);
  std::unique_ptr<CADsGroup> FetchGroup(CLdapConnection& search);
  std::unique_ptr<CADsUser> FetchUser(CLdapConnection& search);
  BOOL EndFetchObjects(HRESULT lastResult, int rows, CLdapConnection& search);

  // Finders.
  BOOL FindADGroupsFromPath(const CString& path, const CString& value, CADsGroups& groups, int scope);
  BOOL FindADUsersFromPath(const CString& path, const CString& value, CADsUsers& users, int scope);
  BOOL FindGroupsIn(const CString& path, CADsGroups& groups, const char* name, int scope);
  BOOL FindUserFromLoginInGlobalScope(const CString& logonName, const CString& userPrincipalName);
  BOOL FindUserFromMail(CADsUser& user, const CString& mail);
  BOOL FetchOUsAndContainers(CLdapConnection& search, CArray<CADsContainerEntry>& entries, int scope);
  BOOL GetUsersList(CLdapConnection& search, CADsUsers& users, int scope);

  // Readers.
  BOOL GetADGroupFromDN(const CString& dn, CADsGroup& group);
  BOOL GetADGroupFromSamAccountNameInPath(const CString& path, const CString& logonName, CADsGroup& group);
  BOOL GetADGroupsFromPath(const CString& path, CADsGroups& groups, int scope);
  BOOL GetADOUsFromPath(const CString& path, CArray<CADsContainerEntry>& entries, int scope);
  BOOL GetADUserFromDN(const CString& dn, CADsUser& user);
  BOOL GetADUserFromLoginInGlobalScope(const CString& logonName, const CString& userPrincipalName, CADsUser& user);
  BOOL GetADUserFromSamAccountNameInPath(const CString& path, const CString& logonName, CADsUser& user);
  BOOL GetADUsersFromGroup(const CString& dn, const CString& primaryGroupId, CADsUsers& users);
  BOOL GetADUsersFromPath(const CString& path, CADsUsers& users, int scope);

  // Groups and membership.
  BOOL GetGroupByPrimaryGroupID(const CString& groupId, CADsObjectEntry& row);
  BOOL GetGroupFromCommonName(const CString& path, CADsGroup& group, const CString& commonName, int scope);
  BOOL GetGroupIDByGroupName(const CString& name, CString& groupId);
  BOOL GetGroupsOfGroup(const CString& dn, CADsGroups& groups);
  BOOL GetGroupPathsOfGroup(const CString& dn, CStringArray& paths);
  BOOL GetUsersOfGroup(const CString& dn, CADsUsers& users);
  BOOL GetUserPathsOfGroup(const CString& dn, CStringArray& paths);
  BOOL GetGroupsOfObject(const CString& path, const CString& objectClass, CADsGroups& groups);
  BOOL GetGroupPathsOfObject(const CString& path, const CString& objectClass, CStringArray& paths);
  // Membership is decided on the groups' DNs: the name stands for one group (its sAMAccountName, else
  // the name of exactly one group), and the user is a member when that group's DN is among those the
  // user reaches. A group or OU that merely shares the name never counts; a name that several groups
  // have (and none as its sAMAccountName) fails with "too many results found (%u)".
  BOOL IsUserMemberOfGroup(const CString& logonName, const CString& userPrincipalName, const CString& groupName,
                           bool& member, CStringArray* allGroups);
  BOOL CollectGroupsRecursively(const CString& dn, CStringArray& collected);
  BOOL GetUserAttribute(const CString& path, const char* attribute);

  // Account maintenance.
  BOOL MoveObject(const CString& currentContainer, const CString& currentName, const CString& newContainer,
                  const CString& newName, const char* type);
  BOOL RemoveFromAllGroups(const CString& path, const CString& objectClass);
  BOOL RemoveFromGroups(const CString& path, const CStringArray& groups);
  BOOL AddToGroups(const CString& path, const CStringArray& groups);
  BOOL SetPassword(const CString& userPath, const CString& password);
  BOOL UnlockAccount(const CString& userPath);
  BOOL UpdateUser(const CString& containerPath, const CADsUser& user);
  BOOL UpdateUserAndMembership(const CString& containerPath, const CADsUser& user, const CStringArray& add,
                               const CStringArray& remove);
  BOOL UpdateGroup(const CString& containerPath, const CADsGroup& group);
  BOOL UpdateGroupAndMembership(const CString& containerPath, const CADsGroup& group, const CStringArray& add,
                                const CStringArray& remove);

  // Creation and deletion.
  BOOL CreateGroup(const CString& containerPath, const CString& name);
  BOOL CreateGroup(const CString& containerPath, const CADsGroup& group) {
    return CreateGroup(containerPath, group.m_commonName);
  }
  BOOL CreateGroupAndAssociate(const CString& containerPath, const CADsGroup& group, const CStringArray& groups);
  BOOL CreateOU(const CString& containerPath, const CString& name);
  BOOL CreateUser(const CString& containerPath, const CADsUser& user);
  BOOL CreateUserAndAssociate(const CString& containerPath, const CADsUser& user, const CStringArray& groups);
  BOOL DeleteGroup(const CString& containerPath, const CString& name);
  BOOL DeleteOU(const CString& containerPath, const CString& name);
  BOOL DeleteUser(const CString& containerPath, const CString& name);

 private:
  // Opens a connection on the path with the controller inserted; on failure stores the result.
  BOOL Open(CLdapConnection& connection, const CString& path, const char* logFormat);
  BOOL Fails(HRESULT hr);
  // Open in the search form, logging the failure with the caller's path.
  BOOL OpenSearch(CLdapConnection& search, const CString& path);
  // The one row of the object with that DN, searched one level under its parent.
  BOOL ReadByDN(const CString& dn, const CString& filter, const char* missingLine, CADsObjectEntry& row);
  // The number of rows (the row itself when there is one), or -1 when the search fails.
  INT_PTR ReadOneRow(const CString& base, const CString& filter, int scope, CADsObjectEntry& row);
  BOOL ReadUserList(const CString& base, const CString& filter, int scope, CADsUsers& users, bool progress);
  BOOL MembersOfGroup(const CString& dn, const char* objectClass, CADsSearchResults& rows, const char* firstLine);
  // The DN of the group a name stands for ("" when none has it); FALSE when the search fails or the
  // name is ambiguous.
  BOOL FindGroupByName(const CString& name, CString& dn);
  BOOL SearchGroupsOfObject(const CString& path, const CString& objectClass, CStringArray& dns);
  BOOL ChangeMembership(const CString& path, const CStringArray& groups, bool add);
  BOOL AssociateNew(const CString& containerPath, const CString& commonName, const char* objectClass,
                    const CStringArray& groups);
  BOOL CreateObject(const CString& containerPath, const CString& rdn, const CADsAttrInfo& attributes,
                    const char* failureLine, const CString& name);
  // The RDN type and the log lines of one kind of deleter.
  struct DeleteLines {
    const char* type;
    const char* start;
    const char* failure;
    const char* end;
  };
  BOOL DeleteObject(const CString& containerPath, const CString& name, const DeleteLines& lines);
  BOOL WriteAttributes(const CString& path, const CADsAttrInfo& attributes, const char* failureLine,
                       const CString& name);
  void AddUserAttributes(CADsAttrInfo& attributes, const CADsUser& user, bool create);
  CADsObjectEntry CurrentRow(CLdapConnection& search, const char* what);
  BOOL WalkRows(CLdapConnection& search, const CString& filter, int scope,
                const std::function<void(const CADsObjectEntry&)>& row);
  static HRESULT FindDefaultDomainController(CString& name);

  HRESULT m_lastResult = S_OK;
  CString m_domainController;
  CString m_dnsDomain;
};

// The SID text of the object at the path; on failure the error text says why (and is logged).
BOOL GetObjectSid(const CString& path, CString& sid, CString& error);
