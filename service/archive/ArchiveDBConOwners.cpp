// Owners (found by SID) with their ten device slots, and servers (found by name).
#include "commonlibcpp/base/DateTime.h"
#include "service/archive/ArchiveDBCon.h"
#include "service/archive/ArchiveStatement.h"

namespace {

// The one "no id" value of this file: the lookups return it for a missing row, and the results of
// SelectId and NewOID are compared with it. No real row may therefore carry the id 4294967295.
const DWORD kNoId = static_cast<DWORD>(-1);

// The result columns of the owner query, in its order; the ten slots follow.
const CArchiveStatement::TextColumn kOwnerColumns[] = {
    {"ownerId", 20},     {"ownerName", 255},  {"SID", 255},        {"langId", 20},      {"creationDate", 255},
    {"lastLogin", 255},  {"deviceid0", 255},  {"deviceid1", 255},  {"deviceid2", 255},  {"deviceid3", 255},
    {"deviceid4", 255},  {"deviceid5", 255},  {"deviceid6", 255},  {"deviceid7", 255},  {"deviceid8", 255},
    {"deviceid9", 255}};

// A slot text "os@@id@@last connection"; fewer than two parts leave the slot free.
CArchiveOwner::CDevice DeviceOfSlot(UINT slot, const CString& text) {
  // The slot name is filled in before the text is looked at, so a free slot still says which
  // column it stands for.
  CArchiveOwner::CDevice device;
  device.SlotName.Format("deviceid%u", slot);
  CStringArray parts;
  // Cuts the text at each "@@". For "a@@b@@c" the marks are found at 1 and 4, giving parts that
  // start at 0, 3 and 6. The part after the last mark is added before the loop ends, so an empty
  // text gives one empty part and the slot counts as free.
  for (int start = 0;;) {
    int at = text.Find("@@", start);
    parts.Add(text.Mid(start, at < 0 ? text.GetLength() - start : at - start));
    if (at < 0) break;
    start = at + 2;
  }
  if (parts.GetSize() >= 2) {
    device.OS = parts[0];
    device.DeviceId = parts[1];
  }
  // The third part is optional, and parts after it are ignored.
  if (parts.GetSize() >= 3) device.LastConnection = parts[2];
  return device;
}

// Column numbers start at 1 and follow the SELECT list in GetOwners and the order of
// kOwnerColumns. A column added or moved in one of the three must change in all of them.
CArchiveOwner OwnerOfRow(const CArchiveStatement& statement) {
  CArchiveOwner owner;
  owner.OwnerId = CArchiveFileInfos::DecimalValue(statement.Text(1));
  owner.OwnerName = statement.Text(2);
  owner.SID = statement.Text(3);
  WORD language = static_cast<WORD>(CArchiveFileInfos::DecimalValue(statement.Text(4)));
  // A language of 0 is handed on as 0xFFFF. AddOwner writes no LANGID; SetLastLogin is what stores
  // one.
  owner.LanguageId = language == 0 ? 0xFFFF : language;
  owner.CreationDate = statement.Text(5);
  owner.LastLogin = statement.Text(6);
  // Slot 0 is column 7 and slot 9 is column 16. Free slots are added too, so an index in Devices
  // equals the number in the DEVICEID column name; CheckDevice and UnregisterDevice rely on that
  // when they write a slot back.
  for (UINT slot = 0; slot < 10; ++slot) owner.Devices.Add(DeviceOfSlot(slot, statement.Text(7 + static_cast<int>(slot))));
  return owner;
}

}  // namespace

