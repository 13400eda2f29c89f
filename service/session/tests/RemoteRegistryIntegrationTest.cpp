// The remote members of the settings against the print service's own answers, behind a real
// session on a loopback socket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <string>
#include <thread>
#include <vector>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/StoredValue.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/common/RemoteSettings.h"
#include "productcommon/settings/RegistryValue.h"
#include "productcommon/settings/SettingsList.h"
#include "service/session/SockZServerSession.h"

namespace {

// Both keys are string literals, so SVC_KEY can be joined at compile time into the expected error
// texts.
#define SVC_KEY "Software\\Brevok\\Trovanel\\TrovanelSvc"
#define ARCHIVE_KEY "Software\\Brevok\\Trovanel\\TrovanelArchive"

// Every line the service's and the endpoint's loggers write while a test runs; the factory's
// loggers keep a pointer to it, so it lives as long as the program.
CCaptureAppender& Capture() {
  // The lambda runs on the first call only, so later calls don't attach the appender again. A test
  // that reads the log calls Capture() before Connect, so that the session's first lines are
  // caught too.
  static CCaptureAppender* capture = [] {
    auto* appender = new CCaptureAppender("Capture", PRIORITY_ALL);
    for (const char* name : {"net.brevok.Trovanel.TrovanelSvc", "net.brevok.Trovanel.SockZ"}) {
      CLogFactory::Instance().GetLogger(name)->AddAppender(appender);
    }
    return appender;
  }();
  return *capture;
}

// FALSE means the key could not be opened for reading, which the tests take as absent.
BOOL KeyExists(HKEY root, LPCTSTR subKey) { return CRegistry(root, subKey, nullptr, KEY_READ).Open(); }

// One connection to a print service session, accepted and answered on a thread of its own.
class RemoteRegistryTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, and GetSockName tells which one the client must
  // connect to. A failed ASSERT_TRUE leaves only this helper, not the test that called it.
  void Connect(BOOL administrator) {
    ASSERT_TRUE(m_listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0))));
    CSockAddress local;
    CSockPort port;
    ASSERT_TRUE(m_listener.GetSockName(local, port));
    // The peer's right is captured by value because Connect returns while the thread still runs.
    // The listener is reached through this, so the fixture must outlive the thread; EndSession's
    // join sees to that.
    m_session = std::thread([this, administrator] {
      SOCKET accepted = INVALID_SOCKET;
      if (!m_listener.Accept(&accepted)) return;
      CSockZServerSession session(accepted, "session");
      SessionPeer peer;
      peer.administrator = administrator;
      // The peer is set before ServerMode starts answering, since what is served depends on it.
      session.SetPeer(peer);
      session.ServerMode(nullptr, nullptr);
    });
    ASSERT_TRUE(m_sock.Connect(CSockAddress("127.0.0.1", nullptr), port)) << m_sock.GetLastError().GetString();
    // A reply that never comes then fails the request instead of blocking the test.
    m_sock.SetTimeout(static_cast<DWORD>(std::chrono::seconds(kHangBound).count()));
  }
  // The session is joined before the capture is cleared. The appender is shared by every test in
  // the program, so a line logged after Clear would turn up in the next test's log.
  void TearDown() override {
    EndSession();
    Capture().Clear();
  }
  // Once it returns, the session has written every line it logs.
  void EndSession() {
    m_sock.Close();  // the session ends at the close
    // EndSession can run twice, once in a test and again in TearDown, and Connect may have failed
    // before the thread was started. The joinable check covers both, and a std::thread destroyed
    // unjoined would end the program.
    if (m_session.joinable()) m_session.join();
  }
  CString Logged() const {
    CString all;
    for (const CString& text : Capture().Texts()) all += text;
    return all;
  }
  // A raw request through the endpoint: FALSE with the reply's "msg" as the endpoint's error.
  BOOL Get(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& value, DWORD type = REG_SZ) {
    return m_sock.GetRegistryValue(root, subKey, type, name, KEY_ALL_ACCESS, value);
  }
  // The value is passed as text whatever the type, so a REG_DWORD is given as its decimal digits.
  BOOL Set(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR value, DWORD type = REG_SZ) {
    return m_sock.SetRegistryValue(root, subKey, type, name, KEY_ALL_ACCESS, value);
  }

  TempRoot m_root;
  CSock m_listener{"listener"};
  std::thread m_session;
  CTrovanelSockZ m_sock;
};

