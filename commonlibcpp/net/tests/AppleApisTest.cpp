/*
 * Checks the push sender's parts that need no gateway: the JSON payload, the binary frame, the
 * folding of accents, and the refusals that come before a connection.
 */
#include <gtest/gtest.h>

#include "commonlibcpp/net/AppleApis.h"

namespace {

TEST(AppleApisTest, PayloadAndFrame) {
  EXPECT_EQ("{\"aps\":{\"alert\":\"Hi\",\"sound\":\"default\"}}", CAppleApis::BuildPayload("Hi"));
  EXPECT_EQ(40, CAppleApis::BuildPayload("Hi").GetLength());
  EXPECT_EQ("{\"aps\":{\"alert\":\"say \\\"yes\\\"\",\"sound\":\"default\"}}", CAppleApis::BuildPayload("say \"yes\""));
  std::string token(64, 'f');
  token.replace(0, 4, "0A1b");
  std::string frame = CAppleApis::BuildFrame(token.c_str(), "xy");
  // 39 = 3 leading bytes + 32 token bytes (64 hex digits) + 2 length bytes + 2 payload bytes; so
  // the payload length starts at offset 35.
  ASSERT_EQ(39u, frame.size());
  EXPECT_EQ(std::string("\x00\x00\x20\x0A\x1B\xFF", 6), frame.substr(0, 6));
  EXPECT_EQ(std::string("\x00\x02xy", 4), frame.substr(35));
}

TEST(AppleApisTest, FoldedAlertIsPlainAscii) {
  EXPECT_EQ("Document pret a imprimer", CAppleApis::FoldAlertText("Document pr\xC3\xAAt \xC3\xA0 imprimer"));
  // The accented e, a, u and c lose their accents; the e with diaeresis and the tab become
  // underscores, and the three-byte euro sign gives one underscore, not three.
  EXPECT_EQ("eeeauc__~ _", CAppleApis::FoldAlertText("\xC3\xA8\xC3\xA9\xC3\xAA\xC3\xA0\xC3\xB9\xC3\xA7\xC3\xAB\t~ \xE2\x82\xAC"));
}

TEST(AppleApisTest, TokenLengthAndAddressSplit) {
  CAppleApis apple;
  CString error;
  // No certificate none.pem is set up here, yet the length error is expected: the token is checked
  // before the certificate.
  EXPECT_FALSE(apple.SendNotification("none.pem", "", "localhost:1", std::string(63, 'a').c_str(), "Hi", error));
  EXPECT_EQ("Bad deviceId length (63 provided, 64 expected)", error);
  EXPECT_FALSE(apple.SendNotification("none.pem", "", "localhost:1", std::string(65, 'a').c_str(), "Hi", error));
  EXPECT_EQ("Bad deviceId length (65 provided, 64 expected)", error);
  EXPECT_FALSE(apple.SendNotification("/nonexistent/cert.pem", "", "localhost:1", std::string(64, 'a').c_str(), "Hi", error));
  EXPECT_EQ("Client certificate '/nonexistent/cert.pem' is missing", error);
  CString host, port;
  CAppleApis::SplitHostPort("gateway.example", "443", host, port);
  EXPECT_EQ("gateway.example", host);
  EXPECT_EQ("443", port);
  CAppleApis::SplitHostPort("gateway.example:2195", "443", host, port);
  EXPECT_EQ("2195", port);
  EXPECT_EQ(15, CAppleApis::HexNibbleValue('f'));
  EXPECT_EQ(10, CAppleApis::HexNibbleValue('A'));
  EXPECT_EQ(9, CAppleApis::HexNibbleValue('9'));
}

}  // namespace
