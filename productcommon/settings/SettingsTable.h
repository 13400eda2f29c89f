// The one list of the product's settings. Every member of every setting (Settings.h) is generated
// from it, so a key, a location, a value name, a kind or a default is written here and nowhere else.
//
// A row: X(K, location, "registry value name", kind, default, shape, flags)
//   K         the JSON key; it names the members (RegGetHKLM<K>, JSonAddHKLM<K> ...)
//   location  Root, Archive, Mon, Svc or Thin: Software\Brevok\Trovanel and its four sub-keys
//   kind      String (CString), Bool (BOOL), Dword (DWORD), Int (int), Word (WORD)
//   default   what every getter gives when the value is missing or unreadable; an expression,
//             worked out at each call (the helpers are in Settings.cpp)
//   shape     Plain: the usual members. NameFormat: the getters also take the flag that chooses
//             the default, and the JSON adder exists only with that flag. JSonAlias: a second JSON
//             key of the row before it (same value): JSON members and the from-JSON writer only.
//   flags     SETTING_SECRET: a stored secret, masked in every section sent to a console;
//             SETTING_LOCAL: no remote getter or setter over the service protocol.
//
// The secret defaults are empty: the installation writes their values (see docs/architecture.md).
#pragma once

// The flags are bits, so a row may combine them with | (both give 0x3), and code must test them
// with & rather than ==. They reach run-time code only through TSettingInfo::flags. The macros
// that generate the members ignore them: RegGetHKLM, JSonGet and JSonAddHKLM handle a marked
// setting like any other and give its stored text, so masking is up to the code that builds the
// section. Four rows carry this mark: the archive database password, the APNS certificate
// password, the Google authorization id and the PDF password.
#define SETTING_SECRET 0x1
// Only the NameFormat row has this mark; its plain getters can give placeholder text, and its
// addHKLM pointer is null. When editing the rows below, keep a comma inside a default within
// parentheses, as in InMachineFolder(a, b), or the preprocessor takes it as the next column. Every
// row but the last needs its closing backslash. A number default must fit its kind: 65535 is the
// largest Word and 4294967295 the largest Dword, which needs the u. The order of the rows sets the
// ESettingId numbers.
#define SETTING_LOCAL 0x2