TEST_F(RemoteRegistryTest, MissingValueAndMissingKeyGiveTheDefaultAndCreateNothing) {
  Capture();
  Connect(TRUE);
  // This logger goes to the getter itself. Sharing the capture puts the getter's own line next to
  // those of the session and the endpoint.
  CLogger logger{"net.brevok.test.remote", PRIORITY_INFO, FALSE};
  logger.AddAppender(&Capture());

  EXPECT_EQ("0.0.0.0:9100", RemoteRegGetHKLMTrovanelSvcLPDListenAddr(&logger, &m_sock));
  // The getter hides the failure behind its default, so the cause is read from the endpoint,
  // before the next request can replace it.
  EXPECT_EQ("Unable to open registry entry '" SVC_KEY "' (The system cannot find the file specified. (2/00000002h))",
            m_sock.GetLastError());
  // The newline straight after the key pins the end of the line: no error text follows the key.
  EXPECT_NE(std::string::npos, Logged().Find("RemoteRegGetHKLMTrovanelSvcLPDListenAddr: unable to get HKLM\\" SVC_KEY
                                             "\n"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, SVC_KEY));

  // A write creates the key; a value still missing there is "result" false with "msg" "OK".
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelSvcLPDActivated(nullptr, &m_sock, TRUE));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, SVC_KEY));
  CJSon request, reply;
  request.AddString("command", "getRegistryValue");
  // The number is above the int range, so the cast hands AddInt a negative one, -2147483646.
  request.AddInt("key", static_cast<int>(0x80000002u));
  request.AddString("subKey", SVC_KEY);
  request.AddInt("valueType", 1);
  request.AddString("valueName", "TrovanelSvcLPDListenAddr");
  request.AddInt("desiredAccess", 0x20019);
  // The call returns FALSE because "result" is false, yet the reply is filled and can be compared
  // as a whole.
  EXPECT_FALSE(m_sock.JsonRequest(request, reply));
  char* text = JSonPrintUnformatted(reply.GetNode());
  EXPECT_STREQ("{\"result\":false,\"msg\":\"OK\"}", text);
  // The printed text belongs to the caller and is released with free.
  free(text);
  // The start value shows that the getter writes the default into its argument even when it
  // returns FALSE.
  CString listen = "unchanged";
  EXPECT_FALSE(RemoteRegGetHKLMTrovanelSvcLPDListenAddr(nullptr, &m_sock, listen));
  EXPECT_EQ("0.0.0.0:9100", listen);
}

TEST_F(RemoteRegistryTest, NumbersTravelAsUnsigned32BitTexts) {
  Connect(TRUE);
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelUSRBandWidth(nullptr, &m_sock, -1));
  DWORD stored = 0;
  // Read from the registry directly, past the session, to see the bits that were stored: -1
  // becomes 4294967295, and the remote getter turns it back into -1.
  ASSERT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel\\TrovanelThin", "BandWidth", stored));
  EXPECT_EQ(0xFFFFFFFFu, stored);
  EXPECT_EQ(-1, RemoteRegGetHKLMTrovanelUSRBandWidth(nullptr, &m_sock));
  // 4294967294 does not fit a signed int, so a signed conversion on the way would change it.
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelSvcDumpResourcesUsageInterval(nullptr, &m_sock, 0xFFFFFFFEu));
  EXPECT_EQ(0xFFFFFFFEu, RegGetHKLMTrovanelSvcDumpResourcesUsageInterval());
  ASSERT_TRUE(RegSetHKLMTrovanelUSRDDEPrint(2));
  // The number comes back as 2 and is not reduced to a truth value of 1.
  EXPECT_EQ(2, RemoteRegGetHKLMTrovanelUSRDDEPrint(nullptr, &m_sock));
  CRegistry root(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel");
  ASSERT_TRUE(root.Open(TRUE) && root.SetValue("TrovanelLanguage", DWORD(70000)));
  // The language is read as 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(4464, RemoteRegGetHKLMTrovanelLanguage(nullptr, &m_sock));
  // A text above 32 bits is the largest number, not its low bits.
  ASSERT_TRUE(Set(HKEY_LOCAL_MACHINE, SVC_KEY, "Big", "4294967296", REG_DWORD));
  ASSERT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, SVC_KEY, "Big", stored));
  // The low 32 bits of 4294967296 are 0, so this value can only come from clamping.
  EXPECT_EQ(0xFFFFFFFFu, stored);
  CString text;
  // The value exists, so the refusal is about the requested type and not about a missing entry.
  EXPECT_FALSE(Get(HKEY_LOCAL_MACHINE, SVC_KEY, "Big", text, REG_BINARY));
  EXPECT_EQ("REG_TYPE format:3 not supported", m_sock.GetLastError());
}

