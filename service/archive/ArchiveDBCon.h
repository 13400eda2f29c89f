// The print service's connection to its archive database: the five TROVANELARC_ tables (checked,
// created or upgraded after every connect), the identifier counters, the parameters, and the
// operations on documents, owners, servers and the owners' mobile-device slots.
//
// The class does not serialise its operations and its last error is shared: callers run a whole
// operation, the reading of the last error included, under one process-wide archive lock. Every value
// from a record or a caller is a bound parameter; only table and column names, column types and the
// dialect's date-time texts are written into SQL text. Identifiers are drawn with a conditional
// update, so print services sharing one database never draw the same one.
//
// ArchiveDBCon.cpp: connection, schema, counters, parameters; ArchiveDBConDocuments.cpp: documents;
// ArchiveDBConOwners.cpp: owners, devices and servers.
#pragma once

#include <functional>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/odbc/Connection.h"
#include "productcommon/common/ArchiveFileInfos.h"
#include "productcommon/common/ArchiveOwner.h"

class CArchiveStatement;

#define ARCHIVE_LOG(priority, ...) LOG_IF_ENABLED(CArchiveDBCon::Log(), priority, __VA_ARGS__)

class CArchiveDBCon : public ODBC::CConnection {
 public:
  CArchiveDBCon();

  static CLogger* Log();

  // Connection (the password is never logged).
  BOOL StartConnection(const CString& dataSource, const CString& user, const CString& password);
  BOOL StopConnection();
  BOOL TestConnection(const CString& dataSource, const CString& user, const CString& password, CString& version);

  // Schema and versions.
  BOOL CheckSchema();
  BOOL GetSchemaVersion(UINT& version);
  BOOL DropSchema(BOOL clearOnly, BOOL force);
  BOOL ClearDatabase();
  BOOL IsSchemaMissing();

  // Identifier counters: -1 (all bits set) when none can be read or drawn.
  DWORD GetNextOID(const CString& objectName);
  DWORD NewOID(const CString& objectName);
  // The same, with within(identifier) run in the counter's transaction: the counter moves on only
  // together with what within writes, and a failed within uses up no identifier.
  DWORD NewOID(const CString& objectName, const std::function<BOOL(DWORD)>& within);
  BOOL AddOID(const CString& objectName);

  // A batch: every write from BeginBatch to EndBatch is one transaction (opened by the first write),
  // committed (commit TRUE) or rolled back whole. Inside it a counter that another process moved or
  // holds fails the draw at once (a read again would see the transaction's own snapshot), so the
  // batch is rolled back and run again.
  BOOL BeginBatch();
  BOOL EndBatch(BOOL commit);
  // The last batch failed on a counter another process moved or held: worth running again.
  BOOL BatchConflicted() const { return m_conflict; }
  BOOL InitOIDs(UINT version);

  // Parameters.
  BOOL AddParam(const CString& name, const CString& value);
  BOOL GetParam(const CString& name, CString& value);
  int GetParamInt(const CString& name);
  BOOL GetParamUInt(const CString& name, UINT& number);
  BOOL UpdateParam(const CString& name, const CString& value);
  BOOL UpdateParamUInt(const CString& name, UINT number);

  // Documents.
  BOOL AddDocument(CArchiveFileInfos& record);
  BOOL DeleteDocument(const CString& sid, DWORD documentId);
  BOOL GetDocument(const CString& sid, DWORD documentId, CArchiveFileInfos& record);
  BOOL GetDocuments(const CString& sid, CArchiveFileInfosArray& records);
  // The condition holds one "?" per value, bound in order.
  BOOL SelectDocuments(CArchiveFileInfosArray& records, const CString& condition, std::initializer_list<long long> values);
  BOOL ReadDocuments(CArchiveFileInfosArray& records, CArchiveStatement& statement, const CString& sql);

  // Owners and their devices.
  DWORD GetOwnerId(const CString& sid, const CString& ownerName, BOOL create, CString* lastLogin = nullptr);
  DWORD GetOwnerIdByName(const CString& sid, const CString& ownerName, BOOL create);
  BOOL AddOwner(const CString& sid, const CString& ownerName, DWORD& ownerId);
  BOOL GetOwners(CArchiveOwners& owners, const CString& sid, const CString& ownerName, CString& error);
  BOOL GetOwner(CArchiveOwner& owner, const CString& sid, const CString& ownerName, CString& error);
  BOOL GetOwnerDevices(const CString& sid, CArchiveOwner::CDevices& devices, WORD& languageId);
  BOOL RegisterDevice(const CString& sid, const CString& ownerName, const CString& os, const CString& deviceId,
                      WORD languageId, DWORD& ownerId, CString& lastLogin, CArchiveOwner::CDevices& devices);
  BOOL UnregisterDevice(const CString& sid, const CString& ownerName, const CString& deviceId);
  BOOL CheckDevice(const CString& sid, const CString& os, const CString& deviceId, BOOL& registered,
                   CArchiveOwner::CDevices& devices, CString& error, BOOL allowAdd);
  BOOL UpdateDeviceSlot(const CString& sid, UINT slot, const CString& os, const CString& deviceId);
  BOOL ClearDeviceSlot(DWORD ownerId, UINT slot, CString& error);
  BOOL SetLastLogin(const CString& sid, WORD languageId);

  // Servers.
  DWORD GetServerId(const CString& serverName, BOOL create);
  BOOL AddServer(const CString& serverName, DWORD& serverId);

 private:
  // The "TROVANELARC_%" tables of this database; FALSE when the listing fails.
  BOOL ListArchiveTables(ODBC::CTablesDesc& tables);
  // The version-1 tables the database lacks, then SCHEMAVERS "1" (written over a version row of 0).
  BOOL CreateTables(const ODBC::CTablesDesc& existing, BOOL versionRow);
  BOOL UpgradeToV2();
  // ALTER TABLE ... ADD of each column the table lacks.
  BOOL AddMissingColumns(const CString& table, const std::pair<CString, CString>* columns, int count);
  // Runs a statement; its error goes into the last error as "execute query msg:%s".
  BOOL RunStatement(CArchiveStatement& statement, const CString& sql, SQLLEN* rowCount = nullptr);
  // The id in column 1 of a one-value query on the text key, or -1.
  DWORD SelectId(const CString& sql, const CString& key, const char* logFormat);
  CString TypeText(int type, int size) const { return GetDataTypes().GetTypeText(type, size); }
  // Commits or rolls back, then auto-commit again; a commit that failed is rolled back first, so that
  // turning auto-commit on never commits what was reported as not stored.
  BOOL EndTransaction(BOOL commit);

  BOOL m_batch = FALSE;
  BOOL m_batchOpen = FALSE;  // the batch has written: its transaction is open
  BOOL m_conflict = FALSE;
};
