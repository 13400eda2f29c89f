// The settings of the XML configuration file, in file order: the attribute is the module word, '_'
// and the name; the exclusion key the module word, '/' and the name. Each row names the setting whose
// machine value it carries (productcommon/settings/SettingsTable.h, console/config/ConsoleSettingsTable.h)
// and its text form: Text as stored, Unsigned "%u", Signed "%d".
// A row: X(module word, name, setting K, form)
#pragma once

// clang-format off
#define TROVANEL_XML_CONFIG_SETTINGS(X) \
  X(Trovanel, CompressionLevel, TrovanelCompressionLevel, Signed) \
  X(Trovanel, PortsBandwidthTable, TrovanelPortsBandwidthTable, Text) \
  X(Trovanel, AlertsType, TrovanelAlertsType, Unsigned) \
  X(Trovanel, AlertSMTPServer, TrovanelAlertSMTPServer, Text) \
  X(Trovanel, AlertFrom, TrovanelAlertFrom, Text) \
  X(Trovanel, AlertRecipientsList, TrovanelAlertRecipientsList, Text) \
  X(Trovanel, Language, TrovanelLanguage, Unsigned) \
  X(TrovanelAdm, PosLeft, TrovanelAdmPosLeft, Signed) \
  X(TrovanelAdm, PosTop, TrovanelAdmPosTop, Signed) \
  X(TrovanelMon, DebugMode, TrovanelMonDebugMode, Unsigned) \
  X(TrovanelMon, DevMode, TrovanelMonDevMode, Unsigned) \
  X(TrovanelMon, UsrClientMaxRetry, TrovanelMonUsrClientMaxRetry, Unsigned) \
  X(TrovanelMon, MaxTimeRemoteHostDown, TrovanelMonMaxTimeRemoteHostDown, Unsigned) \
  X(TrovanelArc, ArchiveDir, TrovanelArcArchiveDir, Text) \
  X(TrovanelArc, DBName, TrovanelArcDBName, Text) \
  X(TrovanelArc, DBUserCrypted, TrovanelArcDBUserCrypted, Text) \
  X(TrovanelArc, DBPwdCrypted, TrovanelArcDBPwdCrypted, Text) \
  X(TrovanelArc, ServerHostname, TrovanelArcServerHostname, Text) \
  X(TrovanelSvc, DebugMode, TrovanelSvcDebugMode, Unsigned) \
  X(TrovanelSvc, DumpResourcesUsageInterval, TrovanelSvcDumpResourcesUsageInterval, Unsigned) \
  X(TrovanelSvc, TVDListenAddr, TrovanelSvcTVDListenAddr, Text) \
  X(TrovanelSvc, LPDListenAddr, TrovanelSvcLPDListenAddr, Text) \
  X(TrovanelSvc, LPDActivated, TrovanelSvcLPDActivated, Unsigned) \
  X(TrovanelSvc, LPDRedirectPrinter, TrovanelSvcLPDRedirectPrinter, Text) \
  X(TrovanelSvc, TrovanelDIdentActivated, TrovanelSvcTrovanelDIdentActivated, Unsigned) \
  X(TrovanelSvc, TrovanelSHost, TrovanelSvcTrovanelSHost, Text) \
  X(TrovanelSvc, TrovanelDIdentifier, TrovanelSvcTrovanelDIdentifier, Text) \
  X(TrovanelSvc, ReleaseDynamicHostsForAllPortsInterval, TrovanelSvcReleaseDynamicHostsForAllPortsInterval, Unsigned) \
  X(TrovanelSvc, PDFReaderCommandLine, TrovanelSvcPDFReaderCommandLine, Text) \
  X(TrovanelSvc, Reader, TrovanelSvcReader, Signed) \
  X(TrovanelSvc, HalqordUnknownIdent, TrovanelSvcHalqordUnknownIdent, Text) \
  X(TrovanelSvc, UseStandardTCPIPPort, TrovanelSvcUseStandardTCPIPPort, Unsigned) \
  X(TrovanelSvc, UsePortDIfDirectPrinting, TrovanelSvcUsePortDIfDirectPrinting, Unsigned) \
  X(TrovanelSvc, UsePortDAlreadyCreated, TrovanelSvcUsePortDAlreadyCreated, Unsigned) \
  X(TrovanelSvc, UsePortConfigRegistry, TrovanelSvcUsePortConfigRegistry, Unsigned) \
  X(TrovanelSvc, UseSharedPort, TrovanelSvcUseSharedPort, Unsigned) \
  X(TrovanelUSR, DebugMode, TrovanelUSRDebugMode, Unsigned) \
  X(TrovanelUSR, ClientOptions, TrovanelUSRClientOptions, Signed) \
  X(TrovanelUSR, PrintOptions, TrovanelUSRPrintOptions, Signed) \
  X(TrovanelUSR, PrintConfig, TrovanelUSRPrintConfig, Signed) \
  X(TrovanelUSR, PrintMode, TrovanelUSRPrintMode, Signed) \
  X(TrovanelUSR, Preview, TrovanelUSRPreview, Unsigned) \
  X(TrovanelUSR, Reader, TrovanelUSRReader, Signed) \
  X(TrovanelUSR, StationDrive, TrovanelUSRStationDrive, Text) \
  X(TrovanelUSR, MappedDrive, TrovanelUSRMappedDrive, Text) \
  X(TrovanelUSR, StationPDFPath, TrovanelUSRPDFPath, Text) \
  X(TrovanelUSR, CreateDestFolder, TrovanelUSRCreateDestFolder, Unsigned) \
  X(TrovanelUSR, ClientCompatibility, TrovanelUSRClientCompatibility, Signed) \
  X(TrovanelUSR, GSPath, TrovanelUSRGSPath, Text) \
  X(TrovanelUSR, DefaultPrinter, TrovanelUSRDefaultPrinter, Unsigned) \
  X(TrovanelUSR, StartHiddenMode, TrovanelUSRStartHiddenMode, Unsigned) \
  X(TrovanelUSR, StartMinimizedMode, TrovanelUSRStartMinimizedMode, Unsigned) \
  X(TrovanelUSR, DefaultPrinterName, TrovanelUSRDefaultPrinterName, Text) \
  X(TrovanelUSR, DefaultSystemPrinterName, TrovanelUSRDefaultSystemPrinterName, Text) \
  X(TrovanelUSR, PS2PDFConverter, TrovanelUSRPS2PDFConverter, Text) \
  X(TrovanelUSR, BandWidth, TrovanelUSRBandWidth, Signed) \
  X(TrovanelUSR, TempoPreview, TrovanelUSRTempoPreview, Signed) \
  X(TrovanelUSR, TempoPrint, TrovanelUSRTempoPrint, Signed) \
  X(TrovanelUSR, TempoARToTop, TrovanelUSRTempoARToTop, Signed) \
  X(TrovanelUSR, DDEPrint, TrovanelUSRDDEPrint, Unsigned) \
  X(TrovanelUSR, ForceLogoff, TrovanelUSRForceLogoff, Unsigned) \
  X(TrovanelUSR, ForceLogoffPrograms, TrovanelUSRForceLogoffPrograms, Text) \
  X(TrovanelUSR, PdfAction, TrovanelUSRPdfAction, Signed) \
  X(TrovanelUSR, VCReadTimeOut, TrovanelUSRVCReadTimeOut, Unsigned) \
  X(TrovanelUSR, PosLeft, TrovanelUSRPosLeft, Signed) \
  X(TrovanelUSR, PosTop, TrovanelUSRPosTop, Signed) \
  X(TrovanelUSR, TrovanelServers, TrovanelUSRTrovanelServers, Text) \
  X(TrovanelUSR, AutoCreatePrinters, TrovanelUSRAutoCreatePrinters, Unsigned) \
  X(TrovanelUSR, DirectPrinting, TrovanelUSRDirectPrinting, Unsigned) \
  X(TrovanelUSR, AlertFinalUsers, TrovanelUSRAlertFinalUsers, Unsigned) \
  X(TrovanelUSR, AskForChooseDefaultPrinter, TrovanelUSRAskForChooseDefaultPrinter, Unsigned) \
  X(TrovanelUSR, DontAskForChooseDefaultPrinterForUser, TrovanelUSRDontAskForChooseDefaultPrinterForUser, Unsigned) \
  X(TrovanelUSR, AskForChooseTrovanelSSite, TrovanelUSRAskForChooseTrovanelSSite, Unsigned) \
  X(TrovanelUSR, DefaultTVPrinterName, TrovanelUSRDefaultTVPrinterName, Text) \
  X(TrovanelUSR, SaveOrigPS, TrovanelUSRSaveOrigPS, Unsigned) \
  X(TrovanelUSR, AutoCreatedBKPrintersList, TrovanelUSRAutoCreatedBKPrintersList, Text) \
  X(TrovanelUSR, TrovanelSServersList, TrovanelUSRTrovanelSServersList, Text) \
  X(TrovanelUSR, TrovanelSSitesTable, TrovanelUSRTrovanelSSitesTable, Text)
// clang-format on
