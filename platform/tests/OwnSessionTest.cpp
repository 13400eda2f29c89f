/*
 * Checks session queries, ShellExecute and the DDE client calls by the results and error codes
 * that Windows callers test for. The session tests build address records directly and pass query
 * buffers back to the matching free call. The shell test starts a real program and watches for the
 * file it makes. The DDE test walks one instance from initialization to shutdown, so its steps
 * depend on their order.
 */
#include "platform/OwnSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/Ddeml.h"
#include "platform/Shell.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "platform/WtsTypes.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

TEST(OwnSession, ClientAddressRecordsKeepTheirFamily) {
  BYTE record[WTS_CLIENT_ADDRESS_SIZE];
  ASSERT_TRUE(BuildClientAddressRecord("192.168.1.20", record));
  EXPECT_EQ(record[0], WTS_AF_INET);
  const BYTE v4[] = {192, 168, 1, 20};
  EXPECT_EQ(memcmp(record + WTS_CLIENT_ADDRESS_IPV4_OFFSET, v4, 4), 0);
  ASSERT_TRUE(BuildClientAddressRecord("2001:db8::1", record));
  EXPECT_EQ(record[0], WTS_AF_INET6);
  // 2001:db8::1 fills sixteen bytes from the same offset as an IPv4 address, so its first byte is
  // 0x20 and its last, at offset + 15, is 0x01.
  EXPECT_EQ(record[WTS_CLIENT_ADDRESS_IPV4_OFFSET], 0x20);
  EXPECT_EQ(record[WTS_CLIENT_ADDRESS_IPV4_OFFSET + 15], 0x01);
  EXPECT_FALSE(BuildClientAddressRecord("client-pc", record));
}

TEST(OwnSession, ProtocolTypeFollowsTheXrdpSession) {
  // The cast gives both list items the type const char*; with a bare nullptr the list's type could
  // not be deduced.
  for (const char* value : {"1", static_cast<const char*>(nullptr)}) {
    ScopedEnv xrdp("XRDP_SESSION", value);
    WCHAR* buffer = nullptr;
    DWORD bytes = 0;
    ASSERT_TRUE(QueryOwnSessionInformation(WTS_CURRENT_SESSION, WTSClientProtocolType, &buffer, &bytes));
    ASSERT_EQ(bytes, 2u);
    USHORT type;
    // The buffer is typed as WCHAR but holds a two-byte number here, so the bytes are copied out.
    memcpy(&type, buffer, 2);
    EXPECT_EQ(type, value ? WTS_PROTOCOL_RDP : WTS_PROTOCOL_CONSOLE);
    EXPECT_TRUE(FreeOwnSessionInformation(buffer));
    EXPECT_FALSE(FreeOwnSessionInformation(buffer));  // freed once only
  }
}

TEST(OwnSession, OtherSessionsAndClassesAreNotAvailable) {
  WCHAR* buffer = nullptr;
  DWORD bytes = 0;
  EXPECT_FALSE(QueryOwnSessionInformation(123456, WTSUserName, &buffer, &bytes));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(QueryOwnSessionInformation(WTS_CURRENT_SESSION, WTSClientDirectory, &buffer, &bytes));
  EXPECT_EQ(buffer, nullptr);
  // An address that no query handed out must be refused, not released.
  int foreign = 0;
  EXPECT_FALSE(FreeOwnSessionInformation(&foreign));
}

TEST(ShellOpen, StartsAnExecutableAndRefusesTheRest) {
  TempRoot root;
  std::string marker = root / "started";
  // ShellExecute reports success as a number above 32; its error codes are 32 or less.
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "open", "/usr/bin/touch", marker.c_str(), nullptr,
                                                   SW_SHOWNORMAL)),
            32);
  // touch runs as its own process and may finish after the call returns.
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }));
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "open", (root / "none").c_str(), nullptr, nullptr, 1)),
            SE_ERR_FNF);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "print", "/usr/bin/touch", nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
}

TEST(Ddeml, HandlesOfNoInstanceAreRefused) {
  TempRoot root;
  DWORD instance = 0;
  EXPECT_EQ(DdeInitialize(&instance, nullptr, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);
  auto callback = [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) -> HDDEDATA { return nullptr; };
  ASSERT_EQ(DdeInitialize(&instance, callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  HSZ service = DdeCreateStringHandle(instance, "AcroViewR11", 0);
  HSZ topic = DdeCreateStringHandle(instance, "control", 0);
  EXPECT_EQ(DdeConnect(instance, service, topic, nullptr), nullptr);  // no reader serves it
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_NO_CONV_ESTABLISHED);
  // Reading the last error also clears it, so the second read finds none.
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_NO_ERROR);
  EXPECT_FALSE(DdeDisconnect(reinterpret_cast<HCONV>(&instance)));
  HDDEDATA data = DdeCreateDataHandle(instance, reinterpret_cast<const BYTE*>("x"), 2, 0, nullptr, CF_TEXT, 0);
  // The length 0xFFFFFFFF says that the first argument is a data handle, not plain bytes. There is
  // no conversation, so the transaction fails, yet it still uses up the handle.
  EXPECT_EQ(DdeClientTransaction(reinterpret_cast<const BYTE*>(data), 0xFFFFFFFFu, nullptr, nullptr, 0,
                                 XTYP_EXECUTE, 1000, nullptr),
            nullptr);
  EXPECT_FALSE(DdeFreeDataHandle(data));  // the transaction took it
  EXPECT_TRUE(DdeUninitialize(instance));
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_DLL_NOT_INITIALIZED);
  EXPECT_EQ(DdeCreateStringHandle(instance, "x", 0), nullptr);
}

}  // namespace
