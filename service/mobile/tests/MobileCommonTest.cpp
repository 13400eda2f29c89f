/*
 * Checks the small helpers behind the mobile service: language codes and messages, upload and user
 * names made fit for paths, file kinds, dump masking and the seven-bit copy. Most cases are tables
 * or single calls with literal results. The upload case works on real files in a per-process
 * temporary folder, because what it checks happens when a CUploadRequest goes out of scope.
 */
#include "service/mobile/MobileCommon.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commonlibcpp/net/HTTPLogMask.h"
#include "service/mobile/SockHTTPServerTrovanel.h"
#include "service/mobile/UploadFiles.h"

namespace {

// Case does not matter, but a region has to be one that is known: "FR_ca" gives 12 like "fr",
// while "fr_be" gives 0xFFFF instead of falling back to "fr".
TEST(MobileCommonTest, LanguageCodes) {
  const struct {
    const char* code;
    WORD language;
  } kCases[] = {{"fr", 12}, {"FR_ca", 12}, {"en_UK", 9}, {"it_it", 16}, {"de", 7}, {"ES_ES", 10},
                {"pt", 0xFFFF}, {"", 0xFFFF}, {"fr_be", 0xFFFF}};
  for (const auto& c : kCases) EXPECT_EQ(GetLangIdFromCode(c.code), c.language) << c.code;
  // French for 12, English for every other language.
  EXPECT_EQ(MobileMessage(12, 114, "x"), CString("Identifiant de session invalide:'x'"));
  EXPECT_EQ(MobileMessage(10, 114, "x"), CString("Invalid session id:'x'"));
  EXPECT_EQ(MobileMessage(0xFFFF, 106, "bob"), CString("Unable to authenticate 'bob' user"));
}

// The name is cut after the last slash or backslash, then each forbidden or control character
// becomes one underscore: "a*b|c.pdf" gives "a_b_c.pdf". A rest that is empty or only dots becomes
// "_".
TEST(MobileCommonTest, UploadNamesStayInTheirFolderAndForgeNoJob) {
  const struct {
    const char* name;
    const char* safe;
  } kCases[] = {{"report.pdf", "report.pdf"},     {"a/b/../c.txt", "c.txt"},   {"..\\..\\boot.ini", "boot.ini"},
                {"..", "_"},                       {"...", "_"},                {"", "_"},
                {"dir/", "_"},                     {"a*b|c.pdf", "a_b_c.pdf"},  {"line\nbreak\x01.txt", "line_break_.txt"},
                {"photo.JPG", "photo.JPG"},       {"q\"uote.pdf", "q_uote.pdf"}};
  for (const auto& c : kCases) EXPECT_EQ(SafeUploadName(c.name), CString(c.safe)) << c.name;
  // Unlike an upload name, a user part keeps what stands before a separator, so the domain stays
  // visible in "DOM_user".
  EXPECT_EQ(SafeUserPart("DOM\\user"), CString("DOM_user"));
  EXPECT_EQ(SafeUserPart("a/b*c|d\"e"), CString("a_b_c_d_e"));
  EXPECT_EQ(SafeUserPart(".."), CString("_"));
}

// The temporary names of uploads are reused once free: a request that moved its file away must not
// delete a later upload that took the same name (two uploads at once lost one of them).
TEST(MobileCommonTest, AMovedUploadsTemporaryNameIsNotDeletedAtTheEnd) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("upload-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string temp = (folder / "TVM1.tmp").string();
  std::ofstream(temp) << "first";
  CHTTPFormFiles files;
  files.Add(CHTTPFormFile{"file", "a.txt", temp.c_str(), 5, "text/plain"});
  {
    // The inner block ends the request's life before the check below, since its destructor does
    // the deleting.
    CUploadRequest request(files);
    ASSERT_TRUE(request.CreateFolder(folder.string().c_str()));
    ASSERT_TRUE(request.MoveUpload(files[0], request.GetFolder() + "/a.txt"));
    // Plays the later upload that gets the freed name while the first request is still alive.
    std::ofstream(temp) << "second upload";
  }
  EXPECT_TRUE(std::filesystem::exists(temp));
  {
    // Nothing is moved this time, so the destructor has to remove the temporary file itself.
    CUploadRequest unmoved(files);
  }
  EXPECT_FALSE(std::filesystem::exists(temp));
  std::filesystem::remove_all(folder);
}

TEST(MobileCommonTest, FileKindsAndOfficeExitBits) {
  EXPECT_TRUE(CSockHTTPServerTrovanel::IsImageFile("/w/photo.JPG"));
  EXPECT_FALSE(CSockHTTPServerTrovanel::IsImageFile("/w/photo.jpeg"));
  EXPECT_TRUE(CSockHTTPServerTrovanel::IsRawTextFile("/w/x.INI"));
  EXPECT_TRUE(CSockHTTPServerTrovanel::IsZIPFile("/w/x.Zip"));
  EXPECT_FALSE(CSockHTTPServerTrovanel::IsPDFFile("/w/pdf"));
  // Each bit adds its own text, lowest bit first, joined by one space: 0x30 is 0x10 and 0x20,
  // hence two texts.
  EXPECT_EQ(CSockHTTPServerTrovanel::OfficeExitCodeText(0x30), CString("File open failure Unsupported file format"));
  EXPECT_EQ(CSockHTTPServerTrovanel::OfficeExitCodeText(0xFE),
            CString("Check Office programs are properly installed Password failure Invalid arguments File open failure "
                    "Unsupported file format File not found Directory not found"));
}

// The dumps of the mobile API's bodies: passwords and session ids never show, at any depth.
TEST(MobileCommonTest, JsonBodiesAreMaskedForDumps) {
  // The escaped quote must not end the password early. Stars count bytes, not characters: p,
  // backslash, quote, w and the three bytes of the euro sign make seven.
  std::string body = R"({"username":"bob","password":"p\"w€","sessionId" : "0123abcd","deep":{"token":"t"},)"
                     R"("sessionTimeOut":480})";
  std::string masked = MaskEntityForDump(body, "application/json");
  EXPECT_EQ(masked.size(), body.size());
  EXPECT_EQ(masked, R"({"username":"bob","password":"*******","sessionId" : "********","deep":{"token":"*"},)"
                    R"("sessionTimeOut":480})");
  EXPECT_EQ(MaskEntityForDump("sessionId=abc&printerId=1", "application/x-www-form-urlencoded"),
            "sessionId=***&printerId=1");
}

TEST(MobileCommonTest, SevenBitCopyStopsAtTheFirstHighByte) {
  BYTE out[16] = {};
  const BYTE text[] = {'a', 'b', 'c', 0xC3, 0xA9, 'd'};
  DWORD outLength = sizeof(out), inLength = sizeof(text);
  // Both lengths go in as room and input size and come back as bytes written and read, even when
  // -1 reports the high byte.
  EXPECT_EQ(CopySevenBitText(out, outLength, text, inLength), -1);
  EXPECT_EQ(outLength, 3u);
  EXPECT_EQ(inLength, 3u);
  // Room 7 and then 6 each allow a byte; at 5 the copy stops with two written and still returns 0.
  outLength = 7;
  inLength = 3;
  EXPECT_EQ(CopySevenBitText(out, outLength, text, inLength), 0);
  EXPECT_EQ(outLength, 2u) << "more than 5 bytes of room must remain for each byte";
}

}  // namespace
