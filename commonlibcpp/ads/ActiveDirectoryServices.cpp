/*
 * Carries out directory operations over LDAP: searching and reading groups, users and containers,
 * changing membership, and creating, updating, moving and deleting objects. An operation usually
 * opens its own connection through Open, which fills in the domain controller, and turns rows into
 * records by way of RowOf and SetFromRow. Directory results pass through m_lastResult; some
 * refusals made before any request leave it as it was. Domain-wide searches start at
 * GetDomainLDAPPath. Row-by-row reading has a fixed order: SearchObjectsFromPath, then FetchGroup
 * or FetchUser for the current row, then EndFetchObjects.
 */
#include "commonlibcpp/ads/ActiveDirectoryServices.h"

#include <cstdlib>
#include <initializer_list>

#include "commonlibcpp/ads/ADsError.h"
#include "commonlibcpp/ads/ADsHelpers.h"
#include "commonlibcpp/ads/LdapText.h"

// Arguments are evaluated only when the category's log exists and its level admits the line, so
// nothing may depend on their side effects. The do/while shell turns a call into one statement,
// which lets it stand without braces between if and else, as in MoveObject and ChangeMembership.
#define ADS_LOG(level, method, ...)                                     \
  do {                                                                   \
    CLogger* log_ = ADsLog(ADS_LOG_SERVICES);                            \
    if (log_ && log_->GetLevel() >= (level)) log_->method(__VA_ARGS__);  \
  } while (0)
#define LOG_ERROR(...) ADS_LOG(PRIORITY_ERROR, Error, __VA_ARGS__)
#define LOG_INFO(...) ADS_LOG(PRIORITY_INFO, Info, __VA_ARGS__)
#define LOG_DEBUG(...) ADS_LOG(PRIORITY_DEBUG, Debug, __VA_ARGS__)
#define LOG_TRACE(...) ADS_LOG(PRIORITY_TRACE, Trace, __VA_ARGS__)

namespace {

const char kGetting[] = "Getting path [[%s]]...";
const char kOpening[] = "Opening path [[%s]]...";
// A domain-local security group.
const int kGroupType = static_cast<int>(ADS_GROUP_TYPE_SECURITY_ENABLED | ADS_GROUP_TYPE_DOMAIN_LOCAL_GROUP);

// One equality term: Eq("sn", "Smith") gives "(sn=Smith)". Only the value is escaped; the
// attribute goes in as it stands, so it must be a plain attribute name.
CString Eq(const char* attribute, const CString& value) {
  return CString("(") + attribute + "=" + EscapeFilterValue(value) + ")";
}

// The stars are added outside the escaped value and so remain wildcards: Contains("cn", "ann")
// gives "(cn=*ann*)".
CString Contains(const char* attribute, const CString& value) {
  return CString("(") + attribute + "=*" + EscapeFilterValue(value) + "*)";
}

// "*" stands for every object; so does an empty value ("cn=**" is no valid filter): any common name.
bool MatchesEveryName(const CString& value) { return value.IsEmpty() || value == "*"; }

// Prefix notation of LDAP filters: the operator comes first and the parts follow without
// separators, so each part must bring its own parentheses. Join("|", {"(cn=a)", "(sn=a)"}) gives
// "(|(cn=a)(sn=a))".
CString Join(const char* op, std::initializer_list<CString> parts) {
  CString filter = CString("(") + op;
  for (const CString& part : parts) filter += part;
  return filter + ")";
}

CString And(std::initializer_list<CString> parts) { return Join("&", parts); }
CString Or(std::initializer_list<CString> parts) { return Join("|", parts); }

// Narrows a finished, parenthesised condition to groups: "(cn=*)" becomes
// "(&(objectClass=group)(objectCategory=group)(cn=*))".
CString GroupFilter(const CString& condition) {
  return And({Eq("objectClass", "group"), Eq("objectCategory", "group"), condition});
}

// The category term is needed beside the class: in Active Directory computer accounts also carry
// the class "user", and only "person" keeps them out.
CString UserFilter(const CString& condition) {
  return And({Eq("objectClass", "user"), Eq("objectCategory", "person"), condition});
}

// The variadic log calls need a plain character pointer. It points into the string given, so
// Text(ErrorText(hr)) is good only within the same statement; stored in a variable it would
// outlive its temporary.
const char* Text(const CString& text) { return text.GetString(); }
CString ErrorText(HRESULT hr) { return GetADsErrorText(hr); }

// The row of an entry's columns, whose values it takes over; each column traced to log when given.
CADsObjectEntry RowOf(CArray<ADS_SEARCH_COLUMN>& columns, CLogger* trace) {
  CADsObjectEntry row;
  for (ADS_SEARCH_COLUMN& column : columns) {
    // Must come before the next line, which moves the values out of the column.
    if (trace) trace->Trace(GetADsSearchColumnText(column));
    row.Add(CADsAttrColumn(std::move(column)));
  }
  return row;
}

// The services' log when it traces, else NULL.
CLogger* TraceLog() {
  CLogger* log = ADsLog(ADS_LOG_SERVICES);
  return log && log->GetLevel() >= PRIORITY_TRACE ? log : nullptr;
}

// The DN of an "LDAP://[server/]DN" path; a bare DN stays as it is.
CString DNOf(const CString& path) {
  CString server, dn;
  return SplitLDAPPath(path, server, dn) ? dn : path;
}

// Yields an empty text when the name cannot be parsed; ReadOneRow refuses an empty base, so such a
// name ends as a failed read and not as a search from somewhere else.
CString ParentOf(const CString& dn) {
  CString parent, firstName;
  int kind = 0;
  return ParseLDAPPath(dn, parent, firstName, kind) ? parent : CString();
}

void LogEntries(const CADsAttrInfo& attributes) {
  for (const ADS_ATTR_INFO& entry : attributes.GetEntries()) {
    // Only the first value is shown. The test for an empty list has to come first, since an entry
    // to be cleared may have no value to index.
    CString value = entry.values.empty() || entry.dwControlCode == ADS_ATTR_CLEAR ? "" : entry.values[0];
    LOG_DEBUG(" Init. attr:'%s' Val:'%s'", Text(entry.pszAttrName), Text(value));
  }
  LOG_INFO("Number of attributes to update:%d", attributes.GetCount());
}

}  // namespace

// --- Access object, paths and search ---

CActiveDirectoryServices::CActiveDirectoryServices(const char* domainController, const char* dnsDomain)
    : m_dnsDomain(dnsDomain) {
  // "%" asks for the default controller to be looked up, which costs a directory request inside
  // the constructor. Other names are taken over unchecked. If the lookup fails, the object still
  // exists with no controller set here; the reason is in m_lastResult.
  CString name = domainController;
  if (name != "%") {
    m_domainController = name;
    return;
  }
  m_lastResult = FindDefaultDomainController(name);
  if (SUCCEEDED(m_lastResult)) {
    LOG_DEBUG("Setting default DC to %s", Text(name));
    m_domainController = name;
  } else {
    LOG_ERROR("unable to get default DC (%s)", Text(ErrorText(m_lastResult)));
  }
}

// Takes effect with the next Open, where BuildLDAPPath reads the name; a connection that is
// already open is not switched over.
void CActiveDirectoryServices::AttachToDomainController(const char* name) {
  LOG_INFO("Attaching to DC name: %s", name);
  m_domainController = name;
}

// Read afresh by GetDomainLDAPPath on each call, so the next domain-wide search uses the new
// domain.
void CActiveDirectoryServices::SetDNSDomain(const char* domain) {
  LOG_INFO("Setting DNS domain to: %s", domain);
  m_dnsDomain = domain;
}

// Leaves m_lastResult alone, as the lookup only returns its result; the constructor is the place
// that stores it. The name is written only on success.
BOOL CActiveDirectoryServices::GetDefaultDomainController(CString& name) {
  return SUCCEEDED(FindDefaultDomainController(name));
}