TEST_F(RemoteRegistryTest, RequestsOutsideTheProductKeyAreRefusedAndCreateNothing) {
  // The peer is an administrator, so the refusals below come from the key and not from missing
  // rights.
  Connect(TRUE);
  // The paths leave the product key in different ways: a parent step, a dot, an empty part, a
  // trailing separator, a parent key and no key at all. "TrovanelOther" begins with the right
  // characters but is another key, so comparing a plain prefix would let it through.
  struct {
    HKEY root;
    const char* subKey;
    const char* createdKey;  // what a write would have made under HKEY_LOCAL_MACHINE
    const char* msg;
  } cases[] = {
      {HKEY_CLASSES_ROOT, "Software\\Brevok\\Trovanel", "Software\\Classes",
       "Access denied: only HKEY_LOCAL_MACHINE is served"},
      {HKEY_CURRENT_USER, "Software\\Brevok\\Trovanel", nullptr, "Access denied: only HKEY_LOCAL_MACHINE is served"},
      {HKEY_LOCAL_MACHINE, "Software\\Other", "Software\\Other", nullptr},
      {HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel\\..\\..\\Other", "Software\\Other", nullptr},
      {HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel\\.\\X", "Software\\Brevok", nullptr},
      {HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel\\\\X", "Software\\Brevok", nullptr},
      {HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel\\", "Software\\Brevok", nullptr},
      {HKEY_LOCAL_MACHINE, "Software\\Brevok\\TrovanelOther", "Software\\Brevok", nullptr},
      {HKEY_LOCAL_MACHINE, "Software\\Brevok", "Software\\Brevok", nullptr},
      {HKEY_LOCAL_MACHINE, "", "Software", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subKey);
    // A null msg in the table stands for this common text; only a wrong root has its own.
    CString msg = c.msg ? c.msg : "Access denied: only keys under Software\\Brevok\\Trovanel are served";
    EXPECT_FALSE(Set(c.root, c.subKey, "Value", "1"));
    EXPECT_EQ(msg, m_sock.GetLastError());
    CString value;
    EXPECT_FALSE(Get(c.root, c.subKey, "Value", value));
    EXPECT_EQ(msg, m_sock.GetLastError());
    if (c.createdKey) {
      // This must run before the served write after the loop, which creates Software\Brevok and
      // would make the check fail for several cases.
      EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, c.createdKey));
    }
  }
  // Whole parts compared without case are served.
  EXPECT_TRUE(Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\brevok\\TROVANEL\\Extra", "Value", "1"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel\\Extra"));
}

TEST_F(RemoteRegistryTest, OthersReadButNeitherWriteNorReadSecretsAndSeeNoSecret) {
  Capture();
  // Stored locally before connecting, so the refused read below concerns a secret that exists.
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted(CString("hunter2-stored")));
  // The logger belongs to the whole program, so its level is kept here and put back once the
  // session has ended.
  CLogger* endpointLog = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.SockZ");
  int level = endpointLog->GetLevel();
  endpointLog->SetLevel(PRIORITY_DEBUG);  // the requests' own dumps too, set before the session's thread reads it
  Connect(FALSE);
  CString value = "unchanged";
  EXPECT_FALSE(Get(HKEY_LOCAL_MACHINE, ARCHIVE_KEY, "TrovanelArchiveDBPwd", value));
  EXPECT_EQ("Access denied: secret settings are read for administrators only", m_sock.GetLastError());
  // A refused raw read leaves the caller's value alone.
  EXPECT_EQ("unchanged", value);
  // Nothing is stored for this setting and its key does not exist, yet the answer is the denial
  // and not a failed open: the right is checked before the lookup.
  EXPECT_FALSE(RemoteRegGetHKLMTrovanelSvcMobileServerGoogleAppAuthorizationId(nullptr, &m_sock, value));
  EXPECT_EQ("Access denied: secret settings are read for administrators only", m_sock.GetLastError());
  EXPECT_FALSE(RemoteRegSetHKLMTrovanelArcDBPwdCrypted(nullptr, &m_sock, CString("swordfish")));
  EXPECT_EQ("Access denied: settings are written for administrators only", m_sock.GetLastError());
  // Key and name are written in another case, so the log check for "token" below also shows that a
  // secret is recognised without regard to case.
  EXPECT_FALSE(Set(HKEY_LOCAL_MACHINE, "software\\BREVOK\\trovanel\\TROVANELSVC",
                   "trovanelmobileservergoogleappauthorizationid", "token"));
  EXPECT_EQ("Access denied: settings are written for administrators only", m_sock.GetLastError());
  EXPECT_FALSE(RemoteRegSetHKLMTrovanelSvcLPDActivated(nullptr, &m_sock, TRUE));
  EXPECT_EQ("Access denied: settings are written for administrators only", m_sock.GetLastError());
  EXPECT_EQ("trovanelarc", RemoteRegGetHKLMTrovanelArcDBUserCrypted(nullptr, &m_sock));  // reads are open
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBUserCrypted(CString("archivist")));
  EXPECT_EQ("archivist", RemoteRegGetHKLMTrovanelArcDBUserCrypted(nullptr, &m_sock));
  EXPECT_EQ("hunter2-stored", RegGetHKLMTrovanelArcDBPwdCrypted());
  // Two of the refused writes were aimed at this key, and neither created it.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, SVC_KEY));
  // The session logs after its replies too: what it writes of the last one is read once it has ended.
  EndSession();
  endpointLog->SetLevel(level);
  CString logged = Logged();
  // The name must be in the log, or the checks for absent secrets below would pass on an empty
  // capture.
  EXPECT_NE(std::string::npos, logged.Find("TrovanelArchiveDBPwd"));
  EXPECT_EQ(std::string::npos, logged.Find("hunter2"));
  EXPECT_EQ(std::string::npos, logged.Find("swordfish"));
  // The quotes limit the search to the JSON value, as the bare word might appear in other text.
  EXPECT_EQ(std::string::npos, logged.Find("\"token\""));
}