// Looks the owner up by SID and, if create is set, adds a missing one under the given name. A
// result of kNoId means either a failure or, without create, an unknown SID. lastLogin is written
// only when a row was found, so for a newly added owner the caller's text stays as it was.
DWORD CArchiveDBCon::GetOwnerId(const CString& sid, const CString& ownerName, BOOL create, CString* lastLogin) {
  ARCHIVE_LOG(PRIORITY_DEBUG, "Getting owner id for SID:%s [%s]...", sid.GetString(), ownerName.GetString());
  DWORD id = kNoId;
  {
    // The inner block ends this statement's life before AddOwner runs one of its own.
    const CString sql = "SELECT OWNERID, LASTLOGIN FROM TROVANELARC_OWNER WHERE SID = ?";
    // Built on the connection, not on the bare handle, to use the handle kept prepared for this
    // text. Run must be given the same text.
    CArchiveStatement statement(*this, sql);
    statement.AddText(sid);
    if (!statement.Run(sql)) {
      m_lastError.Format("Error occured while getting owner from SID (%s)", statement.Error().GetString());
      ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
      // Leaves at once even when create is set: a failed query says nothing about whether the
      // owner exists, and going on could add a second row for the same SID.
      return kNoId;
    }
    const CArchiveStatement::TextColumn columns[] = {{"id", 20}, {"lastLoginDate", 40}};
    if (!statement.BindTexts(columns, 2, m_lastError)) {
      ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
      return kNoId;
    }
    if (Succeeded(statement.FetchRow())) {
      id = CArchiveFileInfos::DecimalValue(statement.Text(1));
      ARCHIVE_LOG(PRIORITY_DEBUG, " OwnerID:%s, LastLogin:%s", statement.Text(1).GetString(),
                  statement.Text(2).GetString());
      if (lastLogin) *lastLogin = statement.Text(2);
    }
  }
  ARCHIVE_LOG(PRIORITY_DEBUG, " No owner for '%s/%u'. AddIfNotExists:%d", ownerName.GetString(),
              static_cast<unsigned>(id), create);
  if (id == kNoId && create && !AddOwner(sid, ownerName, id)) return kNoId;
  return id;
}

// The name alone decides the match; the SID is used only for the row that AddOwner inserts. An
// owner already stored under this name is returned even if its SID differs.
DWORD CArchiveDBCon::GetOwnerIdByName(const CString& sid, const CString& ownerName, BOOL create) {
  ARCHIVE_LOG(PRIORITY_DEBUG, "Getting owner id for name:%s {%s}...", ownerName.GetString(), sid.GetString());
  DWORD id = SelectId("SELECT OWNERID FROM TROVANELARC_OWNER WHERE OWNERNAME = ?", ownerName, "OwnerID:%s");
  if (id == kNoId && create && !AddOwner(sid, ownerName, id)) return kNoId;
  return id;
}

// Draws a new id, then inserts the row. ownerId is written only after the insert succeeded, so on
// failure the caller still holds its kNoId. The row starts without a language, a last login or
// devices.
BOOL CArchiveDBCon::AddOwner(const CString& sid, const CString& ownerName, DWORD& ownerId) {
  ARCHIVE_LOG(PRIORITY_INFO, "Adding a new owner '%s' {%s}...", ownerName.GetString(), sid.GetString());
  DWORD id = NewOID("OWNER");
  if (id == kNoId) return FALSE;
  CArchiveStatement statement(GetHandle());
  // The values must be added in the order of the question marks: id, name, SID. The creation date
  // is no parameter, because GetDate supplies a piece of SQL that goes into the statement text.
  statement.AddNumber(id);
  statement.AddText(ownerName);
  statement.AddText(sid);
  if (!statement.Run(FormatString("INSERT INTO TROVANELARC_OWNER (OWNERID, OWNERNAME, SID, CREATIONDATE) VALUES "
                                  "(?, ?, ?, %s)",
                                  GetDate(CDateTime()).GetString()))) {
    m_lastError.Format("Error occured while adding owner '%s' (%s)", ownerName.GetString(),
                       statement.Error().GetString());
    ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
    return FALSE;
  }
  ownerId = id;
  ARCHIVE_LOG(PRIORITY_INFO, "Owner '%s' added successfully.", ownerName.GetString());
  return TRUE;
}

// An empty sid or ownerName drops that condition, and with both empty every owner is read. Rows
// are appended to owners without clearing it first. Finding no row is still TRUE, with a text left
// in error, so callers have to look at the size of the list.
BOOL CArchiveDBCon::GetOwners(CArchiveOwners& owners, const CString& sid, const CString& ownerName, CString& error) {
  CString sql = "SELECT OWNERID, OWNERNAME, SID, LANGID, CREATIONDATE, LASTLOGIN, DEVICEID0, DEVICEID1, DEVICEID2, "
                "DEVICEID3, DEVICEID4, DEVICEID5, DEVICEID6, DEVICEID7, DEVICEID8, DEVICEID9 FROM TROVANELARC_OWNER";
  CArchiveStatement statement(GetHandle());
  // Holds the word that must precede the name condition. A name alone gives " WHERE OWNERNAME =
  // ?", both give " WHERE SID = ? AND OWNERNAME = ?". Each value is added right after its question
  // mark, which keeps the two orders equal.
  const char* joint = " WHERE ";
  if (!sid.IsEmpty()) {
    sql += " WHERE SID = ?";
    statement.AddText(sid);
    joint = " AND ";
  }
  if (!ownerName.IsEmpty()) {
    sql += FormatString("%sOWNERNAME = ?", joint);
    statement.AddText(ownerName);
  }
  if (!statement.Run(sql)) {
    error.Format("Error occured while checking registered DeviceId for {%s} (%s)", sid.GetString(),
                 statement.Error().GetString());
    ARCHIVE_LOG(PRIORITY_ERROR, "%s", error.GetString());
    return FALSE;
  }
  ARCHIVE_LOG(PRIORITY_DEBUG, "Fetching value...");
  // Runs once per fetched row. The next fetch overwrites the column buffers, so OwnerOfRow has to
  // copy the texts out here.
  auto onRow = [&]() {
    ARCHIVE_LOG(PRIORITY_DEBUG, " Fetching deviceIds for SID '%s'", statement.Text(3).GetString());
    owners.Add(OwnerOfRow(statement));
  };
  // The 16 is the length of kOwnerColumns and of the SELECT list: six owner columns and ten slots.
  if (statement.ReadRows(kOwnerColumns, 16, sql, onRow, m_lastError, error)) return TRUE;
  // A binding failure leaves its text in the last error, a fetch failure in the error text.
  ARCHIVE_LOG(PRIORITY_ERROR, "%s", error.IsEmpty() ? m_lastError.GetString() : error.GetString());
  return FALSE;
}

