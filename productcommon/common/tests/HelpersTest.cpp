/*
 * Runs the product's helpers on real files, registry values and environment variables: PDF page
 * counts, purging and deleting files, unpacking resources, module flags, lookup tables, resource
 * usage and version data. Tests that need files or settings first make a TempRoot, fill it with
 * Write and SetWriteTime, call a helper and then look at what is left with Exists. ThreePagePdf
 * supplies the document for both page-tree tests. The ExtractionTest fixture points the work
 * folder's environment variable below its own root, so unpacked files land there.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/PdfPageCount.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"

namespace {

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Access and modification time are both set. With AT_SYMLINK_NOFOLLOW a link would get the time
// itself, not its target.
void SetWriteTime(const std::string& path, time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

// symlink_status looks at the link and not its target, so a link counts as existing even when it
// points nowhere.
bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

// A PDF 1.4 file of three pages whose page tree has two levels: the root (3) is written before the
// two inner nodes (2 and 1), so its last "/Count" entry is an inner node's.
std::string ThreePagePdf() {
  // An object's number is its place in this list plus one, so "3 0 R" means the third string. The
  // order matters: the last "/Count" in the text must be the 1 of object 4.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 200 200] >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, because the cross-reference table needs
    // the byte where each object begins.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  // The table has one entry more than there are objects, since entry 0 is the head of the free
  // list: 8 for these 7 objects.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space,
    // "n", a space and the newline. The space before the newline is part of that length.
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(HelpersTest, PdfPageCountOfThePageTree) {
  TempRoot root;
  std::string plain = root / "plain.pdf", packed = root / "packed.pdf";
  Write(plain, ThreePagePdf());
  std::string command = "qpdf --object-streams=generate --compress-streams=y " + plain + " " + packed;
  ASSERT_EQ(0, std::system(command.c_str()));
  std::ifstream packedFile(packed, std::ios::binary);
  std::string packedBytes((std::istreambuf_iterator<char>(packedFile)), std::istreambuf_iterator<char>());
  // This checks the test's own input: if qpdf had left the page tree readable, the packed file
  // would prove nothing about compressed ones.
  ASSERT_EQ(std::string::npos, packedBytes.find("/Count ")) << "the page tree sits in an object stream";

  // The raw scan answers 1 for the plain file and 0 for the packed one. GetPdfPageCount must give
  // 3 for both, so it may use the scan only when the page tree cannot be read.
  EXPECT_EQ(1u, ScanPdfPageCount(plain.c_str())) << "the text scan takes the last entry";
  EXPECT_EQ(0u, ScanPdfPageCount(packed.c_str()));
  EXPECT_EQ(3u, CTrovanelCommon::GetPdfPageCount(plain.c_str()));
  EXPECT_EQ(3u, CTrovanelCommon::GetPdfPageCount(packed.c_str()));
  EXPECT_EQ(0u, CTrovanelCommon::GetPdfPageCount((root / "missing.pdf").c_str()));
}

// A file cut short is no PDF the library opens as it stands; cut just before its cross-reference table it
// is opened only when the library may rebuild that table.
TEST(HelpersTest, PdfPageTreeOfWholeAndTruncatedFiles) {
  TempRoot root;
  std::string whole = ThreePagePdf(), plain = root / "plain.pdf", half = root / "half.pdf", bare = root / "bare.pdf";
  Write(plain, whole);
  Write(half, whole.substr(0, whole.size() / 2));
  Write(bare, whole.substr(0, whole.rfind("xref")));
  UINT pages = 0;
  // The BOOL argument allows rebuilding. It makes the difference only for the bare file; the file
  // cut in half is refused either way.
  EXPECT_TRUE(ReadPdfPageTree(plain.c_str(), FALSE, pages));
  EXPECT_EQ(3u, pages);
  EXPECT_FALSE(ReadPdfPageTree(half.c_str(), FALSE, pages));
  EXPECT_FALSE(ReadPdfPageTree(half.c_str(), TRUE, pages));
  EXPECT_FALSE(ReadPdfPageTree(bare.c_str(), FALSE, pages));
  EXPECT_TRUE(ReadPdfPageTree(bare.c_str(), TRUE, pages));
  EXPECT_FALSE(ReadPdfPageTree((root / "missing.pdf").c_str(), TRUE, pages));
}

TEST(HelpersTest, PdfTextScanOfFilesTheLibraryCannotOpen) {
  TempRoot root;
  // The last "/Count" followed by a number wins, so the first text gives 12 and not 4. In the long
  // number the scan stops after nine digits, and the later 5 is never reached. With 8190 spaces in
  // front, "/C" ends one 8192-byte block and "ount 77" begins the next.
  const struct {
    std::string text;
    UINT count;
  } cases[] = {
      {"garbage /Count 4 more /Count 12 end", 12},
      {"/Count x", 0},
      {"/Count 1234567890123 /Count 5", 123456789},  // more than 8 digits ends the scan
      {std::string(8190, ' ') + "/Count 77", 77},     // across a block border
      {std::string(8192 * 3 + 5, 'a'), 0},
  };
  for (const auto& c : cases) {
    std::string path = root / "broken.pdf";
    Write(path, c.text);
    // Only the first 40 characters go into the failure message, because some texts are thousands
    // of bytes long.
    EXPECT_EQ(c.count, CTrovanelCommon::GetPdfPageCount(path.c_str())) << c.text.substr(0, 40);
  }
}

// Files last written on each side of today's 00:00 UTC, in a zone far from UTC: the purge compares
// the files' UTC times with UTC midnight, whatever the zone.
TEST(HelpersTest, PurgeComparesUtcWithUtcAcrossZoneOffsets) {
  // The sign in these zone names is reversed: Etc/GMT-14 is 14 hours ahead of UTC and Etc/GMT+12
  // is 12 hours behind. Local midnight is therefore far from UTC midnight in both.
  for (const char* zone : {"Etc/GMT-14", "Etc/GMT+12", "UTC"}) {
    TempRoot root;
    ScopedEnv tz("TZ", zone);
    // Unix time counts 86400 seconds for each day, so the integer division drops the time of day
    // and leaves 00:00 UTC.
    time_t midnight = time(nullptr) / 86400 * 86400;
    // The purged column holds for a limit of 0 days. The times lie one second on either side of
    // midnight, so even a small zone error would change the result. d.txt is old enough but does
    // not fit *.log.
    const struct {
      const char* name;
      time_t written;
      bool purged;
    } files[] = {{"a.log", midnight - 1, true},
                 {"b.log", midnight + 1, false},
                 {"c.log", midnight - 86400 - 1, true},
                 {"d.txt", midnight - 86400 * 5, false}};
    for (const auto& f : files) {
      Write(root / f.name, "x");
      SetWriteTime(root / f.name, f.written);
    }
    ScopedEnv folder("PURGE_DIR", root.Path().c_str());
    CStringArray listed;
    // The TRUE asks for a simulation: a.log and c.log are listed, but nothing is deleted.
    CTrovanelCommon::PurgeFiles("%PURGE_DIR%/*.log", 0, listed, TRUE, nullptr);
    EXPECT_EQ(2, listed.GetSize()) << zone;
    for (const auto& f : files) EXPECT_TRUE(Exists(root / f.name)) << "simulated: " << f.name;

    listed.RemoveAll();
    // A limit of 1 day moves the border back to yesterday's midnight. c.log is one second older
    // than that and goes; a.log, from the last second of yesterday, stays.
    CTrovanelCommon::PurgeFiles("%PURGE_DIR%/*.log", 1, listed, FALSE, nullptr);
    ASSERT_EQ(1, listed.GetSize()) << zone;
    EXPECT_EQ(CString((root / "c.log").c_str()), listed[0]);
    listed.RemoveAll();
    CTrovanelCommon::PurgeFiles("%PURGE_DIR%/*.log", 0, listed, FALSE, nullptr);
    for (const auto& f : files) EXPECT_EQ(!f.purged, Exists(root / f.name)) << zone << " " << f.name;
  }
}

TEST(HelpersTest, DeletionByPatternAndAge) {
  TempRoot root;
  // A folder whose name fits *.tmp shows that deletion by pattern leaves directories alone.
  std::filesystem::create_directories(root / "dir/sub.tmp");
  Write(root / "dir/a.tmp", "x");
  Write(root / "dir/b.TMP", "x");
  Write(root / "dir/c.txt", "x");
  Write(root / "dir/[x].log", "x");
  Write(root / "dir/x.log", "x");
  Write(root / "outside.tmp", "kept");
  std::filesystem::create_symlink(root / "outside.tmp", root / "dir/link.tmp");
  CTrovanelCommon::DeleteFilesByPattern((root / "dir").c_str(), "*.tmp");
  EXPECT_FALSE(Exists(root / "dir/a.tmp"));
  EXPECT_FALSE(Exists(root / "dir/link.tmp"));
  EXPECT_TRUE(Exists(root / "outside.tmp")) << "a link is removed, never followed";
  // The pattern is matched with regard to case.
  EXPECT_TRUE(Exists(root / "dir/b.TMP"));
  EXPECT_TRUE(Exists(root / "dir/c.txt"));
  EXPECT_TRUE(Exists(root / "dir/sub.tmp"));
  // Read as a character class, "[x].log" would match x.log and leave the file really called
  // [x].log behind.
  CTrovanelCommon::DeleteFilesByPattern((root / "dir").c_str(), "[x].log");
  EXPECT_FALSE(Exists(root / "dir/[x].log"));
  EXPECT_TRUE(Exists(root / "dir/x.log")) << "'[' is no wild card";

  BOOL deleted = FALSE;
  CTrovanelCommon::DeleteFileIfOlderThan((root / "dir/c.txt").c_str(), deleted, 1);
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(Exists(root / "dir/c.txt"));
  // The file has to be strictly older than the limit. Without the pause its age could still be 0,
  // and a limit of 0 would keep it.
  sleep(1);
  CTrovanelCommon::DeleteFileIfOlderThan((root / "dir/c.txt").c_str(), deleted, 0);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(Exists(root / "dir/c.txt"));
}

class ExtractionTest : public ::testing::Test {
 protected:
  std::string Work() const { return m_root / "work/sub"; }
  static std::string Read(const std::string& path) { return ReadFileBytes(path); }

  TempRoot m_root;
  // The initialiser uses m_root, so this member must be declared after it; it is then also
  // destroyed first.
  ScopedEnv m_work{"MyTrovanelWorkDir", (m_root / "work/sub").c_str()};
};

TEST_F(ExtractionTest, UnpacksIntoAPrivateFolderAndDeletes) {
  CString error;
  // Ids of 0 unpack nothing, but the call still succeeds and makes the work folder.
  ASSERT_TRUE(CTrovanelCommon::ExtractResources(0, 0, error));
  EXPECT_EQ(CString((Work() + "/_OfficeToPDF.exe").c_str()), CTrovanelCommon::GetConverterPath());
  EXPECT_TRUE(std::filesystem::is_directory(Work())) << "the work folder is made in any case";
  EXPECT_FALSE(Exists(Work() + "/_OfficeToPDF.exe"));
  ASSERT_TRUE(CTrovanelCommon::ExtractResources(101, 103, error)) << error;
  EXPECT_EQ("converter stand-in\n", Read(Work() + "/_OfficeToPDF.exe"));
  // A position of 0 means that the certificate text stands at the very start of the file.
  EXPECT_EQ(0, Read(Work() + "/_APNSClient.pem").find("-----BEGIN CERTIFICATE-----"));
  // Only the owner may have rights on the folder; extraction refuses a folder that others can
  // write to, as a later test shows.
  EXPECT_EQ(std::filesystem::perms::owner_all, std::filesystem::status(Work()).permissions());
  ASSERT_TRUE(CTrovanelCommon::ExtractResources(101, 103, error)) << "present and identical";

  CString dropped;
  // An id of -1 leaves that resource alone, so only the converter is deleted.
  EXPECT_TRUE(CTrovanelCommon::DeleteExtractedResources(101, -1, dropped));
  EXPECT_FALSE(Exists(Work() + "/_OfficeToPDF.exe"));
  EXPECT_TRUE(Exists(Work() + "/_APNSClient.pem"));
  // The converter is already gone, so the call fails and says so, yet it still goes on to delete
  // the certificate.
  EXPECT_FALSE(CTrovanelCommon::DeleteExtractedResources(101, 103, dropped));
  EXPECT_EQ(0, dropped.Find("Unable to delete '"));
  EXPECT_FALSE(Exists(Work() + "/_APNSClient.pem"));
  // There is nothing to delete in either call, so the result depends only on the text passed in:
  // an earlier message gives FALSE, an empty text TRUE. Callers have to start with an empty text
  // to learn about this call alone.
  CString given = "earlier";
  EXPECT_FALSE(CTrovanelCommon::DeleteExtractedResources(-1, -1, given));
  CString none;
  EXPECT_TRUE(CTrovanelCommon::DeleteExtractedResources(-1, -1, none));
}

TEST_F(ExtractionTest, APlantedFileIsReplacedNeverTrusted) {
  std::filesystem::create_directories(Work());
  // The folder gets owner-only rights so that extraction accepts it and the test reaches the files
  // already inside.
  std::filesystem::permissions(Work(), std::filesystem::perms::owner_all);
  Write(Work() + "/_OfficeToPDF.exe", "planted program");
  Write(m_root / "victim", "victim");
  // Writing through this link would overwrite the file outside the work folder, so the test checks
  // both that the link was replaced and that its target is unchanged.
  std::filesystem::create_symlink(m_root / "victim", Work() + "/_APNSClient.pem");
  CString error;
  ASSERT_TRUE(CTrovanelCommon::ExtractResources(101, 103, error)) << error;
  EXPECT_EQ("converter stand-in\n", Read(Work() + "/_OfficeToPDF.exe"));
  EXPECT_FALSE(std::filesystem::is_symlink(Work() + "/_APNSClient.pem"));
  EXPECT_EQ("victim", Read(m_root / "victim"));
}

TEST_F(ExtractionTest, RefusesAFolderOthersMayWrite) {
  std::filesystem::create_directories(Work());
  // chmod sets the bits exactly, while the mode of a newly made folder is reduced by the umask.
  chmod(Work().c_str(), 0777);
  CString error;
  EXPECT_FALSE(CTrovanelCommon::ExtractResources(101, 103, error));
  EXPECT_EQ(0, error.Find("Unable to create file '"));
  EXPECT_FALSE(Exists(Work() + "/_OfficeToPDF.exe"));
}

TEST_F(ExtractionTest, AMissingConverterStopsBeforeTheCertificate) {
  CString error;
  // No resource has the id 150. The converter is handled first, so its failure ends the call
  // before the certificate is written.
  EXPECT_FALSE(CTrovanelCommon::ExtractResources(150, 103, error));
  EXPECT_EQ(0, error.Find("Unable to load resource for '"));
  EXPECT_FALSE(Exists(Work() + "/_APNSClient.pem"));
}

TEST(HelpersTest, ModuleFlagsAndHostKind) {
  TempRoot root;
  EXPECT_FALSE(CTrovanelCommon::IsServerOS());
  EXPECT_EQ(0u, CTrovanelCommon::IsTrovanelSInstalled());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", &key));
  // The value 2 shows that the flag comes back as the stored number and is not reduced to 0 or 1.
  // Having this module flag set also turns IsServerOS true.
  DWORD two = 2;
  RegSetValueEx(key, "TrovanelArchiveInstalled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof(two));
  RegCloseKey(key);
  EXPECT_EQ(2u, CTrovanelCommon::IsTrovanelArchiveInstalled());
  EXPECT_TRUE(CTrovanelCommon::IsServerOS());
  EXPECT_FALSE(CTrovanelCommon::IsXenDesktop());
  ASSERT_TRUE(RegSetHKLMTrovanelSimulXenDesktop(TRUE));
  EXPECT_TRUE(CTrovanelCommon::IsXenDesktop());

  EXPECT_FALSE(CTrovanelCommon::IsWinlogonServerSet());
  ASSERT_TRUE(RegSetHKLMWinlogonTrovanelServer(FALSE, "/opt/trovanel/logon"));
  EXPECT_TRUE(CTrovanelCommon::IsWinlogonServerSet());
}

TEST(HelpersTest, TablesAndSplits) {
  CString source = "kept", name;
  UINT type = 0;
  EXPECT_EQ(6, CTrovanelCommon::GetAlertTypesCount());
  // A known type fills both texts, even when its source is empty. An unknown one returns FALSE and
  // puts a placeholder in the name but leaves the source as it was.
  EXPECT_TRUE(CTrovanelCommon::GetAlertType(99001, source, name));
  EXPECT_EQ("", source);
  EXPECT_EQ("[None]", name);
  source = "kept";
  EXPECT_FALSE(CTrovanelCommon::GetAlertType(5, source, name));
  EXPECT_EQ("[Unknown alert type 5]", name);
  EXPECT_EQ("kept", source);
  // An index is a row of the table and not a type number: row 4 holds type 2. With six rows, index
  // 6 is the first one out of range.
  EXPECT_TRUE(CTrovanelCommon::GetAlertTypeByIndex(4, source, name, type));
  EXPECT_EQ(2u, type);
  EXPECT_EQ("Printers creation", name);
  EXPECT_FALSE(CTrovanelCommon::GetAlertTypeByIndex(6, source, name, type));

  CString domain = "d", user = "u";
  // Without a backslash both outputs keep their old values, so callers can preset defaults.
  // Otherwise the split is at the first backslash and later ones stay in the user name.
  CTrovanelCommon::SplitDomainUser("nobackslash", domain, user);
  EXPECT_EQ("d", domain);
  EXPECT_EQ("u", user);
  CTrovanelCommon::SplitDomainUser("CORP\\jo\\x", domain, user);
  EXPECT_EQ("CORP", domain);
  EXPECT_EQ("jo\\x", user);

  CString notice = CTrovanelCommon::GetNoticeText(2003, TRUE);
  EXPECT_NE(-1, notice.Find("2003-2020"));
  // The suffix is 18 characters long, so finding it at length minus 18 means the notice ends with
  // it.
  EXPECT_EQ(notice.GetLength() - 18, notice.Find(" (64 bits Edition)"));
}

TEST(HelpersTest, ResourcesUsageCountsOpenDescriptors) {
  TResourcesUsage before, after;
  ASSERT_TRUE(CTrovanelCommon::GetResourcesUsage(before));
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The second reading is taken while the extra descriptor is still open. A difference of exactly
  // 1 also shows that taking a reading leaves no descriptor of its own behind.
  ASSERT_TRUE(CTrovanelCommon::GetResourcesUsage(after));
  close(fd);
  EXPECT_EQ(before.HandleCount + 1, after.HandleCount);
  EXPECT_EQ(0u, after.GdiObjects + after.GdiObjectsPeak + after.UserObjects + after.UserObjectsPeak);
}

TEST(HelpersTest, WorkFolderPaths) {
  ScopedEnv work("MyTrovanelWorkDir", "/srv/work");
  EXPECT_EQ("/srv/work/_x", CTrovanelCommon::GetWorkDirFilePath("_x"));
}

}  // namespace

namespace {

TEST(HelpersTest, FileVersionFromTheEmbeddedVersionResource) {
  // The 9s let the test see that a failed call at the end really writes zeros.
  DWORD fileMS = 9, fileLS = 9, productMS = 9, productLS = 9;
  char program[4096] = {};
  // readlink does not add a terminating NUL. The zeroed array and the byte held back by the size
  // argument supply it.
  ASSERT_GT(readlink("/proc/self/exe", program, sizeof(program) - 1), 0);
  ASSERT_TRUE(CTrovanelCommon::GetFileVersion(program, fileMS, fileLS, productMS, productLS));
  // The high 16 bits hold the major number and the low 16 bits the minor one, so 4.7 is 4 * 65536
  // + 7 = 262151. In the second word the high half is 0 and the low half is 220.
  EXPECT_EQ((4u << 16) | 7u, fileMS);
  EXPECT_EQ(220u, fileLS);
  EXPECT_EQ(fileMS, productMS);
  EXPECT_EQ(fileLS, productLS);
  EXPECT_FALSE(CTrovanelCommon::GetFileVersion("/etc/hostname", fileMS, fileLS, productMS, productLS));
  EXPECT_EQ(0u, fileMS + fileLS + productMS + productLS);
}

}  // namespace