// clang-format off
#define TROVANEL_SETTINGS(X) \
  X(TrovanelAlertFrom, Root, "AlertFrom", String, "", Plain, 0) \
  X(TrovanelAlertRecipientsList, Root, "AlertRecipientsList", String, "", Plain, 0) \
  X(TrovanelAlertSMTPServer, Root, "AlertSMTPServer", String, "", Plain, 0) \
  X(TrovanelAlertsType, Root, "AlertsType", Dword, 0, Plain, 0) \
  X(TrovanelCompressionLevel, Root, "SockZCompressionLevel", Int, -1, Plain, 0) \
  X(TrovanelInstallDir, Root, "TrovanelInstallDir", String, ProgramFolder(), Plain, 0) \
  X(TrovanelLanguage, Root, "TrovanelLanguage", Word, 65535, Plain, 0) \
  X(TrovanelMonDefaultPrinterDriverName, Root, "TrovanelMonDefaultPrinterDriverName", String, \
    "Lexmark C524 PS3(Trovanel-FR)", Plain, 0) \
  X(TrovanelMonEnableSpecialPorts, Root, "TrovanelMonEnableSpecialPorts", Bool, FALSE, Plain, 0) \
  X(TrovanelPortMonUsrBase, Root, "TrovanelPortMonUsrBase", Dword, 61800, Plain, 0) \
  X(TrovanelPortsBandwidthTable, Root, "TrovanelPortsBandwidthTable", String, "", Plain, 0) \
  X(TrovanelSimulXenDesktop, Root, "SimulXenDesktop", Bool, FALSE, Plain, 0) \
  X(TrovanelArcArchiveDir, Archive, "TrovanelArchiveDirectory", String, \
    InMachineFolder("var/lib/trovanel", "DocumentsArchiveDir"), Plain, 0) \
  X(TrovanelArcArchiveEnabled, Archive, "TrovanelArchiveEnabled", Bool, FALSE, Plain, 0) \
  X(TrovanelArcDBName, Archive, "TrovanelArchiveDBName", String, "TrovanelArchive", Plain, 0) \
  X(TrovanelArcDBPwdCrypted, Archive, "TrovanelArchiveDBPwd", String, "", Plain, SETTING_SECRET) \
  X(TrovanelArcDBUserCrypted, Archive, "TrovanelArchiveDBUser", String, "trovanelarc", Plain, 0) \
  X(TrovanelArcServerHostname, Archive, "TrovanelArchiveServerHostname", String, "localhost", Plain, 0) \
  X(TrovanelMonDebugMode, Mon, "TrovanelMonDebugMode", Bool, FALSE, Plain, 0) \
  X(TrovanelMonDevMode, Mon, "TrovanelMonDevMode", Bool, FALSE, Plain, 0) \
  X(TrovanelMonDumpResourcesUsage, Mon, "TrovanelMonDumpResourcesUsage", Bool, FALSE, Plain, 0) \
  X(TrovanelMonLogDir, Mon, "TrovanelMonLogDir", String, InMachineFolder("var/log/trovanel", "TrovanelMonLogDir"), \
    Plain, 0) \
  X(TrovanelMonLogMaxBackupIndex, Mon, "TrovanelMonLogMaxBackupIndex", Dword, 15, Plain, 0) \
  X(TrovanelMonLogMaxFileSize, Mon, "TrovanelMonLogMaxFileSize", Dword, 10000, Plain, 0) \
  X(TrovanelMonMaxBandWidth, Mon, "TrovanelMonMaxBandWidth", Dword, 0, Plain, 0) \
  X(TrovanelMonMaxTimeRemoteHostDown, Mon, "TrovanelMonMaxTimeRemoteHostDown", Dword, 21600, Plain, 0) \
  X(TrovanelMonUsrClientMaxRetry, Mon, "TrovanelMonUsrClientMaxRetry", Dword, 10, Plain, 0) \
  X(TrovanelMonWorkDir, Mon, "TrovanelMonWorkDir", String, InMachineFolder("var/lib/trovanel", "TrovanelMonWorkDir"), \
    Plain, 0) \
  X(TrovanelSvcAPIAuthenticationDisabled, Svc, "APIAuthenticationDisabled", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcAdministrationGroup, Svc, "TrovanelSvcAdministrationGroup", String, "trovanel-admin", Plain, 0) \
  X(TrovanelSvcAdministrationHosts, Svc, "TrovanelSvcAdministrationHosts", String, "", Plain, 0) \
  X(TrovanelSvcAuthentDNSDomain, Svc, "AuthentDNSDomain", String, "", Plain, 0) \
  X(TrovanelSvcAutoCreatedPrinterNameFormat, Svc, "TrovanelSvcAutoCreatedPrinterNameFormat", String, \
    "[Set in GetDefaultAutoCreatedPrinterNameFormat]", NameFormat, SETTING_LOCAL) \
  X(TrovanelSvcCheckPDFFilesToRemoveInterval, Svc, "TrovanelSvcCheckPDFFilesToRemoveInterval", Dword, 60, Plain, 0) \
  X(TrovanelSvcHalqordUnknownIdent, Svc, "TrovanelSvcHalqordUnknownIdent", String, "", Plain, 0) \
  X(TrovanelSvcDebugMode, Svc, "TrovanelSvcDebugMode", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcDiscoverDListenAddr, Svc, "TrovanelSvcDiscoverDListenAddr", String, "0.0.0.0:4558", Plain, 0) \
  X(TrovanelSvcDumpResourcesUsageInterval, Svc, "TrovanelSvcDumpResourcesUsageInterval", Dword, 4294967295u, \
    Plain, 0) \
  X(TrovanelSvcHTTPDFirstByteTimeout, Svc, "TrovanelSvcHTTPDFirstByteTimeout", Dword, 5, Plain, 0) \
  X(TrovanelSvcHTTPDMaxConnections, Svc, "TrovanelSvcHTTPDMaxConnections", Dword, 1000, Plain, 0) \
  X(TrovanelSvcLPDActivated, Svc, "TrovanelSvcLPDActivated", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcLPDListenAddr, Svc, "TrovanelSvcLPDListenAddr", String, "0.0.0.0:9100", Plain, 0) \
  X(TrovanelSvcLPDRedirectPrinter, Svc, "TrovanelSvcLPDRedirectPrinter", String, "", Plain, 0) \
  X(TrovanelSvcLogDir, Svc, "TrovanelSvcLogDir", String, InMachineFolder("var/log/trovanel", "TrovanelSvcLogDir"), \
    Plain, 0) \
  X(TrovanelSvcLogMaxBackupIndex, Svc, "TrovanelSvcLogMaxBackupIndex", Dword, 15, Plain, 0) \
  X(TrovanelSvcLogMaxFileSize, Svc, "TrovanelSvcLogMaxFileSize", Dword, 10000, Plain, 0) \
  X(TrovanelSvcMaxConnections, Svc, "TrovanelSvcMaxConnections", Dword, 1000, Plain, 0) \
  X(TrovanelSvcMaxConnectionsPerSource, Svc, "TrovanelSvcMaxConnectionsPerSource", Dword, 64, Plain, 0) \
  X(TrovanelSvcMobileServerAPNSClientCertificatePassword, Svc, "TrovanelMobileServerAPNSClientCertificatePassword", \
    String, "", Plain, SETTING_SECRET) \
  X(TrovanelSvcMobileServerAPNSClientCertificatePath, Svc, "TrovanelMobileServerAPNSClientCertificatePath", \
    String, InEnvFolder("MyTrovanelWorkDir", "_APNSClient.pem"), Plain, 0) \
  X(TrovanelSvcMobileServerDebugMode, Svc, "TrovanelMobileServerDebugMode", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcMobileServerEnableAdminRequests, Svc, "TrovanelMobileServerEnableAdminRequests", Bool, FALSE, \
    Plain, 0) \
  X(TrovanelSvcMobileServerGoogleAppAuthorizationId, Svc, "TrovanelMobileServerGoogleAppAuthorizationId", \
    String, "", Plain, SETTING_SECRET) \
  X(TrovanelSvcMobileServerHTTPDListenAddr, Svc, "TrovanelMobileServerHTTPDListenAddr", String, "0.0.0.0:2880", \
    Plain, 0) \
  X(TrovanelSvcMobileServerHTTPSListenAddr, Svc, "TrovanelMobileServerHTTPSListenAddr", String, "0.0.0.0:443", \
    Plain, 0) \
  X(TrovanelSvcMobileServerImageConverterOptions, Svc, "TrovanelMobileServerImageConverterOptions", String, \
    "-page A4 -rotate 90", Plain, 0) \
  X(TrovanelSvcMobileServerImageConverterPath, Svc, "TrovanelMobileServerImageConverterPath", String, \
    "convert", Plain, 0) \
  X(TrovanelSvcMobileServerLibreOfficeOptions, Svc, "TrovanelMobileServerLibreOfficeOptions", String, \
    "--headless --convert-to pdf", Plain, 0) \
  X(TrovanelSvcMobileServerLibreOfficePath, Svc, "TrovanelMobileServerLibreOfficePath", String, \
    "soffice", Plain, 0) \
  X(TrovanelSvcMobileServerMSOfficeMacroName, Svc, "TrovanelMobileServerOfficeMacroName", String, \
    "ExportToPDFext", Plain, 0) \
  X(TrovanelSvcMobileServerMSOfficePath, Svc, "TrovanelMobileServerOfficePath", String, \
    "", Plain, 0) \
  X(TrovanelSvcMobileServerSSLCertificate, Svc, "TrovanelMobileServerSSLCertificate", String, "", Plain, 0) \
  X(TrovanelSvcMobileServerSSLEnabled, Svc, "TrovanelMobileServerSSLEnabled", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcMobileServerSTunnelExePath, Svc, "TrovanelMobileServerSTunnelExePath", String, "", Plain, 0) \
  X(TrovanelSvcMobileServerSessionTimeout, Svc, "TrovanelMobileServerSessionTimeout", Dword, 480, Plain, 0) \
  X(TrovanelSvcMobileServerUnregisterDeviceOnLogout, Svc, "TrovanelMobileServerUnregisterDeviceOnLogout", Bool, \
    TRUE, Plain, 0) \
  X(TrovanelSvcMobileServerUploadMaxFileSizeMB, Svc, "TrovanelMobileServerUploadMaxFileSize", Dword, 1, Plain, 0) \
  X(TrovanelSvcMobileServerTrovanelServers, Svc, "TrovanelMobileServerTrovanelServers", String, "localhost", \
    Plain, 0) \
  X(TrovanelSvcPDFReaderCommandLine, Svc, "TrovanelSvcPDFReaderCommandLine", String, "", Plain, 0) \
  X(TrovanelSvcPrintPDFAutoRestartScript, Svc, "TrovanelSvcPrintPDFAutoRestartScript", String, "", Plain, 0) \
  X(TrovanelSvcPrintPDFAutoRestartTime, Svc, "TrovanelSvcPrintPDFAutoRestartTimeOut", Dword, 60, Plain, 0) \
  X(TrovanelSvcPrintPDFTestTimeOut, Svc, "TrovanelSvcPrintPDFTestTimeOut", Dword, 0, Plain, 0) \
  X(TrovanelSvcPrintPeerHosts, Svc, "TrovanelSvcPrintPeerHosts", String, "", Plain, 0) \
  X(TrovanelSvcReader, Svc, "TrovanelSvcReader", Int, 89, Plain, 0) \
  X(TrovanelSvcReceiveTimeout, Svc, "TrovanelSvcReceiveTimeout", Dword, 300, Plain, 0) \
  X(TrovanelSvcReleaseDynamicHostsForAllPortsInterval, Svc, "TrovanelSvcReleaseDynamicHostsInterval", Dword, 7200, \
    Plain, 0) \
  X(TrovanelSvcRemovePDFFilesOlderThan, Svc, "TrovanelSvcRemovePDFFilesOlderThan", Dword, 10, Plain, 0) \
  X(TrovanelSvcUsePortConfigRegistry, Svc, "TrovanelSvcUsePortConfigRegistry", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcUsePortDAlreadyCreated, Svc, "TrovanelSvcUsePortDAlreadyCreated", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcUsePortDIfDirectPrinting, Svc, "TrovanelSvcUsePortDIfDirectPrinting", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcUseSharedPort, Svc, "TrovanelSvcUseSharedPort", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcUseStandardTCPIPPort, Svc, "TrovanelSvcUseStandardTCPIPPort", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcWorkDir, Svc, "TrovanelSvcWorkDir", String, InMachineFolder("var/lib/trovanel", "TrovanelSvcWorkDir"), \
    Plain, 0) \
  X(TrovanelSvcTVDListenAddr, Svc, "TrovanelSvcListenAddr", String, "0.0.0.0:4558", Plain, 0) \
  X(TrovanelSvcTrovanelDIdentActivated, Svc, "TrovanelSvcTrovanelDIdentActivated", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcTrovanelDIdentifier, Svc, "TrovanelSvcTrovanelDIdentifier", String, "", Plain, 0) \
  X(TrovanelSvcTrovanelMonCheckingActivated, Svc, "TrovanelSvcTrovanelMonCheckingActivated", Bool, FALSE, Plain, 0) \
  X(TrovanelSvcTrovanelMonLogAlternateFilePath, Svc, "TrovanelSvcTrovanelMonLogAlternateFilePath", String, "", \
    Plain, 0) \
  X(TrovanelSvcTrovanelMonLogCheckerInterval, Svc, "TrovanelSvcTrovanelMonLogCheckerInterval", Dword, 30, Plain, 0) \
  X(TrovanelSvcTrovanelMonLogCheckerScript, Svc, "TrovanelSvcTrovanelMonLogCheckerScript", String, "", Plain, 0) \
  X(TrovanelSvcTrovanelMonLogRetriggerTime, Svc, "TrovanelSvcTrovanelMonLogRetriggerTime", Dword, 1000, Plain, 0) \
  X(TrovanelSvcTrovanelSHost, Svc, "TrovanelSvcTrovanelSHost", String, "", Plain, 0) \
  X(TrovanelSvcTrovanelStatsBaseDir, Svc, "TrovanelStatsBaseDir", String, InProgramFolder("TrovanelStats"), Plain, 0) \
  X(TrovanelSendToLogDirectory, Thin, "TrovanelSendToLogDirectory", String, "%HOME%/.config/TrovanelSendToLogDir", \
    Plain, 0) \
  X(TrovanelUSRAlertFinalUsers, Thin, "AlertFinalUsersForErrors", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRAskForChooseDefaultPrinter, Thin, "AskForChooseDefaultPrinter", Bool, TRUE, Plain, 0) \
  X(TrovanelUSRAskForChooseTrovanelSSite, Thin, "AskForChooseTrovanelSSite", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRAutoCreateDefaultClientPrinterOnly, Thin, "AutoCreateDefaultClientPrinterOnly", Bool, FALSE, \
    Plain, 0) \
  X(TrovanelUSRAutoCreatePrinters, Thin, "AutoCreatePrinters", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRAutoCreatedBKPrintersList, Thin, "TrovanelUSRAutoCreatedBKPrintersList", String, "", Plain, 0) \
  X(TrovanelUSRBandWidth, Thin, "BandWidth", Int, 0, Plain, 0) \
  X(TrovanelUSRClientCompatibility, Thin, "TrovanelClientCompatibility", Int, 3, Plain, 0) \
  X(TrovanelUSRClientName, Thin, "TrovanelUSRClientName", String, "", Plain, 0) \
  X(TrovanelUSRClientOptions, Thin, "ClientOptions", Int, 0, Plain, 0) \
  X(TrovanelUSRCreateDestFolder, Thin, "CreateDestFolder", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRCreatedPortsList, Thin, "TrovanelUSRCreatedPortsList", String, "", Plain, 0) \
  X(TrovanelUSRDDEPrint, Thin, "DDEPrint", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRDebugMode, Thin, "TrovanelUSRDebugMode", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRDefaultClientPrinterAsDefaultTrovanelSPrinter, Thin, "DefaultClientPrinterAsDefaultTrovanelSPrinter", \
    Bool, FALSE, Plain, 0) \
  X(TrovanelUSRDefaultPrinter, Thin, "DefaultPrinter", Bool, TRUE, Plain, 0) \
  X(TrovanelUSRDefaultPrinterName, Thin, "DefaultPrinterName", String, "Trovanel", Plain, 0) \
  X(TrovanelUSRDefaultSystemPrinterName, Thin, "DefaultSystemPrinterName", String, "", Plain, 0) \
  X(TrovanelUSRDefaultTVPrinterName, Thin, "DefaultTVPrinterName", String, "", Plain, 0) \
  X(TrovanelUSRDeleteNonUserPrintersInRegistry, Thin, "TrovanelUSRDeleteNonUserPrintersInRegistry", Bool, FALSE, \
    Plain, 0) \
  X(TrovanelUSRDeleteNonUserPrintersSimulation, Thin, "TrovanelUSRDeleteNonUserPrintersSimulation", Bool, FALSE, \
    Plain, 0) \
  X(TrovanelUSRDirectPrinting, Thin, "DirectPrinting", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRDisplayWaitingForPrintersCreationMessage, Thin, "TrovanelUSRDisplayMessageWaitingForPrintersCreation", \
    Bool, FALSE, Plain, 0) \
  X(TrovanelUSRDontAskForChooseDefaultPrinterForUser, Thin, "DontAskForChooseDefaultPrinterForUser", Bool, FALSE, \
    Plain, 0) \
  X(TrovanelUSRDumpResourcesUsage, Thin, "TrovanelUSRDumpResourcesUsage", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRDumpUserPrinters, Thin, "TrovanelUSRDumpUserPrinters", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRExcludedPrinterFilters, Thin, "TrovanelUSRExcludedPrinterFiltersForAutoCreation", String, "", \
    Plain, 0) \
  X(TrovanelUSRForceLogoff, Thin, "ForceLogoff", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRForceLogoffPrograms, Thin, "ForceLogoffPrograms", String, "", Plain, 0) \
  X(TrovanelUSRForcePrinterDeletion, Thin, "TrovanelUSRForcePrinterDeletion", Bool, TRUE, Plain, 0) \
  X(TrovanelUSRGSPath, Thin, "GSPath", String, InProgramFolder("GS"), Plain, 0) \
  X(TrovanelUSRGetAllPrinters, Thin, "GetAllTrovanelSPrinters", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRLogDirectory, Thin, "TrovanelUSRLogDirectory", String, "%HOME%/.config/TrovanelUSRLogDir", Plain, 0) \
  X(TrovanelUSRLogMaxBackupIndex, Thin, "TrovanelUSRLogMaxBackupIndex", Dword, 15, Plain, 0) \
  X(TrovanelUSRLogMaxFileSize, Thin, "TrovanelUSRLogMaxFileSize", Dword, 10000, Plain, 0) \
  X(TrovanelUSRLogPurgeRetentionDays, Thin, "TrovanelUSRLogPurgeRetentionDays", Dword, 7, Plain, 0) \
  X(TrovanelUSRMappedDrive, Thin, "PDFDrive", String, "", Plain, 0) \
  X(TrovanelUSRMaxRetryTrovanelS, Thin, "TrovanelUSRMaxRetryTrovanelS", Dword, 3, Plain, 0) \
  X(TrovanelUSRMaxWaitTimeForCancelJob, Thin, "TrovanelUSRMaxWaitTimeForCanceledJobs", Dword, 10, Plain, 0) \
  X(TrovanelUSRNoAutoCreationForLocalAdmins, Thin, "NoAutoCreationForLocalAdmins", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRPDFDefaultSaveDir, Thin, "TrovanelUSRPDFDefaultSaveDirectory", String, "", Plain, 0) \
  X(TrovanelUSRPDFEncrypt, Thin, "PDFDocEncrypt", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRPDFPassword, Thin, "PDFDocPassword", String, "", Plain, SETTING_SECRET) \
  X(TrovanelUSRPDFPath, Thin, "PDFPath", String, "TrovanelClient", Plain, 0) \
  X(TrovanelUSRStationPDFPath, Thin, "PDFPath", String, "TrovanelClient", JSonAlias, 0) \
  X(TrovanelUSRPS2PDFConverter, Thin, "PS2PDFConverter", String, "ps2pdf", Plain, 0) \
  X(TrovanelUSRPdfAction, Thin, "PDFAction", Int, 0, Plain, 0) \
  X(TrovanelUSRPosLeft, Thin, "TrovanelUSRPosLeft", Int, ScreenCentre(SM_CXSCREEN, 180), Plain, 0) \
  X(TrovanelUSRPosTop, Thin, "TrovanelUSRPosTop", Int, ScreenCentre(SM_CYSCREEN, 250), Plain, 0) \
  X(TrovanelUSRPreview, Thin, "Preview", Bool, TRUE, Plain, 0) \
  X(TrovanelUSRPrintConfig, Thin, "PrintConfig", Int, 1, Plain, 0) \
  X(TrovanelUSRPrintMode, Thin, "Print", Int, 2, Plain, 0) \
  X(TrovanelUSRPrintOptions, Thin, "PrintOptions", Int, 1, Plain, 0) \
  X(TrovanelUSRPrinterParametersDir, Thin, "TrovanelUSRPrinterParametersBackupDir", String, \
    "%HOME%/TrovanelPrintersConfigBackup", Plain, 0) \
  X(TrovanelUSRReader, Thin, "Reader", Int, 89, Plain, 0) \
  X(TrovanelUSRSaveOrigPS, Thin, "TrovanelUSRSaveOriginalPS", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRSavePrinterParameters, Thin, "TrovanelUSRBackupPrinterParameters", Bool, FALSE, Plain, 0) \
  X(TrovanelUSRSendToLinkTrovanelClientPrinterCreation, Thin, "SendToLinkTrovanelClientPrinterCreation", Bool, \
    FALSE, Plain, 0) \
  X(TrovanelUSRSendToLinkTrovanelClientPrinterLabel, Thin, "SendToLinkTrovanelClientPrinterLabel", String, "", \
    Plain, 0) \
  X(TrovanelUSRSocketWaitRecvTimeOut, Thin, "TrovanelUSRSocketWaitRecvTimeOut", Int, -1, Plain, 0) \
  X(TrovanelUSRStartHiddenMode, Thin, "TrovanelUSRStartHidden", Bool, TRUE, Plain, 0) \
  X(TrovanelUSRStartMinimizedMode, Thin, "TrovanelUSRStartMinized", Bool, TRUE, Plain, 0) \
  X(TrovanelUSRStationDrive, Thin, "PDFClientDrive", String, "%TEMP%", Plain, 0) \
  X(TrovanelUSRTempoARToTop, Thin, "TempoARToTop", Int, 0, Plain, 0) \
  X(TrovanelUSRTempoPreview, Thin, "TempoPreview", Int, 2000, Plain, 0) \
  X(TrovanelUSRTempoPrint, Thin, "TempoPrint", Int, 0, Plain, 0) \
  X(TrovanelUSRTimeoutRetryTrovanelS, Thin, "TrovanelUSRTimeoutRetryTrovanelS", Dword, 5, Plain, 0) \
  X(TrovanelUSRUseDefaultSaveDirForPDFPrinters, Thin, "TrovanelUSRUseDefaultSaveDirForPDFPrinters", Bool, FALSE, \
    Plain, 0) \
  X(TrovanelUSRVCReadTimeOut, Thin, "VCReadTimeOut", Dword, 60, Plain, 0) \
  X(TrovanelUSRTrovanelSServersList, Thin, "TrovanelUSRTrovanelSServersListForAutoCreation", String, "", Plain, 0) \
  X(TrovanelUSRTrovanelSSitesTable, Thin, "TrovanelSSitesTable", String, "", Plain, 0) \
  X(TrovanelUSRTrovanelServers, Thin, "TrovanelServers", String, "", Plain, 0)
// clang-format on