// Asks the root entry for "serverName", the DN of the server's own entry, and takes the
// controller's name from its first component. The path is opened directly and not through Open,
// since no controller may be known yet.
HRESULT CActiveDirectoryServices::FindDefaultDomainController(CString& name) {
  LOG_DEBUG("Getting default domain controller...");
  const char rootPath[] = "LDAP://RootDSE";
  CLdapConnection rootDse(ADS_LOG_IADS);
  HRESULT hr = rootDse.Open(rootPath, kOpening, FALSE);
  if (FAILED(hr)) {
    LOG_ERROR("unable to open ldap object '%s' (%s)", rootPath, Text(ErrorText(hr)));
    return hr;
  }
  CString serverName;
  CStringArray attributes;
  attributes.Add("serverName");
  // An empty base with base scope addresses the root entry itself, which describes the server
  // rather than an object in the tree.
  hr = rootDse.Search("", ADS_SCOPE_BASE, "(objectClass=*)", attributes,
                      [&](const CString&, CArray<ADS_SEARCH_COLUMN>& columns) {
                        for (const ADS_SEARCH_COLUMN& column : columns)
                          if (column.pszAttrName.CompareNoCase("serverName") == 0 && !column.values.empty())
                            serverName = column.values[0];
                      });
  // A search can succeed without delivering the attribute; that case is turned into an error so
  // that the parsing below gets a text to work on.
  if (SUCCEEDED(hr) && serverName.IsEmpty()) hr = E_ADS_PROPERTY_NOT_FOUND;
  if (FAILED(hr)) {
    LOG_ERROR("unable to get serverName (%s)", Text(ErrorText(hr)));
    return hr;
  }
  LOG_DEBUG("server name DN: %s", Text(serverName));
  CStringArray rdns = SplitDN(serverName);
  // The emptiness test guards rdns[0]. -1 is also what Find gives when there is no "=", so one
  // comparison below covers both cases.
  int equals = rdns.IsEmpty() ? -1 : rdns[0].Find('=');
  if (equals < 0 || rdns.GetSize() < 2) {
    LOG_ERROR("unable to parse serverName DN");
    return E_ADS_BAD_PATHNAME;
  }
  // For "CN=DC1,CN=Servers,CN=Site" the first component is "CN=DC1" with "=" at index 2, and
  // Mid(3) leaves "DC1". Escapes are undone because the result is used as a host name, not as part
  // of a DN.
  name = UnescapeDNValue(rdns[0].Mid(equals + 1));
  LOG_DEBUG("Default DC is '%s'", Text(name));
  return S_OK;
}

CString CActiveDirectoryServices::BuildLDAPPath(const CString& server, const CString& path) {
  CString named, dn;
  if (server.IsEmpty() || path.Find("RootDSE") >= 0 || !SplitLDAPPath(path, named, dn) || !named.IsEmpty())
    return path;
  return path.Left(7) + server + "/" + dn;
}

// The base of domain-wide searches. A domain set on the object takes precedence over the
// environment variable; with neither, the result is an empty text.
CString CActiveDirectoryServices::GetDomainLDAPPath() {
  CString domain = m_dnsDomain;
  if (domain.IsEmpty()) {
    const char* variable = std::getenv("USERDNSDOMAIN");
    if (!variable) {
      LOG_DEBUG("NO USERDNSDOMAIN defined");
      return CString();
    }
    domain = variable;
  }
  // The cap applies to the domain as written, before each dot grows into ",DC=".
  domain = domain.Left(199);
  LOG_DEBUG("USERDNSDOMAIN=%s", Text(domain));
  domain.Replace(".", ",DC=");
  return "LDAP://DC=" + domain;
}

// Records the result and tests it in one step, so m_lastResult is overwritten on success as well.
// Positive codes are no failures: S_ADS_NOMORE_ROWS (0x5012) passes, and callers that care must
// look for it themselves.
BOOL CActiveDirectoryServices::Fails(HRESULT hr) {
  m_lastResult = hr;
  return FAILED(hr);
}

// Inserts the attached domain controller and records the result. It writes no error line of its
// own; callers do, each naming its kind of object.
BOOL CActiveDirectoryServices::Open(CLdapConnection& connection, const CString& path, const char* logFormat) {
  return !Fails(connection.Open(BuildLDAPPath(m_domainController, path), logFormat));
}

// Open for searches, with the error line included, so callers can simply return FALSE.
BOOL CActiveDirectoryServices::OpenSearch(CLdapConnection& search, const CString& path) {
  if (Open(search, path, kOpening)) return TRUE;
  LOG_ERROR("unable to open ldap object '%s' (%s)", Text(path), Text(ErrorText(m_lastResult)));
  return FALSE;
}

