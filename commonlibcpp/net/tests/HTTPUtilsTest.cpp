/*
 * Checks the text helpers of the HTTP code without a socket: decoding, dates, name and value
 * splitting, response headers, masking of secrets and the request buffer's limit. Most tests are
 * tables whose rows go through one or two calls and are compared with an exact result, so a new
 * case is usually one more row. Each test builds its own objects and can run alone. Masking has
 * two styles, checked separately: dumps keep the length of a secret, while log lines and JSON show
 * a fixed mask.
 */
#include <gtest/gtest.h>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/net/HTTPLogMask.h"
#include "commonlibcpp/net/HTTPRequest.h"
#include "commonlibcpp/net/HTTPResponseHeader.h"
#include "commonlibcpp/net/HTTPUtils.h"

namespace {

TEST(HTTPUtilsTest, UrlAndUtf8Decoding) {
  struct Case {
    const char* raw;
    bool valid;
    const char* text;
  };
  // Malformed escapes such as "100%" and "%zz%4" are kept as plain text, while bytes that are not
  // UTF-8 are refused. The refused rows are overlong forms of "/" in two, three and four bytes, a
  // surrogate, a value above U+10FFFF, a lone continuation byte, two cut sequences, a byte UTF-8
  // does not use, and NUL.
  const Case cases[] = {
      {"/a%20b+c", true, "/a b c"},     {"%41%4a%4A", true, "AJJ"},         {"100%", true, "100%"},
      {"%zz%4", true, "%zz%4"},         {"%C3%A9", true, "\xC3\xA9"},       {"%F0%9F%98%80", true, "\xF0\x9F\x98\x80"},
      {"%C0%AF", false, ""},            {"%E0%80%AF", false, ""},           {"%F0%80%80%AF", false, ""},
      {"%ED%A0%80", false, ""},         {"%F4%90%80%80", false, ""},        {"%80", false, ""},
      {"%C3", false, ""},               {"%E2%82", false, ""},              {"%FF", false, ""},
      {"a%00b", false, ""},
  };
  for (const Case& c : cases) {
    CString bytes, text;
    // Decoding has two steps: UrlDecode yields raw bytes, and DecodeUtf8Bytes accepts them as text
    // or refuses them. On refusal text stays empty, which the rows expect as "".
    bool valid = UrlDecode(c.raw, bytes) && DecodeUtf8Bytes(bytes, text);
    EXPECT_EQ(c.valid, valid) << c.raw;
    EXPECT_EQ(c.text, text) << c.raw;
  }
  // "/" is escaped as well, so the function suits a single path segment or value, not a whole
  // path. Hex digits come out in upper case.
  EXPECT_EQ("a%20b%2F%C3%A9!$'()*+,-._", UrlEncode("a b/\xC3\xA9!$'()*+,-._"));
}

TEST(HTTPUtilsTest, HttpDates) {
  struct Case {
    const char* text;
    WORD year, month, day, dayOfWeek, hour, minute, second;
  };
  // The three date forms of HTTP. Two-digit years are placed in a century: 94 gives 1994 and 49
  // gives 2049. 6 November 2049 is in fact a Saturday, yet 0 (Sunday) is expected, so the weekday
  // is read from the text and not worked out from the date.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 1994, 11, 6, 0, 8, 49, 37},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 1994, 11, 6, 0, 8, 49, 37},
      {"Sunday, 06-Nov-49 08:49:37 GMT", 2049, 11, 6, 0, 8, 49, 37},
      {"Sun Nov  6 08:49:37 1994", 1994, 11, 6, 0, 8, 49, 37},
  };
  for (const Case& c : cases) {
    SYSTEMTIME time{};
    ASSERT_TRUE(ParseHttpDate(c.text, time)) << c.text;
    EXPECT_EQ(c.year, time.wYear) << c.text;
    EXPECT_EQ(c.month, time.wMonth);
    EXPECT_EQ(c.day, time.wDay);
    EXPECT_EQ(c.dayOfWeek, time.wDayOfWeek);
    EXPECT_EQ(c.hour, time.wHour);
    EXPECT_EQ(c.minute, time.wMinute);
    EXPECT_EQ(c.second, time.wSecond);
    // Whichever form came in, the first, with a four-digit year, goes out.
    EXPECT_EQ("Sun, 06 Nov " + std::to_string(c.year) + " 08:49:37 GMT", FormatHttpDate(time).str());
  }
  SYSTEMTIME time{};
  // Empty, cut after the weekday, an unknown weekday, an unknown month, and a time without
  // seconds.
  for (const char* bad : {"", "Sun,", "Xyz, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nox 1994 08:49:37 GMT",
                          "Sun, 06 Nov 1994 08:49"}) {
    EXPECT_FALSE(ParseHttpDate(bad, time)) << bad;
  }
}

