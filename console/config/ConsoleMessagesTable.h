// The console's catalogue: index, English, French, Spanish, Italian (nullptr: the English text).
// Texts are C literals; \r\n and printf placeholders stay as they are: callers format them.
// Included by ConsoleMessages.cpp and by its test, which checks the rows.
#pragma once

// Holds the rows as one macro, which whoever uses it expands after defining CONSOLE_MESSAGE with
// five parameters; ConsoleMessages.cpp turns them into array elements that way. Rows have no
// separators, and each line but the last ends in a backslash, so a line comment inside would
// swallow the rows after it. Indexes must be unique, because the lookup stops at the first match,
// but may have gaps, as between 27 and 31. A translation must keep the placeholders of the English
// text in type and order, since all languages receive the same arguments; a literal percent sign
// is doubled, as in row 580.
#define CONSOLE_MESSAGE_ROWS \
  CONSOLE_MESSAGE(0, "Trovanel Administrator", "Trovanel Administration", "Trovanel Administración", nullptr) \
  CONSOLE_MESSAGE(1, "Error", "Erreur", "Error", nullptr) \
  CONSOLE_MESSAGE(2, "Confirmation", "Confirmation", "Confirmación", nullptr) \
  CONSOLE_MESSAGE(3, "Save changes ?", "Enregistrer les changements ?", "¿Guardar cambios?", nullptr) \
  CONSOLE_MESSAGE(4, "&OK", "&OK", "Ac&eptar", nullptr) \
  CONSOLE_MESSAGE(5, "&Cancel", "&Annuler", "&Cancelar", nullptr) \
  CONSOLE_MESSAGE(6, "Default language", "Langue par défaut", "Idioma predeterminado", "Lingua per difetto") \
  CONSOLE_MESSAGE(7, "About", "À propos", "Acerca de", nullptr) \
  CONSOLE_MESSAGE(8, "No printing", "Pas d'impression", "Sin impresión", nullptr) \
  CONSOLE_MESSAGE(9, "Default printing", "Impression par défaut", "Impresión predeterminada", nullptr) \
  CONSOLE_MESSAGE(10, "Printing choose", "Choix de l'impression", "Elegir impresión", nullptr) \
  CONSOLE_MESSAGE(11, "Printing to...", "Imprimer vers...", "Imprimir en...", nullptr) \
  CONSOLE_MESSAGE(12, "Save as...", "Enregistrer sous...", "Guardar como...", nullptr) \
  CONSOLE_MESSAGE(13, "send an email...", "envoyer un e-mail...", "enviar un correo...", nullptr) \
  CONSOLE_MESSAGE(14, "Unknown printing mode %d", "Mode d'impression %d inconnu", "Modo de impresión %d desconocido", nullptr) \
  CONSOLE_MESSAGE(15, "Crypt PDF with password", "Chiffrer le PDF avec un mot de passe", nullptr, nullptr) \
  CONSOLE_MESSAGE(16, "No preview", "Pas d'aperçu", "Sin vista previa", nullptr) \
  CONSOLE_MESSAGE(17, "Preview", "Aperçu", "Vista previa", nullptr) \
  CONSOLE_MESSAGE(18, "Unknown preview mode %d", "Mode d'aperçu %d inconnu", "Modo de vista previa %d desconocido", nullptr) \
  CONSOLE_MESSAGE(19, "Unknown reader %d", "Lecteur %d inconnu", "Lector %d desconocido", nullptr) \
  CONSOLE_MESSAGE(20, "Language", "Langue", "Idioma", "Lingua") \
  CONSOLE_MESSAGE(21, "Specific", "Spécifique", "Especifico", nullptr) \
  CONSOLE_MESSAGE(22, "&Quit...", "&Quitter...", "&Salir...", nullptr) \
  CONSOLE_MESSAGE(23, "About...", "À propos...", "Acerca de...", nullptr) \
  CONSOLE_MESSAGE(24, "&Minimize", "&Réduire", "&Minimizar", nullptr) \
  CONSOLE_MESSAGE(25, "Appl&y", "Appli&quer", "Apli&car", nullptr) \
  CONSOLE_MESSAGE(26, "unlimited", "illimitée", "ilimitado", nullptr) \
  CONSOLE_MESSAGE(27, "Advanced", "Avancé", "Avanzado", nullptr) \
  CONSOLE_MESSAGE(31, "Executing %s (BuildDate:%s)...", "Exécution de %s (BuildDate:%s)...", "Ejecutando %s (BuildDate:%s)...", nullptr) \
  CONSOLE_MESSAGE(32, "Version %s %s", nullptr, nullptr, nullptr) \
  CONSOLE_MESSAGE(33, "Only Citrix API is supported with this program version.", "Seule l'API Citrix est prise en charge par cette version du programme.", "Esta versión del programa solo admite la API Citrix.", nullptr) \
  CONSOLE_MESSAGE(34, "Environment variable(s) '%s' not defined", "Variable(s) d'environnement '%s' non définie(s)", "Variable(s) de entorno '%s' no definida(s)", nullptr) \
  CONSOLE_MESSAGE(35, "    User's session for '%s' (SessionID:%u). TrovanelUSR ver:%s", "    Session utilisateur de '%s' (SessionID:%u). TrovanelUSR ver:%s", "    Sesión de usuario de '%s' (SessionID:%u). TrovanelUSR ver:%s", nullptr) \
  CONSOLE_MESSAGE(36, "Unable to create file '%s' (%s)", "Impossible de créer le fichier '%s' (%s)", "No se puede crear el archivo '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(37, "Unable to open file '%s' (%s)", "Impossible d'ouvrir le fichier '%s' (%s)", "No se puede abrir el archivo '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(38, "Unable to print file '%s' on '%s' (%s)", "Impossible d'imprimer le fichier '%s' sur '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(39, "[%u] Unable to print file '%s' on '%s' (%s).", "[%u] Impossible d'imprimer le fichier '%s' sur '%s' (%s).", nullptr, nullptr) \
  CONSOLE_MESSAGE(40, "User's account (Domain\\User): '%s'", "Compte utilisateur (Domaine\\Utilisateur) : '%s'", "Cuenta de usuario (Dominio\\Usuario): '%s'", nullptr) \
  CONSOLE_MESSAGE(41, "PS file name: '%s'", "Nom du fichier PS : '%s'", "Nombre del archivo PS: '%s'", nullptr) \
  CONSOLE_MESSAGE(42, "Trace mode activated", "Mode trace activé", "Modo de traza activado", nullptr) \
  CONSOLE_MESSAGE(43, "Creating file '%s'...", "Création du fichier '%s'...", "Creando el archivo '%s'...", nullptr) \
  CONSOLE_MESSAGE(44, "New job received:%s (archived:%d)", "Nouveau travail reçu : %s (archivé : %d)", nullptr, nullptr) \
  CONSOLE_MESSAGE(45, "&Trace mode activated", "Mode &trace activé", "Modo de &traza activado", nullptr) \
  CONSOLE_MESSAGE(47, "Unrecognized reader '%d'", "Lecteur '%d' non reconnu", "Lector '%d' no reconocido", nullptr) \
  CONSOLE_MESSAGE(48, "Deleting file '%s'...", "Suppression du fichier '%s'...", "Eliminando el archivo '%s'...", nullptr) \
  CONSOLE_MESSAGE(49, "Trovanel server properties", "Propriétés du serveur Trovanel", nullptr, nullptr) \
  CONSOLE_MESSAGE(50, "Host <Host1[:port]>[,<Backup1[:port]>,...]", "Hôte <Hôte1[:port]>[,<Secours1[:port]>,...]", nullptr, nullptr) \
  CONSOLE_MESSAGE(51, "TrovanelS Server label:", "Libellé du serveur TrovanelS :", nullptr, nullptr) \
  CONSOLE_MESSAGE(52, "Are you sure you want to remove '%s' from list ?", "Voulez-vous vraiment retirer '%s' de la liste ?", nullptr, nullptr) \
  CONSOLE_MESSAGE(53, "Server label", "Libellé du serveur", nullptr, nullptr) \
  CONSOLE_MESSAGE(54, "Associated subnet", "Sous-réseau associé", nullptr, nullptr) \
  CONSOLE_MESSAGE(55, "Printer choice", "Choix de l'imprimante", nullptr, nullptr) \
  CONSOLE_MESSAGE(56, "Trovanel: Choose a default printer", "Trovanel : choisissez une imprimante par défaut", nullptr, nullptr) \
  CONSOLE_MESSAGE(57, "Don't ask me again", "Ne plus me demander", nullptr, nullptr) \
  CONSOLE_MESSAGE(58, "Don't ask for choosing default printer", "Ne pas demander le choix de l'imprimante par défaut", nullptr, nullptr) \
  CONSOLE_MESSAGE(59, "[Last choosen printer]", "[Dernière imprimante choisie]", nullptr, nullptr) \
  CONSOLE_MESSAGE(60, "&Printers list", "Liste des &imprimantes", nullptr, nullptr) \
  CONSOLE_MESSAGE(61, "&Sites list", "Liste des &sites", nullptr, nullptr) \
  CONSOLE_MESSAGE(62, "%s error from %s", "Erreur %s en provenance de %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(63, "An error occured within '%s' module.", "Erreur dans le module '%s'.", nullptr, nullptr) \
  CONSOLE_MESSAGE(64, "User: %s", "Utilisateur : %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(65, "Type: %s", "Type : %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(66, "Message: %s", "Message : %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(67, "Please select a child item of '%s'.", "Veuillez sélectionner un élément enfant de '%s'.", nullptr, nullptr) \
  CONSOLE_MESSAGE(68, "Trovanel printing on workstation", "Impression Trovanel sur le poste client", nullptr, nullptr) \
  CONSOLE_MESSAGE(69, "Trovanel Monitor", "Moniteur Trovanel", "Monitor Trovanel", nullptr) \
  CONSOLE_MESSAGE(71, "Ports / Printers", "Ports / Imprimantes", "Puertos / Impresoras", nullptr) \
  CONSOLE_MESSAGE(72, "Printers' rights", "Droits des imprimantes", nullptr, nullptr) \
  CONSOLE_MESSAGE(73, "TrovanelUSR::Server's options", "TrovanelUSR::Options du serveur", "TrovanelUSR::Opciones del servidor", nullptr) \
  CONSOLE_MESSAGE(74, "TrovanelUSR::Client's options", "TrovanelUSR::Options du client", "TrovanelUSR::Opciones del cliente", nullptr) \
  CONSOLE_MESSAGE(76, "TrovanelArchive::Archiving server", "TrovanelArchive::Serveur d'archivage", nullptr, nullptr) \
  CONSOLE_MESSAGE(77, "TrovanelArchive::Archiving client", "TrovanelArchive::Client d'archivage", nullptr, nullptr) \
  CONSOLE_MESSAGE(78, "Alerts configuration", "Configuration des alertes", nullptr, nullptr) \
  CONSOLE_MESSAGE(79, "Trovanel Service", "Service Trovanel", nullptr, nullptr) \
  CONSOLE_MESSAGE(80, "TrovanelUSR::Clients' administration", "TrovanelUSR::Administration des clients", nullptr, nullptr) \
  CONSOLE_MESSAGE(81, "TrovanelUSR::TrovanelS Servers", "TrovanelUSR::Serveurs TrovanelS", nullptr, nullptr) \
  CONSOLE_MESSAGE(82, "Other parameters", "Autres paramètres", nullptr, nullptr) \
  CONSOLE_MESSAGE(83, "Mobile API server", "Serveur d'API mobile", nullptr, nullptr) \
  CONSOLE_MESSAGE(84, "User login", "Identifiant utilisateur", nullptr, nullptr) \
  CONSOLE_MESSAGE(85, "Computer name", "Nom de l'ordinateur", nullptr, nullptr) \
  CONSOLE_MESSAGE(86, "Session ID", "ID de session", nullptr, nullptr) \
  CONSOLE_MESSAGE(87, "Protocol", "Protocole", nullptr, nullptr) \
  CONSOLE_MESSAGE(88, "Status", "État", nullptr, nullptr) \
  CONSOLE_MESSAGE(89, "Port", "Port", "Puerto", nullptr) \
  CONSOLE_MESSAGE(90, "Type", "Type", "Tipo", nullptr) \
  CONSOLE_MESSAGE(91, "Dynamic host(s)", "Hôte(s) dynamique(s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(92, "Dynamic identifier:", "Identifiant dynamique :", nullptr, nullptr) \
  CONSOLE_MESSAGE(93, "Remove host(s)", "Retirer le(s) hôte(s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(94, "archived", "archivé", nullptr, nullptr) \
  CONSOLE_MESSAGE(95, "leased", "loué", nullptr, nullptr) \
  CONSOLE_MESSAGE(96, "Description", "Description", "Descripción", nullptr) \
  CONSOLE_MESSAGE(97, "Host(s)", "Hôte(s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(98, "Network/USB printer", "Imprimante réseau/USB", nullptr, nullptr) \
  CONSOLE_MESSAGE(99, "Windows printer", "Imprimante Windows", nullptr, nullptr) \
  CONSOLE_MESSAGE(100, "Host[:port] or USB device for remote printer", "Hôte[:port] ou périphérique USB de l'imprimante distante", nullptr, nullptr) \
  CONSOLE_MESSAGE(101, "Format: <Host1[:port]>[,Backup1[:port][,Backup2[:port][,...]]]", "Format : <Hôte1[:port]>[,Secours1[:port][,Secours2[:port][,...]]]", nullptr, nullptr) \
  CONSOLE_MESSAGE(102, "Test connection...", "Tester la connexion...", nullptr, nullptr) \
  CONSOLE_MESSAGE(103, "Use local printer name", "Utiliser le nom d'imprimante local", nullptr, nullptr) \
  CONSOLE_MESSAGE(104, "Remote printer", "Imp. distante", nullptr, nullptr) \
  CONSOLE_MESSAGE(105, "No compression", "Aucune compression", nullptr, nullptr) \
  CONSOLE_MESSAGE(106, "Documents' archiving enabled", "Archivage des documents activé", nullptr, nullptr) \
  CONSOLE_MESSAGE(107, "Printer name", "Nom de l'imprimante", "Nombre de la impresora", nullptr) \
  CONSOLE_MESSAGE(108, "Local Name", "Nom local", "Nombre local", nullptr) \
  CONSOLE_MESSAGE(109, "Comment", "Commentaire", "Comentario", nullptr) \
  CONSOLE_MESSAGE(110, "Location", "Emplacement", "Ubicación", nullptr) \
  CONSOLE_MESSAGE(111, "Driver", "Pilote", "Controlador", nullptr) \
  CONSOLE_MESSAGE(112, "Direct printing (native flow)", "Impression directe (flux natif)", nullptr, nullptr) \
  CONSOLE_MESSAGE(113, "Hostname[:Port] / USB Device", "Hôte[:Port] / Périphérique USB", nullptr, nullptr) \
  CONSOLE_MESSAGE(114, "Network/USB printer (native flow)", "Imprimante réseau/USB (flux natif)", nullptr, nullptr) \
  CONSOLE_MESSAGE(115, "Direct printing (native flow) for all printers", "Impression directe (flux natif) globale", nullptr, nullptr) \
  CONSOLE_MESSAGE(116, "Copy of", "Copie de", "Copia de", nullptr) \
  CONSOLE_MESSAGE(117, "BandWidth management", "Gestion de la bande passante", nullptr, nullptr) \
  CONSOLE_MESSAGE(118, "BandWidth max (in Kb/s)", "Bande passante max (en Kb/s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(119, "NB: 0 means no bandwidth max", "NB : 0 signifie aucune limite de bande passante", nullptr, nullptr) \
  CONSOLE_MESSAGE(120, "Printers list:", "Liste des imprimantes :", nullptr, nullptr) \
  CONSOLE_MESSAGE(121, "Authorized subnets list", "Liste des sous-réseaux autorisés", nullptr, nullptr) \
  CONSOLE_MESSAGE(122, "Authorized O.U. list", "Liste des O.U. autorisées", nullptr, nullptr) \
  CONSOLE_MESSAGE(123, "Authorized WorkStations list", "Liste des postes de travail autorisés", nullptr, nullptr) \
  CONSOLE_MESSAGE(124, "Trovanel monitor logs", "Journaux du moniteur Trovanel", "Registros del monitor Trovanel", nullptr) \
  CONSOLE_MESSAGE(125, "Trovanel monitor log file...", "Journal du moniteur Trovanel...", "Registro del monitor Trovanel...", nullptr) \
  CONSOLE_MESSAGE(126, "Trovanel monitor logs' directory...", "Dossier des journaux du moniteur...", "Carpeta de registros del monitor...", nullptr) \
  CONSOLE_MESSAGE(135, "Compression level for network exchange", "Niveau de compression des échanges réseau", nullptr, nullptr) \
  CONSOLE_MESSAGE(136, "Default compression level", "Niveau de compression par défaut", nullptr, nullptr) \
  CONSOLE_MESSAGE(137, "No compression", "Aucune compression", nullptr, nullptr) \
  CONSOLE_MESSAGE(138, "Best for speed level", "Meilleure vitesse de compression", nullptr, nullptr) \
  CONSOLE_MESSAGE(139, "Compression level", "Niveau de compression", nullptr, nullptr) \
  CONSOLE_MESSAGE(140, "Best compression level", "Niveau de compression maximum", nullptr, nullptr) \
  CONSOLE_MESSAGE(142, "Ports", "Ports", "Puertos", nullptr) \
  CONSOLE_MESSAGE(143, "Add port...", "Ajouter un port...", nullptr, nullptr) \
  CONSOLE_MESSAGE(144, "Remove port...", "Supprimer le port...", nullptr, nullptr) \
  CONSOLE_MESSAGE(145, "Edit port...", "Modifier le port...", nullptr, nullptr) \
  CONSOLE_MESSAGE(146, "Duplic. port...", "Dupliq. port...", nullptr, nullptr) \
  CONSOLE_MESSAGE(147, "Ports options...", "Options des ports...", "Opciones de puertos...", nullptr) \
  CONSOLE_MESSAGE(148, "Printers", "Imprimantes", "Impresoras", nullptr) \
  CONSOLE_MESSAGE(149, "Displa&y all printers", "&Afficher toutes les imprimantes", "&Mostrar todas las impresoras", nullptr) \
  CONSOLE_MESSAGE(150, "Add printer...", "Ajouter...", nullptr, nullptr) \
  CONSOLE_MESSAGE(151, "Remove printer...", "Supprimer...", nullptr, nullptr) \
  CONSOLE_MESSAGE(152, "Edit printer...", "Modifier...", nullptr, nullptr) \
  CONSOLE_MESSAGE(153, "Duplic. printer...", "Dupliquer...", nullptr, nullptr) \
  CONSOLE_MESSAGE(154, "Printer rights...", "Droits d'accès...", nullptr, nullptr) \
  CONSOLE_MESSAGE(155, "Printer test", "Page de test", nullptr, nullptr) \
  CONSOLE_MESSAGE(156, "Refresh", "Actualiser", nullptr, nullptr) \
  CONSOLE_MESSAGE(157, "%s's rights", "Droits de %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(158, "&Users list", "Liste des &utilisateurs", nullptr, nullptr) \
  CONSOLE_MESSAGE(159, "Add user...", "Ajouter...", nullptr, nullptr) \
  CONSOLE_MESSAGE(160, "Remove user", "Supprimer", nullptr, nullptr) \
  CONSOLE_MESSAGE(161, "Edit user...", "Modifier...", nullptr, nullptr) \
  CONSOLE_MESSAGE(162, "Subnet", "Sous-réseau", nullptr, nullptr) \
  CONSOLE_MESSAGE(163, "&Authorized subnets list", "Liste des &sous-réseaux autorisés", nullptr, nullptr) \
  CONSOLE_MESSAGE(164, "Add subnet...", "Ajouter...", nullptr, nullptr) \
  CONSOLE_MESSAGE(165, "Remove subnet", "Supprimer", nullptr, nullptr) \
  CONSOLE_MESSAGE(166, "Edit subnet...", "Modifier...", nullptr, nullptr) \
  CONSOLE_MESSAGE(167, "Add an OU", "Ajouter une O.U.", nullptr, nullptr) \
  CONSOLE_MESSAGE(168, "Select the OU to add", "Sélectionnez l'O.U. à ajouter", nullptr, nullptr) \
  CONSOLE_MESSAGE(169, "AD O.U.", "O.U. AD", nullptr, nullptr) \
  CONSOLE_MESSAGE(170, "&Authorized O.U. list", "&Liste des O.U. autorisées", nullptr, nullptr) \
  CONSOLE_MESSAGE(171, "Add O.U....", "Ajouter...", nullptr, nullptr) \
  CONSOLE_MESSAGE(172, "Remove O.U.", "Supprimer", nullptr, nullptr) \
  CONSOLE_MESSAGE(173, "Edit O.U...", "Modifier...", nullptr, nullptr) \
  CONSOLE_MESSAGE(174, "Workstation", "Poste de travail", nullptr, nullptr) \
  CONSOLE_MESSAGE(175, "Authorized workstations list", "Liste des postes de travail autorisés", nullptr, nullptr) \
  CONSOLE_MESSAGE(176, "Add workstation...", "Ajouter...", nullptr, nullptr) \
  CONSOLE_MESSAGE(177, "Remove workstation", "Supprimer", nullptr, nullptr) \
  CONSOLE_MESSAGE(178, "Edit workstation...", "Modifier...", nullptr, nullptr) \
  CONSOLE_MESSAGE(179, "An error occured while trying to browse AD containers (%s)", "Une erreur s'est produite lors du parcours des conteneurs AD (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(180, "User", "Utilisateur", nullptr, nullptr) \
  CONSOLE_MESSAGE(181, "Subnet", "Sous-réseau", nullptr, nullptr) \
  CONSOLE_MESSAGE(182, "Subnet (eg: 10.0.1.0/24 or 10.0.1.0/255.255.255.0)", "Sous-réseau (ex : 10.0.1.0/24 ou 10.0.1.0/255.255.255.0)", nullptr, nullptr) \
  CONSOLE_MESSAGE(183, "Workstation", "Poste de travail", nullptr, nullptr) \
  CONSOLE_MESSAGE(184, "Workstation (eg:WS-USER1)", "Poste de travail (ex : WS-USER1)", nullptr, nullptr) \
  CONSOLE_MESSAGE(185, "&Redmon port monitor", "Moniteur de port &Redmon", "Monitor de puerto &Redmon", nullptr) \
  CONSOLE_MESSAGE(186, "&Pipe format contains only sesid", "Le format du &tube ne contient que sesid", "El formato de la &tubería solo contiene sesid", nullptr) \
  CONSOLE_MESSAGE(187, "TrovanelSPL log files", "Fichiers journaux TrovanelSPL", "Archivos de registro TrovanelSPL", nullptr) \
  CONSOLE_MESSAGE(188, "Current log file...", "Journal courant...", "Registro actual...", nullptr) \
  CONSOLE_MESSAGE(189, "Log file directory...", "Dossier des journaux...", "Carpeta de registros...", nullptr) \
  CONSOLE_MESSAGE(190, "Trovanel printer", "Imprimante Trovanel", "Impresora Trovanel", nullptr) \
  CONSOLE_MESSAGE(191, "Trovanel default printer name:", "Imprimante Trovanel par défaut :", "Impresora Trovanel predeterminada:", nullptr) \
  CONSOLE_MESSAGE(192, "Client options", "Options du client", "Opciones del cliente", nullptr) \
  CONSOLE_MESSAGE(193, "Printing options", "Options d'impression", "Opciones de impresión", nullptr) \
  CONSOLE_MESSAGE(194, "Register 'TrovanelServer.sh' as logon script", "Enregistrer 'TrovanelServer.sh' comme script de connexion", "Registrar 'TrovanelServer.sh' como script de inicio de sesión", nullptr) \
  CONSOLE_MESSAGE(195, "TrovanelUSR log. dir.", "Dossier journ. TrovanelUSR", nullptr, nullptr) \
  CONSOLE_MESSAGE(196, "'Send to...' link", "Lien 'Envoyer vers...'", nullptr, nullptr) \
  CONSOLE_MESSAGE(197, "Create 'Send to...' link for PDFs direct printing on workstation", "Créer le lien 'Envoyer vers...' pour l'impression directe des PDF sur le poste", nullptr, nullptr) \
  CONSOLE_MESSAGE(198, "Link label:", "Libellé du lien :", nullptr, nullptr) \
  CONSOLE_MESSAGE(199, "PDF documents", "Documents PDF", nullptr, nullptr) \
  CONSOLE_MESSAGE(200, "Default save directory:", "Dossier d'enregistrement par défaut :", nullptr, nullptr) \
  CONSOLE_MESSAGE(201, "Always use this directory for 'PDF' printers", "Toujours utiliser ce dossier pour les imprimantes 'PDF'", nullptr, nullptr) \
  CONSOLE_MESSAGE(202, "Some specific environment variables can be used such as:\r\n - %MyDocuments%: User's document directory\r\n - %MyDesktop%: User's desktop", "Certaines variables d'environnement spécifiques sont utilisables :\r\n - %MyDocuments% : dossier des documents de l'utilisateur\r\n - %MyDesktop% : bureau de l'utilisateur", nullptr, nullptr) \
  CONSOLE_MESSAGE(203, "TrovanelSvc listening parameters", "Paramètres d'écoute de TrovanelSvc", nullptr, nullptr) \
  CONSOLE_MESSAGE(204, "Port:", "Port :", nullptr, nullptr) \
  CONSOLE_MESSAGE(205, "Activate LPD daemon", "Activer le démon LPD", nullptr, nullptr) \
  CONSOLE_MESSAGE(206, "Port:", "Port :", nullptr, nullptr) \
  CONSOLE_MESSAGE(207, "Redirect to:", "Rediriger vers :", nullptr, nullptr) \
  CONSOLE_MESSAGE(208, "TrovanelD dynamic identification", "Identification dynamique TrovanelD", nullptr, nullptr) \
  CONSOLE_MESSAGE(209, "TrovanelS host(s) (comma sep.):", "Hôte(s) TrovanelS (sép. virgule) :", nullptr, nullptr) \
  CONSOLE_MESSAGE(210, "TrovanelD identifier:", "Identifiant TrovanelD :", nullptr, nullptr) \
  CONSOLE_MESSAGE(211, "PDF reader printing", "Impression par le lecteur PDF", nullptr, nullptr) \
  CONSOLE_MESSAGE(212, "PDF reader printing command:", "Commande d'impression du lecteur PDF :", nullptr, nullptr) \
  CONSOLE_MESSAGE(213, "Logs dir:", "Dossier journaux :", nullptr, nullptr) \
  CONSOLE_MESSAGE(214, "Logs", "Journaux", nullptr, nullptr) \
  CONSOLE_MESSAGE(215, "TrovanelSvc log file...", "Journal TrovanelSvc...", nullptr, nullptr) \
  CONSOLE_MESSAGE(216, "TrovanelSvc logs' directory...", "Dossier des journaux TrovanelSvc...", nullptr, nullptr) \
  CONSOLE_MESSAGE(217, "TrovanelMobile listening parameters", "Paramètres d'écoute de TrovanelMobile", nullptr, nullptr) \
  CONSOLE_MESSAGE(218, "Port:", "Port :", nullptr, nullptr) \
  CONSOLE_MESSAGE(219, "Images converter", "Convertisseur d'images", nullptr, nullptr) \
  CONSOLE_MESSAGE(220, "'convert.exe' file path:", "Chemin du fichier 'convert.exe' :", nullptr, nullptr) \
  CONSOLE_MESSAGE(221, "'convert.exe' options:", "Options de 'convert.exe' :", nullptr, nullptr) \
  CONSOLE_MESSAGE(222, "LibreOffice converter", "Convertisseur LibreOffice", nullptr, nullptr) \
  CONSOLE_MESSAGE(223, "'soffice.exe' file path:", "Chemin du fichier 'soffice.exe' :", nullptr, nullptr) \
  CONSOLE_MESSAGE(224, "'soffice.exe' options:", "Options de 'soffice.exe' :", nullptr, nullptr) \
  CONSOLE_MESSAGE(225, "Sessions timeout (mins):", "Expiration des sessions (min) :", nullptr, nullptr) \
  CONSOLE_MESSAGE(226, "Upload max files size (MB):", "Taille max des fichiers envoyés (Mo) :", nullptr, nullptr) \
  CONSOLE_MESSAGE(227, "Print Server", "Serveur d'impression", nullptr, nullptr) \
  CONSOLE_MESSAGE(228, "Print Server (Host[:Port]):", "Serveur d'impression (Hôte[:Port]) :", nullptr, nullptr) \
  CONSOLE_MESSAGE(229, "DBMS connection", "Connexion au SGBD", nullptr, nullptr) \
  CONSOLE_MESSAGE(230, "ODBC Name:", "Nom ODBC :", nullptr, nullptr) \
  CONSOLE_MESSAGE(231, "ODBC User:", "Utilisateur ODBC :", nullptr, nullptr) \
  CONSOLE_MESSAGE(232, "ODBC paswword:", "Mot de passe ODBC :", nullptr, nullptr) \
  CONSOLE_MESSAGE(233, "Check connection...", "Vérifier la connexion...", nullptr, nullptr) \
  CONSOLE_MESSAGE(234, "Documents' archive directory:", "Dossier d'archivage des documents :", nullptr, nullptr) \
  CONSOLE_MESSAGE(235, "Stop service", "Arrêter le service", nullptr, nullptr) \
  CONSOLE_MESSAGE(236, "Start service", "Démarrer le service", nullptr, nullptr) \
  CONSOLE_MESSAGE(237, "Service not installed", "Service non installé", nullptr, nullptr) \
  CONSOLE_MESSAGE(238, "Unable to start '%s' service (%s)", "Impossible de démarrer le service '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(239, "Unable to stop '%s' service (%s)", "Impossible d'arrêter le service '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(240, "Archive server", "Serveur d'archivage", nullptr, nullptr) \
  CONSOLE_MESSAGE(241, "Archive server host name:", "Nom d'hôte du serveur d'archivage :", nullptr, nullptr) \
  CONSOLE_MESSAGE(242, "Check connection...", "Vérifier la connexion...", nullptr, nullptr) \
  CONSOLE_MESSAGE(243, "SMTP Parameters", "Paramètres SMTP", nullptr, nullptr) \
  CONSOLE_MESSAGE(244, "SMTP Server:", "Serveur SMTP :", nullptr, nullptr) \
  CONSOLE_MESSAGE(245, "SMTP From:", "Expéditeur SMTP :", nullptr, nullptr) \
  CONSOLE_MESSAGE(246, "SMTP Recipients:", "Destinataires SMTP :", nullptr, nullptr) \
  CONSOLE_MESSAGE(247, "Alerts type:", "Type d'alertes :", nullptr, nullptr) \
  CONSOLE_MESSAGE(248, "SMTP Test...", "Test SMTP...", nullptr, nullptr) \
  CONSOLE_MESSAGE(249, "Alert type", "Type d'alerte", nullptr, nullptr) \
  CONSOLE_MESSAGE(250, "Module", "Module", nullptr, nullptr) \
  CONSOLE_MESSAGE(251, "Would you like to send a test mail to '%s' through SMTP server '%s' ?", "Voulez-vous envoyer un e-mail de test à '%s' via le serveur SMTP '%s' ?", nullptr, nullptr) \
  CONSOLE_MESSAGE(252, "Unable to send test mail to '%s' through SMTP server '%s' (%s)", "Impossible d'envoyer l'e-mail de test à '%s' via le serveur SMTP '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(253, "Test mail successfully sent to '%s' through SMTP server '%s'", "E-mail de test envoyé à '%s' via le serveur SMTP '%s'", nullptr, nullptr) \
  CONSOLE_MESSAGE(254, "Test Message", "Message de test", nullptr, nullptr) \
  CONSOLE_MESSAGE(255, "Clients' list", "Liste des clients", nullptr, nullptr) \
  CONSOLE_MESSAGE(256, "Shadowing", "Contrôle à distance", nullptr, nullptr) \
  CONSOLE_MESSAGE(257, "Trovanel client's log", "Journal du client Trovanel", nullptr, nullptr) \
  CONSOLE_MESSAGE(258, "TrovanelS servers", "Serveurs TrovanelS", nullptr, nullptr) \
  CONSOLE_MESSAGE(259, "Add...", "Ajouter...", nullptr, nullptr) \
  CONSOLE_MESSAGE(260, "Remove...", "Supprimer...", nullptr, nullptr) \
  CONSOLE_MESSAGE(261, "Edit...", "Modifier...", nullptr, nullptr) \
  CONSOLE_MESSAGE(262, "Connection test...", "Test de connexion...", nullptr, nullptr) \
  CONSOLE_MESSAGE(263, "Auto create printers", "Créer auto. les imprimantes", nullptr, nullptr) \
  CONSOLE_MESSAGE(264, "Auto create client's default printer only", "Seule l'imprimante par défaut du client", nullptr, nullptr) \
  CONSOLE_MESSAGE(265, "Do not auto create printers for local administrators", "Pas de création pour les administrateurs locaux", nullptr, nullptr) \
  CONSOLE_MESSAGE(266, "Get all printers (default: Trovanel+Halqord printers only)", "Toutes les imprimantes (défaut : Trovanel+Halqord)", nullptr, nullptr) \
  CONSOLE_MESSAGE(267, "Default client printer as default TrovanelS printer", "Imprimante client par défaut pour TrovanelS", nullptr, nullptr) \
  CONSOLE_MESSAGE(268, "Alert final users for errors", "Alerter les utilisateurs des erreurs", nullptr, nullptr) \
  CONSOLE_MESSAGE(269, "Ask for \"Choose a default printer\"", "Demander \"Choisir une imprimante par défaut\"", nullptr, nullptr) \
  CONSOLE_MESSAGE(270, "Ask for \"Choose printing site\"", "Demander \"Choisir le site d'impression\"", nullptr, nullptr) \
  CONSOLE_MESSAGE(271, "Printers' filters for auto creation exclusion:", "Filtres d'imprimantes exclues de la création auto :", nullptr, nullptr) \
  CONSOLE_MESSAGE(272, "e.g (comma separated values): Microsoft XPS*,CutePDF*", "ex. (valeurs séparées par des virgules) : Microsoft XPS*,CutePDF*", nullptr, nullptr) \
  CONSOLE_MESSAGE(273, "Display a message while creating printers", "Message pendant la création des imprimantes", nullptr, nullptr) \
  CONSOLE_MESSAGE(274, "Printer Driver Mapping:", "Correspondance des pilotes :", nullptr, nullptr) \
  CONSOLE_MESSAGE(275, "Workstation driver", "Pilote du poste", nullptr, nullptr) \
  CONSOLE_MESSAGE(276, "Server driver", "Pilote du serveur", nullptr, nullptr) \
  CONSOLE_MESSAGE(277, "Backup printer parameters", "Sauvegarde des paramètres d'imprimante", nullptr, nullptr) \
  CONSOLE_MESSAGE(278, "Printer config. backup dir.:", "Dossier de sauvegarde config. :", nullptr, nullptr) \
  CONSOLE_MESSAGE(279, "Directories", "Dossiers", nullptr, nullptr) \
  CONSOLE_MESSAGE(280, "Installation directory", "Dossier d'installation", nullptr, nullptr) \
  CONSOLE_MESSAGE(281, "Export/Import configuration", "Export/Import de la configuration", nullptr, nullptr) \
  CONSOLE_MESSAGE(282, "Export...", "Exporter...", nullptr, nullptr) \
  CONSOLE_MESSAGE(283, "Import...", "Importer...", nullptr, nullptr) \
  CONSOLE_MESSAGE(284, "Server's version", "Version du serveur", nullptr, nullptr) \
  CONSOLE_MESSAGE(285, "Trovanel Server: ", "Serveur Trovanel : ", nullptr, nullptr) \
  CONSOLE_MESSAGE(286, "Release: ", "Version : ", nullptr, nullptr) \
  CONSOLE_MESSAGE(287, "Build date: ", "Date de compilation : ", nullptr, nullptr) \
  CONSOLE_MESSAGE(288, "[Not available]", "[Non disponible]", nullptr, nullptr) \
  CONSOLE_MESSAGE(289, "'%s' port properties", "Propriétés du port '%s'", "Propiedades del puerto '%s'", nullptr) \
  CONSOLE_MESSAGE(290, "'%s' printer properties", "Propriétés de l'imprimante '%s'", "Propiedades de la impresora '%s'", nullptr) \
  CONSOLE_MESSAGE(291, "Print monitor '%s' is not installed", "Le moniteur d'impression '%s' n'est pas installé", "El monitor de impresión '%s' no está instalado", nullptr) \
  CONSOLE_MESSAGE(292, "Are you sure you want to delete port '%s' ?", "Voulez-vous vraiment supprimer le port '%s' ?", "¿Seguro que desea eliminar el puerto '%s'?", nullptr) \
  CONSOLE_MESSAGE(293, "Unable to add port (%s)", "Impossible d'ajouter le port (%s)", "No se puede añadir el puerto (%s)", nullptr) \
  CONSOLE_MESSAGE(294, "Unable to delete port '%s' (%s)", "Impossible de supprimer le port '%s' (%s)", "No se puede eliminar el puerto '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(295, "Unable to change port configuration '%s' (%s)", "Impossible de modifier la configuration du port '%s' (%s)", "No se puede cambiar la configuración del puerto '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(296, "Unable to add printer (%s)", "Impossible d'ajouter l'imprimante (%s)", "No se puede añadir la impresora (%s)", nullptr) \
  CONSOLE_MESSAGE(297, "Are you sure you want to delete printer '%s' ?", "Voulez-vous vraiment supprimer l'imprimante '%s' ?", "¿Seguro que desea eliminar la impresora '%s'?", nullptr) \
  CONSOLE_MESSAGE(298, "Unable to delete printer '%s' (%s)", "Impossible de supprimer l'imprimante '%s' (%s)", "No se puede eliminar la impresora '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(299, "Unable to change printer configuration '%s' (%s)", "Impossible de modifier la configuration de l'imprimante '%s' (%s)", "No se puede cambiar la configuración de la impresora '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(300, "Printer driver mapping", "Correspondance de pilote d'imprimante", nullptr, nullptr) \
  CONSOLE_MESSAGE(301, "Workstation driver:", "Pilote du poste :", nullptr, nullptr) \
  CONSOLE_MESSAGE(302, "Server driver:", "Pilote du serveur :", nullptr, nullptr) \
  CONSOLE_MESSAGE(303, "Do you want to remove driver mapping '%s' ?", "Voulez-vous supprimer la correspondance de pilote '%s' ?", nullptr, nullptr) \
  CONSOLE_MESSAGE(304, "Ports options", "Options des ports", nullptr, nullptr) \
  CONSOLE_MESSAGE(305, "Bandwidth settings", "Réglages de bande passante", nullptr, nullptr) \
  CONSOLE_MESSAGE(306, "Add bandwidth...", "Ajouter une bande passante...", nullptr, nullptr) \
  CONSOLE_MESSAGE(307, "Remove bandwidth", "Supprimer la bande passante", nullptr, nullptr) \
  CONSOLE_MESSAGE(308, "Edit bandwidth...", "Modifier la bande passante...", nullptr, nullptr) \
  CONSOLE_MESSAGE(309, "Label", "Libellé", nullptr, nullptr) \
  CONSOLE_MESSAGE(310, "Subnet", "Sous-réseau", nullptr, nullptr) \
  CONSOLE_MESSAGE(311, "Mask", "Masque", nullptr, nullptr) \
  CONSOLE_MESSAGE(312, "Value (Kb/s)", "Valeur (Kb/s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(313, "Server's properties", "Propriétés du serveur", nullptr, nullptr) \
  CONSOLE_MESSAGE(314, "Host name", "Nom d'hôte", nullptr, nullptr) \
  CONSOLE_MESSAGE(315, "Bandwidth settings", "Réglages de bande passante", nullptr, nullptr) \
  CONSOLE_MESSAGE(325, "Auto created printer name format", "Format du nom des imprimantes auto-créées", nullptr, nullptr) \
  CONSOLE_MESSAGE(326, "Auto created printer's name format", "Format du nom d'imprimante auto-créée", nullptr, nullptr) \
  CONSOLE_MESSAGE(327, "Mandatory", "Obligatoire", nullptr, nullptr) \
  CONSOLE_MESSAGE(328, "Optional", "Facultatif", nullptr, nullptr) \
  CONSOLE_MESSAGE(329, "Available tokens :", "Jetons disponibles :", nullptr, nullptr) \
  CONSOLE_MESSAGE(330, "Printer name on print server", "Nom de l'imprimante sur le serveur d'impression", nullptr, nullptr) \
  CONSOLE_MESSAGE(331, "Print server name", "Nom du serveur d'impression", nullptr, nullptr) \
  CONSOLE_MESSAGE(332, "Remote computer name", "Nom de l'ordinateur distant", nullptr, nullptr) \
  CONSOLE_MESSAGE(333, "Session number", "Numéro de session", nullptr, nullptr) \
  CONSOLE_MESSAGE(334, "User name", "Nom d'utilisateur", nullptr, nullptr) \
  CONSOLE_MESSAGE(335, "Invalid printer name format. Please refer to available tokens.", "Format de nom d'imprimante invalide. Consultez les jetons disponibles.", nullptr, nullptr) \
  CONSOLE_MESSAGE(336, "Servers management", "Gestion des serveurs", nullptr, nullptr) \
  CONSOLE_MESSAGE(337, "Servers list:", "Liste des serveurs :", nullptr, nullptr) \
  CONSOLE_MESSAGE(338, "Site's properties", "Propriétés du site", nullptr, nullptr) \
  CONSOLE_MESSAGE(339, "Site", "Site", nullptr, nullptr) \
  CONSOLE_MESSAGE(340, "Add site...", "Ajouter un site...", nullptr, nullptr) \
  CONSOLE_MESSAGE(341, "Remove site...", "Supprimer le site...", nullptr, nullptr) \
  CONSOLE_MESSAGE(342, "Site's properties...", "Propriétés du site...", nullptr, nullptr) \
  CONSOLE_MESSAGE(343, "Are you sure you want to remove '%s' site and all its dependencies...", "Voulez-vous vraiment supprimer le site '%s' et toutes ses dépendances...", nullptr, nullptr) \
  CONSOLE_MESSAGE(344, "Group's properties", "Propriétés du groupe", nullptr, nullptr) \
  CONSOLE_MESSAGE(345, "Group", "Groupe", nullptr, nullptr) \
  CONSOLE_MESSAGE(346, "Add group...", "Ajouter un groupe...", nullptr, nullptr) \
  CONSOLE_MESSAGE(347, "Remove group...", "Supprimer le groupe...", nullptr, nullptr) \
  CONSOLE_MESSAGE(348, "Group's properties...", "Propriétés du groupe...", nullptr, nullptr) \
  CONSOLE_MESSAGE(349, "Are you sure you want to remove group '%s' and all its dependencies...", "Voulez-vous vraiment supprimer le groupe '%s' et toutes ses dépendances...", nullptr, nullptr) \
  CONSOLE_MESSAGE(350, "Server", "Serveur", nullptr, nullptr) \
  CONSOLE_MESSAGE(351, "Admin. server...", "Administrer le serveur...", nullptr, nullptr) \
  CONSOLE_MESSAGE(352, "Add server...", "Ajouter un serveur...", nullptr, nullptr) \
  CONSOLE_MESSAGE(353, "Remove server...", "Supprimer le serveur...", nullptr, nullptr) \
  CONSOLE_MESSAGE(354, "Server's properties...", "Propriétés du serveur...", nullptr, nullptr) \
  CONSOLE_MESSAGE(355, "Export config...", "Exporter la config...", nullptr, nullptr) \
  CONSOLE_MESSAGE(356, "Import config...", "Importer la config...", nullptr, nullptr) \
  CONSOLE_MESSAGE(357, "Start discovery", "Lancer la découverte", nullptr, nullptr) \
  CONSOLE_MESSAGE(358, "Are you sure you want to remove '%s' server...", "Voulez-vous vraiment supprimer le serveur '%s'...", nullptr, nullptr) \
  CONSOLE_MESSAGE(359, "discovered", "découvert", nullptr, nullptr) \
  CONSOLE_MESSAGE(360, "Configuration export parameters", "Paramètres d'export de la configuration", nullptr, nullptr) \
  CONSOLE_MESSAGE(361, "Export file path: ", "Chemin du fichier d'export : ", nullptr, nullptr) \
  CONSOLE_MESSAGE(362, "Don't export printers", "Ne pas exporter les imprimantes", nullptr, nullptr) \
  CONSOLE_MESSAGE(363, "Configuration import parameters", "Paramètres d'import de la configuration", nullptr, nullptr) \
  CONSOLE_MESSAGE(364, "Import file path: ", "Chemin du fichier d'import : ", nullptr, nullptr) \
  CONSOLE_MESSAGE(365, "Don't import printers", "Ne pas importer les imprimantes", nullptr, nullptr) \
  CONSOLE_MESSAGE(379, "Server's configuration successfully exported to '%s'.", "Configuration du serveur exportée avec succès dans '%s'.", nullptr, nullptr) \
  CONSOLE_MESSAGE(380, "Unable to connect to '%s' (%s)", "Impossible de se connecter à '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(381, "Unable to export server's configuration to '%s' (%s)", "Impossible d'exporter la configuration du serveur dans '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(382, "File '%s' successfully imported to '%s'.", "Fichier '%s' importé avec succès dans '%s'.", nullptr, nullptr) \
  CONSOLE_MESSAGE(383, "Unable to parse import file '%s' (%s)", "Impossible de lire le fichier d'import '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(384, "Bad file format for '%s' [ExportDate:%s,ExportFrom:%s,Version:%u]", "Format de fichier incorrect pour '%s' [ExportDate:%s,ExportFrom:%s,Version:%u]", nullptr, nullptr) \
  CONSOLE_MESSAGE(385, "Unable to set server's configuration to '%s' (%s)", "Impossible d'appliquer la configuration du serveur à '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(386, "Errors while importing configuration (%s)", "Erreurs lors de l'import de la configuration (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(387, "General", "Général", "General", nullptr) \
  CONSOLE_MESSAGE(388, "Print options", "Options d'impression", "Opciones de impresión", nullptr) \
  CONSOLE_MESSAGE(389, "Client options", "Options du client", "Opciones del cliente", nullptr) \
  CONSOLE_MESSAGE(390, "Customized options(1)", "Options personnalisées(1)", "Opciones personalizadas(1)", nullptr) \
  CONSOLE_MESSAGE(391, "Customized options(2)", "Options personnalisées(2)", "Opciones personalizadas(2)", nullptr) \
  CONSOLE_MESSAGE(392, "Trace", "Trace", "Traza", nullptr) \
  CONSOLE_MESSAGE(393, "Trovanel : choose an action", "Trovanel : choisissez une action", "Trovanel: elija una acción", nullptr) \
  CONSOLE_MESSAGE(394, "Printing site choice", "Choix du site d'impression", nullptr, nullptr) \
  CONSOLE_MESSAGE(395, "Informations", "Informations", "Información", nullptr) \
  CONSOLE_MESSAGE(396, "Username:", "Nom d'utilisateur :", "Nombre de usuario:", nullptr) \
  CONSOLE_MESSAGE(397, "Session id:", "ID de session :", "ID de sesión:", nullptr) \
  CONSOLE_MESSAGE(398, "Protocol:", "Protocole :", "Protocolo:", nullptr) \
  CONSOLE_MESSAGE(399, "Options", "Options", "Opciones", nullptr) \
  CONSOLE_MESSAGE(400, "Log file...", "Fichier journal...", "Archivo de registro...", nullptr) \
  CONSOLE_MESSAGE(401, "Log directory...", "Dossier des journaux...", "Carpeta de registros...", nullptr) \
  CONSOLE_MESSAGE(402, "Tra&ce:", "Tra&ce :", "Tra&za:", nullptr) \
  CONSOLE_MESSAGE(403, "Prin&t test...", "&Test d'impression...", "Imprimir prue&ba...", nullptr) \
  CONSOLE_MESSAGE(404, "&Station's PDF path", "Chemin PDF du &poste", "Ruta &PDF de la estación", nullptr) \
  CONSOLE_MESSAGE(405, "S&erver's working dir.", "Dossier de travail du s&erveur", "Carpeta de trabajo del ser&vidor", nullptr) \
  CONSOLE_MESSAGE(406, "No station communication", "Aucune communication avec le poste", "Sin comunicación con la estación", nullptr) \
  CONSOLE_MESSAGE(407, "Don't delete intermediate file (PS file)", "Ne pas supprimer le fichier intermédiaire (fichier PS)", nullptr, nullptr) \
  CONSOLE_MESSAGE(408, "Display document on server", "Afficher le document sur le serveur", "Mostrar el documento en el servidor", nullptr) \
  CONSOLE_MESSAGE(409, "Lo&g file...", "Fichier &journal...", "Archivo de re&gistro...", nullptr) \
  CONSOLE_MESSAGE(410, "SPL Log file...", "Journal SPL...", "Registro SPL...", nullptr) \
  CONSOLE_MESSAGE(411, "&Hide window", "Masquer la &fenêtre", "&Ocultar ventana", nullptr) \
  CONSOLE_MESSAGE(412, "Default parameters", "Paramètres par défaut", "Parámetros predeterminados", nullptr) \
  CONSOLE_MESSAGE(413, "Use the client parameters", "Utiliser les paramètres du client", "Usar los parámetros del cliente", nullptr) \
  CONSOLE_MESSAGE(414, "Use the user's parameters", "Utiliser les paramètres de l'utilisateur", "Usar los parámetros del usuario", nullptr) \
  CONSOLE_MESSAGE(415, "Use user's profile parameters", "Utiliser les paramètres du profil utilisateur", "Usar los parámetros del perfil de usuario", nullptr) \
  CONSOLE_MESSAGE(416, "Use Module.ini parameters", "Utiliser les paramètres de Module.ini", "Usar los parámetros de Module.ini", nullptr) \
  CONSOLE_MESSAGE(417, "Do not print", "Ne pas imprimer", "No imprimir", nullptr) \
  CONSOLE_MESSAGE(418, "Use default printer", "Utiliser l'imprimante par défaut", "Usar la impresora predeterminada", nullptr) \
  CONSOLE_MESSAGE(419, "Choose printer", "Choisir l'imprimante", "Elegir impresora", nullptr) \
  CONSOLE_MESSAGE(420, "Print to...", "Imprimer vers...", "Imprimir en...", nullptr) \
  CONSOLE_MESSAGE(421, "Save file as", "Enregistrer sous", "Guardar archivo como", nullptr) \
  CONSOLE_MESSAGE(422, "Send by email", "Envoyer par e-mail", "Enviar por correo", nullptr) \
  CONSOLE_MESSAGE(423, "Preview", "Aperçu", "Vista previa", nullptr) \
  CONSOLE_MESSAGE(424, "Default parameters", "Paramètres par défaut", "Parámetros predeterminados", nullptr) \
  CONSOLE_MESSAGE(425, "Use the following parameters", "Utiliser les paramètres suivants", "Usar los parámetros siguientes", nullptr) \
  CONSOLE_MESSAGE(426, "Destination folder", "Dossier de destination", "Carpeta de destino", nullptr) \
  CONSOLE_MESSAGE(427, "Local client folder:", "Dossier local du client :", "Carpeta local del cliente:", nullptr) \
  CONSOLE_MESSAGE(428, "Mapped drive or UNC path:", "Lecteur mappé ou chemin UNC :", "Unidad asignada o ruta UNC:", nullptr) \
  CONSOLE_MESSAGE(429, "Create if doesn't exist", "Créer s'il n'existe pas", "Crear si no existe", nullptr) \
  CONSOLE_MESSAGE(430, "Reader:", "Lecteur :", "Lector:", nullptr) \
  CONSOLE_MESSAGE(431, "Customized printer", "Imprimante personnalisée", "Impresora personalizada", nullptr) \
  CONSOLE_MESSAGE(432, "Default printer", "Imprimante par défaut", "Impresora predeterminada", nullptr) \
  CONSOLE_MESSAGE(433, "Customized default printer", "Imprimante par défaut personnalisée", "Impresora predeterminada personalizada", nullptr) \
  CONSOLE_MESSAGE(434, "Customized preview timeout", "Délai d'aperçu personnalisé", "Espera de vista previa personalizada", nullptr) \
  CONSOLE_MESSAGE(435, "Preview timeout (ms):", "Délai d'aperçu (ms) :", "Espera de vista previa (ms):", nullptr) \
  CONSOLE_MESSAGE(436, "Customized print timeout", "Délai d'impression personnalisé", "Espera de impresión personalizada", nullptr) \
  CONSOLE_MESSAGE(437, "Printing timeout (ms/KB):", "Délai d'impression (ms/Ko) :", "Espera de impresión (ms/KB):", nullptr) \
  CONSOLE_MESSAGE(438, "Customized search for AR window timeout", "Délai de recherche de la fenêtre AR personnalisé", "Espera de búsqueda de ventana AR personalizada", nullptr) \
  CONSOLE_MESSAGE(439, "Search for AR window timeout (ms):", "Délai de recherche fenêtre AR (ms) :", "Espera de búsqueda ventana AR (ms):", nullptr) \
  CONSOLE_MESSAGE(440, "Customized DDE printing", "Impression DDE personnalisée", "Impresión DDE personalizada", nullptr) \
  CONSOLE_MESSAGE(441, "Use DDE printing with Acrobat", "Utiliser l'impression DDE avec Acrobat", "Usar la impresión DDE con Acrobat", nullptr) \
  CONSOLE_MESSAGE(442, "Force ending session", "Forcer la fin de session", "Forzar el cierre de sesión", nullptr) \
  CONSOLE_MESSAGE(443, "Customized client compatibility", "Compatibilité client personnalisée", "Compatibilidad de cliente personalizada", nullptr) \
  CONSOLE_MESSAGE(444, "Client compatibility:", "Compatibilité client :", "Compatibilidad de cliente:", nullptr) \
  CONSOLE_MESSAGE(445, "Customized bandwidth", "Bande passante personnalisée", "Ancho de banda personalizado", nullptr) \
  CONSOLE_MESSAGE(446, "Bandwidth (Kbits/s):", "Bande passante (Kbits/s) :", "Ancho de banda (Kbits/s):", nullptr) \
  CONSOLE_MESSAGE(447, "Debug mode activated", "Mode débogage activé", "Modo de depuración activado", nullptr) \
  CONSOLE_MESSAGE(448, "Customized debug mode", "Mode débogage personnalisé", "Modo de depuración personalizado", nullptr) \
  CONSOLE_MESSAGE(449, "language", "langue", "idioma", nullptr) \
  CONSOLE_MESSAGE(450, "PS2PDF converter:", "Convertisseur PS2PDF :", "Convertidor PS2PDF:", nullptr) \
  CONSOLE_MESSAGE(451, "Customized GhostScript path", "Chemin GhostScript personnalisé", "Ruta de GhostScript personalizada", nullptr) \
  CONSOLE_MESSAGE(452, "TrovanelUSR's start options", "Options de démarrage de TrovanelUSR", nullptr, nullptr) \
  CONSOLE_MESSAGE(453, "Start TrovanelUSR in a hidden window", "Démarrer TrovanelUSR dans une fenêtre masquée", nullptr, nullptr) \
  CONSOLE_MESSAGE(454, "Start TrovanelUSR in a minimized windows", "Démarrer TrovanelUSR dans une fenêtre réduite", nullptr, nullptr) \
  CONSOLE_MESSAGE(455, "Default printer:", "Imprimante par défaut :", "Impresora predeterminada:", nullptr) \
  CONSOLE_MESSAGE(456, "Actions", "Actions", "Acciones", nullptr) \
  CONSOLE_MESSAGE(457, "Open file within default reader", "Ouvrir le fichier dans le lecteur par défaut", "Abrir el archivo con el lector predeterminado", nullptr) \
  CONSOLE_MESSAGE(458, "TrovanelUSR version %s - [%s]", "TrovanelUSR version %s - [%s]", "TrovanelUSR versión %s - [%s]", nullptr) \
  CONSOLE_MESSAGE(459, "WTS/CTX API not started, maybe unavailable on this machine", "API WTS/CTX non démarrée, peut-être indisponible sur cette machine", "API WTS/CTX no iniciada, quizá no disponible en esta máquina", nullptr) \
  CONSOLE_MESSAGE(460, "Unable to create station directory '%s' (%s)", "Impossible de créer le dossier du poste '%s' (%s)", "No se puede crear la carpeta de la estación '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(461, "Client protocol:%s Client build:%u", "Protocole client : %s Build client : %u", "Protocolo cliente: %s Build cliente: %u", nullptr) \
  CONSOLE_MESSAGE(462, "Setting default printer to '%s'...", "Définition de l'imprimante par défaut sur '%s'...", "Estableciendo la impresora predeterminada en '%s'...", nullptr) \
  CONSOLE_MESSAGE(463, "Unable to save TSprofile variable (%s)", "Impossible d'enregistrer la variable TSprofile (%s)", "No se puede guardar la variable TSprofile (%s)", nullptr) \
  CONSOLE_MESSAGE(464, "Pipe '%s' created", "Tube '%s' créé", "Tubería '%s' creada", nullptr) \
  CONSOLE_MESSAGE(465, "A pipe connection was received", "Une connexion sur le tube a été reçue", "Se ha recibido una conexión en la tubería", nullptr) \
  CONSOLE_MESSAGE(466, "A pipe connection has been closed", "Une connexion sur le tube a été fermée", "Se ha cerrado una conexión en la tubería", nullptr) \
  CONSOLE_MESSAGE(467, "Unable to create pipe '%s' (%s)", "Impossible de créer le tube '%s' (%s)", "No se puede crear la tubería '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(469, "Unable to read pipe '%s' (%s)", "Impossible de lire le tube '%s' (%s)", "No se puede leer la tubería '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(470, "A new printing request is comming up...", "Une nouvelle demande d'impression arrive...", "Llega una nueva solicitud de impresión...", nullptr) \
  CONSOLE_MESSAGE(471, "%d bytes received from pipe", "%d octets reçus du tube", "%d bytes recibidos de la tubería", nullptr) \
  CONSOLE_MESSAGE(472, "%d bytes received instead of %d", "%d octets reçus au lieu de %d", "%d bytes recibidos en lugar de %d", nullptr) \
  CONSOLE_MESSAGE(473, "File name received: %s", "Nom de fichier reçu : %s", "Nombre de archivo recibido: %s", nullptr) \
  CONSOLE_MESSAGE(474, "%d bytes sent instead of %d", "%d octets envoyés au lieu de %d", "%d bytes enviados en lugar de %d", nullptr) \
  CONSOLE_MESSAGE(475, "Reading PrintOptions from HKLM (Default parameters).", "Lecture de PrintOptions dans HKLM (paramètres par défaut).", "Leyendo PrintOptions de HKLM (parámetros predeterminados).", nullptr) \
  CONSOLE_MESSAGE(476, "PrintOptions will be read on station.", "PrintOptions sera lu sur le poste.", "PrintOptions se leerá en la estación.", nullptr) \
  CONSOLE_MESSAGE(477, "Reading PrintOptions from HKCU (Specific user's profile parameters).", "Lecture de PrintOptions dans HKCU (paramètres spécifiques du profil utilisateur).", "Leyendo PrintOptions de HKCU (parámetros específicos del perfil de usuario).", nullptr) \
  CONSOLE_MESSAGE(478, "PrintOptions(%d) not supported.", "PrintOptions(%d) non pris en charge.", "PrintOptions(%d) no admitido.", nullptr) \
  CONSOLE_MESSAGE(479, "Reading ClientOptions from HKLM (Default parameters).", "Lecture de ClientOptions dans HKLM (paramètres par défaut).", "Leyendo ClientOptions de HKLM (parámetros predeterminados).", nullptr) \
  CONSOLE_MESSAGE(480, "Reading ClientOptions from HKCU (Specific user's profile parameters).", "Lecture de ClientOptions dans HKCU (paramètres spécifiques du profil utilisateur).", "Leyendo ClientOptions de HKCU (parámetros específicos del perfil de usuario).", nullptr) \
  CONSOLE_MESSAGE(481, "ClientOptions(%d) not supported.", "ClientOptions(%d) non pris en charge.", "ClientOptions(%d) no admitido.", nullptr) \
  CONSOLE_MESSAGE(482, "Number of copies in PS file: %d", "Nombre de copies dans le fichier PS : %d", "Número de copias en el archivo PS: %d", nullptr) \
  CONSOLE_MESSAGE(483, "Converting file '%s'...", "Conversion du fichier '%s'...", "Convirtiendo el archivo '%s'...", nullptr) \
  CONSOLE_MESSAGE(484, "Sending raw file --> direct printing (%s, port:%s)...", "Envoi du fichier brut --> impression directe (%s, port : %s)...", "Enviando archivo en bruto --> impresión directa (%s, puerto:%s)...", nullptr) \
  CONSOLE_MESSAGE(485, "PS file doesn't contain username '%s'", "Le fichier PS ne contient pas le nom d'utilisateur '%s'", "El archivo PS no contiene el nombre de usuario '%s'", nullptr) \
  CONSOLE_MESSAGE(486, "GS Path : '%s'", "Chemin GS : '%s'", "Ruta GS : '%s'", nullptr) \
  CONSOLE_MESSAGE(487, "Deleting file '%s'...", "Suppression du fichier '%s'...", "Eliminando el archivo '%s'...", nullptr) \
  CONSOLE_MESSAGE(488, "Unable to delete file '%s' (%s)", "Impossible de supprimer le fichier '%s' (%s)", "No se puede eliminar el archivo '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(489, "Printing copy number: %d", "Impression de la copie numéro : %d", "Imprimiendo la copia número: %d", nullptr) \
  CONSOLE_MESSAGE(490, "VC Comm. API not loaded.", "API de comm. VC non chargée.", "API de comunic. VC no cargada.", nullptr) \
  CONSOLE_MESSAGE(491, "Unable to communicate with station.", "Impossible de communiquer avec le poste.", "No se puede comunicar con la estación.", nullptr) \
  CONSOLE_MESSAGE(492, "Unable to initialize env. var. '%s' (%s)", "Impossible d'initialiser la var. d'env. '%s' (%s)", "No se puede inicializar la var. de entorno '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(493, "Env. var. GS_LIB=%s", "Var. d'env. GS_LIB=%s", "Var. de entorno GS_LIB=%s", nullptr) \
  CONSOLE_MESSAGE(494, "Unable to initialize env. var. '%s' (%s)", "Impossible d'initialiser la var. d'env. '%s' (%s)", "No se puede inicializar la var. de entorno '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(495, "Env. var. PATH=%s", "Var. d'env. PATH=%s", "Var. de entorno PATH=%s", nullptr) \
  CONSOLE_MESSAGE(496, "Unable to find conversion's batch '%s'", "Impossible de trouver le batch de conversion '%s'", "No se encuentra el batch de conversión '%s'", nullptr) \
  CONSOLE_MESSAGE(497, "Executing conversion batch '%s'...", "Exécution du batch de conversion '%s'...", "Ejecutando el batch de conversión '%s'...", nullptr) \
  CONSOLE_MESSAGE(498, "Unable to execute '%s' from '%s' (%s)", "Impossible d'exécuter '%s' depuis '%s' (%s)", "No se puede ejecutar '%s' desde '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(499, "Conversion duration: %s", "Durée de la conversion : %s", "Duración de la conversión: %s", nullptr) \
  CONSOLE_MESSAGE(500, "The file '%s' has not been generated.", "Le fichier '%s' n'a pas été généré.", "El archivo '%s' no se ha generado.", nullptr) \
  CONSOLE_MESSAGE(501, "Conversion ok", "Conversion réussie", "Conversión correcta", nullptr) \
  CONSOLE_MESSAGE(502, "Unable to open folder  '%s' impossible (%s)", "Impossible d'ouvrir le dossier '%s' (%s)", "No se puede abrir la carpeta '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(503, "Unable to visualize file '%s' (%s)", "Impossible d'afficher le fichier '%s' (%s)", "No se puede visualizar el archivo '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(504, "Starting printing...", "Lancement de l'impression...", "Iniciando la impresión...", nullptr) \
  CONSOLE_MESSAGE(505, "Unable to start printing (%s).", "Impossible de lancer l'impression (%s).", "No se puede iniciar la impresión (%s).", nullptr) \
  CONSOLE_MESSAGE(506, "Printing aborted by user.", "Impression annulée par l'utilisateur.", "Impresión cancelada por el usuario.", nullptr) \
  CONSOLE_MESSAGE(507, "Printing parameters: Num copies:%d DeviceName:%s DriverName:%s PortName:%s", "Paramètres d'impression : Nb copies:%d DeviceName:%s DriverName:%s PortName:%s", "Parámetros de impresión: Núm. copias:%d DeviceName:%s DriverName:%s PortName:%s", nullptr) \
  CONSOLE_MESSAGE(508, "Printing generated", "Impression générée", "Impresión generada", nullptr) \
  CONSOLE_MESSAGE(509, "Temp. Dir. station: '%s'", "Dossier temp. du poste : '%s'", "Carpeta temp. de la estación: '%s'", nullptr) \
  CONSOLE_MESSAGE(510, "Unable to convert file '%s' to '%s'", "Impossible de convertir le fichier '%s' en '%s'", "No se puede convertir el archivo '%s' a '%s'", nullptr) \
  CONSOLE_MESSAGE(511, "Client Compatibility: %d", "Compatibilité client : %d", "Compatibilidad de cliente: %d", nullptr) \
  CONSOLE_MESSAGE(512, "Preview timeout: %u ms", "Délai d'aperçu : %u ms", "Espera de vista previa: %u ms", nullptr) \
  CONSOLE_MESSAGE(513, "Search for  AR window timeout: %u ms", "Délai de recherche de la fenêtre AR : %u ms", "Espera de búsqueda de ventana AR: %u ms", nullptr) \
  CONSOLE_MESSAGE(514, "DDE Print: %s", "Impression DDE : %s", "Impresión DDE: %s", nullptr) \
  CONSOLE_MESSAGE(515, "Client Compatibility:%d not supported by this version", "Compatibilité client : %d non prise en charge par cette version", "Compatibilidad de cliente:%d no admitida en esta versión", nullptr) \
  CONSOLE_MESSAGE(516, "No dialog with user's station.", "Aucun dialogue avec le poste de l'utilisateur.", "Sin diálogo con la estación del usuario.", nullptr) \
  CONSOLE_MESSAGE(517, "Choose PDF action on server", "Choisir l'action PDF sur le serveur", "Elegir la acción PDF en el servidor", nullptr) \
  CONSOLE_MESSAGE(518, "Display printing is not supported with this file's type.", "L'impression à l'écran n'est pas prise en charge pour ce type de fichier.", "La impresión en pantalla no se admite con este tipo de archivo.", nullptr) \
  CONSOLE_MESSAGE(519, "Sending spool '%s' to TrovanelS server '%s', printer:'%s', %u copy(ies)...", "Envoi du spool '%s' au serveur TrovanelS '%s', imprimante : '%s', %u copie(s)...", nullptr, nullptr) \
  CONSOLE_MESSAGE(520, "Printing file '%s' on '%s'...", "Impression du fichier '%s' sur '%s'...", nullptr, nullptr) \
  CONSOLE_MESSAGE(521, "file '%s' printed on '%s'.", "fichier '%s' imprimé sur '%s'.", nullptr, nullptr) \
  CONSOLE_MESSAGE(522, "Server's PDF File: '%s'", "Fichier PDF du serveur : '%s'", "Archivo PDF del servidor: '%s'", nullptr) \
  CONSOLE_MESSAGE(523, "Mapped's PDF File: '%s'", "Fichier PDF mappé : '%s'", "Archivo PDF asignado: '%s'", nullptr) \
  CONSOLE_MESSAGE(524, "Station's PDF File: '%s'", "Fichier PDF du poste : '%s'", "Archivo PDF de la estación: '%s'", nullptr) \
  CONSOLE_MESSAGE(525, "Copying file '%s' to station on '%s' (%u bytes)...", "Copie du fichier '%s' vers le poste sur '%s' (%u octets)...", "Copiando el archivo '%s' a la estación en '%s' (%u bytes)...", nullptr) \
  CONSOLE_MESSAGE(526, "Copying file '%s' using virtual channel (%u bytes)...", "Copie du fichier '%s' par le canal virtuel (%u octets)...", "Copiando el archivo '%s' por el canal virtual (%u bytes)...", nullptr) \
  CONSOLE_MESSAGE(527, "File '%s' copied on station duration:%s speed:%0.3lf Kbits/s", "Fichier '%s' copié sur le poste durée : %s vitesse : %0.3lf Kbits/s", "Archivo '%s' copiado en la estación duración:%s velocidad:%0.3lf Kbits/s", nullptr) \
  CONSOLE_MESSAGE(528, "Unable to copy file '%s' to '%s' (%s)", "Impossible de copier le fichier '%s' vers '%s' (%s)", "No se puede copiar el archivo '%s' a '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(529, "Unable to copy file '%s' using virtual channel to '%s' (%s)", "Impossible de copier le fichier '%s' par le canal virtuel vers '%s' (%s)", "No se puede copiar el archivo '%s' por el canal virtual a '%s' (%s)", nullptr) \
  CONSOLE_MESSAGE(530, "Copying file '%s' using virtual channel (%u bytes)...", "Copie du fichier '%s' par le canal virtuel (%u octets)...", nullptr, nullptr) \
  CONSOLE_MESSAGE(531, "Unable to send file '%s' using virtual channel to '%s' (%s)", "Impossible d'envoyer le fichier '%s' par le canal virtuel vers '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(532, "File '%s' using virtual channel to '%s' OK", "Fichier '%s' par le canal virtuel vers '%s' OK", nullptr, nullptr) \
  CONSOLE_MESSAGE(533, "Unable to read configuration options", "Impossible de lire les options de configuration", "No se pueden leer las opciones de configuración", nullptr) \
  CONSOLE_MESSAGE(534, "Printing command to send: '%s'", "Commande d'impression à envoyer : '%s'", "Comando de impresión a enviar: '%s'", nullptr) \
  CONSOLE_MESSAGE(535, "Opening virtaul channel %s...", "Ouverture du canal virtuel %s...", "Abriendo el canal virtual %s...", nullptr) \
  CONSOLE_MESSAGE(536, "Communication protocol not supported: %s", "Protocole de communication non pris en charge : %s", "Protocolo de comunicación no admitido: %s", nullptr) \
  CONSOLE_MESSAGE(537, "Unable to open virtual channel. (%s).", "Impossible d'ouvrir le canal virtuel. (%s).", "No se puede abrir el canal virtual. (%s).", nullptr) \
  CONSOLE_MESSAGE(538, "Virtual channel opened.", "Canal virtuel ouvert.", "Canal virtual abierto.", nullptr) \
  CONSOLE_MESSAGE(539, "Sending printing command to virtual channel '%u' bytes...", "Envoi de la commande d'impression au canal virtuel '%u' octets...", "Enviando el comando de impresión al canal virtual '%u' bytes...", nullptr) \
  CONSOLE_MESSAGE(540, "Unable to write to virtual channel  (%s).", "Impossible d'écrire dans le canal virtuel (%s).", "No se puede escribir en el canal virtual (%s).", nullptr) \
  CONSOLE_MESSAGE(541, "%u bytes written to virtual channel !!!", "%u octets écrits dans le canal virtuel !!!", "%u bytes escritos en el canal virtual !!!", nullptr) \
  CONSOLE_MESSAGE(542, "%d bytes written instead of %u", "%d octets écrits au lieu de %u", "%d bytes escritos en lugar de %u", nullptr) \
  CONSOLE_MESSAGE(543, "Sending datas to the station...", "Envoi des données au poste...", "Enviando datos a la estación...", nullptr) \
  CONSOLE_MESSAGE(544, "Data has been sent to the station", "Les données ont été envoyées au poste", "Los datos se han enviado a la estación", nullptr) \
  CONSOLE_MESSAGE(545, "Unable to close virtual channel.", "Impossible de fermer le canal virtuel.", "No se puede cerrar el canal virtual.", nullptr) \
  CONSOLE_MESSAGE(546, "Virtual channel closed.", "Canal virtuel fermé.", "Canal virtual cerrado.", nullptr) \
  CONSOLE_MESSAGE(547, "Choosen bandwidth: %s", "Bande passante choisie : %s", "Ancho de banda elegido: %s", nullptr) \
  CONSOLE_MESSAGE(548, "Mapped printer:%s", "Imprimante mappée : %s", "Impresora asignada:%s", nullptr) \
  CONSOLE_MESSAGE(549, "Print timeout: %u ms/KB - sleeping time : %u ms", "Délai d'impression : %u ms/Ko - temps d'attente : %u ms", "Espera de impresión: %u ms/KB - tiempo de pausa: %u ms", nullptr) \
  CONSOLE_MESSAGE(550, "Executing printing temporisation: %u ms", "Temporisation d'impression en cours : %u ms", "Ejecutando la temporización de impresión: %u ms", nullptr) \
  CONSOLE_MESSAGE(551, "No more process --> auto quit.", "Plus aucun processus --> arrêt automatique.", "No quedan procesos --> salida automática.", nullptr) \
  CONSOLE_MESSAGE(552, "Connecting to Trovanel server %s:%s...", "Connexion au serveur Trovanel %s:%s...", nullptr, nullptr) \
  CONSOLE_MESSAGE(553, "Connecting to local TrovanelSvc server %s:%s...", "Connexion au serveur TrovanelSvc local %s:%s...", nullptr, nullptr) \
  CONSOLE_MESSAGE(554, "Unable to connect to Trovanel server '%s:%s' (%s)", "Impossible de se connecter au serveur Trovanel '%s:%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(555, "Unable to create printer '%s' (%s)", "Impossible de créer l'imprimante '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(556, "Getting printers list...", "Récupération de la liste des imprimantes...", nullptr, nullptr) \
  CONSOLE_MESSAGE(557, "Unable to get printers list (%s). Maximum number of retries reached.", "Impossible de récupérer la liste des imprimantes (%s). Nombre maximal de tentatives atteint.", nullptr, nullptr) \
  CONSOLE_MESSAGE(558, "Unable to get printers list (%s), will try in %u seconds...", "Impossible de récupérer la liste des imprimantes (%s), nouvel essai dans %u secondes...", nullptr, nullptr) \
  CONSOLE_MESSAGE(559, "Unable to get client's IP address (%s)", "Impossible d'obtenir l'adresse IP du client (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(560, "Unable to get client's name (%s)", "Impossible d'obtenir le nom du client (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(561, "Printers list: %s", "Liste des imprimantes : %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(562, "Unable to get TrovanelSvc information (%s)", "Impossible d'obtenir les informations de TrovanelSvc (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(563, "Connecting to workstation through virtual channel...", "Connexion au poste de travail par le canal virtuel...", nullptr, nullptr) \
  CONSOLE_MESSAGE(564, "Unable to connect to workstation through virtual channel (%s)", "Impossible de se connecter au poste de travail par le canal virtuel (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(565, "Disconnected from Trovanel server %s:%s.", "Déconnecté du serveur Trovanel %s:%s.", nullptr, nullptr) \
  CONSOLE_MESSAGE(566, "Waiting for printers creation...", "Attente de la création des imprimantes...", nullptr, nullptr) \
  CONSOLE_MESSAGE(567, "TrovanelD socket", "Socket TrovanelD", nullptr, nullptr) \
  CONSOLE_MESSAGE(568, "LPD socket", "Socket LPD", nullptr, nullptr) \
  CONSOLE_MESSAGE(569, "HTTPD socket", "Socket HTTPD", nullptr, nullptr) \
  CONSOLE_MESSAGE(570, "[%u] Creating listening socket '%s' on %s:%s...", "[%u] Création du socket d'écoute '%s' sur %s:%s...", nullptr, nullptr) \
  CONSOLE_MESSAGE(571, "[%u] Unable to create socket '%s' on %s:%s (%s)", "[%u] Impossible de créer le socket '%s' sur %s:%s (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(572, "[%u] Socket %s:%s created", "[%u] Socket %s:%s créé", nullptr, nullptr) \
  CONSOLE_MESSAGE(573, "[%u] a connection's just arrived on %s", "[%u] une connexion vient d'arriver sur %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(574, "[%u] Unable to accept connection on %s (%s)", "[%u] Impossible d'accepter la connexion sur %s (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(575, "[%u] Starting new TrovanelD thread - connection: local:%s:%d remote:%s:%d", "[%u] Démarrage d'un nouveau thread TrovanelD - connexion : local:%s:%d distant:%s:%d", nullptr, nullptr) \
  CONSOLE_MESSAGE(576, "[%u] Starting new LPD thread - connection: local:%s:%d remote:%s:%d", "[%u] Démarrage d'un nouveau thread LPD - connexion : local:%s:%d distant:%s:%d", nullptr, nullptr) \
  CONSOLE_MESSAGE(577, "[%u] Server mode error: %s", "[%u] Erreur du mode serveur : %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(578, "[%u] Ending TrovanelD thread - disconnection: local:%s:%d remote:%s:%d", "[%u] Fin du thread TrovanelD - déconnexion : local:%s:%d distant:%s:%d", nullptr, nullptr) \
  CONSOLE_MESSAGE(579, "[%u] Ending LPD thread - disconnection: local:%s:%d remote:%s:%d", "[%u] Fin du thread LPD - déconnexion : local:%s:%d distant:%s:%d", nullptr, nullptr) \
  CONSOLE_MESSAGE(580, "[%u] Statistics: Send [inflate:%u,deflate:%u,ratio:%0.2lf%%]", "[%u] Statistiques : Envoi [inflate:%u,deflate:%u,ratio:%0.2lf%%]", nullptr, nullptr) \
  CONSOLE_MESSAGE(581, "[%u] Statistics: Receive [inflate:%u,deflate:%u,ratio:%0.2lf%%]", "[%u] Statistiques : Réception [inflate:%u,deflate:%u,ratio:%0.2lf%%]", nullptr, nullptr) \
  CONSOLE_MESSAGE(582, "[%u] socket readframe error(%s): %s", "[%u] erreur readframe du socket (%s) : %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(583, "[%u] bad header command: %d", "[%u] commande d'en-tête incorrecte : %d", nullptr, nullptr) \
  CONSOLE_MESSAGE(584, "[%u] Connection closed by remote host", "[%u] Connexion fermée par l'hôte distant", nullptr, nullptr) \
  CONSOLE_MESSAGE(585, "[%u] User:'%s' sending back printer list: '%s'", "[%u] Utilisateur : '%s' renvoi de la liste des imprimantes : '%s'", nullptr, nullptr) \
  CONSOLE_MESSAGE(586, "[%u] New printing - UserName:'%s' FileName:'%s' Printer:'%s'  FileSize:%u bytes", "[%u] Nouvelle impression - Utilisateur:'%s' Fichier:'%s' Imprimante:'%s'  Taille:%u octets", nullptr, nullptr) \
  CONSOLE_MESSAGE(587, "[%u] Starting printing thread...", "[%u] Démarrage du thread d'impression...", nullptr, nullptr) \
  CONSOLE_MESSAGE(588, "[%u] Printing thread ended.", "[%u] Thread d'impression terminé.", nullptr, nullptr) \
  CONSOLE_MESSAGE(589, "[%u] Starting TrovanelD Identifier thread...", "[%u] Démarrage du thread d'identification TrovanelD...", nullptr, nullptr) \
  CONSOLE_MESSAGE(590, "[%u] TrovanelD Identifier thread ended.", "[%u] Thread d'identification TrovanelD terminé.", nullptr, nullptr) \
  CONSOLE_MESSAGE(591, "[%u] Starting archive thread...", "[%u] Démarrage du thread d'archivage...", nullptr, nullptr) \
  CONSOLE_MESSAGE(592, "[%u] Archive thread ended.", "[%u] Thread d'archivage terminé.", nullptr, nullptr) \
  CONSOLE_MESSAGE(593, "[%u] Starting TrovanelMon checker thread...", "[%u] Démarrage du thread de contrôle TrovanelMon...", nullptr, nullptr) \
  CONSOLE_MESSAGE(594, "[%u] TrovanelMon checker thread ended.", "[%u] Thread de contrôle TrovanelMon terminé.", nullptr, nullptr) \
  CONSOLE_MESSAGE(595, "[%u] unable to create file '%s' (%s)", "[%u] impossible de créer le fichier '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(596, "[%u] file writing %d bytes", "[%u] écriture du fichier %d octets", nullptr, nullptr) \
  CONSOLE_MESSAGE(597, "[%u] closing file %s", "[%u] fermeture du fichier %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(598, "[%u] stacking file '%s' printer:'%s'", "[%u] empilement du fichier '%s' imprimante : '%s'", nullptr, nullptr) \
  CONSOLE_MESSAGE(599, "[%u] Starting printing for '%s' on '%s' (%u copy(ies))...", "[%u] Démarrage de l'impression de '%s' sur '%s' (%u copie(s))...", nullptr, nullptr) \
  CONSOLE_MESSAGE(600, "[%u] Unable to initialize DDE (%s).", "[%u] Impossible d'initialiser DDE (%s).", nullptr, nullptr) \
  CONSOLE_MESSAGE(601, "[%u] Unable to connect to DDE server (%s).", "[%u] Impossible de se connecter au serveur DDE (%s).", nullptr, nullptr) \
  CONSOLE_MESSAGE(602, "[%u] printing terminated for '%s' on '%s'.", "[%u] impression terminée pour '%s' sur '%s'.", nullptr, nullptr) \
  CONSOLE_MESSAGE(603, "[%u] unable to open configuration file:'%s' (%s)", "[%u] impossible d'ouvrir le fichier de configuration : '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(604, "Unable to authenticate '%s' user", "Impossible d'authentifier l'utilisateur '%s'", nullptr, nullptr) \
  CONSOLE_MESSAGE(605, "User '%s' authenticated successfully.", "Utilisateur '%s' authentifié avec succès.", nullptr, nullptr) \
  CONSOLE_MESSAGE(606, "Unable to allocate a new session for '%s' user", "Impossible d'allouer une nouvelle session pour l'utilisateur '%s'", nullptr, nullptr) \
  CONSOLE_MESSAGE(607, " (previous session reused)", " (session précédente réutilisée)", nullptr, nullptr) \
  CONSOLE_MESSAGE(608, "Error while registering user '%s' (%s)", "Erreur lors de l'enregistrement de l'utilisateur '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(609, " Last login:", " Dernière connexion :", nullptr, nullptr) \
  CONSOLE_MESSAGE(610, "Error while getting user's printers (%s)", "Erreur lors de la récupération des imprimantes de l'utilisateur (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(611, "At least 1 mandatory parameter not provided (e.g: : sessionId, ...", "Au moins 1 paramètre obligatoire non fourni (ex : sessionId, ...", nullptr, nullptr) \
  CONSOLE_MESSAGE(612, "Invalid session id:'%s'", "ID de session invalide : '%s'", nullptr, nullptr) \
  CONSOLE_MESSAGE(613, "Username '%s' doesn't match session", "Le nom d'utilisateur '%s' ne correspond pas à la session", nullptr, nullptr) \
  CONSOLE_MESSAGE(614, "Error while unregistering deviceId:'%s' for user '%s' (%s)", "Erreur lors du désenregistrement de deviceId : '%s' pour l'utilisateur '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(615, "Session closed successfully", "Session fermée avec succès", nullptr, nullptr) \
  CONSOLE_MESSAGE(616, "Error while getting user's files (%s)", "Erreur lors de la récupération des fichiers de l'utilisateur (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(617, "%u files got for '%s' (%s)", "%u fichiers obtenus pour '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(618, "Error while deleting user's file '%u' (%s)", "Erreur lors de la suppression du fichier '%u' de l'utilisateur (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(619, "file '%u' successfully deleted for '%s' (%s)", "fichier '%u' supprimé avec succès pour '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(620, "Error while opening zip file (%s)", "Erreur lors de l'ouverture du fichier zip (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(621, "Error while unzipping file '%s' (%s)", "Erreur lors de la décompression du fichier '%s' (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(622, "Invalid printer id:%s", "ID d'imprimante invalide : %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(623, "1 file printed : %s", "1 fichier imprimé : %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(624, "file content not provided", "contenu du fichier non fourni", nullptr, nullptr) \
  CONSOLE_MESSAGE(625, "Unable to rename file to its orignal name (%s)", "Impossible de renommer le fichier avec son nom d'origine (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(626, "%u file(s) converted and printed : %s", "%u fichier(s) converti(s) et imprimé(s) : %s", nullptr, nullptr) \
  CONSOLE_MESSAGE(627, "File '%s' can't be converted in PDF (%s)", "Le fichier '%s' ne peut pas être converti en PDF (%s)", nullptr, nullptr) \
  CONSOLE_MESSAGE(628, "File '%s' %sprinted successfully on '%s' (%0.3lf seconds)", "Fichier '%s' %simprimé avec succès sur '%s' (%0.3lf secondes)", nullptr, nullptr) \
  CONSOLE_MESSAGE(629, "converted and ", "converti et ", nullptr, nullptr) \
  CONSOLE_MESSAGE(630, "%s, a new document '%s' is ready for printing", "%s, un nouveau document '%s' est prêt à être imprimé", nullptr, nullptr) \
  CONSOLE_MESSAGE(631, "[%u] Starting main thread...", "[%u] Démarrage du thread principal...", nullptr, nullptr) \
  CONSOLE_MESSAGE(632, "[%u] Main thread is ending...", "[%u] Le thread principal se termine...", nullptr, nullptr) \
  CONSOLE_MESSAGE(633, "[%u] Main thread ended.", "[%u] Thread principal terminé.", nullptr, nullptr)
