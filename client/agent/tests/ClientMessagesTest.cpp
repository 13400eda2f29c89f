/*
 * Checks the message catalogue, which turns a language, a level and an id into a text.
 * GetClientMessageText gives the raw text with its placeholders, and the two Format functions fill
 * these in, with or without the level's prefix. Where a language lacks a text the English one is
 * used, and an id without any text gives a notice that names the id. The last test goes through
 * the tray's texts in three languages. The expected strings are compared byte for byte, so a
 * change of wording or spacing in the catalogue must be made here too.
 */
#include <gtest/gtest.h>

#include "client/agent/ClientMessages.h"

// Level 0 adds no prefix. The others are padded to 10 characters, so that texts line up: "[Error]"
// has three blanks after it, "[Erreur]" two. An unknown level is marked but keeps its text, while
// for an undefined id the notice stands alone, without a prefix. The ids 26 and 39 are gaps in the
// numbering, and 0xFFFF reads as English.
TEST(ClientMessagesTest, LanguagesPrefixesAndUndefinedIds) {
  CString text;
  struct Case {
    WORD language;
    int level;
    UINT id;
    const char* expected;
  } cases[] = {
      {9, 3, 119, "[Error]   No file opened"},
      {12, 3, 119, "[Erreur]  Aucun fichier ouvert"},
      {10, 3, 119, "[Error]   Ningún archivo esta abierto"},
      {10, 2, 84, "[Warning] Force 'reader auto' for '%s'"},
      {16, 0, 6, "Lingua per difetto"},
      {16, 0, 115, "Bad VC datas format"},
      {12, 0, 115, "Mauvais format de données dans le VC"},
      {0xFFFF, 0, 152, "Are you sure you want to quit %s ?"},
      {9, 5, 1, "[!Undefined msg level!] Error"},
      {9, 3, 39, "[Msg ID (39) not defined]"},
      {12, 1, 26, "[ID Msg (26) non défini]"},
      {9, 0, 153, "[Msg ID (153) not defined]"},
      {9, 0, 36, "Unable to create file '%s' (%s)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CClientMessages::GetClientMessageText(text, c.language, c.level, c.id), c.expected) << c.id;
  }
}

TEST(ClientMessagesTest, FormattersAndLanguageNames) {
  EXPECT_STREQ(CClientMessages::FormatMessageNoLevel(12, 116, 300), "Commande non reconnue '300'");
  EXPECT_STREQ(CClientMessages::FormatMessageWithLevel(9, 3, 116, 300), "[Error]   Command not recognized '300'");
  std::string longText(3000, 'x');
  // The formatted text is cut at 1999 characters, which with its NUL makes 2000 bytes, the most a
  // channel reply can carry.
  EXPECT_EQ(strlen(CClientMessages::FormatMessageNoLevel(9, 99, longText.c_str())), 1999u);
  CString name;
  EXPECT_EQ(CClientMessages::GetLanguageName(name, 0xFFFF), "Default language");
  EXPECT_EQ(CClientMessages::GetLanguageName(name, 12), "Français");
  // Language 16 has texts of its own, such as id 6 above, but no name in the list.
  EXPECT_EQ(CClientMessages::GetLanguageName(name, 16), "[Lang not defined (16)]");
}

TEST(ClientMessagesTest, TrayTextsInEachLanguage) {
  struct Row {
    UINT id;
    const char* english;
    const char* french;
    const char* spanish;
  } rows[] = {
      {140, "Printing mode", "Mode d'impression", "Modo de impresión"},
      {141, "No printing", "Pas d'impression", "No imprimir"},
      {142, "Default printer", "Imprimante par défaut", "Impresora predeterminada"},
      {143, "Click here to modify printing options", "Cliquez ici pour modifier les options d'impression",
       "Click here to modify printing options"},
      {144, "Choose printer", "Choix de l'imprimante", "Elegir impresora"},
      {145, "Print to...", "Impression vers...", "Imprimir con..."},
      {146, "Save as", "Enregistrer sous", "Guardar como"},
      {147, "Email to", "Envoyer par mail", "Enviar por e-mail"},
      {148, "Preview", "Prévisualisation", "Con vista previa"},
      {149, "Auto close", "Fermeture automatique", "Cerrar automáticamente"},
      {150, "Preview/Printing software", "Logiciel de prévisualisation/impression", "Programa de vista previa/impresión"},
      {151, "Execute at session startup", "Exécution au démarrage de la session", "Ejecutar al inicio de sesión"},
      {152, "Are you sure you want to quit %s ?", "Etes vous sûr de vouloir quitter %s ?", "¿Desea salir de %s?"},
  };
  CString text;
  for (const Row& row : rows) {
    // The columns are the languages 9, 12 and 10. Id 143 has no Spanish text, so its row expects
    // the English one there.
    EXPECT_EQ(CClientMessages::GetClientMessageText(text, 9, 0, row.id), row.english) << row.id;
    EXPECT_EQ(CClientMessages::GetClientMessageText(text, 12, 0, row.id), row.french) << row.id;
    EXPECT_EQ(CClientMessages::GetClientMessageText(text, 10, 0, row.id), row.spanish) << row.id;
  }
  // The tray's 141 and 148 are the catalogue's 8 and 17.
  for (WORD language : {9, 12, 10}) {
    // Each call fills the CString it is given, so a second one keeps both texts for the
    // comparison.
    CString same;
    EXPECT_EQ(CClientMessages::GetClientMessageText(text, language, 0, 141),
              CClientMessages::GetClientMessageText(same, language, 0, 8));
    EXPECT_EQ(CClientMessages::GetClientMessageText(text, language, 0, 148),
              CClientMessages::GetClientMessageText(same, language, 0, 17));
  }
}