TEST_F(RemoteRegistryTest, AnAdministratorReadsTheMaskAndWritesEncrypted) {
  CString error;
  // Writing a secret encrypts it, so the key for that must exist before the session gets the first
  // one.
  ASSERT_TRUE(CreateStoredValueKey(error)) << error.GetString();
  Connect(TRUE);
  EXPECT_FALSE(RemoteRegGetHKLMTrovanelArcDBPwdCrypted(nullptr, &m_sock, error));  // none stored
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelArcDBPwdCrypted(nullptr, &m_sock, CString("swordfish")));
  // The local getter returns the text as stored, still encrypted, so it has to be decrypted for
  // the comparison.
  CString stored = RegGetHKLMTrovanelArcDBPwdCrypted(), plain;
  ASSERT_TRUE(IsCryptedValue(stored)) << stored.GetString();
  ASSERT_TRUE(DecryptValue(stored, plain));
  EXPECT_EQ("swordfish", plain);
  // Even an administrator gets the mask and not the secret.
  EXPECT_EQ("********", RemoteRegGetHKLMTrovanelArcDBPwdCrypted(nullptr, &m_sock));
  // The mask written back keeps the secret; a number read of a secret is refused.
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelArcDBPwdCrypted(nullptr, &m_sock, CString("********")));
  // Comparing the encrypted texts shows that the mask was neither stored nor encrypted in place of
  // the secret.
  EXPECT_EQ(stored, RegGetHKLMTrovanelArcDBPwdCrypted());
  CString value;
  EXPECT_FALSE(Get(HKEY_LOCAL_MACHINE, ARCHIVE_KEY, "TrovanelArchiveDBPwd", value, REG_DWORD));
  EXPECT_EQ("Access denied: secret settings are text values", m_sock.GetLastError());
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelArcDBPwdCrypted(nullptr, &m_sock, CString("")));
  // An empty secret reads as empty and not as the mask, so a cleared setting can be told from a
  // set one.
  EXPECT_EQ("", RemoteRegGetHKLMTrovanelArcDBPwdCrypted(nullptr, &m_sock));
}

TEST_F(RemoteRegistryTest, UnknownCommandsAreNamed) {
  Connect(FALSE);
  CJSon request, reply;
  request.AddString("command", "GetRegistryValue");  // compared with regard to case
  EXPECT_FALSE(m_sock.JsonRequest(request, reply));
  EXPECT_EQ("Unknown command: 'GetRegistryValue'", m_sock.GetLastError());
}

// The members of every setting, from the settings table: a check of each getter and setter.
struct TMemberCheck {
  // Names the setting in a failure's trace, and CheckMember looks up its registry place by the
  // same text.
  const char* key;
  // The std::function hides the setting's type, so checks for texts and numbers fit in one vector.
  std::function<void(CTrovanelSockZ& connected, CTrovanelSockZ& unconnected)> run;
};

