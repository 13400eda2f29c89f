/*
 * Runs CIniFile against real files: typed reads and writes, section and key lookup, enumeration,
 * and replacement of the file on a write. An object is steered by its FilePath and Section fields,
 * so a copy with another Section works on the same file. The tests either let SetValue create the
 * file or place exact bytes with Write, then compare the whole content, line ends included. The
 * last test passes the file to Python's configparser and back, and needs python3 on the machine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/config/IniFile.h"
#include "platform/tests/TempRoot.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  IniFileTest() {
    m_ini.FilePath = (m_root / "Driver.ini").c_str();
    m_ini.Section = "PrinterDriver";
  }
  // Binary mode keeps the given line ends and NUL bytes. The temporary stream is closed at the end
  // of the statement, so the text is on disk before the next call reads it.
  void Write(const std::string& text) { std::ofstream(m_ini.FilePath.GetString(), std::ios::binary) << text; }
  std::string Content() const { return ReadFileBytes(m_ini.FilePath.GetString()); }

  TempRoot m_root;
  CIniFile m_ini;
};

TEST_F(IniFileTest, TypedValuesAndBinaryReadBackWhatTheyWrote) {
  const BYTE bytes[] = {0x0A, 0xFF};
  // Bytes are stored as two upper-case hex digits each, so 0x0A keeps its leading zero and the
  // pair becomes 0AFF.
  ASSERT_TRUE(m_ini.SetValue("Binary", bytes, 2));
  ASSERT_TRUE(m_ini.SetValue("Byte", static_cast<BYTE>(200)));
  ASSERT_TRUE(m_ini.SetValue("Word", static_cast<WORD>(65535)));
  ASSERT_TRUE(m_ini.SetValue("Int", -42));
  ASSERT_TRUE(m_ini.SetValue("Uint", 4294967295u));
  ASSERT_TRUE(m_ini.SetValue("Name", CString("Lexmark C524 PS3")));
  EXPECT_EQ("[PrinterDriver]\r\nBinary=0AFF\r\nByte=200\r\nWord=65535\r\nInt=-42\r\nUint=4294967295\r\n"
            "Name=Lexmark C524 PS3\r\n",
            Content());

  BYTE read[4] = {};
  // The buffer may be larger than the stored data: four bytes are offered and two are filled. The
  // lower-case key also shows that key names are matched without regard to case.
  EXPECT_TRUE(m_ini.GetValue("binary", read, 4));
  EXPECT_EQ(0x0A, read[0]);
  EXPECT_EQ(0xFF, read[1]);
  BYTE byte = 0;
  short word = 0;
  int number = 0;
  EXPECT_TRUE(m_ini.GetValue("Byte", byte));
  EXPECT_EQ(200, byte);
  // The stored 65535 is 0xFFFF, which is -1 in a signed 16-bit variable. The read still succeeds.
  EXPECT_TRUE(m_ini.GetValue("Word", word));
  EXPECT_EQ(-1, word);  // narrowed to the type
  EXPECT_TRUE(m_ini.GetValue("INT", number));
  EXPECT_EQ(-42, number);
  CString text;
  EXPECT_TRUE(m_ini.GetValue("name", text));
  EXPECT_EQ("Lexmark C524 PS3", text);
  EXPECT_FALSE(m_ini.GetValue("Missing", text));
}

TEST_F(IniFileTest, ProfileRulesOfTheValueFunctions) {
  // The file holds the section name twice in different case, the key Model twice, an empty value,
  // a commented key and a number with trailing letters. Each check below depends on one of these.
  Write("; driver file\r\n[printerdriver]\r\n  Model =  \"quoted value\"  \r\nmodel=second\r\nEmpty=\r\n"
        ";Hidden=1\r\nNumber=12abc\r\n[PrinterDriver]\r\nOther=later section\r\n[Next]\r\nModel=next\r\n");
  CString text;
  EXPECT_TRUE(m_ini.GetValue("MODEL", text));
  EXPECT_EQ("quoted value", text);  // trimmed, quotes removed, first key wins
  // An empty value is reported like a missing key.
  EXPECT_FALSE(m_ini.GetValue("Empty", text));
  EXPECT_FALSE(m_ini.GetValue(";Hidden", text));
  EXPECT_FALSE(m_ini.GetValue("Other", text));  // the first section of the name wins
  int number = 0;
  EXPECT_TRUE(m_ini.GetValue("Number", number));
  // The number is read up to the first character that is not a digit, so 12abc gives 12.
  EXPECT_EQ(12, number);

  // A write replaces the first key's line, keeps everything else, and adds a new key after the
  // section's last entry.
  ASSERT_TRUE(m_ini.SetValue("model", "new"));
  ASSERT_TRUE(m_ini.SetValue("Added", "1"));
  // The replaced line takes the spelling of the existing key and loses its blanks and quotes. The
  // second model line is untouched, and Added lands before the next section header.
  EXPECT_EQ("; driver file\r\n[printerdriver]\r\nModel=new\r\nmodel=second\r\nEmpty=\r\n;Hidden=1\r\nNumber=12abc\r\n"
            "Added=1\r\n[PrinterDriver]\r\nOther=later section\r\n[Next]\r\nModel=next\r\n",
            Content());
}

TEST_F(IniFileTest, ValuesAreCutAtTheirLengths) {
  std::string value(3000, 'x');
  // Two bytes replace two, so the value stays 3000 bytes long. The character occupies the bytes at
  // offsets 1020 and 1021.
  value.replace(1020, 2, "\xC3\xA9");  // a two-byte character across the 1022nd position
  Write("[PrinterDriver]\nLong=" + value + "\n");
  char buffer[1024];
  ASSERT_TRUE(m_ini.GetString("Long", buffer, sizeof(buffer)));
  // The bytes are 1020 for the leading x characters, 2 for the accented one and 1 for the x after
  // it. That is 1023, which with the final NUL fills the buffer exactly.
  EXPECT_EQ(1023u, std::string(buffer).size());  // 1022 characters, one of them two bytes
  CString text;
  ASSERT_TRUE(m_ini.GetValue("Long", text));
  EXPECT_EQ(2048, text.GetLength());  // 2047 characters, one of them two bytes
}

TEST_F(IniFileTest, TextEnumerationOfSectionsAndKeys) {
  Write("[Other]\nA=1\n[printerdriver]\nModel=Lexmark\n;Comment=1\nno separator\nDriverPath=C:\\x=y\n"
        "[Last]\n");
  // The comment and the line without a separator are not counted, which leaves Model at index 0
  // and DriverPath at index 1.
  EXPECT_EQ(2, m_ini.GetKeyCount());
  char key[64], value[64];
  ASSERT_TRUE(m_ini.GetKeyValueAt(1, key, sizeof(key), value, sizeof(value)));
  EXPECT_STREQ("DriverPath", key);
  // The line is split at its first equals sign, so later ones belong to the value.
  EXPECT_STREQ("C:\\x=y", value);
  ASSERT_TRUE(m_ini.GetKeyAt(0, key, sizeof(key)));
  EXPECT_STREQ("Model", key);
  EXPECT_FALSE(m_ini.GetKeyAt(2, key, sizeof(key)));
  char small[5];
  EXPECT_FALSE(m_ini.GetKeyAt(1, small, sizeof(small)));  // a cut key would name another one
  // Unlike a key, a value may be cut: four bytes hold three characters and the NUL.
  ASSERT_TRUE(m_ini.GetKeyValueAt(0, key, sizeof(key), value, 4));
  EXPECT_STREQ("Lex", value);

  // Last counts as a section although it has no keys.
  EXPECT_EQ(3, CIniFile::GetSectionCount(m_ini.FilePath));
  char name[250];
  ASSERT_TRUE(CIniFile::GetSectionNameAt(m_ini.FilePath, 1, name));
  EXPECT_STREQ("printerdriver", name);
  EXPECT_FALSE(CIniFile::GetSectionNameAt(m_ini.FilePath, 3, name));

  CIniFile missing;
  missing.FilePath = (m_root / "none.ini").c_str();
  missing.Section = "PrinterDriver";
  // A file that does not exist counts as empty, with no keys and no sections.
  EXPECT_EQ(0, missing.GetKeyCount());
  EXPECT_EQ(0, CIniFile::GetSectionCount(missing.FilePath));
}

TEST_F(IniFileTest, WritesAreAtomicAndRefuseTextsThatAddLines) {
  Write("[PrinterDriver]\r\nModel=old\r\n");
  // An unusual mode is set so that the check after the write can tell a kept mode from a default
  // one.
  chmod(m_ini.FilePath, 0640);
  EXPECT_FALSE(m_ini.SetValue("Model", "a\r\n[Injected]\r\nKey=1"));
  EXPECT_FALSE(m_ini.SetValue("Key=1\r\nModel", "a"));
  // The line would be Other=x=a, which reads back as the key Other with the value x=a.
  EXPECT_FALSE(m_ini.SetValue("Other=x", "a"));
  CIniFile bad = m_ini;
  // Written between brackets, this name would produce two section headers, the second of them
  // PrinterDriver.
  bad.Section = "X]\r\n[PrinterDriver";
  EXPECT_FALSE(bad.SetValue("Model", "a"));
  // None of the four refused writes has touched the file.
  EXPECT_EQ("[PrinterDriver]\r\nModel=old\r\n", Content());

  ASSERT_TRUE(m_ini.SetValue("Model", "new"));
  struct stat status;
  ASSERT_EQ(0, stat(m_ini.FilePath, &status));
  EXPECT_EQ(0640u, status.st_mode & 0777);  // the replaced file's permissions are kept
  // Nothing is left beside the file.
  int entries = 0;
  // A temporary file left over from the replacement would raise the count to 2. Folders are not
  // counted.
  for (const auto& entry : std::filesystem::directory_iterator(m_root.Path())) entries += entry.is_regular_file();
  EXPECT_EQ(1, entries);

  // A byte the text calls would stop at is kept with everything after it.
  Write(std::string("[Other]\r\nx=a\0b\r\n[PrinterDriver]\r\nModel=old\r\n", 44));
  ASSERT_TRUE(m_ini.SetValue("Model", "new"));
  // The length is passed because a plain literal would end at its NUL. It adds up as 9 + 7 + 17 +
  // 11 = 44 bytes, and stays the same because old and new are equally long.
  EXPECT_EQ(std::string("[Other]\r\nx=a\0b\r\n[PrinterDriver]\r\nModel=new\r\n", 44), Content());

  CIniFile unwritable = m_ini;
  // A write does not create the missing folder; it fails.
  unwritable.FilePath = (m_root / "missing-folder/x.ini").c_str();
  EXPECT_FALSE(unwritable.SetValue("Model", "x"));
}

// Python's configparser, where its syntax and ours agree, reads what we write and we read what it
// writes ("key = value", keys folded to lower case).
TEST_F(IniFileTest, PythonConfigParserAgrees) {
  ASSERT_TRUE(m_ini.SetValue("Model", "Lexmark C524"));
  ASSERT_TRUE(m_ini.SetValue("Count", 7));
  CIniFile other = m_ini;
  other.Section = "Files";
  ASSERT_TRUE(other.SetValue("Path", "/opt/trovanel/drivers"));
  std::string script = m_root / "check.py";
  // The script first writes the three values it read to the second path, then adds a key and a
  // section and rewrites the INI file itself. It looks up model and count in lower case because
  // configparser folds key names.
  std::ofstream(script) << "import configparser, sys\n"
                           "c = configparser.ConfigParser()\n"
                           "c.read(sys.argv[1], encoding='utf-8')\n"
                           "open(sys.argv[2], 'w').write(c['PrinterDriver']['model'] + '|' +"
                           " c['PrinterDriver']['count'] + '|' + c['Files']['path'] + '\\n')\n"
                           "c['Files']['Written'] = 'by python'\n"
                           "c.add_section('Python')\n"
                           "c['Python']['Answer'] = '42'\n"
                           "with open(sys.argv[1], 'w') as f: c.write(f)\n";
  std::string out = m_root / "out.txt";
  ASSERT_EQ(0, RunToEnd({"python3", script, m_ini.FilePath.GetString(), out}));
  EXPECT_EQ("Lexmark C524|7|/opt/trovanel/drivers\n", ReadFileBytes(out));

  CString text;
  // Python has stored this as "written = by python", so the read has to drop the blanks around the
  // equals sign.
  EXPECT_TRUE(other.GetValue("written", text));
  EXPECT_EQ("by python", text);
  EXPECT_TRUE(m_ini.GetValue("MODEL", text));
  EXPECT_EQ("Lexmark C524", text);
  other.Section = "Python";
  int answer = 0;
  EXPECT_TRUE(other.GetValue("Answer", answer));
  EXPECT_EQ(42, answer);
}

}  // namespace