BOOL CArchiveDBCon::GetOwner(CArchiveOwner& owner, const CString& sid, const CString& ownerName, CString& error) {
  // Without this check GetOwners would drop both conditions and an arbitrary first owner would be
  // returned.
  if (sid.IsEmpty() && ownerName.IsEmpty()) {
    error = "Mandatory SID or Ownername not provided";
    return FALSE;
  }
  CArchiveOwners owners;
  if (!GetOwners(owners, sid, ownerName, error)) return FALSE;
  if (owners.GetSize() == 0) {
    CString wanted;
    if (!sid.IsEmpty()) wanted += "SID:" + sid;
    if (!ownerName.IsEmpty()) wanted += "UserName:" + ownerName;
    error.Format("No any user found matching '%s'", wanted.GetString());
    return FALSE;
  }
  // The query has no ORDER BY, so if several rows match, the database decides which one comes
  // first.
  owner = owners[0];
  return TRUE;
}

// Reads by SID alone and returns all ten slots, free ones included. devices and languageId change
// only on success; languageId is 0xFFFF if the stored language is 0.
BOOL CArchiveDBCon::GetOwnerDevices(const CString& sid, CArchiveOwner::CDevices& devices, WORD& languageId) {
  CArchiveOwner owner;
  CString error;
  if (!GetOwner(owner, sid, CString(), error)) {
    // GetOwner reports through its error argument, while callers of this method read the last
    // error.
    m_lastError = error;
    return FALSE;
  }
  languageId = owner.LanguageId;
  devices.RemoveAll();
  devices = owner.Devices;
  return TRUE;
}

// Writes the text that DeviceOfSlot takes apart again, stamped with the current time. The slot
// becomes part of the column name, which cannot be a bound parameter, so it must lie between 0 and
// 9: slot 3 updates DEVICEID3.
BOOL CArchiveDBCon::UpdateDeviceSlot(const CString& sid, UINT slot, const CString& os, const CString& deviceId) {
  ARCHIVE_LOG(PRIORITY_INFO, "Adding a new DeviceId(%u) for {%s} : '[%s]%s'...", slot, sid.GetString(), os.GetString(),
              deviceId.GetString());
  CArchiveStatement statement(GetHandle());
  statement.AddText(FormatString("%s@@%s@@%s", os.GetString(), deviceId.GetString(), CDateTime().Format(12).GetString()));
  statement.AddText(sid);
  if (!statement.Run(FormatString("UPDATE TROVANELARC_OWNER SET DEVICEID%u = ? WHERE SID = ?", slot))) {
    m_lastError.Format("Error occured while updating DeviceId for {%s} (%s)", sid.GetString(),
                       statement.Error().GetString());
    ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
    return FALSE;
  }
  ARCHIVE_LOG(PRIORITY_INFO, "New DeviceId(%u) for {%s} registered sucessfully", slot, sid.GetString());
  return TRUE;
}

