// Printer parameter files: a printer's driver settings and the user's device modes exported with
// placeholders, imported into a printer of another name, and files naming anything else refused whole.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/RegPrinterParameters.h"

namespace {

// Ends in a backslash because Data() appends the printer's name directly.
const char* const kPrinters = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// The appender is attached once, on the first call, and stays with the logger for the rest of the
// process. Texts from earlier tests therefore remain in it until Clear() is called.
CCaptureAppender* Capture() {
  static CCaptureAppender* capture = [] {
    auto* appender = new CCaptureAppender("ParametersCapture", PRIORITY_ERROR);
    CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc.RegPrinters")->AddAppender(appender);
    return appender;
  }();
  return capture;
}

// Gives each test two printers on one local port: values are exported from "Source" and imported
// into "Target", so a name left over from the export shows up as a wrong key or value. The
// registry helpers return keys that are not yet open. Tests open them with TRUE to prepare values
// and with FALSE when a missing key has to count as a failure.
class PrinterParametersTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    AddLocalPort(m_out);
    AddTestPrinter("Source", m_out);
    AddTestPrinter("Target", m_out);
    ASSERT_TRUE(GetAccountSidString("root", m_sid));
  }

  static CRegistry Data(const char* printer) {
    return CRegistry(HKEY_LOCAL_MACHINE, CString(kPrinters) + printer + "\\PrinterDriverData", nullptr, KEY_ALL_ACCESS);
  }
  // Device modes are stored per user, below the SID that SetUp looked up, with one value per
  // printer named after it.
  CRegistry DevModes() const {
    return CRegistry(HKEY_USERS, m_sid + "\\Printers\\DevModePerUser", nullptr, KEY_ALL_ACCESS);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream closes at the end of the statement, so the file is complete before an
  // import reads it.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  // These initializers use m_root of the base class, which is constructed before them.
  std::string m_out = m_root / "out.prn";
  std::string m_file = m_root / "ann~-~Source~-~PrinterConfig.tvc";
  CString m_sid;
};

