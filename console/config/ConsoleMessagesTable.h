// The console's catalogue: index, English, French, Spanish, Italian (nullptr: the English text).
// Texts are C literals; \r\n and printf placeholders stay as they are: callers format them.
// Included only by ConsoleMessages.cpp.
#pragma once

#define CONSOLE_MESSAGE_ROWS \
  CONSOLE_MESSAGE(0, "Trovanel Administrator", "Trovanel Administration", "Trovanel Administración", nullptr) \
  CONSOLE_MESSAGE(1, "Error", "Erreur", "Error", nullptr) \
  CONSOLE_MESSAGE(2, "Confirmation", "Confirmation", "Confirmación", nullptr) \
  CONSOLE_MESSAGE(3, "Save changes ?", "Enregistrer les changements ?", "¿Guardar cambios?", nullptr) \
  CONSOLE_MESSAGE(4, "&OK", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(5, "&Cancel", "&Annuler", "&Cancelar", nullptr) \
  CONSOLE_MESSAGE(6, "Default language", "Langue par défaut", "Idioma predeterminado", "Lingua per difetto") \
  CONSOLE_MESSAGE(7, "About", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(8, "No printing", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(9, "Default printing", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(10, "Printing choose", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(11, "Printing to...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(12, "Save as...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(13, "send an email...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(14, "Unknown printing mode %d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(15, "Crypt PDF with password", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(16, "No preview", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(17, "Preview", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(18, "Unknown preview mode %d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(19, "Unknown reader %d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(20, "Language", "Langue", "Idioma", "Lingua") \
  CONSOLE_MESSAGE(21, "Specific", "Spécifique", "Especifico", nullptr) \
  CONSOLE_MESSAGE(22, "&Quit...", "&Quitter...", "&Salir...", nullptr) \
  CONSOLE_MESSAGE(23, "About...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(24, "&Minimize", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(25, "Appl&y", "Appli&quer", "Apli&car", nullptr) \
  CONSOLE_MESSAGE(26, "unlimited", "illimitée", "ilimitado", nullptr) \
  CONSOLE_MESSAGE(27, "Advanced", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(31, "Executing %s (BuildDate:%s)...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(32, "Version %s %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(33, "Only Citrix API is supported with this program version.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(34, "Environment variable(s) '%s' not defined", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(35, "    User's session for '%s' (SessionID:%u). TrovanelUSR ver:%s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(36, "Unable to create file '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(37, "Unable to open file '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(38, "Unable to print file '%s' on '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(39, "[%u] Unable to print file '%s' on '%s' (%s).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(40, "User's account (Domain\\User): '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(41, "PS file name: '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(42, "Trace mode activated", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(43, "Creating file '%s'...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(44, "New job received:%s (archived:%d)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(45, "&Trace mode activated", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(47, "Unrecognized reader '%d'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(48, "Deleting file '%s'...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(49, "Trovanel server properties", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(50, "Host <Host1[:port]>[,<Backup1[:port]>,...]", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(51, "TrovanelS Server label:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(52, "Are you sure you want to remove '%s' from list ?", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(53, "Server label", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(54, "Associated subnet", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(55, "Printer choice", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(56, "Trovanel: Choose a default printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(57, "Don't ask me again", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(58, "Don't ask for choosing default printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(59, "[Last choosen printer]", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(60, "&Printers list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(61, "&Sites list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(62, "%s error from %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(63, "An error occured within '%s' module.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(64, "User: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(65, "Type: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(66, "Message: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(67, "Please select a child item of '%s'.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(68, "Trovanel printing on workstation", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(69, "Trovanel Monitor", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(71, "Ports / Printers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(72, "Printers' rights", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(73, "TrovanelUSR::Server's options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(74, "TrovanelUSR::Client's options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(76, "TrovanelArchive::Archiving server", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(77, "TrovanelArchive::Archiving client", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(78, "Alerts configuration", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(79, "Trovanel Service", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(80, "TrovanelUSR::Clients' administration", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(81, "TrovanelUSR::TrovanelS Servers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(82, "Other parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(83, "Mobile API server", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(84, "User login", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(85, "Computer name", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(86, "Session ID", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(87, "Protocol", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(88, "Status", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(89, "Port", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(90, "Type", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(91, "Dynamic host(s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(92, "Dynamic identifier:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(93, "Remove host(s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(94, "archived", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(95, "leased", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(96, "Description", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(97, "Host(s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(98, "Network/USB printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(99, "Windows printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(100, "Host[:port] or USB device for remote printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(101, "Format: <Host1[:port]>[,Backup1[:port][,Backup2[:port][,...]]]", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(102, "Test connection...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(103, "Use local printer name", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(104, "Remote printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(105, "No compression", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(106, "Documents' archiving enabled", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(107, "Printer name", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(108, "Local Name", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(109, "Comment", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(110, "Location", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(111, "Driver", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(112, "Direct printing (native flow)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(113, "Hostname[:Port] / USB Device", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(114, "Network/USB printer (native flow)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(115, "Direct printing (native flow) for all printers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(116, "Copy of", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(117, "BandWidth management", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(118, "BandWidth max (in Kb/s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(119, "NB: 0 means no bandwidth max", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(120, "Printers list:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(121, "Authorized subnets list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(122, "Authorized O.U. list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(123, "Authorized WorkStations list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(124, "Trovanel monitor logs", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(125, "Trovanel monitor log file...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(126, "Trovanel monitor logs' directory...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(135, "Compression level for network exchange", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(136, "Default compression level", "Niveau de compression par défaut", nullptr, nullptr) \
  CONSOLE_MESSAGE(137, "No compression", "Aucune compression", nullptr, nullptr) \
  CONSOLE_MESSAGE(138, "Best for speed level", "Meilleure vitesse de compression", nullptr, nullptr) \
  CONSOLE_MESSAGE(139, "Compression level", "Niveau de compression", nullptr, nullptr) \
  CONSOLE_MESSAGE(140, "Best compression level", "Niveau de compression maximum", nullptr, nullptr) \
  CONSOLE_MESSAGE(142, "Ports", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(143, "Add port...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(144, "Remove port...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(145, "Edit port...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(146, "Duplic. port...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(147, "Ports options...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(148, "Printers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(149, "Displa&y all printers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(150, "Add printer...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(151, "Remove printer...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(152, "Edit printer...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(153, "Duplic. printer...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(154, "Printer rights...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(155, "Printer test", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(156, "Refresh", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(157, "%s's rights", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(158, "&Users list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(159, "Add user...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(160, "Remove user", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(161, "Edit user...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(162, "Subnet", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(163, "&Authorized subnets list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(164, "Add subnet...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(165, "Remove subnet", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(166, "Edit subnet...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(167, "Add an OU", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(168, "Select the OU to add", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(169, "AD O.U.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(170, "&Authorized O.U. list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(171, "Add O.U....", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(172, "Remove O.U.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(173, "Edit O.U...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(174, "Workstation", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(175, "Authorized workstations list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(176, "Add workstation...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(177, "Remove workstation", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(178, "Edit workstation...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(179, "An error occured while trying to browse AD containers (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(180, "User", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(181, "Subnet", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(182, "Subnet (eg: 10.0.1.0/24 or 10.0.1.0/255.255.255.0)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(183, "Workstation", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(184, "Workstation (eg:WS-USER1)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(185, "&Redmon port monitor", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(186, "&Pipe format contains only sesid", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(187, "TrovanelSPL log files", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(188, "Current log file...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(189, "Log file directory...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(190, "Trovanel printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(191, "Trovanel default printer name:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(192, "Client options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(193, "Printing options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(194, "Register 'TrovanelServer.sh' as logon script", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(195, "TrovanelUSR log. dir.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(196, "'Send to...' link", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(197, "Create 'Send to...' link for PDFs direct printing on workstation", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(198, "Link label:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(199, "PDF documents", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(200, "Default save directory:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(201, "Always use this directory for 'PDF' printers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(202, "Some specific environment variables can be used such as:\r\n - %MyDocuments%: User's document directory\r\n - %MyDesktop%: User's desktop", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(203, "TrovanelSvc listening parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(204, "Port:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(205, "Activate LPD daemon", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(206, "Port:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(207, "Redirect to:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(208, "TrovanelD dynamic identification", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(209, "TrovanelS host(s) (comma sep.):", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(210, "TrovanelD identifier:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(211, "PDF reader printing", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(212, "PDF reader printing command:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(213, "Logs dir:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(214, "Logs", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(215, "TrovanelSvc log file...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(216, "TrovanelSvc logs' directory...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(217, "TrovanelMobile listening parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(218, "Port:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(219, "Images converter", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(220, "'convert.exe' file path:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(221, "'convert.exe' options:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(222, "LibreOffice converter", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(223, "'soffice.exe' file path:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(224, "'soffice.exe' options:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(225, "Sessions timeout (mins):", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(226, "Upload max files size (MB):", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(227, "Print Server", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(228, "Print Server (Host[:Port]):", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(229, "DBMS connection", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(230, "ODBC Name:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(231, "ODBC User:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(232, "ODBC paswword:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(233, "Check connection...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(234, "Documents' archive directory:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(235, "Stop service", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(236, "Start service", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(237, "Service not installed", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(238, "Unable to start '%s' service (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(239, "Unable to stop '%s' service (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(240, "Archive server", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(241, "Archive server host name:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(242, "Check connection...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(243, "SMTP Parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(244, "SMTP Server:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(245, "SMTP From:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(246, "SMTP Recipients:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(247, "Alerts type:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(248, "SMTP Test...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(249, "Alert type", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(250, "Module", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(251, "Would you like to send a test mail to '%s' through SMTP server '%s' ?", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(252, "Unable to send test mail to '%s' through SMTP server '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(253, "Test mail successfully sent to '%s' through SMTP server '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(254, "Test Message", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(255, "Clients' list", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(256, "Shadowing", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(257, "Trovanel client's log", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(258, "TrovanelS servers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(259, "Add...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(260, "Remove...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(261, "Edit...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(262, "Connection test...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(263, "Auto create printers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(264, "Auto create client's default printer only", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(265, "Do not auto create printers for local administrators", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(266, "Get all printers (default: Trovanel+Halqord printers only)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(267, "Default client printer as default TrovanelS printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(268, "Alert final users for errors", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(269, "Ask for \"Choose a default printer\"", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(270, "Ask for \"Choose printing site\"", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(271, "Printers' filters for auto creation exclusion:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(272, "e.g (comma separated values): Microsoft XPS*,CutePDF*", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(273, "Display a message while creating printers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(274, "Printer Driver Mapping:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(275, "Workstation driver", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(276, "Server driver", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(277, "Backup printer parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(278, "Printer config. backup dir.:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(279, "Directories", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(280, "Installation directory", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(281, "Export/Import configuration", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(282, "Export...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(283, "Import...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(284, "Server's version", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(285, "Trovanel Server: ", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(286, "Release: ", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(287, "Build date: ", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(288, "[Not available]", "[Non disponible]", nullptr, nullptr) \
  CONSOLE_MESSAGE(289, "'%s' port properties", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(290, "'%s' printer properties", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(291, "Print monitor '%s' is not installed", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(292, "Are you sure you want to delete port '%s' ?", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(293, "Unable to add port (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(294, "Unable to delete port '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(295, "Unable to change port configuration '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(296, "Unable to add printer (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(297, "Are you sure you want to delete printer '%s' ?", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(298, "Unable to delete printer '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(299, "Unable to change printer configuration '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(300, "Printer driver mapping", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(301, "Workstation driver:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(302, "Server driver:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(303, "Do you want to remove driver mapping '%s' ?", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(304, "Ports options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(305, "Bandwidth settings", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(306, "Add bandwidth...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(307, "Remove bandwidth", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(308, "Edit bandwidth...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(309, "Label", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(310, "Subnet", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(311, "Mask", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(312, "Value (Kb/s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(313, "Server's properties", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(314, "Host name", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(315, "Bandwidth settings", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(325, "Auto created printer name format", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(326, "Auto created printer's name format", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(327, "Mandatory", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(328, "Optional", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(329, "Available tokens :", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(330, "Printer name on print server", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(331, "Print server name", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(332, "Remote computer name", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(333, "Session number", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(334, "User name", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(335, "Invalid printer name format. Please refer to available tokens.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(336, "Servers management", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(337, "Servers list:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(338, "Site's properties", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(339, "Site", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(340, "Add site...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(341, "Remove site...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(342, "Site's properties...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(343, "Are you sure you want to remove '%s' site and all its dependencies...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(344, "Group's properties", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(345, "Group", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(346, "Add group...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(347, "Remove group...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(348, "Group's properties...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(349, "Are you sure you want to remove group '%s' and all its dependencies...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(350, "Server", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(351, "Admin. server...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(352, "Add server...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(353, "Remove server...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(354, "Server's properties...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(355, "Export config...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(356, "Import config...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(357, "Start discovery", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(358, "Are you sure you want to remove '%s' server...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(359, "discovered", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(360, "Configuration export parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(361, "Export file path: ", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(362, "Don't export printers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(363, "Configuration import parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(364, "Import file path: ", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(365, "Don't import printers", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(379, "Server's configuration successfully exported to '%s'.", "Configuration du serveur exportée avec succès dans '%s'.", nullptr, nullptr) \
  CONSOLE_MESSAGE(380, "Unable to connect to '%s' (%s)", "Impossible de se connecter à '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(381, "Unable to export server's configuration to '%s' (%s)", "Impossible d'exporter la configuration du serveur dans '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(382, "File '%s' successfully imported to '%s'.", "Fichier '%s' importé avec succès dans '%s'.", nullptr, nullptr) \
  CONSOLE_MESSAGE(383, "Unable to parse import file '%s' (%s)", "Impossible de lire le fichier d'import '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(384, "Bad file format for '%s' [ExportDate:%s,ExportFrom:%s,Version:%u]", "Format de fichier incorrect pour '%s' [ExportDate:%s,ExportFrom:%s,Version:%u]", nullptr, nullptr) \
  CONSOLE_MESSAGE(385, "Unable to set server's configuration to '%s' (%s)", "Impossible d'appliquer la configuration du serveur à '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(386, "Errors while importing configuration (%s)", "Erreurs lors de l'import de la configuration (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(387, "General", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(388, "Print options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(389, "Client options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(390, "Customized options(1)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(391, "Customized options(2)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(392, "Trace", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(393, "Trovanel : choose an action", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(394, "Printing site choice", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(395, "Informations", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(396, "Username:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(397, "Session id:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(398, "Protocol:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(399, "Options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(400, "Log file...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(401, "Log directory...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(402, "Tra&ce:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(403, "Prin&t test...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(404, "&Station's PDF path", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(405, "S&erver's working dir.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(406, "No station communication", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(407, "Don't delete intermediate file (PS file)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(408, "Display document on server", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(409, "Lo&g file...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(410, "SPL Log file...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(411, "&Hide window", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(412, "Default parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(413, "Use the client parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(414, "Use the user's parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(415, "Use user's profile parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(416, "Use Module.ini parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(417, "Do not print", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(418, "Use default printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(419, "Choose printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(420, "Print to...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(421, "Save file as", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(422, "Send by email", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(423, "Preview", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(424, "Default parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(425, "Use the following parameters", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(426, "Destination folder", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(427, "Local client folder:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(428, "Mapped drive or UNC path:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(429, "Create if doesn't exist", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(430, "Reader:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(431, "Customized printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(432, "Default printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(433, "Customized default printer", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(434, "Customized preview timeout", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(435, "Preview timeout (ms):", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(436, "Customized print timeout", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(437, "Printing timeout (ms/KB):", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(438, "Customized search for AR window timeout", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(439, "Search for AR window timeout (ms):", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(440, "Customized DDE printing", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(441, "Use DDE printing with Acrobat", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(442, "Force ending session", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(443, "Customized client compatibility", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(444, "Client compatibility:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(445, "Customized bandwidth", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(446, "Bandwidth (Kbits/s):", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(447, "Debug mode activated", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(448, "Customized debug mode", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(449, "language", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(450, "PS2PDF converter:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(451, "Customized GhostScript path", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(452, "TrovanelUSR's start options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(453, "Start TrovanelUSR in a hidden window", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(454, "Start TrovanelUSR in a minimized windows", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(455, "Default printer:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(456, "Actions", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(457, "Open file within default reader", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(458, "TrovanelUSR version %s - [%s]", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(459, "WTS/CTX API not started, maybe unavailable on this machine", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(460, "Unable to create station directory '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(461, "Client protocol:%s Client build:%u", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(462, "Setting default printer to '%s'...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(463, "Unable to save TSprofile variable (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(464, "Pipe '%s' created", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(465, "A pipe connection was received", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(466, "A pipe connection has been closed", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(467, "Unable to create pipe '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(469, "Unable to read pipe '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(470, "A new printing request is comming up...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(471, "%d bytes received from pipe", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(472, "%d bytes received instead of %d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(473, "File name received: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(474, "%d bytes sent instead of %d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(475, "Reading PrintOptions from HKLM (Default parameters).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(476, "PrintOptions will be read on station.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(477, "Reading PrintOptions from HKCU (Specific user's profile parameters).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(478, "PrintOptions(%d) not supported.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(479, "Reading ClientOptions from HKLM (Default parameters).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(480, "Reading ClientOptions from HKCU (Specific user's profile parameters).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(481, "ClientOptions(%d) not supported.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(482, "Number of copies in PS file: %d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(483, "Converting file '%s'...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(484, "Sending raw file --> direct printing (%s, port:%s)...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(485, "PS file doesn't contain username '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(486, "GS Path : '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(487, "Deleting file '%s'...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(488, "Unable to delete file '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(489, "Printing copy number: %d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(490, "VC Comm. API not loaded.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(491, "Unable to communicate with station.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(492, "Unable to initialize env. var. '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(493, "Env. var. GS_LIB=%s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(494, "Unable to initialize env. var. '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(495, "Env. var. PATH=%s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(496, "Unable to find conversion's batch '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(497, "Executing conversion batch '%s'...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(498, "Unable to execute '%s' from '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(499, "Conversion duration: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(500, "The file '%s' has not been generated.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(501, "Conversion ok", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(502, "Unable to open folder  '%s' impossible (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(503, "Unable to visualize file '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(504, "Starting printing...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(505, "Unable to start printing (%s).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(506, "Printing aborted by user.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(507, "Printing parameters: Num copies:%d DeviceName:%s DriverName:%s PortName:%s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(508, "Printing generated", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(509, "Temp. Dir. station: '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(510, "Unable to convert file '%s' to '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(511, "Client Compatibility: %d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(512, "Preview timeout: %u ms", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(513, "Search for  AR window timeout: %u ms", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(514, "DDE Print: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(515, "Client Compatibility:%d not supported by this version", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(516, "No dialog with user's station.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(517, "Choose PDF action on server", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(518, "Display printing is not supported with this file's type.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(519, "Sending spool '%s' to TrovanelS server '%s', printer:'%s', %u copy(ies)...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(520, "Printing file '%s' on '%s'...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(521, "file '%s' printed on '%s'.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(522, "Server's PDF File: '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(523, "Mapped's PDF File: '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(524, "Station's PDF File: '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(525, "Copying file '%s' to station on '%s' (%u bytes)...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(526, "Copying file '%s' using virtual channel (%u bytes)...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(527, "File '%s' copied on station duration:%s speed:%0.3lf Kbits/s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(528, "Unable to copy file '%s' to '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(529, "Unable to copy file '%s' using virtual channel to '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(530, "Copying file '%s' using virtual channel (%u bytes)...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(531, "Unable to send file '%s' using virtual channel to '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(532, "File '%s' using virtual channel to '%s' OK", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(533, "Unable to read configuration options", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(534, "Printing command to send: '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(535, "Opening virtaul channel %s...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(536, "Communication protocol not supported: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(537, "Unable to open virtual channel. (%s).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(538, "Virtual channel opened.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(539, "Sending printing command to virtual channel '%u' bytes...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(540, "Unable to write to virtual channel  (%s).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(541, "%u bytes written to virtual channel !!!", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(542, "%d bytes written instead of %u", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(543, "Sending datas to the station...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(544, "Data has been sent to the station", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(545, "Unable to close virtual channel.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(546, "Virtual channel closed.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(547, "Choosen bandwidth: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(548, "Mapped printer:%s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(549, "Print timeout: %u ms/KB - sleeping time : %u ms", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(550, "Executing printing temporisation: %u ms", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(551, "No more process --> auto quit.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(552, "Connecting to Trovanel server %s:%s...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(553, "Connecting to local TrovanelSvc server %s:%s...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(554, "Unable to connect to Trovanel server '%s:%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(555, "Unable to create printer '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(556, "Getting printers list...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(557, "Unable to get printers list (%s). Maximum number of retries reached.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(558, "Unable to get printers list (%s), will try in %u seconds...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(559, "Unable to get client's IP address (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(560, "Unable to get client's name (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(561, "Printers list: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(562, "Unable to get TrovanelSvc information (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(563, "Connecting to workstation through virtual channel...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(564, "Unable to connect to workstation through virtual channel (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(565, "Disconnected from Trovanel server %s:%s.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(566, "Waiting for printers creation...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(567, "TrovanelD socket", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(568, "LPD socket", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(569, "HTTPD socket", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(570, "[%u] Creating listening socket '%s' on %s:%s...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(571, "[%u] Unable to create socket '%s' on %s:%s (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(572, "[%u] Socket %s:%s created", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(573, "[%u] a connection's just arrived on %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(574, "[%u] Unable to accept connection on %s (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(575, "[%u] Starting new TrovanelD thread - connection: local:%s:%d remote:%s:%d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(576, "[%u] Starting new LPD thread - connection: local:%s:%d remote:%s:%d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(577, "[%u] Server mode error: %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(578, "[%u] Ending TrovanelD thread - disconnection: local:%s:%d remote:%s:%d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(579, "[%u] Ending LPD thread - disconnection: local:%s:%d remote:%s:%d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(580, "[%u] Statistics: Send [inflate:%u,deflate:%u,ratio:%0.2lf%%]", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(581, "[%u] Statistics: Receive [inflate:%u,deflate:%u,ratio:%0.2lf%%]", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(582, "[%u] socket readframe error(%s): %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(583, "[%u] bad header command: %d", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(584, "[%u] Connection closed by remote host", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(585, "[%u] User:'%s' sending back printer list: '%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(586, "[%u] New printing - UserName:'%s' FileName:'%s' Printer:'%s'  FileSize:%u bytes", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(587, "[%u] Starting printing thread...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(588, "[%u] Printing thread ended.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(589, "[%u] Starting TrovanelD Identifier thread...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(590, "[%u] TrovanelD Identifier thread ended.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(591, "[%u] Starting archive thread...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(592, "[%u] Archive thread ended.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(593, "[%u] Starting TrovanelMon checker thread...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(594, "[%u] TrovanelMon checker thread ended.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(595, "[%u] unable to create file '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(596, "[%u] file writing %d bytes", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(597, "[%u] closing file %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(598, "[%u] stacking file '%s' printer:'%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(599, "[%u] Starting printing for '%s' on '%s' (%u copy(ies))...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(600, "[%u] Unable to initialize DDE (%s).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(601, "[%u] Unable to connect to DDE server (%s).", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(602, "[%u] printing terminated for '%s' on '%s'.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(603, "[%u] unable to open configuration file:'%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(604, "Unable to authenticate '%s' user", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(605, "User '%s' authenticated successfully.", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(606, "Unable to allocate a new session for '%s' user", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(607, " (previous session reused)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(608, "Error while registering user '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(609, " Last login:", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(610, "Error while getting user's printers (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(611, "At least 1 mandatory parameter not provided (e.g: : sessionId, ...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(612, "Invalid session id:'%s'", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(613, "Username '%s' doesn't match session", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(614, "Error while unregistering deviceId:'%s' for user '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(615, "Session closed successfully", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(616, "Error while getting user's files (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(617, "%u files got for '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(618, "Error while deleting user's file '%u' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(619, "file '%u' successfully deleted for '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(620, "Error while opening zip file (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(621, "Error while unzipping file '%s' (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(622, "Invalid printer id:%s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(623, "1 file printed : %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(624, "file content not provided", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(625, "Unable to rename file to its orignal name (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(626, "%u file(s) converted and printed : %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(627, "File '%s' can't be converted in PDF (%s)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(628, "File '%s' %sprinted successfully on '%s' (%0.3lf seconds)", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(629, "converted and ", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(630, "%s, a new document '%s' is ready for printing", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(631, "[%u] Starting main thread...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(632, "[%u] Main thread is ending...", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(633, "[%u] Main thread ended.", nullptr, nullptr, nullptr)