// The return value says whether the check could be carried out, and registered says what it found.
// TRUE with registered FALSE therefore means an unknown device that allowAdd did not permit to be
// added.
BOOL CArchiveDBCon::CheckDevice(const CString& sid, const CString& os, const CString& deviceId, BOOL& registered,
                                CArchiveOwner::CDevices& devices, CString& error, BOOL allowAdd) {
  ARCHIVE_LOG(PRIORITY_DEBUG, "Checking deviceId for {%s} : '[%s]%s'...", sid.GetString(), os.GetString(),
              deviceId.GetString());
  WORD language = 0;
  if (!GetOwnerDevices(sid, devices, language)) {
    error = m_lastError;
    return FALSE;
  }
  int freeSlot = -1;
  // All slots are searched before a free one is used. If slot 2 is free and slot 5 holds the
  // device, stopping at slot 2 would register it twice.
  for (int slot = 0; slot < devices.GetSize(); ++slot) {
    const CArchiveOwner::CDevice& device = devices[slot];
    if (device.DeviceId.IsEmpty()) {
      if (freeSlot < 0) freeSlot = slot;
      continue;
    }
    // OS and id must both match, so the same id under another OS is a different device with a slot
    // of its own.
    if (device.OS == os && device.DeviceId == deviceId) {
      registered = TRUE;
      ARCHIVE_LOG(PRIORITY_INFO, "DeviceId '[%s]%s (index:%u)' already registered for {%s}, updating last connection date...",
                  os.GetString(), deviceId.GetString(), static_cast<unsigned>(slot), sid.GetString());
      // Rewrites the same slot only to renew its time. The device counts as registered whatever
      // this update returns.
      UpdateDeviceSlot(sid, static_cast<UINT>(slot), os, deviceId);
      return TRUE;
    }
  }
  if (!allowAdd) {
    registered = FALSE;
    error.Format("DeviceId '[%s]%s' not registered yet for {%s}", os.GetString(), deviceId.GetString(), sid.GetString());
    ARCHIVE_LOG(PRIORITY_WARN, "%s", error.GetString());
    return TRUE;
  }
  if (freeSlot < 0) {
    error.Format("No more DeviceId free for {%s}", sid.GetString());
    return FALSE;
  }
  ARCHIVE_LOG(PRIORITY_DEBUG, "DeviceId %u free for {%s}", static_cast<unsigned>(freeSlot), sid.GetString());
  registered = UpdateDeviceSlot(sid, static_cast<UINT>(freeSlot), os, deviceId);
  if (!registered) return FALSE;
  // Read again so that the caller's list shows the slot just filled, with its stored time.
  GetOwnerDevices(sid, devices, language);
  return TRUE;
}

// Stores the login time and the language together; GetOwnerId later returns this time as
// lastLogin.
BOOL CArchiveDBCon::SetLastLogin(const CString& sid, WORD languageId) {
  ARCHIVE_LOG(PRIORITY_INFO, "Setting lastLogin and langid for {%s}/%u...", sid.GetString(),
              static_cast<unsigned>(languageId));
  CArchiveStatement statement(GetHandle());
  statement.AddNumber(languageId);
  statement.AddText(sid);
  if (!statement.Run(FormatString("UPDATE TROVANELARC_OWNER SET LASTLOGIN = %s, LANGID = ? WHERE SID = ?",
                                  GetCurrentDate(FALSE).GetString()))) {
    m_lastError.Format("Error occured while setting lastLogin for {%s} (%s)", sid.GetString(),
                       statement.Error().GetString());
    ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
    return FALSE;
  }
  ARCHIVE_LOG(PRIORITY_INFO, "Last login for {%s} set sucessfully", sid.GetString());
  return TRUE;
}

// The order of the steps matters. The owner row must exist before CheckDevice can read its slots,
// and lastLogin must be read before SetLastLogin replaces it, so the caller gets the previous
// login. Nothing here takes back earlier steps when a later one fails; a repeated call finds the
// owner and device already there and goes on.
BOOL CArchiveDBCon::RegisterDevice(const CString& sid, const CString& ownerName, const CString& os,
                                   const CString& deviceId, WORD languageId, DWORD& ownerId, CString& lastLogin,
                                   CArchiveOwner::CDevices& devices) {
  ARCHIVE_LOG(PRIORITY_INFO, "Registering deviceId for {%s} (%s) : '[%s]%s' (LangId:%u)...", sid.GetString(),
              ownerName.GetString(), os.GetString(), deviceId.GetString(), static_cast<unsigned>(languageId));
  ownerId = GetOwnerId(sid, ownerName, TRUE, &lastLogin);
  if (ownerId == kNoId) {
    m_lastError.Format("Unable to get owner ID for {%s}. Please refer this error to your administrator",
                       sid.GetString());
    return FALSE;
  }
  BOOL registered = FALSE;
  CString error;
  if (!CheckDevice(sid, os, deviceId, registered, devices, error, TRUE)) {
    m_lastError.Format("Unable to add deviceId for {%s} (%s)", sid.GetString(), error.GetString());
    return FALSE;
  }
  // With allowAdd set, CheckDevice returns TRUE only for a registered device, so this is a second
  // guard.
  if (!registered) {
    m_lastError.Format("Unable to register a new deviceId for {%s}", sid.GetString());
    return FALSE;
  }
  if (!SetLastLogin(sid, languageId)) {
    m_lastError.Format("Unable to set lastLogin for {%s}", sid.GetString());
    return FALSE;
  }
  return TRUE;
}

