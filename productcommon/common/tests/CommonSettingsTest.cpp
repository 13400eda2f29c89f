/*
 * Checks the common helpers where they meet the stored settings: localized texts, the installed
 * flag, value encryption and logger set-up. The tests that touch settings create a TempRoot first,
 * then write values, act and read them back. Two of them pass the catalogue's console texts to
 * CConfigSections::Apply, which recognizes default texts in a received section and stores
 * something else in their place.
 */
#include <gtest/gtest.h>

#include "commonlibcpp/base/StoredValue.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/ConfigSections.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"

TEST(CommonSettingsTest, MessageTextsOfTheCatalogue) {
  struct Case {
    WORD language;
    int level;
    UINT id;
    const char* text;
  } cases[] = {{12, 0, 59, "[Dernière imprimante choisie]"},
               {9, 0, 59, "[Last choosen printer]"},
               {0xFFFF, 0, 68, "Trovanel printing on workstation"},
               {10, 0, 68, "Trovanel printing on workstation"},  // no Spanish text
               {12, 3, 68, "[Erreur]  Impression Trovanel sur le poste client"},
               {10, 3, 59, "[Error]   [Last choosen printer]"},
               {9, 7, 68, "[!Undefined msg level!] Trovanel printing on workstation"},
               {12, 3, 999, "[ID Msg (999) non défini]"},
               {9, 1, 999, "[Msg ID (999) not defined]"}};
  // An unknown id such as 999 answers without a level prefix, even at level 3.
  for (const Case& c : cases) {
    CString text;
    EXPECT_EQ(c.text, CTrovanelCommon::GetMessageText(text, c.language, c.level, c.id)) << c.id;
  }
}

TEST(CommonSettingsTest, AFrenchConsoleLabelReachesAServiceOfAnotherLanguage) {
  TempRoot root;
  ASSERT_TRUE(RegSetHKLMTrovanelLanguage(9));
  // An earlier label is stored first, so the failed read at the end proves that Apply removed it.
  ASSERT_TRUE(RegSetHKLMTrovanelUSRSendToLinkTrovanelClientPrinterLabel("old"));
  CJSon section;
  section.AddString("TrovanelUSRSendToLinkTrovanelClientPrinterLabel", "Impression Trovanel sur le poste client");
  CConfigSections::Apply(SectionGlobalOptions, section, CTrovanelCommon::GetConsoleTexts());
  CString label;
  EXPECT_FALSE(RegGetHKLMTrovanelUSRSendToLinkTrovanelClientPrinterLabel(label));  // back to no label
}

TEST(CommonSettingsTest, TheLastChosenPrinterTextIsTheTokenInTheServicesLanguageOnly) {
  TempRoot root;
  // Only the wording in the service's own language becomes the token. The same phrase in the other
  // language is stored unchanged, as if it were a printer's name.
  const struct {
    WORD language;
    const char* sent;
    const char* stored;
  } cases[] = {
      {9, "[Last choosen printer]", "[DefaultSystemPrinter]"},
      {9, "[Dernière imprimante choisie]", "[Dernière imprimante choisie]"},
      {12, "[Dernière imprimante choisie]", "[DefaultSystemPrinter]"},
      {12, "[Last choosen printer]", "[Last choosen printer]"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(RegSetHKLMTrovanelLanguage(c.language));
    CJSon section;
    section.AddString("TrovanelUSRDefaultPrinterName", c.sent);
    CConfigSections::Apply(SectionGlobalOptions, section, CTrovanelCommon::GetConsoleTexts());
    EXPECT_EQ(c.stored, RegGetHKLMTrovanelUSRDefaultPrinterName()) << c.language << " " << c.sent;
  }
}

TEST(CommonSettingsTest, ThinModuleFlag) {
  TempRoot root;
  EXPECT_EQ(0u, CTrovanelCommon::IsTrovanelThinInstalled());
  ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
  EXPECT_EQ(1u, CTrovanelCommon::IsTrovanelThinInstalled());
}

TEST(CommonSettingsTest, CryptedValueUnderTheInstallationKey) {
  TempRoot root;
  EXPECT_EQ("", CTrovanelCommon::GetCryptedValue("secret"));  // no key: nothing, never the plain text
  CString error, plain;
  ASSERT_TRUE(CreateStoredValueKey(error));
  // Even with a key present, an empty value gives an empty result rather than an encrypted one.
  EXPECT_EQ("", CTrovanelCommon::GetCryptedValue(""));
  CString crypted = CTrovanelCommon::GetCryptedValue("secret");
  // Find returns 0 only if the marker stands at the very start of the value.
  EXPECT_EQ(0, crypted.Find("{CRYPTED_VALUE}"));
  ASSERT_TRUE(DecryptValue(crypted, plain));
  EXPECT_EQ("secret", plain);
}

TEST(CommonSettingsTest, InitBindsTheCommonLoggerOnce) {
  CTrovanelCommon::Init("TrovanelSvc");
  CLogger* bound = CCommonLogger::Get();
  // A fatal check, because the next line dereferences the pointer.
  ASSERT_NE(nullptr, bound);
  EXPECT_EQ("net.brevok.Trovanel.Common", bound->GetName());
  // A second Init changes the program name but keeps the logger bound by the first, so pointers
  // already held stay the current ones.
  CTrovanelCommon::Init("TrovanelAdm");
  EXPECT_EQ(bound, CCommonLogger::Get());
  EXPECT_EQ("TrovanelAdm", CTrovanelCommon::GetProgramName());
}