// Runs a whole search and collects its rows; most finders and readers here rest on it. Results are
// emptied first, so a failed open or start leaves them empty, whereas an error while fetching
// returns FALSE with the rows read so far still in place. After a success m_lastResult is
// S_ADS_NOMORE_ROWS, not S_OK, so callers should go by the return value.
BOOL CActiveDirectoryServices::SearchObjects(const CString& path, const CString& filter,
                                             const CADsAttributeList& attributes, CADsSearchResults& results,
                                             int scope) {
  LOG_INFO("Searching objects in '%s', filter='%s', scope=%s...", Text(path), Text(filter),
           Text(GetSearchScopeName(scope)));
  results.RemoveAll();
  CLdapConnection search(ADS_LOG_SEARCH);
  if (!OpenSearch(search, path)) return FALSE;
  LOG_INFO("Executing search with filter '%s'...", Text(filter));
  m_lastResult = search.StartSearch(search.GetDN(), scope, filter, attributes);
  LOG_INFO("End of execution, result:%d", static_cast<int>(m_lastResult));
  if (FAILED(m_lastResult)) {
    LOG_ERROR("ExecuteSearcherror:%s", Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  CString dn;
  CArray<ADS_SEARCH_COLUMN> columns;
  // Looked up once for the whole loop, so the level is not checked again for each row.
  CLogger* trace = TraceLog();
  while ((m_lastResult = search.NextEntry(dn, columns)) == S_OK) {
    INT_PTR index = results.GetSize();
    // Progress for long searches: a line at rows 100, 200 and so on. Index 0 is excluded, as 0 %
    // 100 is 0 too.
    if (index > 0 && index % 100 == 0) LOG_INFO("Fetching object index:%d...", static_cast<int>(index));
    if (trace) trace->Trace("Fetching one row...");
    results.Add(RowOf(columns, trace));
  }
  // The loop ends on the first result other than S_OK; only the end-of-rows code means that the
  // list is complete.
  BOOL ok = m_lastResult == S_ADS_NOMORE_ROWS;
  if (!ok)
    LOG_ERROR("Error while fetching row count:%d (%s)", static_cast<int>(results.GetSize()),
              Text(ErrorText(m_lastResult)));
  LOG_DEBUG("Search for objects in '%s' ended.", Text(path));
  return ok;
}

// --- Finders ---

BOOL CActiveDirectoryServices::SearchObjectsFromPath(const CString& path, const CString& filter, int scope,
                                                     CLdapConnection& search, BOOL& noRows) {
  // Starts a search that the caller reads row by row. The connection belongs to the caller and
  // must stay alive until EndFetchObjects. TRUE with noRows at 0 means that the first row is
  // already current, so it should be fetched before moving on; TRUE with noRows at 1 means that
  // nothing matched.
  LOG_INFO("Searching objects from path '%s', filter='%s' (scope:%s)...", Text(path), Text(filter),
           Text(GetSearchScopeName(scope)));
  noRows = 0;
  if (!OpenSearch(search, path)) return FALSE;
  LOG_INFO("Executing search with filter '%s'...", Text(filter));
  m_lastResult = search.StartSearch(search.GetDN(), scope, filter, CADsAttributeList("*"));
  LOG_INFO("End of execution, result:%d", static_cast<int>(m_lastResult));
  if (FAILED(m_lastResult)) {
    LOG_ERROR("ExecuteSearcherror:%s", Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  // An empty result passes this test, because the end-of-rows code is not a failure; the flag set
  // below reports it.
  if (Fails(search.NextRow())) {
    LOG_ERROR("GetFirstRow:%s", Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  noRows = m_lastResult == S_ADS_NOMORE_ROWS ? 1 : 0;
  return TRUE;
}

// Converts the row the search stands on and does not call NextRow; advancing is left to the
// caller. The columns go into a local array because RowOf moves the values out of what it is
// given.
CADsObjectEntry CActiveDirectoryServices::CurrentRow(CLdapConnection& search, const char* what) {
  LOG_TRACE("%s", what);
  CArray<ADS_SEARCH_COLUMN> columns = search.CurrentColumns();
  return RowOf(columns, TraceLog());
}

// Requires a current row, as SearchObjectsFromPath leaves it. The caller owns the group returned.
std::unique_ptr<CADsGroup> CActiveDirectoryServices::FetchGroup(CLdapConnection& search) {
  auto group = std::make_unique<CADsGroup>();
  group->SetFromRow(CurrentRow(search, "Fetching one group..."), FALSE);
  m_lastResult = S_OK;
  return group;
}

// Counterpart of FetchGroup with the same precondition. The user is new and SetFromRow skips the
// groups, so its group list is empty.
std::unique_ptr<CADsUser> CActiveDirectoryServices::FetchUser(CLdapConnection& search) {
  auto user = std::make_unique<CADsUser>();
  user->SetFromRow(CurrentRow(search, "Fetching one user..."));
  m_lastResult = S_OK;
  return user;
}

// Closes a row-by-row search on success and on failure alike. S_OK is accepted beside the
// end-of-rows code, so a caller may stop before the last row without this counting as an error.
// The result judged is the one passed in, not m_lastResult.
BOOL CActiveDirectoryServices::EndFetchObjects(HRESULT lastResult, int rows, CLdapConnection& search) {
  BOOL failed = lastResult != S_OK && lastResult != S_ADS_NOMORE_ROWS;
  if (failed) LOG_ERROR("Error while fetching row:%d (%s)", rows, Text(ErrorText(lastResult)));
  search.CloseSearch();
  LOG_INFO("End of fetching objects.");
  if (failed) LOG_ERROR("Errors occured while fetching objects.");
  return !failed;
}

// Looks for the value anywhere in the common name or the description. Matches are appended: the
// list is not emptied first, and the count in the closing log line includes what was there before.
BOOL CActiveDirectoryServices::FindADGroupsFromPath(const CString& path, const CString& value, CADsGroups& groups,
                                                    int scope) {
  LOG_INFO("Finding AD groups from path '%s' with value '%s' (scope:%s)...", Text(path), Text(value),
           Text(GetSearchScopeName(scope)));
  CString condition =
      MatchesEveryName(value) ? CString("(cn=*)") : Or({Contains("cn", value), Contains("description", value)});
  CADsSearchResults rows;
  if (!SearchObjects(path, GroupFilter(condition), CADsAttributeList("*"), rows, scope)) return FALSE;
  LOG_INFO("Results found:%d", static_cast<int>(rows.GetSize()));
  for (const CADsObjectEntry& row : rows) {
    CADsGroup group;
    group.SetFromRow(row, TRUE);
    groups.Add(group);
  }
  LOG_DEBUG("FindADGroupsFromPath (groups count:%d) end.", static_cast<int>(groups.GetSize()));
  return TRUE;
}

// Matches the value as a part of the common name, first name or last name, and appends to the list
// like FindADGroupsFromPath.
BOOL CActiveDirectoryServices::FindADUsersFromPath(const CString& path, const CString& value, CADsUsers& users,
                                                   int scope) {
  LOG_INFO("Finding AD users from path '%s' with value '%s' (scope:%s)...", Text(path), Text(value),
           Text(GetSearchScopeName(scope)));
  CString condition = MatchesEveryName(value)
                          ? CString("(cn=*)")
                          : Or({Contains("cn", value), Contains("givenName", value), Contains("sn", value)});
  CADsSearchResults rows;
  if (!SearchObjects(path, UserFilter(condition), CADsAttributeList("*"), rows, scope)) return FALSE;
  LOG_INFO("Results found:%d", static_cast<int>(rows.GetSize()));
  for (const CADsObjectEntry& row : rows) {
    CADsUser user;
    user.SetFromRow(row);
    // SetFromRow leaves the groups out, so they are copied separately; the user is new here and
    // needs no clearing.
    row.GetColumn("memberOf").CopyValuesTo(user.m_groups);
    users.Add(user);
  }
  LOG_DEBUG("FindADUsersFromPath (users count:%d) end.", static_cast<int>(users.GetSize()));
  return TRUE;
}

// Appends the groups below the path whose name equals the one given; a null name means any name.
// The path is opened once beforehand, and a path that cannot be opened ends the call there. The
// search itself runs on a connection of its own.
BOOL CActiveDirectoryServices::FindGroupsIn(const CString& path, CADsGroups& groups, const char* name, int scope) {
  LOG_INFO("FindGroupsIn '%s' (scope=%s)...", Text(path), Text(GetSearchScopeName(scope)));
  CLdapConnection check(ADS_LOG_SEARCH);
  if (!OpenSearch(check, path)) return FALSE;
  CString condition = name ? Eq("name", name) : CString("(name=*)");
  CADsSearchResults rows;
  if (!SearchObjects(path, GroupFilter(condition), CADsAttributeList("*"), rows, scope)) return FALSE;
  for (const CADsObjectEntry& row : rows) {
    CADsGroup group;
    group.SetFromRow(row, FALSE);
    groups.Add(group);
  }
  LOG_DEBUG("FindGroupsIn (groups count:%d) end.", static_cast<int>(groups.GetSize()));
  return TRUE;
}

// Only asks whether an account exists: one match on either name is enough, and several count as
// found too. FALSE can mean no match or a failed search; m_lastResult tells them apart, being
// S_ADS_NOMORE_ROWS when the search ran to its end.
BOOL CActiveDirectoryServices::FindUserFromLoginInGlobalScope(const CString& logonName,
                                                              const CString& userPrincipalName) {
  LOG_DEBUG("FindUserFromLoginInGlobalScope samAccountName:'%s', userPrincipalName:%s...", Text(logonName),
            Text(userPrincipalName));
  CString filter = UserFilter(Or({Eq("sAMAccountName", logonName), Eq("userPrincipalName", userPrincipalName)}));
  CADsSearchResults rows;
  if (!SearchObjects(GetDomainLDAPPath(), filter, CADsAttributeList("*"), rows, ADS_SCOPE_SUBTREE)) return FALSE;
  LOG_INFO("Results found:%d", static_cast<int>(rows.GetSize()));
  return rows.GetSize() > 0;
}

// An empty address is turned away before any request, leaving m_lastResult as it was. When several
// users share an address, the first row returned is taken. The user's group list is not touched.
BOOL CActiveDirectoryServices::FindUserFromMail(CADsUser& user, const CString& mail) {
  if (mail.IsEmpty()) {
    LOG_DEBUG("No mail address to be check.");
    return FALSE;
  }
  LOG_DEBUG("Searching user with mail:'%s'...", Text(mail));
  CADsSearchResults rows;
  if (!SearchObjects(GetDomainLDAPPath(), UserFilter(Eq("mail", mail)), CADsAttributeList("*"), rows,
                     ADS_SCOPE_SUBTREE))
    return FALSE;
  LOG_INFO("Results found:%d", static_cast<int>(rows.GetSize()));
  if (rows.IsEmpty()) return FALSE;
  user.SetFromRow(rows[0]);
  return TRUE;
}

// Streams rows to a callback instead of collecting them, over a connection the caller has already
// opened. When fetching fails midway, the callback has already run for the earlier rows, so its
// output may be partly filled although the result is FALSE. No error line is written here.
BOOL CActiveDirectoryServices::WalkRows(CLdapConnection& search, const CString& filter, int scope,
                                        const std::function<void(const CADsObjectEntry&)>& handle) {
  if (Fails(search.StartSearch(search.GetDN(), scope, filter, CADsAttributeList("*")))) return FALSE;
  CLogger* trace = TraceLog();
  CString dn;
  CArray<ADS_SEARCH_COLUMN> columns;
  while ((m_lastResult = search.NextEntry(dn, columns)) == S_OK) handle(RowOf(columns, trace));
  return m_lastResult == S_ADS_NOMORE_ROWS;
}

// Appends one entry for each organizational unit or container, with its name and kind.
BOOL CActiveDirectoryServices::FetchOUsAndContainers(CLdapConnection& search, CArray<CADsContainerEntry>& entries,
                                                     int scope) {
  return WalkRows(search, "(|(objectClass=organizationalUnit)(objectClass=container))", scope,
                  [&](const CADsObjectEntry& row) {
                    CADsContainerEntry entry;
                    for (const CADsAttrColumn& column : row) {
                      if (column.GetName() == "name") entry.m_name = column.GetValue(0);
                      if (column.GetName() != "objectClass") continue;
                      // "objectClass" has one value for each class in the object's ancestry, for
                      // instance "top" and "organizationalUnit", so the values are checked one by
                      // one and those that name neither kind are passed over.
                      for (const CString& value : column.GetValues()) {
                        if (value.CompareNoCase("container") == 0) entry.m_kind = ADS_CONTAINER_CONTAINER;
                        if (value.CompareNoCase("organizationalUnit") == 0) entry.m_kind = ADS_CONTAINER_OU;
                      }
                    }
                    LOG_DEBUG("Adding ou/container name: %s type:%d...", Text(entry.m_name), entry.m_kind);
                    entries.Add(entry);
                  });
}

// Fills only the eight texts in the table. Account flags and groups are written to the debug log
// and not stored, so in these records the disabled flag stays 0 and the group list empty; the
// readers based on SetFromRow give fuller records.
BOOL CActiveDirectoryServices::GetUsersList(CLdapConnection& search, CADsUsers& users, int scope) {
  return WalkRows(search, "(&(objectClass=user)(objectCategory=person))", scope, [&](const CADsObjectEntry& row) {
    CADsUser user;
    // The table points into the user declared just above, so it has to be built anew for each row.
    struct Field {
      const char* name;
      CString* target;
    } fields[] = {{"distinguishedName", &user.m_distinguishedName}, {"cn", &user.m_commonName},
                  {"sn", &user.m_lastName}, {"initials", &user.m_initials}, {"givenName", &user.m_firstName},
                  {"userPrincipalName", &user.m_userPrincipalName}, {"sAMAccountName", &user.m_logonName},
                  {"description", &user.m_description}};
    for (const CADsAttrColumn& column : row) {
      for (const Field& field : fields)
        if (column.GetName() == field.name) *field.target = column.GetValue(0);
      // Parsed as 64 bits and then narrowed: values up to 4294967295 fit a DWORD, while a 32-bit
      // long would stop at 2147483647.
      if (column.GetName() == "userAccountControl")
        LOG_DEBUG("AccountControl value=%s",
                  Text(GetUserFlagsShortText(static_cast<DWORD>(std::strtoll(column.GetValue(0), nullptr, 10)))));
      if (column.GetName() == "memberOf") LOG_DEBUG("memberOf=%d groups", static_cast<int>(column.GetCount()));
    }
    LOG_DEBUG("Adding user '%s' in list...", Text(user.m_commonName));
    users.Add(user);
  });
}

// --- Readers ---

INT_PTR CActiveDirectoryServices::ReadOneRow(const CString& base, const CString& filter, int scope,
                                             CADsObjectEntry& row) {
  // Returns the number of matches, or -1 when the base is empty or the search fails. The row is
  // written only for exactly one match, so callers must compare with 1 before using it. An empty
  // base sends no request and leaves m_lastResult unchanged.
  if (base.IsEmpty()) return -1;
  CADsSearchResults rows;
  if (!SearchObjects(base, filter, CADsAttributeList("*"), rows, scope)) return -1;
  LOG_INFO("Results found:%d", static_cast<int>(rows.GetSize()));
  if (rows.GetSize() == 1) row = rows[0];
  return rows.GetSize();
}

// Looks for the object one level below its parent, with a filter from the caller that pins the
// full DN. The missingLine text is a log format with one "%s" for the DN; it is used when the
// search worked but did not give exactly one row.
BOOL CActiveDirectoryServices::ReadByDN(const CString& dn, const CString& filter, const char* missingLine,
                                        CADsObjectEntry& row) {
  CString base = ParentOf(dn);
  LOG_DEBUG("Path:%s", Text(base));
  INT_PTR count = ReadOneRow(base, filter, ADS_SCOPE_ONELEVEL, row);
  if (count < 0) return FALSE;
  if (count == 1) return TRUE;
  LOG_ERROR(missingLine, Text(dn));
  return FALSE;
}

// Accepts a bare DN or an LDAP path: DNOf strips the path form for the filter, as the attribute
// holds bare DNs. CollectGroupsRecursively calls this once for each new group it meets.
BOOL CActiveDirectoryServices::GetADGroupFromDN(const CString& dn, CADsGroup& group) {
  LOG_DEBUG("GetADGroupFromDN: '%s'...", Text(dn));
  CADsObjectEntry row;
  if (!ReadByDN(dn, GroupFilter(Eq("distinguishedName", DNOf(dn))), "Unable to find group with DN:%s", row)) return FALSE;
  group.SetFromRow(row, TRUE);
  LOG_DEBUG("GetADGroupFromDN end.");
  return TRUE;
}

// Searches the whole subtree and wants a single match; none or several give FALSE and leave the
// group as it was.
BOOL CActiveDirectoryServices::GetADGroupFromSamAccountNameInPath(const CString& path, const CString& logonName,
                                                                  CADsGroup& group) {
  LOG_DEBUG("GetADGroupFromSamAccountNameInPath samAccountName:'%s'...", Text(logonName));
  CADsObjectEntry row;
  if (ReadOneRow(path, GroupFilter(Eq("sAMAccountName", logonName)), ADS_SCOPE_SUBTREE, row) != 1) return FALSE;
  group.SetFromRow(row, TRUE);
  return TRUE;
}

// The null name makes FindGroupsIn accept any name, so all groups in the scope are appended.
BOOL CActiveDirectoryServices::GetADGroupsFromPath(const CString& path, CADsGroups& groups, int scope) {
  LOG_DEBUG("GetADGroupsFromPath : '%s' (scope=%s)", Text(path), Text(GetSearchScopeName(scope)));
  BOOL found = FindGroupsIn(path, groups, nullptr, scope);
  LOG_DEBUG("GetADGroupsFromPath end.");
  return found;
}

// Supplies the open connection that FetchOUsAndContainers expects; the entries are appended to the
// caller's list.
BOOL CActiveDirectoryServices::GetADOUsFromPath(const CString& path, CArray<CADsContainerEntry>& entries, int scope) {
  LOG_DEBUG("GetADOUsFromPath : '%s' (scope=%s)", Text(path), Text(GetSearchScopeName(scope)));
  CLdapConnection search(ADS_LOG_SEARCH);
  if (!OpenSearch(search, path)) return FALSE;
  BOOL found = FetchOUsAndContainers(search, entries, scope);
  LOG_DEBUG("GetADOUsFromPath end.");
  return found;
}

// Leaves the user's group list as it was. Callers that need the groups should use one of the two
// readers below, which fill it.
BOOL CActiveDirectoryServices::GetADUserFromDN(const CString& dn, CADsUser& user) {
  LOG_DEBUG("GetADUserFromDN: '%s'...", Text(dn));
  CADsObjectEntry row;
  if (!ReadByDN(dn, UserFilter(Eq("distinguishedName", DNOf(dn))), "Unable to find user with DN:%s", row)) return FALSE;
  user.SetFromRow(row);
  LOG_DEBUG("GetADUserFromDN end.");
  return TRUE;
}

// Finds the account by logon name or principal name across the domain. Exactly one row is
// required: if the two names belong to two different accounts, both match, the count is 2 and the
// result is FALSE. IsUserMemberOfGroup starts from the groups filled in here.
BOOL CActiveDirectoryServices::GetADUserFromLoginInGlobalScope(const CString& logonName,
                                                               const CString& userPrincipalName, CADsUser& user) {
  LOG_DEBUG("GetADUserFromLoginInGlobalScope samAccountName:'%s', userPrincipalName:'%s'...", Text(logonName),
            Text(userPrincipalName));
  CString filter = UserFilter(Or({Eq("sAMAccountName", logonName), Eq("userPrincipalName", userPrincipalName)}));
  CADsObjectEntry row;
  if (ReadOneRow(GetDomainLDAPPath(), filter, ADS_SCOPE_SUBTREE, row) != 1) return FALSE;
  user.SetFromRow(row);
  // The caller's record may hold groups from an earlier read; they are dropped so that the list
  // reflects this row alone.
  user.m_groups.RemoveAll();
  row.GetColumn("memberOf").CopyValuesTo(user.m_groups);
  LOG_DEBUG("GetADUserFromLoginInGlobalScope end.");
  return TRUE;
}

// Same as the reader above, but limited to the subtree of a path and to the logon name.
BOOL CActiveDirectoryServices::GetADUserFromSamAccountNameInPath(const CString& path, const CString& logonName,
                                                                 CADsUser& user) {
  LOG_DEBUG("GetADUserFromSamAccountNameInPath samAccountName:'%s'...", Text(logonName));
  CADsObjectEntry row;
  if (ReadOneRow(path, UserFilter(Eq("sAMAccountName", logonName)), ADS_SCOPE_SUBTREE, row) != 1) return FALSE;
  user.SetFromRow(row);
  user.m_groups.RemoveAll();
  row.GetColumn("memberOf").CopyValuesTo(user.m_groups);
  LOG_DEBUG("GetADUserFromSamAccountNameInPath end.");
  return TRUE;
}

// Shared by the two user listings below. Users are appended without their groups; the progress
// flag adds a log line at every hundredth record.
BOOL CActiveDirectoryServices::ReadUserList(const CString& base, const CString& filter, int scope, CADsUsers& users,
                                            bool progress) {
  CADsSearchResults rows;
  if (!SearchObjects(base, filter, CADsAttributeList("*"), rows, scope)) return FALSE;
  LOG_INFO("Results found:%d", static_cast<int>(rows.GetSize()));
  for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
    if (progress && i > 0 && i % 100 == 0) LOG_INFO("Building list %d items...", static_cast<int>(i));
    CADsUser user;
    user.SetFromRow(rows[i]);
    users.Add(user);
  }
  return TRUE;
}

// Two conditions are needed because Active Directory does not list a user's primary group in
// "memberOf". With id "513" the inner part reads "(|(memberOf=...)(primaryGroupID=513))", which
// also catches users who have the group only as their primary one.
BOOL CActiveDirectoryServices::GetADUsersFromGroup(const CString& dn, const CString& primaryGroupId,
                                                   CADsUsers& users) {
  LOG_INFO("GetADUsersFromGroup : '%s', id:%s...", Text(dn), Text(primaryGroupId));
  CString filter =
      And({Eq("objectClass", "user"), Or({Eq("memberOf", DNOf(dn)), Eq("primaryGroupID", primaryGroupId)})});
  if (!ReadUserList(GetDomainLDAPPath(), filter, ADS_SCOPE_SUBTREE, users, false)) return FALSE;
  LOG_INFO("GetADUsersFromGroup '%s' (users count:%d) end.", Text(dn), static_cast<int>(users.GetSize()));
  return TRUE;
}

// Lists the users below a path, appending to the caller's list.
BOOL CActiveDirectoryServices::GetADUsersFromPath(const CString& path, CADsUsers& users, int scope) {
  LOG_INFO("Getting users from path '%s' (scope:%s)...", Text(path), Text(GetSearchScopeName(scope)));
  if (!ReadUserList(path, "(&(objectClass=user)(objectCategory=person))", scope, users, true)) return FALSE;
  LOG_INFO("After getting users from path '%s', users count:%d.", Text(path), static_cast<int>(users.GetSize()));
  return TRUE;
}

// --- Groups and membership ---

BOOL CActiveDirectoryServices::GetGroupByPrimaryGroupID(const CString& groupId, CADsObjectEntry& row) {
  LOG_INFO("Getting group by primary group ID '%s'...", Text(groupId));
  CADsSearchResults rows;
  if (!SearchObjects(GetDomainLDAPPath(), "(&(objectClass=group)(objectCategory=group)(name=*))",
                     CADsAttributeList("*"), rows, ADS_SCOPE_SUBTREE))
    return FALSE;
  LOG_DEBUG("GetGroupByPrimaryGroupID count:%d", static_cast<int>(rows.GetSize()));
  BOOL found = FALSE;
  for (const CADsObjectEntry& candidate : rows) {
    // Once true, found stays true for the remaining values.
    for (const CString& sid : candidate.GetColumn("objectSid").GetValues()) found = found || sid == groupId;
    if (!found) continue;
    row = candidate;
    break;
  }
  // The search itself ended well, so the miss needs its own code for callers that read
  // m_lastResult.
  if (!found) m_lastResult = E_ADS_UNKNOWN_OBJECT;
  LOG_INFO("Get group by primary group ID ended.");
  return found;
}

// Wants one group of exactly that name in the scope. None and several are both logged and give
// FALSE with the group untouched; m_lastResult then still holds the search's end-of-rows code, not
// an error.
BOOL CActiveDirectoryServices::GetGroupFromCommonName(const CString& path, CADsGroup& group,
                                                      const CString& commonName, int scope) {
  LOG_INFO("GetGroupFromCommonName path:'%s' commonName:'%s' (scope=%s)...", Text(path), Text(commonName),
           Text(GetSearchScopeName(scope)));
  CLdapConnection check(ADS_LOG_SEARCH);
  if (!OpenSearch(check, path)) return FALSE;
  CADsSearchResults rows;
  if (!SearchObjects(path, GroupFilter(Eq("name", commonName)), CADsAttributeList("*"), rows, scope)) return FALSE;
  LOG_INFO("Results found:%d", static_cast<int>(rows.GetSize()));
  if (rows.GetSize() > 1) {
    LOG_ERROR("too many results found (%u)", static_cast<unsigned>(rows.GetSize()));
    return FALSE;
  }
  if (rows.IsEmpty()) {
    LOG_ERROR("No group found for cn:'%s' in '%s'", Text(commonName), Text(path));
    return FALSE;
  }
  group.SetFromRow(rows[0], FALSE);
  return TRUE;
}

// Returns the SID text of the first group with that name; further matches are not reported.
// GetGroupByPrimaryGroupID takes the same kind of text for the way back.
BOOL CActiveDirectoryServices::GetGroupIDByGroupName(const CString& name, CString& groupId) {
  LOG_INFO("Getting group ID by group name '%s'...", Text(name));
  CADsSearchResults rows;
  if (!SearchObjects(GetDomainLDAPPath(), GroupFilter(Eq("name", name)), CADsAttributeList("*"), rows,
                     ADS_SCOPE_SUBTREE))
    return FALSE;
  LOG_DEBUG("GetGroupIDByGroupName count:%d", static_cast<int>(rows.GetSize()));
  BOOL found = !rows.IsEmpty();
  if (found) groupId = rows[0].GetFirst("objectSid");
  else m_lastResult = E_ADS_UNKNOWN_OBJECT;
  LOG_INFO("Get group id by group name ended.");
  return found;
}

// Finds objects of one class whose "memberOf" names the group, which means direct members only:
// members of nested groups are not followed. The firstLine text is a log format with one "%s" for
// the DN.
BOOL CActiveDirectoryServices::MembersOfGroup(const CString& dn, const char* objectClass, CADsSearchResults& rows,
                                              const char* firstLine) {
  LOG_INFO(firstLine, Text(dn));
  CString filter = And({Eq("objectClass", objectClass), Eq("memberOf", DNOf(dn))});
  if (!SearchObjects(GetDomainLDAPPath(), filter, CADsAttributeList("*"), rows, ADS_SCOPE_SUBTREE)) {
    LOG_ERROR("search failed for group '%s'", Text(dn));
    return FALSE;
  }
  LOG_DEBUG("results count:%d", static_cast<int>(rows.GetSize()));
  return TRUE;
}

// The result is the groups that are members of this one, not the groups it belongs to;
// GetGroupsOfObject answers the latter. The list is emptied before the search, so a failure leaves
// it empty.
BOOL CActiveDirectoryServices::GetGroupsOfGroup(const CString& dn, CADsGroups& groups) {
  groups.RemoveAll();
  CADsSearchResults rows;
  if (!MembersOfGroup(dn, "group", rows, "Getting groups for group '%s'...")) return FALSE;
  for (const CADsObjectEntry& row : rows) {
    CADsGroup group;
    group.SetFromRow(row, FALSE);
    groups.Add(group);
  }
  LOG_INFO("%d groups got successfully for group '%s'.", static_cast<int>(groups.GetSize()), Text(dn));
  return TRUE;
}

// Direct members of class "user". The filter has no category term, so unlike UserFilter it does
// not rule out computer accounts. The records come without their own groups.
BOOL CActiveDirectoryServices::GetUsersOfGroup(const CString& dn, CADsUsers& users) {
  users.RemoveAll();
  CADsSearchResults rows;
  if (!MembersOfGroup(dn, "user", rows, "Getting users for group '%s'...")) return FALSE;
  for (const CADsObjectEntry& row : rows) {
    CADsUser user;
    user.SetFromRow(row);
    users.Add(user);
  }
  LOG_INFO("%d users got successfully for group '%s'.", static_cast<int>(users.GetSize()), Text(dn));
  return TRUE;
}

// Appends to the paths without emptying them, unlike GetGroupPathsOfObject. The prefix turns each
// bare DN into a path that Open can complete with the server.
BOOL CActiveDirectoryServices::GetGroupPathsOfGroup(const CString& dn, CStringArray& paths) {
  CADsGroups groups;
  if (!GetGroupsOfGroup(dn, groups)) return FALSE;
  for (const CADsGroup& group : groups) paths.Add("LDAP://" + group.m_distinguishedName);
  return TRUE;
}

// Appends as well, one path for each direct user member.
BOOL CActiveDirectoryServices::GetUserPathsOfGroup(const CString& dn, CStringArray& paths) {
  CADsUsers users;
  if (!GetUsersOfGroup(dn, users)) return FALSE;
  for (const CADsUser& user : users) paths.Add("LDAP://" + user.m_distinguishedName);
  return TRUE;
}

// Reads "memberOf" of one object, found by its name directly below its parent. An empty parent
// stands for a path that could not be parsed, and the order of the tests keeps it from being
// searched. Only a single row hands over its groups; with none or several the call still returns
// TRUE and the list stays as it was.
BOOL CActiveDirectoryServices::SearchGroupsOfObject(const CString& path, const CString& objectClass,
                                                    CStringArray& dns) {
  LOG_INFO("Getting groups for object '%s' (objectClass:%s)...", Text(path), Text(objectClass));
  CString parent, firstName;
  int kind = 0;
  ParseLDAPPath(path, parent, firstName, kind);
  CADsSearchResults rows;
  CString filter = And({Eq("objectClass", objectClass), Eq("name", firstName)});
  if (parent.IsEmpty() ||
      !SearchObjects(parent, filter, CADsAttributeList("memberOf"), rows, ADS_SCOPE_ONELEVEL)) {
    LOG_ERROR("search failed for object '%s'", Text(path));
    return FALSE;
  }
  LOG_DEBUG("results count:%d", static_cast<int>(rows.GetSize()));
  if (rows.GetSize() == 1) rows[0].GetColumn("memberOf").CopyValuesTo(dns);
  return TRUE;
}

// Builds the groups from the DNs alone, without reading each one, so only the distinguished and
// common names are set.
BOOL CActiveDirectoryServices::GetGroupsOfObject(const CString& path, const CString& objectClass,
                                                 CADsGroups& groups) {
  groups.RemoveAll();
  CStringArray dns;
  if (!SearchGroupsOfObject(path, objectClass, dns)) return FALSE;
  for (const CString& dn : dns) {
    LOG_DEBUG("Group name:%s", Text(dn));
    CADsGroup group;
    // Here the field holds a full path. GetGroupPathsOfGroup adds the same prefix to its groups,
    // so records from this method must not be passed through such a step again.
    group.m_distinguishedName = "LDAP://" + dn;
    int kind = 0;
    ParseLDAPName(group.m_distinguishedName, group.m_commonName, kind);
    groups.Add(group);
  }
  LOG_INFO("%d groups got successfully for object '%s'.", static_cast<int>(groups.GetSize()), Text(path));
  return TRUE;
}

// Gives the groups as paths, ready for RemoveFromGroups and AddToGroups. RemoveFromAllGroups
// relies on this.
BOOL CActiveDirectoryServices::GetGroupPathsOfObject(const CString& path, const CString& objectClass,
                                                     CStringArray& paths) {
  paths.RemoveAll();
  CStringArray dns;
  if (!SearchGroupsOfObject(path, objectClass, dns)) return FALSE;
  for (const CString& dn : dns) paths.Add("LDAP://" + dn);
  LOG_INFO("%d groups got successfully for object '%s'.", static_cast<int>(paths.GetSize()), Text(path));
  return TRUE;
}

// The return value says whether the question could be answered, and member holds the answer. It
// reads the user, gathers direct and nested groups, then resolves the group name and looks for its
// DN among them. One unreadable group makes the whole call fail.
BOOL CActiveDirectoryServices::IsUserMemberOfGroup(const CString& logonName, const CString& userPrincipalName,
                                                   const CString& groupName, bool& member, CStringArray* allGroups) {
  member = false;
  CADsUser user;
  if (!GetADUserFromLoginInGlobalScope(logonName, userPrincipalName, user)) return FALSE;
  CStringArray collected;
  for (const CString& dn : user.m_groups)
    if (!CollectGroupsRecursively(dn, collected)) return FALSE;
  // Filled before the group name is resolved, so the caller has the list even if that later step
  // fails.
  if (allGroups) {
    allGroups->RemoveAll();
    for (const CString& dn : collected) allGroups->Add(dn);
  }
  CString groupDN;
  if (!FindGroupByName(groupName, groupDN)) return FALSE;
  for (const CString& dn : collected) {
    // An empty DN means that no group has that name; the answer is then a plain "not a member"
    // with TRUE returned. DNs are compared by SameDN and not as raw text.
    if (groupDN.IsEmpty() || !SameDN(dn, groupDN)) continue;
    member = true;
    return TRUE;
  }
  return TRUE;
}

// Resolves a name to a DN, preferring the account name. If one group has the account name "Staff"
// and two others the plain name "Staff", the first wins wherever it stands among the rows. Without
// an account match, one plain match is taken, several are an error, and none gives TRUE with an
// empty DN.
BOOL CActiveDirectoryServices::FindGroupByName(const CString& name, CString& dn) {
  dn.Empty();
  CADsSearchResults rows;
  if (!SearchObjects(GetDomainLDAPPath(), GroupFilter(Or({Eq("sAMAccountName", name), Eq("name", name)})),
                     CADsAttributeList("*"), rows, ADS_SCOPE_SUBTREE))
    return FALSE;
  CStringArray named;
  for (const CADsObjectEntry& row : rows) {
    if (row.GetFirst("sAMAccountName").CompareNoCase(name) == 0) {
      dn = row.GetFirst("distinguishedName");
      return TRUE;
    }
    named.Add(row.GetFirst("distinguishedName"));
  }
  if (named.GetSize() > 1) {
    LOG_ERROR("too many results found (%u)", static_cast<unsigned>(named.GetSize()));
    return FALSE;
  }
  if (!named.IsEmpty()) dn = named[0];
  return TRUE;
}

// Walks upwards through the groups that contain a group, depth first, adding each DN once. The
// first failing read stops the walk and leaves the list partly filled.
BOOL CActiveDirectoryServices::CollectGroupsRecursively(const CString& dn, CStringArray& collected) {
  for (const CString& known : collected)
    if (known == dn) return TRUE;
  // Recorded before going deeper, which ends cycles: if A is in B and B is in A, the list becomes
  // A, B, and the second visit to A returns at the check above.
  collected.Add(dn);
  CADsGroup group;
  if (!GetADGroupFromDN(dn, group)) return FALSE;
  for (const CString& parent : group.m_groups)
    if (!CollectGroupsRecursively(parent, collected)) return FALSE;
  return TRUE;
}

// Reads one attribute of one object. The value goes only to the debug log; the caller learns
// whether it could be read.
BOOL CActiveDirectoryServices::GetUserAttribute(const CString& path, const char* attribute) {
  LOG_INFO("getting attribut '%s' for user '%s'...", attribute, Text(path));
  CLdapConnection user(ADS_LOG_USER);
  if (!Open(user, path, kGetting)) {
    LOG_ERROR("unable to get user object '%s' (%s)", Text(path), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  CStringArray attributes;
  attributes.Add(attribute);
  CADsAttrColumn value{CString(attribute)};
  ADSTYPE type = ADSTYPE_INVALID;
  HRESULT hr = user.Search(user.GetDN(), ADS_SCOPE_BASE, "(objectClass=*)", attributes,
                           [&](const CString&, CArray<ADS_SEARCH_COLUMN>& columns) {
                             for (const ADS_SEARCH_COLUMN& column : columns) {
                               if (column.pszAttrName.CompareNoCase(attribute) != 0) continue;
                               type = column.dwADsType;
                               value.SetFromSearchColumn(column);
                             }
                           });
  // A successful search without a value for the attribute counts as "not found", since a server
  // simply omits attributes that an object lacks.
  m_lastResult = SUCCEEDED(hr) && value.GetCount() == 0 ? E_ADS_PROPERTY_NOT_FOUND : hr;
  if (FAILED(m_lastResult)) {
    LOG_ERROR("unable to get attribut '%s'  for user '%s' (%s)", attribute, Text(path), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  if (type == ADSTYPE_INTEGER) {
    int number = std::atoi(value.GetValue(0));
    // Shown in decimal and in hexadecimal, so bit fields are easier to read: 512 appears as "512
    // (00000200)".
    LOG_DEBUG("VT_I4:attribut:%d (%08X)", number, static_cast<unsigned>(number));
  } else {
    LOG_DEBUG("VT_BSTR:attribut:%s", Text(value.GetValue(0)));
  }
  return TRUE;
}

// Stands outside the class: the path is opened as given, without inserting a domain controller,
// and the failure text goes to the error argument because there is no m_lastResult to set. The SID
// is written only on success.
BOOL GetObjectSid(const CString& path, CString& sid, CString& error) {
  CLdapConnection object(ADS_LOG_IADS);
  HRESULT hr = object.Open(path, kGetting);
  if (FAILED(hr)) {
    error.Format("unable to get directory object '%s' (%s)", Text(path), Text(ErrorText(hr)));
  } else {
    CStringArray attributes;
    attributes.Add("objectSid");
    CString text;
    BOOL present = FALSE;
    hr = object.Search(object.GetDN(), ADS_SCOPE_BASE, "(objectClass=*)", attributes,
                       [&](const CString&, CArray<ADS_SEARCH_COLUMN>& columns) {
                         for (const ADS_SEARCH_COLUMN& column : columns)
                           if (column.pszAttrName.CompareNoCase("objectSid") == 0 && !column.values.empty()) {
                             // The SID arrives as raw bytes; the octet-string type is passed
                             // explicitly so that ValueText converts it by attribute name and
                             // type.
                             text = CADsAttrColumn::ValueText("objectSid", ADSTYPE_OCTET_STRING, column.values[0]);
                             present = TRUE;
                           }
                       });
    // Separates an object without a SID, such as an organizational unit, from a failed request.
    if (SUCCEEDED(hr) && !present) hr = E_ADS_PROPERTY_NOT_FOUND;
    if (SUCCEEDED(hr)) {
      sid = text;
      LOG_DEBUG(" LDAPPath:'%s' --> SID:%s", Text(path), Text(sid));
      return TRUE;
    }
    error.Format("unable to get objectSid (%s)", Text(ErrorText(hr)));
  }
  LOG_ERROR(error);
  return FALSE;
}

// --- Account maintenance ---

BOOL CActiveDirectoryServices::MoveObject(const CString& currentContainer, const CString& currentName,
                                          const CString& newContainer, const CString& newName, const char* type) {
  LOG_INFO("Moving object %s='%s' from %s, to %s='%s' in %s...", type, Text(currentName), Text(currentContainer), type,
           Text(newName), Text(newContainer));
  CLdapConnection container(ADS_LOG_CONTAINER);
  if (!Open(container, newContainer, kGetting)) {
    LOG_ERROR("unable to get directory object '%s' (%s)", Text(newContainer), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  CString currentPath = MakeChildPath(currentContainer, currentName, type);
  LOG_DEBUG("CurrentUserPath: %s", Text(currentPath));
  CString newRdn = CString(type) + "=" + EscapeDNValue(newName);
  // Built with the current name on purpose: it then equals the current path exactly when both
  // containers give the same path, whatever the new name is.
  CString newPath = MakeChildPath(newContainer, currentName, type);
  LOG_DEBUG("NewUserPath: %s", Text(newPath));
  // Both branches take the new name: a move into another container is also a rename.
  bool rename = currentPath == newPath;
  if (rename) LOG_DEBUG("MoveHere(rename): %s --> %s", Text(currentPath), Text(newRdn));
  else LOG_DEBUG("MoveHere(move): %s --> %s", Text(newPath), Text(newRdn));
  CString parent = rename ? CString() : container.GetDN();
  if (Fails(container.Rename(DNOf(currentPath), newRdn, parent))) {
    LOG_ERROR("unable to rename user DN='%s' (%s)", Text(currentPath), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  LOG_INFO("user %s='%s' from %s successfully moved to %s='%s' in '%s'.", type, Text(currentName),
           Text(currentContainer), type, Text(newName), Text(newContainer));
  return TRUE;
}

// Reads the current groups first and then removes the object from each. With no groups the removal
// has nothing to do and succeeds.
BOOL CActiveDirectoryServices::RemoveFromAllGroups(const CString& path, const CString& objectClass) {
  LOG_INFO("removing %s '%s' from all groups...", Text(objectClass), Text(path));
  CStringArray groups;
  if (!GetGroupPathsOfObject(path, objectClass, groups)) return FALSE;
  if (!RemoveFromGroups(path, groups)) return FALSE;
  LOG_INFO("%s '%s' successfully removed from all groups.", Text(objectClass), Text(path));
  return TRUE;
}

// Every group is tried; the result of each failing step is kept and the failing object named.
BOOL CActiveDirectoryServices::ChangeMembership(const CString& path, const CStringArray& groups, bool add) {
  // No groups means success without any request.
  if (groups.IsEmpty()) return TRUE;
  BOOL failed = FALSE;
  for (const CString& groupPath : groups) {
    if (add) LOG_INFO("Adding object '%s' to group '%s'...", Text(path), Text(groupPath));
    else LOG_INFO("Removing object '%s' from group '%s'...", Text(path), Text(groupPath));
    CLdapConnection group(ADS_LOG_GROUP);
    if (!Open(group, groupPath, kGetting)) {
      LOG_ERROR("unable to get object '%s' (%s)", Text(groupPath), Text(ErrorText(m_lastResult)));
      failed = TRUE;
      continue;
    }
    // The change is made on the group's "member" list, because Active Directory derives "memberOf"
    // from it and does not let it be written. A failure at one group does not undo the changes at
    // others.
    HRESULT hr = add ? group.AddValue(group.GetDN(), "member", DNOf(path))
                     : group.DeleteValue(group.GetDN(), "member", DNOf(path));
    if (!Fails(hr)) continue;
    failed = TRUE;
    if (add)
      LOG_ERROR("unable to add object '%s' to group '%s' (%s)", Text(path), Text(groupPath), Text(ErrorText(hr)));
    else
      LOG_ERROR("unable to remove object '%s' from group '%s' (%s)", Text(path), Text(groupPath), Text(ErrorText(hr)));
  }
  if (failed) return FALSE;
  if (add) LOG_INFO("object '%s' successfully added to groups.", Text(path));
  else LOG_INFO("object '%s' successfully removed from groups.", Text(path));
  return TRUE;
}

BOOL CActiveDirectoryServices::RemoveFromGroups(const CString& path, const CStringArray& groups) {
  return ChangeMembership(path, groups, false);
}

BOOL CActiveDirectoryServices::AddToGroups(const CString& path, const CStringArray& groups) {
  return ChangeMembership(path, groups, true);
}

// The password appears in none of the log lines here; keep it out of any that are added.
BOOL CActiveDirectoryServices::SetPassword(const CString& userPath, const CString& password) {
  LOG_INFO("setting a new password for user '%s'...", Text(userPath));
  CLdapConnection user(ADS_LOG_USER);
  if (!Open(user, userPath, kGetting)) {
    LOG_ERROR("unable to get user object '%s' (%s)", Text(userPath), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  if (Fails(user.SetPassword(user.GetDN(), password))) {
    LOG_ERROR("unable to set password for user '%s' (%s)", Text(userPath), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  LOG_INFO("password set successfully for user '%s'.", Text(userPath));
  return TRUE;
}

// Applies a set of changes to one existing object. The failureLine text is a log format with two
// "%s", the name first and the error text second, so formats passed in must keep that order.
BOOL CActiveDirectoryServices::WriteAttributes(const CString& path, const CADsAttrInfo& attributes,
                                               const char* failureLine, const CString& name) {
  CLdapConnection object(ADS_LOG_OBJECT);
  if (!Open(object, path, kGetting)) {
    LOG_ERROR("unable to get directory object '%s' (%s)", Text(path), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  if (Fails(object.Modify(object.GetDN(), attributes.GetEntries()))) {
    LOG_ERROR(failureLine, Text(name), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  LOG_INFO("Number of attributes modified: %d", attributes.GetCount());
  return TRUE;
}

BOOL CActiveDirectoryServices::UnlockAccount(const CString& userPath) {
  LOG_INFO("unlocking account for user '%s'...", Text(userPath));
  CADsAttrInfo attributes;
  // In Active Directory a lockout time of 0 means "not locked"; SetFromRow reads the same value
  // back as an unlocked account.
  attributes.Add("lockoutTime", "0");
  if (!WriteAttributes(userPath, attributes, "unable to update user '%s' (%s)", userPath)) return FALSE;
  LOG_INFO("account unlocked successfully for user '%s'.", Text(userPath));
  return TRUE;
}

// The user's attributes in their fixed order. An empty field is left out of a create and removed on
// update: LDAP has no empty values.
void CActiveDirectoryServices::AddUserAttributes(CADsAttrInfo& attributes, const CADsUser& user, bool create) {
  // The table decides what is saved. The common name is absent because it is part of the DN, and
  // title, department, pager and the other four extension values are not sent. A further field
  // needs a line here and one in SetFromRow.
  struct Field {
    const char* name;
    const CString& value;
  } fields[] = {
      {"sAMAccountName", user.m_logonName},   {"userPrincipalName", user.m_userPrincipalName},
      {"sn", user.m_lastName},                {"displayName", user.m_displayName},
      {"initials", user.m_initials},          {"givenName", user.m_firstName},
      {"Description", user.m_description},    {"mail", user.m_mail},
      {"telephoneNumber", user.m_telephoneNumber}, {"scriptPath", user.m_logonScript},
      {"employeeNumber", user.m_employeeNumber}, {"company", user.m_company},
      {CADsUser::s_extensionNames[0], user.m_extensions[0]},
  };
  // The class is fixed when an object is created, so it is not sent with an update.
  if (create) attributes.Add("objectClass", "user");
  for (const Field& field : fields) {
    // An extension nobody has named has an empty attribute name and is skipped.
    if (!*field.name) continue;
    // An empty mail address adds nothing on create, and on update becomes a request to remove
    // "mail".
    if (!field.value.IsEmpty()) attributes.Add(field.name, field.value);
    else if (!create) attributes.AddClear(field.name);
  }
  if (user.m_unlockOnWrite) attributes.Add("lockoutTime", "0");
}

// The common name locates the object and is not changed; MoveObject does renames.
BOOL CActiveDirectoryServices::UpdateUser(const CString& containerPath, const CADsUser& user) {
  CString path = MakeChildPath(containerPath, user.m_commonName, "CN");
  LOG_INFO("Updating user CN='%s' W2KLogon=%s in '%s'...", Text(user.m_commonName), Text(user.m_logonName),
           Text(containerPath));
  // Refused before any request: on update an empty field is sent as a removal, which here would be
  // aimed at the account name itself.
  if (user.m_logonName.IsEmpty()) {
    m_lastResult = E_ADS_BAD_PARAMETER;
    LOG_ERROR("unable to update user '%s' (%s)", Text(user.m_commonName), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  CADsAttrInfo attributes;
  AddUserAttributes(attributes, user, false);
  LogEntries(attributes);
  if (!WriteAttributes(path, attributes, "unable to update user '%s' (%s)", user.m_commonName)) return FALSE;
  LOG_INFO("user CN='%s' in %s successfully updated.", Text(user.m_commonName), Text(containerPath));
  return TRUE;
}

// Steps run in order, attributes, removals, additions, and the first failing step ends the call;
// what was done before it stays done.
BOOL CActiveDirectoryServices::UpdateUserAndMembership(const CString& containerPath, const CADsUser& user,
                                                       const CStringArray& add, const CStringArray& remove) {
  LOG_INFO("Updating user '%s' and associate to groups in '%s'...", Text(user.m_commonName), Text(containerPath));
  if (!UpdateUser(containerPath, user)) return FALSE;
  CString path = MakeChildPath(containerPath, user.m_commonName, "CN");
  // Removals come first, so a group named in both lists ends up with the user as a member.
  if (!RemoveFromGroups(path, remove) || !AddToGroups(path, add)) return FALSE;
  LOG_INFO("user '%s' successfully updated.", Text(user.m_commonName));
  return TRUE;
}

// Writes only "groupType"; the other fields of the record are not sent, and the common name serves
// to find the object.
BOOL CActiveDirectoryServices::UpdateGroup(const CString& containerPath, const CADsGroup& group) {
  CString path = MakeChildPath(containerPath, group.m_commonName, "CN");
  LOG_INFO("Updating group CN='%s' in %s...", Text(group.m_commonName), Text(containerPath));
  CADsAttrInfo attributes;
  // The two type bits combine to 0x80000004, which as a signed 32-bit number is -2147483644. The
  // directory keeps this attribute as a signed integer, hence the conversion to int.
  attributes.AddInteger("groupType", kGroupType);
  if (!WriteAttributes(path, attributes, "unable to update group '%s' (%s)", group.m_commonName)) return FALSE;
  LOG_INFO("group CN='%s' in %s successfully updated.", Text(group.m_commonName), Text(containerPath));
  return TRUE;
}

// Changes membership only and writes no attribute of the group; UpdateGroup does that. Two empty
// lists return TRUE without a request.
BOOL CActiveDirectoryServices::UpdateGroupAndMembership(const CString& containerPath, const CADsGroup& group,
                                                        const CStringArray& add, const CStringArray& remove) {
  LOG_INFO("Updating group '%s' and associate to groups in '%s'...", Text(group.m_commonName), Text(containerPath));
  if (add.IsEmpty() && remove.IsEmpty()) {
    LOG_INFO("group '%s', nothing to do.", Text(group.m_commonName));
    return TRUE;
  }
  CString path = MakeChildPath(containerPath, group.m_commonName, "CN");
  if (!RemoveFromGroups(path, remove) || !AddToGroups(path, add)) return FALSE;
  LOG_INFO("group '%s' with successfully updated.", Text(group.m_commonName));
  return TRUE;
}

// --- Creation and deletion ---

BOOL CActiveDirectoryServices::CreateObject(const CString& containerPath, const CString& rdn,
                                            const CADsAttrInfo& attributes, const char* failureLine,
                                            const CString& name) {
  CLdapConnection container(ADS_LOG_OBJECT);
  if (!Open(container, containerPath, kGetting)) {
    LOG_ERROR("unable to get directory object '%s' (%s)", Text(containerPath), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  if (Fails(container.Add(rdn, attributes.GetEntries()))) {
    LOG_ERROR(failureLine, Text(name), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  return TRUE;
}

// The account name is set to the same text as the common name. No group type is sent, so the
// directory applies its default; UpdateGroup can set it afterwards.
BOOL CActiveDirectoryServices::CreateGroup(const CString& containerPath, const CString& name) {
  LOG_INFO("Adding a new group CN='%s' in '%s'...", Text(name), Text(containerPath));
  CADsAttrInfo attributes;
  attributes.Add("objectClass", "group");
  attributes.Add("sAMAccountName", name);
  // Escaped only in the DN, where a comma in the name would otherwise start a new component; the
  // attribute value above keeps the plain text.
  if (!CreateObject(containerPath, "CN=" + EscapeDNValue(name), attributes, "unable to create group '%s' (%s)", name))
    return FALSE;
  LOG_INFO("group CN='%s' in %s successfully created.", Text(name), Text(containerPath));
  return TRUE;
}

// Needs no account name, since an organizational unit is not an account; its naming attribute is
// "OU" instead of "CN".
BOOL CActiveDirectoryServices::CreateOU(const CString& containerPath, const CString& name) {
  LOG_INFO("Adding a new OU CN='%s' in '%s'...", Text(name), Text(containerPath));
  CADsAttrInfo attributes;
  attributes.Add("objectClass", "organizationalUnit");
  if (!CreateObject(containerPath, "OU=" + EscapeDNValue(name), attributes, "unable to create ou '%s' (%s)", name))
    return FALSE;
  LOG_INFO("OU CN='%s' in %s successfully created.", Text(name), Text(containerPath));
  return TRUE;
}

// Creates the account without a password; SetPassword is a separate call on the finished object.
BOOL CActiveDirectoryServices::CreateUser(const CString& containerPath, const CADsUser& user) {
  const CString& name = user.m_commonName;
  CString rdn = "CN=" + EscapeDNValue(name);
  LOG_INFO("Adding a new user CN='%s' (Lastname=%s,Firstname=%s,PrincipalName=%s) in '%s'...", Text(name),
           Text(user.m_lastName), Text(user.m_firstName), Text(user.m_userPrincipalName), Text(containerPath));
  // The account name is required here as it is in UpdateUser. AddUserAttributes would silently
  // leave an empty one out, so the check has to be made before it.
  if (user.m_logonName.IsEmpty()) {
    m_lastResult = E_ADS_BAD_PARAMETER;
    LOG_ERROR("unable to create user '%s' (%s)", Text(name), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  CADsAttrInfo attributes;
  AddUserAttributes(attributes, user, true);
  LogEntries(attributes);
  CLogger* log = ADsLog(ADS_LOG_SERVICES);
  // Tested once around the loop, so the texts are not built when tracing is off.
  if (log && log->GetLevel() >= PRIORITY_TRACE)
    for (const ADS_ATTR_INFO& entry : attributes.GetEntries())
      log->Trace("Attribute:%s", Text(GetADsAttrInfoText(entry)));
  LOG_DEBUG("Creating object '%s' in '%s'...", Text(rdn), Text(containerPath));
  if (!CreateObject(containerPath, rdn, attributes, "unable to create user '%s' (%s)", name)) return FALSE;
  LOG_INFO("user CN='%s' in %s successfully created.", Text(name), Text(containerPath));
  return TRUE;
}

// Makes the group list exact: whatever memberships the object has are removed before the given
// ones are added. If the removal fails, nothing is added.
BOOL CActiveDirectoryServices::AssociateNew(const CString& containerPath, const CString& commonName,
                                            const char* objectClass, const CStringArray& groups) {
  CString path = MakeChildPath(containerPath, commonName, "CN");
  return RemoveFromAllGroups(path, objectClass) && AddToGroups(path, groups);
}

// When the association fails the result is FALSE, but the group has been created and stays in the
// directory.
BOOL CActiveDirectoryServices::CreateGroupAndAssociate(const CString& containerPath, const CADsGroup& group,
                                                       const CStringArray& groups) {
  LOG_INFO("Creating group '%s' and associate to groups in '%s'...", Text(group.m_commonName), Text(containerPath));
  if (!CreateGroup(containerPath, group.m_commonName)) return FALSE;
  if (!AssociateNew(containerPath, group.m_commonName, "group", groups)) return FALSE;
  LOG_INFO("group '%s' with successfully created.", Text(group.m_commonName));
  return TRUE;
}

// As with groups, a failed association does not remove the new user.
BOOL CActiveDirectoryServices::CreateUserAndAssociate(const CString& containerPath, const CADsUser& user,
                                                      const CStringArray& groups) {
  LOG_INFO("Creating user '%s' and associate to groups in '%s'...", Text(user.m_commonName), Text(containerPath));
  if (!CreateUser(containerPath, user)) return FALSE;
  if (!AssociateNew(containerPath, user.m_commonName, "user", groups)) return FALSE;
  LOG_INFO("user '%s' successfully created.", Text(user.m_commonName));
  return TRUE;
}

// Common part of the three deletions below. In lines, type is the naming attribute; start and end
// are log formats for name and container, failure is one for name and error text.
BOOL CActiveDirectoryServices::DeleteObject(const CString& containerPath, const CString& name,
                                            const DeleteLines& lines) {
  LOG_INFO(lines.start, Text(name), Text(containerPath));
  CLdapConnection container(ADS_LOG_OBJECT);
  if (!Open(container, containerPath, kGetting)) {
    LOG_ERROR("unable to get directory object '%s' (%s)", Text(containerPath), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  CString rdn = CString(lines.type) + "=" + EscapeDNValue(name);
  // The container's DN may be empty, in which case a joining comma would leave a malformed name.
  // Otherwise "CN=Ann" and "OU=A,DC=corp" give "CN=Ann,OU=A,DC=corp".
  CString dn = container.GetDN().IsEmpty() ? rdn : rdn + "," + container.GetDN();
  if (Fails(container.Delete(dn))) {
    LOG_ERROR(lines.failure, Text(name), Text(ErrorText(m_lastResult)));
    return FALSE;
  }
  LOG_INFO(lines.end, Text(name), Text(containerPath));
  return TRUE;
}

// The object's class is not checked: this and DeleteUser address the same DN for a given name and
// differ only in their log lines.
BOOL CActiveDirectoryServices::DeleteGroup(const CString& containerPath, const CString& name) {
  static const DeleteLines lines = {"CN", "Deleting group DN='%s' in %s...", "unable to delete group DN='%s' (%s)",
                                    "group DN='%s' in %s successfully deleted."};
  return DeleteObject(containerPath, name, lines);
}

// Here the type matters, as "OU=Sales" and "CN=Sales" are different objects.
BOOL CActiveDirectoryServices::DeleteOU(const CString& containerPath, const CString& name) {
  static const DeleteLines lines = {"OU", "Deleting ou DN='%s' in %s...", "unable to delete ou DN='%s' (%s)",
                                    "ou DN='%s' in %s successfully deleted."};
  return DeleteObject(containerPath, name, lines);
}

BOOL CActiveDirectoryServices::DeleteUser(const CString& containerPath, const CString& name) {
  static const DeleteLines lines = {"CN", "Deleting user CN='%s' in %s...", "unable to delete user DN='%s' (%s)",
                                    "user CN='%s' in %s successfully deleted."};
  return DeleteObject(containerPath, name, lines);
}