TEST(HTTPUtilsTest, MimeTypesAndNameValueSplit) {
  EXPECT_EQ("image/jpeg", GetMimeTypeFromExtension("jpg"));
  // No extension at all counts as plain text, but an unknown one as binary data.
  EXPECT_EQ("text/plain", GetMimeTypeFromExtension(""));
  EXPECT_EQ("application/octet-stream", GetMimeTypeFromExtension("xyz"));
  EXPECT_EQ("application/x-zip", GetMimeTypeFromExtension("tar.gz"));
  CString name = "old", value = "old";
  EXPECT_FALSE(SplitNameValue("no separator", ':', name, value, TRUE));
  // Without a separator the name keeps its former value, so callers must check the result before
  // using it.
  EXPECT_EQ("old", name);
  // The split is at the first colon, so "v:1" keeps its own. The blanks and quotes around the
  // value are removed, but the blank after the name stays.
  EXPECT_TRUE(SplitNameValue("Name : \t\"v:1\"", ':', name, value, TRUE));
  EXPECT_EQ("Name ", name);
  EXPECT_EQ("v:1", value);
  EXPECT_TRUE(SplitNameValue("n=\"x", '=', name, value, FALSE));
  EXPECT_EQ("\"x", value);
}

TEST(HTTPUtilsTest, QueryParamsSplitBeforeDecoding) {
  struct Case {
    const char* rawQuery;
    const char* pairs;
  };
  // Empty pieces between "&" are skipped, and a name without "=" gets an empty value. A piece is
  // cut at its first "=" before decoding: "b%3D=x%3Dy" gives the name "b=" and the value "x=y",
  // shown here as "b==x=y;".
  const Case cases[] = {
      {"a=1&&b", "a=1;b=;"}, {"&a=1", "a=1;"}, {"a=1%262&b%3D=x%3Dy", "a=1&2;b==x=y;"},
      {"x=%41+b", "x=A b;"}, {"", ""},         {"k=v=w", "k=v=w;"},
      {"&&a=1&", "a=1;"},
  };
  for (const Case& c : cases) {
    CHTTPRequest request;
    // GetQueryParams works from m_rawQuery alone, so no buffer or parsed request is needed.
    request.m_rawQuery = c.rawQuery;
    CArray<CHTTPRequestParam> params;
    request.GetQueryParams(params);
    std::string pairs;
    for (INT_PTR i = 0; i < params.GetSize(); ++i) pairs += params[i].m_name.str() + "=" + params[i].m_value.str() + ";";
    EXPECT_EQ(c.pairs, pairs) << c.rawQuery;
  }
}

TEST(HTTPUtilsTest, ResponseHeaderLinesNeverCarryLineBreaks) {
  CHTTPResponseHeader header;
  header.AddStatus(302);
  // With its CR LF dropped, the text after it stays part of the Location line and does not become
  // a header of its own.
  header.AddLocation("/a\r\nSet-Cookie: x=1");
  header.AddBasicChallenge("\"realm\"\n");
  header.AddNtlmChallenge("");
  header.AddAllow(TRUE);
  // A status without a known reason phrase ends right after the number. It is added as a further
  // line and does not replace the 302.
  header.AddStatus(299);
  EXPECT_EQ(
      "HTTP/1.0 302 Moved Temporarily\r\nLocation: /aSet-Cookie: x=1\r\nWWW-Authenticate: Basic realm=\"realm\"\r\n"
      "WWW-Authenticate: NTLM\r\nAllow: GET, POST, HEAD, DELETE\r\nHTTP/1.0 299\r\n\r\n",
      header.GetText());
  header.SetFinalBlankLine(FALSE);
  EXPECT_EQ("\r\n", header.GetText().substr(header.GetText().size() - 2));
  CHTTPResponseHeader built;
  built.Build(404, 22, TRUE, "HOST", "text/html");
  std::string text = built.GetText();
  // The date varies from run to run, so the text is checked up to it and from its " GMT" on.
  EXPECT_EQ(0u, text.find("HTTP/1.0 404 Not Found\r\nDate: "));
  EXPECT_NE(std::string::npos, text.find(" GMT\r\nServer: HOST\r\nConnection: Keep-Alive\r\nContent-Length: 22\r\n"
                                         "Content-Type: text/html\r\n\r\n"));
}