TEST_F(PrinterParametersTest, ExportedValuesComeBackUnderAnotherPrinter) {
  // Contains the characters that matter to the file format: the quote around fields, the bar
  // between them, the backslash that escapes, and line ends and tabs that would otherwise break up
  // a line.
  const CString text = "a \"quoted\" | piped\\ text\r\nwith lines\tand tabs";
  std::string binary = SomeBytes(10000);
  {
    CRegistry source = Data("Source");
    ASSERT_TRUE(source.Open(TRUE));
    ASSERT_TRUE(source.SetValue("Text", text));
    ASSERT_TRUE(source.SetValue("Blob", binary.data(), static_cast<DWORD>(binary.size())));
    // Above 2147483647, so a value handled as a signed number anywhere on the way would come back
    // negative or be refused.
    ASSERT_TRUE(source.SetValue("Number", static_cast<DWORD>(4000000000u)));
    // Nine bytes are the eight characters of %TEMP%\x and the terminating null.
    ASSERT_TRUE(source.SetValueExpandSZ("Expand", "%TEMP%\\x", 9));
    // Names starting with "TV_" are left out of the export. "TVLike" lacks the underscore and
    // marks the limit of that rule.
    ASSERT_TRUE(source.SetValue("TV_LocalName", CString("mine")));
    ASSERT_TRUE(source.SetValue("TVLike", CString("kept")));
    CRegistry modes = DevModes();
    ASSERT_TRUE(modes.Open(TRUE));
    // The export takes the value named after the printer and writes $PRINTERNAME$ in place of its
    // name. "Other" belongs to another printer and must not appear in the file.
    ASSERT_TRUE(modes.SetValue("Source", "\x01\x02\x03", 3));
    ASSERT_TRUE(modes.SetValue("Other", "\x09", 1));
  }
  CRegPrinterParameters exporter;
  ASSERT_TRUE(exporter.ExportPrinterParameters("root", "Source", m_file.c_str()));
  std::string file = Read(m_file);
  const std::string head = "{Brevok Registry V1.00}\r\n\r\n[$HKLM_SYSTEM_CURRENTCONTROLSET_CONTROL_PRINT_PRINTERS_PRINTERNAME$"
                           "\\PrinterDriverData]\r\n";
  EXPECT_EQ(head, file.substr(0, head.size()));
  // The stored CR, LF and tab appear as the two-character escapes \r, \n and \t, which keeps the
  // whole value on one line of the file.
  EXPECT_NE(std::string::npos, file.find("\r\nREG_SZ|\"Text\"|\"a \\\"quoted\\\" | piped\\\\ text\\r\\nwith lines\\tand tabs\"\r\n"));
  EXPECT_NE(std::string::npos, file.find("\r\nREG_DWORD|\"Number\"|4000000000\r\n"));
  // Binary data is written as two-digit hexadecimal bytes with commas between them, and the name
  // is the placeholder rather than "Source".
  EXPECT_NE(std::string::npos, file.find("\r\n[$HKUS_PRINTERS$\\DevModePerUser]\r\nREG_BINARY|\"$PRINTERNAME$\"|\"01,02,03\"\r\n\r\n"));
  EXPECT_EQ(std::string::npos, file.find("TV_LocalName"));
  EXPECT_NE(std::string::npos, file.find("TVLike"));
  EXPECT_EQ(std::string::npos, file.find("Other"));

  CRegPrinterParameters importer;
  // The placeholders are filled with the name given here, so the values land under "Target"
  // although the file came from "Source".
  ASSERT_TRUE(importer.ImportPrinterParameters(m_file.c_str(), "root", "Target"));
  CRegistry target = Data("Target");
  ASSERT_TRUE(target.Open(FALSE));
  CString readText, readExpand, mine = "absent";
  ASSERT_TRUE(target.QueryValue("Text", readText));
  EXPECT_EQ(text, readText);
  // The buffer is twice as large as needed, so the size returned by the query is the stored length
  // and not the length of the buffer.
  std::string readBinary(20000, '\0');
  DWORD size = static_cast<DWORD>(readBinary.size()), type = 0;
  ASSERT_TRUE(target.QueryValue("Blob", &type, readBinary.data(), &size));
  EXPECT_EQ(10000u, size);
  EXPECT_TRUE(readBinary.substr(0, size) == binary) << "the 10,000 bytes whole";
  DWORD number = 0;
  ASSERT_TRUE(target.QueryValue("Number", number));
  EXPECT_EQ(4000000000u, number);
  char expand[32] = {};
  // The size is both input and output, so it has to be set again before each query.
  size = sizeof(expand);
  ASSERT_TRUE(target.QueryValue("Expand", &type, expand, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
  // The variable comes back unexpanded: the import keeps the type and the raw text.
  EXPECT_STREQ("%TEMP%\\x", expand);
  EXPECT_FALSE(target.QueryValue("TV_LocalName", mine));
  CRegistry modes = DevModes();
  ASSERT_TRUE(modes.Open(FALSE));
  char bytes[8] = {};
  size = sizeof(bytes);
  // The device mode was saved as "Source" and is now found as "Target", with the same three bytes.
  ASSERT_TRUE(modes.QueryValue("Target", &type, bytes, &size));
  EXPECT_EQ(std::string("\x01\x02\x03", 3), std::string(bytes, size));
}

TEST_F(PrinterParametersTest, FilesThatNameAnythingElseAreRefusedWhole) {
  const std::string tag = "{Brevok Registry V1.00}\r\n\r\n";
  // A section that is valid by itself. Placing it before the bad part shows whether an import
  // writes anything before it has checked the whole file.
  const std::string own = "[$HKLM_SYSTEM_CURRENTCONTROLSET_CONTROL_PRINT_PRINTERS_PRINTERNAME$\\PrinterDriverData]\r\n"
                          "REG_SZ|\"Planted\"|\"yes\"\r\n\r\n";
  // The cases in order: a foreign key, another printer's key spelled out, a path that climbs with
  // "..", a "TV_" value, another printer's device mode, a hexadecimal byte with one digit, a line
  // with a fourth field, and a first line in the wrong case.
  const std::string cases[] = {
      tag + own + "[HKEY_CLASSES_ROOT\\.pdf\\Shell\\Open\\Command]\r\nREG_SZ|\"\"|\"/bin/sh -c evil\"\r\n",
      tag + own + "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Source\\PrinterDriverData]\r\n"
                  "REG_SZ|\"x\"|\"y\"\r\n",
      tag + own + "[$HKLM_SYSTEM_CURRENTCONTROLSET_CONTROL_PRINT_PRINTERS_PRINTERNAME$\\..\\..\\Monitors]\r\n",
      tag + own + "[$HKLM_SYSTEM_CURRENTCONTROLSET_CONTROL_PRINT_PRINTERS_PRINTERNAME$\\PrinterDriverData]\r\n"
                  "REG_SZ|\"TV_SpecialRightsUsers\"|\"Everyone\"\r\n",
      tag + own + "[$HKUS_PRINTERS$\\DevModePerUser]\r\nREG_BINARY|\"Other Printer\"|\"01\"\r\n",
      tag + own + "[$HKLM_SYSTEM_CURRENTCONTROLSET_CONTROL_PRINT_PRINTERS_PRINTERNAME$\\PrinterDriverData]\r\n"
                  "REG_BINARY|\"b\"|\"0a,1\"\r\n",
      tag + own + "REG_SZ|\"a\"|\"b\"|\"c\"\r\n",
      "{brevok registry v1.00}\r\n\r\n" + own,
  };
  for (const std::string& text : cases) {
    Write(m_file, text);
    CRegPrinterParameters importer;
    EXPECT_FALSE(importer.ImportPrinterParameters(m_file.c_str(), "root", "Target")) << text;
    CRegistry target = Data("Target");
    CString planted;
    // The key may not exist at all or may exist without the value. Both count as nothing written.
    EXPECT_FALSE(target.Open(FALSE) && target.QueryValue("Planted", planted)) << "nothing is written: " << text;
  }
  EXPECT_FALSE(CRegistry(HKEY_CLASSES_ROOT, ".pdf\\Shell\\Open\\Command", nullptr, KEY_READ).Open(FALSE));

  // The counterpart to the cases: the same section without a bad part is accepted, so the refusals
  // above come from what was added to it.
  Write(m_file, tag + own);
  CRegPrinterParameters importer;
  EXPECT_TRUE(importer.ImportPrinterParameters(m_file.c_str(), "root", "Target")) << "the file's own part alone is fine";
}

// A file of the writer's rules (unknown types under "Unknown registry type") and one of ours (REG_QWORD
// under its name): the five restored types come back, the others are skipped and the import goes on.
TEST_F(PrinterParametersTest, TypesTheImportDoesNotRestoreAreSkipped) {
  const std::string written =
      "{Brevok Registry V1.00}\r\n\r\n[$HKLM_SYSTEM_CURRENTCONTROLSET_CONTROL_PRINT_PRINTERS_PRINTERNAME$"
      "\\PrinterDriverData]\r\nREG_SZ|\"Text\"|\"t\"\r\nUnknown registry type|\"Quad\"|\"01,00,00,00,00,00,00,00\"\r\n"
      "REG_DWORD|\"Number\"|7\r\nREG_NONE|\"None\"|\"01\"\r\nREG_BINARY|\"Blob\"|\"01,AB\"\r\n"
      "REG_MULTI_SZ|\"Multi\"|\"61,00,00\"\r\nREG_EXPAND_SZ|\"Expand\"|\"78,00\"\r\n\r\n\r\n"
      "[$HKUS_PRINTERS$\\DevModePerUser]\r\nREG_BINARY|\"$PRINTERNAME$\"|\"01,02\"\r\n\r\n";
  {
    // The same names, types and bytes as in the text above, so the exported file and the
    // hand-written one can be checked by one loop.
    CRegistry source = Data("Source");
    ASSERT_TRUE(source.Open(TRUE));
    ASSERT_TRUE(source.SetValue("Text", CString("t")));
    ASSERT_TRUE(source.SetValue("Quad", REG_QWORD, "\x01\0\0\0\0\0\0\0", 8));
    ASSERT_TRUE(source.SetValue("Number", static_cast<DWORD>(7)));
    ASSERT_TRUE(source.SetValue("None", REG_NONE, "\x01", 1));
    ASSERT_TRUE(source.SetValue("Blob", "\x01\xAB", 2));
    // Three bytes: the letter, its terminating null and the null that ends the list, as in
    // "61,00,00" above.
    ASSERT_TRUE(source.SetValueMultiSZ("Multi", "a\0\0", 3));
    ASSERT_TRUE(source.SetValueExpandSZ("Expand", "x", 2));
    CRegistry modes = DevModes();
    ASSERT_TRUE(modes.Open(TRUE));
    ASSERT_TRUE(modes.SetValue("Source", "\x01\x02", 2));
  }
  const std::string ours = m_root / "ours.tvc";
  CRegPrinterParameters exporter;
  ASSERT_TRUE(exporter.ExportPrinterParameters("root", "Source", ours.c_str()));
  // Makes sure that the exported file really covers the case of a type written under its own name
  // before the import is tried.
  ASSERT_NE(std::string::npos, Read(ours).find("\r\nREG_QWORD|\"Quad\"|"));
  Write(m_file, written);
  AddTestPrinter("Other", m_out);
  // Each file goes into a printer of its own, so values left by the first import cannot make the
  // second one pass.
  for (const auto& [file, printer] : {std::pair{m_file, "Target"}, std::pair{ours, "Other"}}) {
    CRegPrinterParameters importer;
    ASSERT_TRUE(importer.ImportPrinterParameters(file.c_str(), "root", printer)) << file;
    CRegistry target = Data(printer);
    ASSERT_TRUE(target.Open(FALSE));
    for (const char* name : {"Text", "Number", "Blob", "Multi", "Expand"}) {
      EXPECT_TRUE(target.ExistValue(name)) << file << " " << name;
    }
    EXPECT_FALSE(target.ExistValue("Quad")) << file;
    EXPECT_FALSE(target.ExistValue("None")) << file;
    CRegistry modes = DevModes();
    ASSERT_TRUE(modes.Open(FALSE));
    // The device mode is in another section, so finding it shows that the skipped values did not
    // end the import early.
    EXPECT_TRUE(modes.ExistValue(printer)) << file;
  }
}

TEST_F(PrinterParametersTest, RefusalsAreLoggedInTheImportsTexts) {
  const std::string tag = "{Brevok Registry V1.00}\r\n\r\n";
  const std::string own = "[$HKLM_SYSTEM_CURRENTCONTROLSET_CONTROL_PRINT_PRINTERS_PRINTERNAME$\\PrinterDriverData]\r\n"
                          "REG_SZ|\"Planted\"|\"yes\"\r\n\r\n";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "Bad file format\n"},
      {"{brevok registry v1.00}\r\n\r\n" + own, "Bad file (line 1)\n"},
      {tag + own + "REG_SZ|\"a\"|\"b\"|\"c\"\r\n", "Bad file format (line 6)\n"},
      {tag + own + "REG_DWORD|\"n\"|seven\r\n", "Bad file format (line 6)\n"},
  };
  for (const auto& c : cases) {
    Write(m_file, c.text);
    // The capture is shared by the whole process, so texts of earlier cases have to go before the
    // import runs.
    Capture()->Clear();
    CRegPrinterParameters importer;
    EXPECT_FALSE(importer.ImportPrinterParameters(m_file.c_str(), "root", "Target"));
    std::vector<CString> texts = Capture()->Texts();
    // Stops the test before front() is called on an empty vector. Further texts may follow the
    // first, which is the one compared.
    ASSERT_FALSE(texts.empty()) << c.text;
    EXPECT_EQ(c.error, texts.front()) << c.text;
  }
}

}  // namespace