// Only declared here, so a setting of a type without a specialization below breaks the build
// instead of being tested with a meaningless value.
template <typename T>
T Sample(const char* key);
template <>
CString Sample<CString>(const char* key) {
  // The key is part of the text, so a member that reads or writes another setting's value is
  // noticed.
  return CString("v:") + key;
}
template <>
int Sample<int>(const char*) {
  // A negative number has to survive the unsigned form: -7 travels as 4294967289.
  return -7;  // BOOL too: a BOOL keeps its number
}
template <>
DWORD Sample<DWORD>(const char*) {
  // Above 2147483647, so it is lost if treated as signed.
  return 4000000000u;
}
template <>
WORD Sample<WORD>(const char*) {
  // Above 32767 but within 16 bits, for the same reason.
  return 65000;
}

// Tries the members without a connection first, then writes through the session, reads the
// registry locally and reads back through both getter forms. The local read matters: a getter and
// setter sharing the same wrong place would agree with each other. A failed assertion ends the
// check of this setting only.
template <typename T, typename Get, typename GetInto, typename Set>
void CheckMember(const char* key, CTrovanelSockZ& connected, CTrovanelSockZ& unconnected, Get get, GetInto getInto,
                 Set set) {
  const TSettingInfo* info = CSettingsList::Find(key);
  ASSERT_TRUE(info);
  T value = Sample<T>(key), read{}, local{};
  // Unreachable: the two getter forms agree on the default.
  EXPECT_FALSE(getInto(nullptr, &unconnected, read));
  EXPECT_EQ(read, get(nullptr, &unconnected));
  EXPECT_FALSE(set(nullptr, &unconnected, value));

  ASSERT_TRUE(set(nullptr, &connected, value)) << connected.GetLastError().GetString();
  ASSERT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, info->subKey, info->valueName, local));
  EXPECT_TRUE(getInto(nullptr, &connected, read));
  if constexpr (std::is_same_v<T, CString>) {
    // A secret differs in the registry and in the reply from what was written, so the equality
    // checks below do not apply to it.
    if (info->flags & SETTING_SECRET) {
      EXPECT_TRUE(IsCryptedValue(local)) << local.GetString();
      EXPECT_EQ("********", read);
      return;
    }
  }
  EXPECT_EQ(value, local);
  EXPECT_EQ(value, read);
  EXPECT_EQ(value, get(nullptr, &connected));
}

// The members are wrapped in lambdas because the getter's name has two overloads and could not be
// passed on its own. The trailing comma makes each expansion one element of the vector.
#define MEMBER_CHECK_Plain(K, T)                                                                                 \
  {#K, [](CTrovanelSockZ& connected, CTrovanelSockZ& unconnected) {                                             \
     CheckMember<T>(                                                                                             \
         #K, connected, unconnected, [](CLogger* l, CTrovanelSockZ* s) { return RemoteRegGetHKLM##K(l, s); },    \
         [](CLogger* l, CTrovanelSockZ* s, T& v) { return RemoteRegGetHKLM##K(l, s, v); },                       \
         [](CLogger* l, CTrovanelSockZ* s, const T& v) { return RemoteRegSetHKLM##K(l, s, v); });               \
   }},
#define MEMBER_CHECK_JSonAlias(K, T) MEMBER_CHECK_Plain(K, T)
// Expands to nothing, not even a comma, so such a setting leaves no element.
#define MEMBER_CHECK_NameFormat(K, T)
// The shape picks the macro by its name, and the kind gives the C++ type to test with.
#define MEMBER_CHECK(K, location, name, kind, fallback, shape, flags) MEMBER_CHECK_##shape(K, SETTING_TYPE_##kind)

// Building the vector only stores the lambdas; no socket is used until the test runs them.
const std::vector<TMemberCheck> kMemberChecks = {TROVANEL_SETTINGS(MEMBER_CHECK)};

TEST_F(RemoteRegistryTest, EverySettingButTheNameFormatHasAWorkingPair) {
  CString error;
  ASSERT_TRUE(CreateStoredValueKey(error)) << error.GetString();
  Connect(TRUE);
  CTrovanelSockZ unconnected;
  // The product counts a getter and a setter for each of 165 settings. A setting added to the
  // table with a checked shape raises it by 2.
  EXPECT_EQ(330u, 2 * kMemberChecks.size());
  for (const TMemberCheck& check : kMemberChecks) {
    SCOPED_TRACE(check.key);
    EXPECT_STRNE("TrovanelSvcAutoCreatedPrinterNameFormat", check.key);
    check.run(m_sock, unconnected);
  }
}

}  // namespace