TEST(HTTPUtilsTest, DumpsMaskSecretsAndKeepTheirLength) {
  std::string request =
      "POST /x HTTP/1.0\r\nAuthorization: Basic dXNlcjpwdw==\r\nX-Api-Key: k3y\r\nHost: h\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n\r\nuser=bob&password=hunter2&token=t0k";
  std::string masked = MaskForDump(request);
  // Each hidden character becomes one star, so the dump is as long as the request: seven stars for
  // a password of seven letters.
  EXPECT_EQ(request.size(), masked.size());
  for (const char* secret : {"dXNlcjpwdw", "k3y", "hunter2", "t0k"}) EXPECT_EQ(std::string::npos, masked.find(secret));
  for (const char* kept : {"Host: h", "user=bob", "password=*******"}) EXPECT_NE(std::string::npos, masked.find(kept));
  // The field's name decides: "pwd" is masked, while "a" is shown although its file is called
  // key.txt.
  std::string multipart =
      "--B\r\nContent-Disposition: form-data; name=\"pwd\"\r\n\r\nsecret1\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"a\"; filename=\"key.txt\"\r\n\r\nplain\r\n--B--\r\n";
  // A body alone does not tell its format, so the content type with the boundary is passed in.
  std::string maskedParts = MaskEntityForDump(multipart, "multipart/form-data; boundary=B");
  EXPECT_EQ(std::string::npos, maskedParts.find("secret1"));
  EXPECT_NE(std::string::npos, maskedParts.find("plain"));
  // The query of the request line too, also under a percent-encoded name.
  std::string get = "GET /l?user=bob&password=hunter2&pass%77ord=s3cret&api_token=t0k HTTP/1.0\r\nHost: h\r\n\r\n";
  std::string maskedGet = MaskForDump(get);
  EXPECT_EQ(get.size(), maskedGet.size());
  // %77 is "w", so the name is decoded to "password" before it is judged, yet printed as it was
  // sent.
  EXPECT_EQ(0u, maskedGet.find("GET /l?user=bob&password=*******&pass%77ord=******&api_token=*** HTTP/1.0\r\n"));
  EXPECT_EQ(HTTP_MASKED_VALUE, MaskedValue("Proxy-Authorization", "NTLM abc"));
  EXPECT_EQ("text", MaskedValue("Accept", "text"));
}

TEST(HTTPUtilsTest, RequestLinesAndQueriesShowSecretValuesMasked) {
  // Here the mask is eight stars whatever the length, even for the empty "pwd=", so the line does
  // not tell how long a secret is. Names match in any case, and the path /key is left alone
  // because only query names count.
  const std::pair<const char*, const char*> cases[] = {
      {"GET /x?password=hunter2&token=abc&a=1 HTTP/1.0", "GET /x?password=********&token=********&a=1 HTTP/1.0"},
      {"GET /x?a=1&Secret=%41 HTTP/1.0", "GET /x?a=1&Secret=******** HTTP/1.0"},
      {"GET /x?user=bob", "GET /x?user=bob"},
      {"GET /key?x=1 HTTP/1.0", "GET /key?x=1 HTTP/1.0"},
      {"/p?pwd=", "/p?pwd=********"},
  };
  for (const auto& [line, masked] : cases) EXPECT_EQ(masked, MaskRequestLine(line)) << line;
  // The empty piece and the bare "x" are kept, so the rest of the query can be read exactly as it
  // was sent.
  EXPECT_EQ("user=bob&key=********&&x", MaskQuery("user=bob&key=v&&x"));
}

TEST(HTTPUtilsTest, ParsedJSonShowsSecretMembersMaskedAtAnyDepth) {
  // Names are checked at every level, inside lists too. "value" is masked in the object that also
  // has valueName and valueType, but kept in the one without them. The number under "token" stays,
  // while the secret strings are replaced.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"ConfigServer\":{\"PPArchiveServer\":{\"TrovanelArcDBName\":\"arc\",\"TrovanelArcDBPwdCrypted\":\"s1\"}}}",
       "{\"ConfigServer\":{\"PPArchiveServer\":{\"TrovanelArcDBName\":\"arc\",\"TrovanelArcDBPwdCrypted\":\"********\"}}}"},
      {"{\"valueName\":\"Port\",\"value\":\"s2\",\"valueType\":1}",
       "{\"valueName\":\"Port\",\"value\":\"********\",\"valueType\":1}"},
      {"{\"value\":\"kept\",\"list\":[{\"sessionId\":\"s3\"},\"kept\",2],\"token\":7}",
       "{\"value\":\"kept\",\"list\":[{\"sessionId\":\"********\"},\"kept\",2],\"token\":7}"},
      {"[]", "[]"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(masked, MaskedJSonText(CJSon(text), TRUE).str()) << text;
}

TEST(HTTPUtilsTest, RequestLimitsAreHeldTo32BitOffsetsAndStartWithOneBlock) {
  CHTTPRequest request;
  request.AllocateBuffer(5000ull * 1024000u);  // 5,120,000,000: 32 bits would have wrapped to 825,032,704
  // The limit is capped at the largest 32-bit value, since a wrapped one would refuse requests far
  // below the size asked for.
  EXPECT_EQ(0xFFFFFFFFu, request.GetLimit());
  // A huge limit costs nothing up front: one default block is allocated, and more follows as bytes
  // arrive.
  EXPECT_EQ(HTTP_DEFAULT_BUFFER_SIZE, request.FreeSize());
  // A second call replaces the first buffer and limit. A limit below one block makes the block
  // that small, here 100 bytes.
  request.AllocateBuffer(100);
  EXPECT_EQ(100u, request.FreeSize());
}

}  // namespace
