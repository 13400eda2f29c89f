/*
 * Checks how configuration sections are turned into JSON and how received JSON is written back to
 * the machine settings. Build and Apply are driven through the small helpers below, while the
 * RegSet and RegGet functions prepare and inspect the store behind them. Each test constructs its
 * TempRoot before it touches a setting, so that it starts without values left by another test.
 * Tests that need encryption must also create the installation key first; those that leave it out
 * check the refusal.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/StoredValue.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/ArchivePassword.h"
#include "productcommon/settings/ConfigSections.h"
#include "productcommon/settings/RegistryReadScope.h"
#include "productcommon/settings/Settings.h"

namespace {

// The printed text is released with free here, so it is copied into the string first. A null
// result becomes "", which then fails the caller's comparison instead of crashing it.
std::string Compact(const CJSon& json) {
  char* text = JSonPrintUnformatted(json.GetNode());
  std::string result = text ? text : "";
  free(text);
  return result;
}

std::string Built(EConfigSection section, const TConfigCommandMembers& own = TConfigCommandMembers()) {
  CJSon object;
  CConfigSections::Build(section, object, own);
  return Compact(object);
}

// Supplies the console's display texts in both languages at once, so a test can send either one
// whatever language is stored. Refused members are reported only when the caller passes a failures
// array.
BOOL Apply(EConfigSection section, const char* json, CStringArray* failures = nullptr) {
  TConsoleTexts texts;
  texts.lastChosenPrinter.Add("[Last choosen printer]");
  texts.lastChosenPrinter.Add("[Dernière imprimante choisie]");
  texts.sendToLabel.Add("Trovanel printing on workstation");
  texts.sendToLabel.Add("Impression Trovanel sur le poste client");
  return CConfigSections::Apply(section, CJSon(json), texts, failures);
}

}  // namespace

TEST(ConfigSectionsTest, SvcConfigFromAnEmptyStoreInOrderWithTheDefaults) {
  TempRoot root;
  TConfigCommandMembers own;
  own.printers.Add("P1");
  EXPECT_EQ("PPTrovanelSvcConfig", CString(CConfigSections::GetName(SectionTrovanelSvcConfig)));
  std::string expected =
      "{\"TrovanelSvcTVDListenAddr\":\"0.0.0.0:4558\",\"TrovanelSvcLPDActivated\":false,"
      "\"TrovanelSvcLPDListenAddr\":\"0.0.0.0:9100\",\"Printers\":[\"P1\"],\"TrovanelSvcLPDRedirectPrinter\":\"\","
      "\"TrovanelSvcTrovanelDIdentActivated\":false,\"TrovanelSvcTrovanelSHost\":\"\","
      "\"TrovanelSvcTrovanelDIdentifier\":\"\",\"TrovanelSvcPDFReaderCommandLine\":\"\","
      "\"TrovanelSvcLogDir\":\"" + root / "var/log/trovanel/TrovanelSvcLogDir\","
      "\"TrovanelSvcDebugMode\":false}";
  // The whole string is compared, so the order of the members and their JSON types count as much
  // as their values: false must not turn into 0 or "".
  EXPECT_EQ(expected, Built(SectionTrovanelSvcConfig, own));
  // Building must only read: asking for the defaults may not leave a key behind in the store.
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Brevok"));
}

TEST(ConfigSectionsTest, CommandMembersStandInTheirPlaces) {
  TempRoot root;
  TConfigCommandMembers own;
  // A find result of 0 means that the section begins with this text. With withODBCSources unset,
  // nothing stands before the database name; once it is set, the sources and the connection error
  // come first, in that order.
  EXPECT_EQ(0u, Built(SectionArchiveServer, own).find("{\"TrovanelArcDBName\""));
  own.withODBCSources = TRUE;
  own.odbcDataSources = "dsn!desc";
  own.archiveDBError = "Unable to connect DBMS at u@dsn (gone)";
  own.isRegistered = TRUE;
  own.driverMappings = "a!b";
  own.xenDesktop = TRUE;
  EXPECT_EQ(0u, Built(SectionArchiveServer, own).find("{\"ODBCDatasSources\":\"dsn!desc\",\"ArchiveDBConnectionError\":"
                                                       "\"Unable to connect DBMS at u@dsn (gone)\",\"TrovanelArcDBName\""));
  std::string global = Built(SectionGlobalOptions, own);
  // The printers member is sent even when the list is empty, as [] directly after the default
  // printer name.
  EXPECT_NE(std::string::npos, global.find("\"TrovanelUSRDefaultPrinterName\":\"Trovanel\",\"Printers\":[],"));
  // The closing brace in the searched text pins IsRegistered as the last member of the section.
  EXPECT_NE(std::string::npos, global.find("\"TrovanelUSRForceLogoff\":false,\"IsRegistered\":true}"));
  std::string servers = Built(SectionUsrTrovanelSServers, own);
  EXPECT_NE(std::string::npos, servers.find("\"DriverMappings\":\"a!b\",\"TrovanelUSRExcludedPrinterFilters\""));
  EXPECT_NE(std::string::npos, servers.find(",\"TrovanelSvcAutoCreatedPrinterNameFormat\":\"%PRINTER_NAME%\"}"));
  std::string client = Built(SectionGlobalOptions2, own);
  EXPECT_EQ(0u, client.find("{\"TrovanelUSRPrintMode\":2,\"TrovanelUSRPreview\":true,\"TrovanelUSRStationDrive\":"
                            "\"%TEMP%\",\"TrovanelUSRStationPDFPath\":\"TrovanelClient\""));
  EXPECT_EQ("{\"TrovanelLanguage\":65535}", Built(SectionOtherParameters, own));
}

TEST(ConfigSectionsTest, MachineValuesOnlyNeverPerUserValues) {
  TempRoot root;
  // The user's 99 must not leak into the section. No machine value is stored, so the default 89 is
  // expected.
  ASSERT_TRUE(RegSetHKCUTrovanelUSRReader(99));
  EXPECT_NE(std::string::npos, Built(SectionGlobalOptions2).find("\"TrovanelUSRReader\":89"));
}

TEST(ConfigSectionsTest, FoldersAndConverterDeletedWhenEmpty) {
  TempRoot root;
  ASSERT_TRUE(RegSetHKLMTrovanelUSRGSPath("/opt/gs"));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRPS2PDFConverter("/opt/bin/ps2pdf"));
  EXPECT_TRUE(Apply(SectionGlobalOptions, "{\"TrovanelUSRGSPath\": \"\", \"TrovanelUSRPS2PDFConverter\": \"\"}"));
  // Nothing left to delete is no failure.
  EXPECT_TRUE(Apply(SectionGlobalOptions, "{\"TrovanelUSRGSPath\": \"\", \"TrovanelUSRPS2PDFConverter\": \"\"}"));
  // With the stored values gone, the getters fall back to their defaults. That alone would not
  // tell a deleted value from one written empty, hence the delete below, which returns FALSE
  // because there is nothing left to remove.
  EXPECT_EQ(CombinePath(GetModuleDirectory(), "GS"), RegGetHKLMTrovanelUSRGSPath());
  EXPECT_EQ("ps2pdf", RegGetHKLMTrovanelUSRPS2PDFConverter());
  EXPECT_FALSE(RegDeleteHKLMTrovanelUSRGSPath());  // removed, not written empty
  Apply(SectionGlobalOptions, "{\"TrovanelUSRGSPath\": \"/usr/bin\", \"TrovanelUSRPS2PDFConverter\": \"ps2pdf\"}");
  EXPECT_EQ("/usr/bin", RegGetHKLMTrovanelUSRGSPath());
  EXPECT_EQ("ps2pdf", RegGetHKLMTrovanelUSRPS2PDFConverter());
}

TEST(ConfigSectionsTest, DefaultPrinterNameAndSendToLabelInEveryLanguage) {
  TempRoot root;
  struct Case {
    const char* received;
    const char* stored;  // null: no machine value
  } printers[] = {{"[Last choosen printer]", "[DefaultSystemPrinter]"},
                  {"[Dernière imprimante choisie]", "[DefaultSystemPrinter]"},
                  {"[last choosen printer]", "[last choosen printer]"},
                  {"Office", "Office"},
                  {"", nullptr}},
    labels[] = {{"Trovanel printing on workstation", nullptr},
                {"Impression Trovanel sur le poste client", nullptr},
                {"My label", "My label"},
                {"", ""}};
  // The same cases run under both stored languages, because recognising a display text must not
  // depend on the language setting: the French text has to be matched under 9 as well as under 12.
  for (WORD language : {WORD(9), WORD(12)}) {
    ASSERT_TRUE(RegSetHKLMTrovanelLanguage(language));
    for (const Case& c : printers) {
      CJSon section;
      section.AddString("TrovanelUSRDefaultPrinterName", c.received);
      // Starting from "before" makes a removal visible. Without it, a case that expects no machine
      // value would also pass if Apply had done nothing.
      ASSERT_TRUE(RegSetHKLMTrovanelUSRDefaultPrinterName("before"));
      Apply(SectionGlobalOptions, Compact(section).c_str());
      CString stored;
      // The getter's result tells whether a machine value exists, and the string it fills in is
      // the default when none does. For the received "" the result is FALSE and the string
      // "Trovanel". The lower-case variant is stored as it came, since the display texts are
      // matched with regard to case.
      EXPECT_EQ(c.stored != nullptr, RegGetHKLMTrovanelUSRDefaultPrinterName(stored)) << c.received;
      EXPECT_EQ(c.stored ? c.stored : "Trovanel", stored) << c.received << " language " << language;
    }
    // Labels follow another rule than printer names: a known display text removes the value, while
    // "" is stored as an empty value of its own.
    for (const Case& c : labels) {
      ASSERT_TRUE(RegSetHKLMTrovanelUSRSendToLinkTrovanelClientPrinterLabel("before"));
      CJSon section;
      section.AddString("TrovanelUSRSendToLinkTrovanelClientPrinterLabel", c.received);
      Apply(SectionGlobalOptions, Compact(section).c_str());
      CString stored;
      EXPECT_EQ(c.stored != nullptr, RegGetHKLMTrovanelUSRSendToLinkTrovanelClientPrinterLabel(stored));
      EXPECT_EQ(c.stored ? c.stored : "", stored) << c.received << " language " << language;
    }
  }
}

TEST(ConfigSectionsTest, MissingMembersAndSectionsLeaveSettingsAsTheyAre) {
  TempRoot root;
  ASSERT_TRUE(RegSetHKLMTrovanelUSRDebugMode(TRUE));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRDefaultPrinterName("Office"));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRGSPath("/opt/gs"));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRSendToLinkTrovanelClientPrinterLabel("Label"));
  Apply(SectionGlobalOptions, "{\"TrovanelUSRForceLogoff\": true}");
  // Looks up a section that the outer object does not contain, which must change as little as a
  // section lacking the members.
  CConfigSections::Apply(SectionGlobalOptions, CJSon(CJSon("{}"), "PPGlobalOptions"), TConsoleTexts());
  EXPECT_EQ(TRUE, RegGetHKLMTrovanelUSRDebugMode());
  EXPECT_EQ("Office", RegGetHKLMTrovanelUSRDefaultPrinterName());
  EXPECT_EQ("/opt/gs", RegGetHKLMTrovanelUSRGSPath());
  EXPECT_EQ("Label", RegGetHKLMTrovanelUSRSendToLinkTrovanelClientPrinterLabel());
  EXPECT_EQ(TRUE, RegGetHKLMTrovanelUSRForceLogoff());
  // A member that is there is written as received, also in another type.
  Apply(SectionGlobalOptions, "{\"TrovanelUSRDebugMode\": 1}");
  // The number 1 is not the JSON value true, so it replaces the earlier TRUE with FALSE; it is not
  // skipped like a missing member.
  EXPECT_EQ(FALSE, RegGetHKLMTrovanelUSRDebugMode());
}

TEST(ConfigSectionsTest, SecretsTravelMasked) {
  TempRoot root;
  CString error;
  ASSERT_TRUE(CreateStoredValueKey(error)) << error.GetString();
  // An empty password is sent as "" and not as the mask, so the receiver can tell whether one is
  // set.
  EXPECT_NE(std::string::npos, Built(SectionArchiveServer).find("\"TrovanelArcDBPwdCrypted\":\"\""));
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted("{CRYPTED_VALUE}00112233445566778899AABBCCDDEEFF"));
  std::string built = Built(SectionArchiveServer);
  EXPECT_NE(std::string::npos, built.find("\"TrovanelArcDBPwdCrypted\":\"********\""));
  EXPECT_EQ(std::string::npos, built.find("CRYPTED"));

  // The mask coming back means "unchanged". Were it taken as a new password, saving an untouched
  // section would overwrite the stored one with eight asterisks.
  Apply(SectionArchiveServer, "{\"TrovanelArcDBPwdCrypted\": \"********\"}");
  EXPECT_EQ("{CRYPTED_VALUE}00112233445566778899AABBCCDDEEFF", RegGetHKLMTrovanelArcDBPwdCrypted());
  Apply(SectionArchiveServer, "{\"TrovanelArcDBPwdCrypted\": \"n3w pass\"}");
  CString stored = RegGetHKLMTrovanelArcDBPwdCrypted(), plain;
  EXPECT_TRUE(IsCryptedValue(stored));
  // Encrypted text is not compared directly; decrypting it shows that the password sent is the one
  // stored.
  ASSERT_TRUE(DecryptValue(stored, plain));
  EXPECT_EQ("n3w pass", plain);
  CString crypted;
  ASSERT_TRUE(CryptValue("older console", crypted));
  Apply(SectionArchiveServer, ("{\"TrovanelArcDBPwdCrypted\": \"" + crypted.str() + "\"}").c_str());
  EXPECT_EQ(crypted, RegGetHKLMTrovanelArcDBPwdCrypted());  // already encrypted: kept as sent
  Apply(SectionArchiveServer, "{\"TrovanelArcDBPwdCrypted\": \"\"}");
  EXPECT_EQ("", RegGetHKLMTrovanelArcDBPwdCrypted());
  EXPECT_NE(std::string::npos, Built(SectionArchiveServer).find("\"TrovanelArcDBPwdCrypted\":\"\""));
}

TEST(ConfigSectionsTest, SecretIsNotStoredPlainWithoutTheInstallationKey) {
  TempRoot root;
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted("{CRYPTED_VALUE}00"));
  CStringArray failures;
  // No installation key was created, so the new password cannot be encrypted. Apply returns FALSE
  // and keeps the old value instead of storing plain text.
  EXPECT_FALSE(Apply(SectionArchiveServer,
                     "{\"TrovanelArcDBName\": \"arc\", \"TrovanelArcDBPwdCrypted\": \"plain\"}", &failures));
  EXPECT_EQ("{CRYPTED_VALUE}00", RegGetHKLMTrovanelArcDBPwdCrypted());
  // The refusal names its member; the others are written.
  ASSERT_EQ(1, failures.GetSize());
  EXPECT_EQ("TrovanelArcDBPwdCrypted", failures[0]);
  EXPECT_EQ("arc", RegGetHKLMTrovanelArcDBName());
  // The mask needs no encryption, so it is accepted even without the key.
  EXPECT_TRUE(Apply(SectionArchiveServer, "{\"TrovanelArcDBPwdCrypted\": \"********\"}"));
}

TEST(ConfigSectionsTest, EverySectionSurvivesARoundTrip) {
  TempRoot root;
  // The 27-character entry is repeated 149 times, giving 4023 characters, to show that long values
  // pass through uncut.
  CString servers;
  while (servers.GetLength() < 4000) servers += "print-server.example!Label*";
  ASSERT_TRUE(RegSetHKLMTrovanelUSRTrovanelServers(servers));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRBandWidth(512));
  // Lies above the largest signed 32-bit number, so a conversion through a signed type on the way
  // would show up.
  ASSERT_TRUE(RegSetHKLMTrovanelAlertsType(0x80000001u));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRStationDrive("d:"));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRDefaultPrinterName("[DefaultSystemPrinter]"));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcAutoCreatedPrinterNameFormat("%USER_NAME%-%PRINTER_NAME%"));
  std::string before[SectionCount];
  for (int s = 0; s < SectionCount; ++s) before[s] = Built(EConfigSection(s));
  // Every section has to be captured before this point. Afterwards the values can come only from
  // the JSON that is applied.
  ASSERT_TRUE(DeleteRegistryKeyAndSubKeys(HKEY_LOCAL_MACHINE, "Software\\Brevok"));
  for (int s = 0; s < SectionCount; ++s) Apply(EConfigSection(s), before[s].c_str());
  for (int s = 0; s < SectionCount; ++s) EXPECT_EQ(before[s], Built(EConfigSection(s))) << s;
  // Two builds that cut the list at the same place would still match each other, so the stored
  // value is also compared with the original.
  EXPECT_EQ(servers, RegGetHKLMTrovanelUSRTrovanelServers());
}

TEST(ConfigSectionsTest, KeysKeptByAReadScopeStillGiveCurrentValues) {
  TempRoot root;
  // The scope opens before any key exists and stays open over the writes. Neither the missing key
  // nor an earlier value may be remembered: the reads must follow each change, from 1 to 2 and,
  // after the delete, to the default 0.
  CRegistryReadScope keys;
  EXPECT_EQ(65535, RegGetHKLMTrovanelLanguage());  // no key yet
  ASSERT_TRUE(RegSetHKLMTrovanelAlertsType(1));
  EXPECT_EQ(1u, RegGetHKLMTrovanelAlertsType());
  ASSERT_TRUE(RegSetHKLMTrovanelAlertsType(2));
  EXPECT_EQ(2u, RegGetHKLMTrovanelAlertsType());
  EXPECT_TRUE(RegDeleteHKLMTrovanelAlertsType());
  EXPECT_EQ(0u, RegGetHKLMTrovanelAlertsType());
}

TEST(ConfigSectionsTest, TheInstallationMakesTheArchivePassword) {
  TempRoot root;
  CString error;
  // A failed call must leave no password behind, neither plain nor partly made, and must say why
  // in the error text.
  EXPECT_FALSE(CreateArchiveDBPassword(error));  // no installation key yet
  EXPECT_EQ("Unable to encrypt the archive database password (no installation key)", error);
  EXPECT_EQ("", RegGetHKLMTrovanelArcDBPwdCrypted());
  ASSERT_TRUE(CreateStoredValueKey(error));
  ASSERT_TRUE(CreateArchiveDBPassword(error));
  CString first = RegGetHKLMTrovanelArcDBPwdCrypted(), plain;
  ASSERT_TRUE(DecryptValue(first, plain));
  EXPECT_EQ(32, plain.GetLength());
  // Calling it again succeeds without making a new password, so repeating the step does not
  // replace the one already in use.
  ASSERT_TRUE(CreateArchiveDBPassword(error));
  EXPECT_EQ(first, RegGetHKLMTrovanelArcDBPwdCrypted());  // kept
  EXPECT_NE(std::string::npos, Built(SectionArchiveServer).find("\"TrovanelArcDBPwdCrypted\":\"********\""));
}
