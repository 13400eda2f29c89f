/*
 * Feeds whole form bodies to the decoder and checks the status, error text, fields and files that
 * come out. Decode below builds a new decoder for each body and flattens the fields into one
 * string, so the cases can stand in a table. Uploaded files go to a temporary folder, and the
 * tests check that they are complete on success and gone on failure.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "commonlibcpp/net/HTTPFormDecoder.h"
#include "platform/tests/TempRoot.h"

namespace {

struct Decoded {
  BOOL result = FALSE;
  unsigned status = 0;
  CString error;
  std::string fields;  // "name=value;" each
  CHTTPFormFiles files;
};

// The decoder is gone when this returns, but the files it stored must still be there for the
// caller to read.
Decoded Decode(const char* contentType, const std::string& entity, const char* folder) {
  CHTTPFormDecoder decoder("\r\n\r\n", "\r\n", folder, "hsv");
  Decoded out;
  CHTTPFormDatas fields;
  out.result = decoder.Decode(contentType, static_cast<unsigned>(entity.size()), entity, fields, out.files, out.status,
                              out.error);
  // Fields are listed after a failure too, which shows how far the decoder got.
  for (INT_PTR i = 0; i < fields.GetSize(); ++i) out.fields += fields[i].m_name.str() + "=" + fields[i].m_value.str() + ";";
  return out;
}

TEST(HTTPFormDecoderTest, MultipartCasesAndTheirErrors) {
  TempRoot root;
  const char* kForm = "multipart/form-data; boundary=B";
  struct Case {
    const char* contentType;
    std::string entity;
    const char* folder;
    unsigned status;
    const char* error;
    const char* fields;
  };
  std::string field = "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
  // The negative length comes from a part whose blank line runs straight into the next boundary,
  // leaving no room for the CRLF that ends a value; field 1 was decoded before it and stays in the
  // list. In the last case %41 gives A and the plus a space; "=x" becomes a field named x without
  // a value, "==" gives no field, and "c" alone has an empty value. A file part without a folder
  // is the server's failure, so 500 and not 400.
  const Case cases[] = {
      {kForm, field + "--B--\r\n", "", 200, "", "a=1;"},
      {kForm, "preamble\r\n" + field + "--B--\r\n", "", 400, "Inconsistent request. terminator not found", ""},
      // A quoted boundary loses its quotes; a boundary that never appears is no form.
      {"multipart/form-data; boundary=\"B\"", field + "--B--\r\n", "", 200, "", "a=1;"},
      {"multipart/form-data; boundary=C", field + "--B--\r\n", "", 400,
       "Bad request : the boundary of the 'ContentType' header is not in the form", ""},
      {kForm, "", "", 400, "Bad request : the boundary of the 'ContentType' header is not in the form", ""},
      {kForm, "--B\r\nContent-Disposition: form-data; x=1\r\n\r\n1\r\n--B--\r\n", "", 400,
       "'name' parameter is missing for form field 1", ""},
      {kForm, "--B\r\nContent-Disposition: form-data; name=f; filename=\"\"\r\n\r\n1\r\n--B--", "", 500,
       "temporary directory not defined", ""},
      {kForm, field + "--B\r\nContent-Disposition: form-data; name=b\r\n\r\n--B--", "", 400,
       "Inconsistent request. form field 2 has a negative length", "a=1;"},
      {"multipart/form-data", field, "", 400, "Bad request : no 'boundary' value found in 'ContentType' header", ""},
      {"text/plain; charset=x", "a=1", "", 500, "Content type 'text/plain' not supported", ""},
      {"application/x-www-form-urlencoded", "a=1&b=%41+c&=x&==&c", "", 200, "", "a=1;b=A c;x=;c=;"},
  };
  for (const Case& c : cases) {
    Decoded out = Decode(c.contentType, c.entity, c.folder);
    EXPECT_EQ(c.status, out.status) << c.entity;
    // Only status 200 goes with TRUE; every refused form must return FALSE.
    EXPECT_EQ(c.status == 200, out.result == TRUE) << c.entity;
    EXPECT_EQ(c.error, out.error) << c.entity;
    EXPECT_EQ(c.fields, out.fields) << c.entity;
    EXPECT_EQ(0, out.files.GetSize());
  }
}

TEST(HTTPFormDecoderTest, EmptyFileNameStillMakesAFile) {
  TempRoot root;
  Decoded out = Decode("multipart/form-data; boundary=B",
                       "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"\"\r\nContent-Type: text/x\r\n"
                       "Content-Length: 99\r\n\r\nab\r\ncd\r\n--B--\r\n",
                       root.Path().c_str());
  ASSERT_TRUE(out.result) << out.error.GetString();
  ASSERT_EQ(1, out.files.GetSize());
  EXPECT_EQ("f", out.files[0].m_name);
  EXPECT_EQ("", out.files[0].m_fileName);
  EXPECT_EQ("text/x", out.files[0].m_contentType);
  // The length is that of the bytes stored, 2 + 2 + 2 for ab, CRLF and cd; the part's own
  // Content-Length of 99 is not believed. The CRLF inside the data stays, the one before the
  // boundary does not count.
  EXPECT_EQ(6u, out.files[0].m_length);
  EXPECT_EQ("ab\r\ncd", ReadFileBytes(out.files[0].m_tempFilePath.str()));
}

TEST(HTTPFormDecoderTest, AFailedFormLeavesNoFileBehind) {
  TempRoot root;
  std::string folder = root / "uploads";
  std::filesystem::create_directories(folder);
  std::string file = "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\ndata\r\n";
  // Two complete file parts come first and the third part fails for its missing name, so files
  // already accepted have to be removed again, from the list and from the folder.
  Decoded out =
      Decode("multipart/form-data; boundary=B",
             file + file + "--B\r\nContent-Disposition: form-data; x=1\r\n\r\n1\r\n--B--\r\n", folder.c_str());
  EXPECT_FALSE(out.result);
  EXPECT_EQ(400u, out.status);
  EXPECT_EQ(0, out.files.GetSize());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