// A NULL slot reads back as an empty text, which DeviceOfSlot turns into a free slot that
// CheckDevice can fill again.
BOOL CArchiveDBCon::ClearDeviceSlot(DWORD ownerId, UINT slot, CString& error) {
  CArchiveStatement statement(GetHandle());
  statement.AddNumber(ownerId);
  if (statement.Run(FormatString("UPDATE TROVANELARC_OWNER SET DEVICEID%u = NULL WHERE OWNERID = ?", slot))) return TRUE;
  error = statement.Error();
  return FALSE;
}

// Clears the first slot that holds this id, whatever its OS, and stops there. An id found in no
// slot is a failure.
BOOL CArchiveDBCon::UnregisterDevice(const CString& sid, const CString& ownerName, const CString& deviceId) {
  ARCHIVE_LOG(PRIORITY_INFO, "Unegistering deviceId for {%s} (%s) : '%s'...", sid.GetString(), ownerName.GetString(),
              deviceId.GetString());
  // An unknown SID gets no owner row: there is nothing to unregister.
  DWORD ownerId = GetOwnerId(sid, ownerName, FALSE);
  if (ownerId == kNoId) {
    m_lastError.Format("Unable to get owner ID for {%s}. Please refer this error to your administrator",
                       sid.GetString());
    return FALSE;
  }
  CArchiveOwner::CDevices devices;
  WORD language = 0;
  if (!GetOwnerDevices(sid, devices, language)) return FALSE;
  for (int slot = 0; slot < devices.GetSize(); ++slot) {
    // Free slots are skipped explicitly: an empty deviceId would otherwise match the first of them
    // and be reported as unregistered.
    if (devices[slot].DeviceId.IsEmpty() || devices[slot].DeviceId != deviceId) continue;
    CString error;
    if (!ClearDeviceSlot(ownerId, static_cast<UINT>(slot), error)) {
      m_lastError.Format("Error occured while unregistering deviceId '%s' for {%s} (%s)", deviceId.GetString(),
                         sid.GetString(), error.GetString());
      ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
      return FALSE;
    }
    ARCHIVE_LOG(PRIORITY_INFO, "deviceId '%s' unregistered for {%s} {%s}.", deviceId.GetString(), sid.GetString(),
                ownerName.GetString());
    return TRUE;
  }
  m_lastError.Format("Unable to get device index for DeviceId '%s' and for {%s}", deviceId.GetString(),
                     sid.GetString());
  return FALSE;
}

// Returns the id stored for the name, or adds the server if create is set; kNoId if neither gives
// one.
DWORD CArchiveDBCon::GetServerId(const CString& serverName, BOOL create) {
  ARCHIVE_LOG(PRIORITY_DEBUG, "Getting server id for name:%s...", serverName.GetString());
  DWORD id = SelectId("SELECT SERVERID FROM TROVANELARC_SERVER WHERE SERVERNAME = ?", serverName, "ServerID:%s");
  if (id == kNoId && create && !AddServer(serverName, id)) return kNoId;
  return id;
}

// Works like AddOwner: serverId is written only once the row is in.
BOOL CArchiveDBCon::AddServer(const CString& serverName, DWORD& serverId) {
  ARCHIVE_LOG(PRIORITY_INFO, "Adding a new server '%s'...", serverName.GetString());
  DWORD id = NewOID("SERVER");
  if (id == kNoId) return FALSE;
  CArchiveStatement statement(GetHandle());
  statement.AddNumber(id);
  statement.AddText(serverName);
  if (!statement.Run(FormatString("INSERT INTO TROVANELARC_SERVER (SERVERID, SERVERNAME, CREATIONDATE) VALUES (?, ?, %s)",
                                  GetDate(CDateTime()).GetString()))) {
    m_lastError.Format("Error occured while adding server '%s' (%s). ", serverName.GetString(),
                       statement.Error().GetString());
    ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
    return FALSE;
  }
  serverId = id;
  ARCHIVE_LOG(PRIORITY_INFO, "Server '%s' added successfully.", serverName.GetString());
  return TRUE;
}
