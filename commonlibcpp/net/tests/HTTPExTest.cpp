/*
 * Checks what the HTTP client does without any server: text conversion, the errors of calls that
 * fail before a connection, and the texts for status codes and access types. Errors are read from
 * the class itself, not from the client object, so each check has to follow its call directly.
 */
#include <gtest/gtest.h>

#include "commonlibcpp/net/HTTPEx.h"

namespace {

TEST(HTTPExTest, Utf8FormIsTheTextItself) {
  CString utf8;
  EXPECT_TRUE(CHTTPEx::ToUTF8("pr\xC3\xAAt \xC3\xA9", utf8));
  EXPECT_EQ("pr\xC3\xAAt \xC3\xA9", utf8);
  EXPECT_TRUE(CHTTPEx::ToUTF8("", utf8));
  EXPECT_EQ("", utf8);
}

TEST(HTTPExTest, FailuresBeforeAnyConnection) {
  CHTTPEx http;
  CHTTPEx::CHTTPResponse response;
  EXPECT_FALSE(http.HttpGet(response, "GET", "http://127.0.0.1:1/x", nullptr, 0, nullptr, 0, 0, 0, 0, 0));
  // No session is open yet, so the error is an invalid handle and not a refused connection.
  EXPECT_EQ("InternetConnect error on '127.0.0.1' (The handle is invalid. (6/00000006h))", CHTTPEx::GetLastErrorText());
  ASSERT_TRUE(http.OpenInternet("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  EXPECT_FALSE(http.HttpGet(response, "GET", "ftp://127.0.0.1/x", nullptr, 0, nullptr, 0, 0, 0, 0, 0));
  EXPECT_EQ("Unable to explode URL 'ftp://127.0.0.1/x' (The URL is invalid. (12005/00002EE5h))",
            CHTTPEx::GetLastErrorText());
  EXPECT_FALSE(http.HttpGet(response, "GET", "not a url", nullptr, 0, nullptr, 0, 0, 0, 0, 0));
  // Only the beginning is compared; what follows it is left open.
  EXPECT_EQ(0, CHTTPEx::GetLastErrorText().Find("Unable to explode URL 'Unable to convert URL (canonicalize).'"));
  EXPECT_TRUE(http.CloseInternet());
  // The session is already closed, so a second close reports FALSE.
  EXPECT_FALSE(http.CloseInternet());
}

TEST(HTTPExTest, StatusTextsAndAccessNames) {
  CString detail;
  DWORD bytes = 42;
  EXPECT_EQ("Successfully sent the information request to the server",
            CHTTPEx::GetInternetStatusText(31, &bytes, sizeof(bytes), &detail));
  EXPECT_EQ("42 byte(s) sent", detail);
  EXPECT_EQ("Looking up the IP address...", CHTTPEx::GetInternetStatusText(10, "host", 5, &detail));
  EXPECT_EQ("host", detail);
  // 326 is a known status without a text of its own; 999 is not known, and its number is shown.
  EXPECT_EQ("Not implemented", CHTTPEx::GetInternetStatusText(326, nullptr, 0, nullptr));
  EXPECT_EQ("[Unknown InternetStatus 999]", CHTTPEx::GetInternetStatusText(999, nullptr, 0, nullptr));
  EXPECT_EQ("Preconfig", CHTTPEx::GetAccessTypeName(0));
  EXPECT_EQ("Proxy", CHTTPEx::GetAccessTypeName(3));
  EXPECT_EQ("Unknown", CHTTPEx::GetAccessTypeName(4));
}

}  // namespace
