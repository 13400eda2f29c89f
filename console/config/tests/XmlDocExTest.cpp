/*
 * Exercises CXmlDocEx, which finds, creates and fills XML elements by slash-separated paths, loads
 * documents from text or files, and dumps them to a log. Most checks work on small literal
 * documents; the loading test writes its files into a temporary root. Errors are checked in two
 * places, the document's own error text and the messages caught from its logger.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "console/config/XmlDocEx.h"
#include "platform/tests/TempRoot.h"

namespace {

// The logger comes from the factory by name and is not owned here, so it can outlive the test. The
// destructor therefore has to detach m_capture, which would otherwise be used after it is gone.
class XmlDocExTest : public ::testing::Test {
 protected:
  XmlDocExTest() {
    m_log = CLogFactory::Instance().GetLogger("net.brevok.common.xdocex");
    m_log->SetLevel(PRIORITY_INFO);
    m_log->AddAppender(&m_capture);
  }
  ~XmlDocExTest() override { m_log->SetAppenders({}); }

  TempRoot m_root;
  CLogger* m_log;
  CCaptureAppender m_capture{"Capture", PRIORITY_ALL};
};

TEST_F(XmlDocExTest, FindsByCaseSensitivePathAndAttributesWithoutCase) {
  CXmlDocEx doc;
  ASSERT_TRUE(doc.LoadFromText("<?xml version=\"1.0\"?><TrovanelAdm><Site Name=\"Paris\"><Server>s1</Server></Site>"
                               "</TrovanelAdm>"));
  EXPECT_EQ(doc.GetRootElement(), doc.FindNode("TrovanelAdm"));
  EXPECT_EQ(nullptr, doc.FindNode("trovaneladm"));
  // Paths start with the root's own name, unless a start node is given, as in the last check,
  // where "Server" is looked up below the site. GetNodeValue gives "" for a missing element, so
  // only FindNode can tell missing from empty.
  EXPECT_EQ("s1", doc.GetNodeValue("TrovanelAdm/Site/Server"));
  EXPECT_EQ("", doc.GetNodeValue("TrovanelAdm/Site/server"));
  EXPECT_EQ("Paris", doc.GetAttributeValue("TrovanelAdm/Site", "NAME"));
  EXPECT_EQ(nullptr, doc.FindAttribute("TrovanelAdm/Site", "Other"));
  CXmlNode* site = doc.FindNode("TrovanelAdm/Site");
  EXPECT_EQ("s1", doc.GetNodeValue("Server", site));
}

TEST_F(XmlDocExTest, CreatesMissingElementsBelowTheRootOnly) {
  CXmlDocEx doc;
  ASSERT_TRUE(doc.LoadFromText("<TrovanelServerConfig><parameters/></TrovanelServerConfig>"));
  // Both missing levels are created and the deepest one is returned. The root then has two
  // children, parameters and printers.
  CXmlNode* third = doc.CreateNodeFromPath("TrovanelServerConfig/printers/printer");
  ASSERT_NE(nullptr, third);
  EXPECT_EQ("printer", third->GetName());
  EXPECT_EQ(doc.FindNode("TrovanelServerConfig/printers/printer"), third);
  EXPECT_EQ(2, doc.GetRootElement()->GetChildCount());

  // The first part of a path must match the existing root, since a document cannot get a second
  // one.
  EXPECT_EQ(nullptr, doc.CreateNodeFromPath("Other/printers"));
  EXPECT_EQ("Root name doesn't match: Other != TrovanelServerConfig", doc.GetErrorText());

  // An existing path gets its value and nothing new.
  ASSERT_TRUE(doc.SetNodeValue("TrovanelServerConfig/parameters", "v"));
  EXPECT_EQ(2, doc.GetRootElement()->GetChildCount());
  EXPECT_EQ("v", doc.GetNodeValue("TrovanelServerConfig/parameters"));
  EXPECT_TRUE(doc.SetNodeValue("TrovanelServerConfig/added/leaf", "w"));
  EXPECT_EQ("w", doc.GetNodeValue("TrovanelServerConfig/added/leaf"));
  EXPECT_FALSE(doc.SetNodeValue("Wrong/leaf", "w"));
}

TEST_F(XmlDocExTest, LoadsFilesWholeAndReportsOpenFailures) {
  CXmlDocEx doc;
  size_t before = m_capture.Texts().size();
  EXPECT_FALSE(doc.LoadFromFile((m_root / "missing.xml").c_str()));
  // A file that cannot be opened is reported only through the parse info, whereas the malformed
  // file at the end of this test is also logged.
  EXPECT_EQ(0u, m_capture.Texts().size() - before);  // nothing logged
  EXPECT_EQ("Unable to open '" + m_root / "missing.xml" + "' (The system cannot find the file specified. (2/00000002h))",
            std::string(doc.GetParseInfo().errorText));

  // A UTF-8 document larger than a block, with a character across the 512-byte boundary.
  std::string value(509, 'a');
  value += "\xC3\xA9 fin";
  std::string path = m_root / "doc.xml";
  std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root v=\"" << value
                                        << "\"/>";
  ASSERT_TRUE(doc.LoadFromFile(path.c_str()));
  EXPECT_EQ(value, std::string(doc.GetAttributeValue("Root", "v")));
  // Loading again replaces the content.
  ASSERT_TRUE(doc.LoadFromFile(path.c_str()));
  EXPECT_EQ(1, doc.GetChildCount() - 1);  // the declaration and one root

  std::ofstream(path, std::ios::binary) << "<Root><open></Root>";
  EXPECT_FALSE(doc.LoadFromFile(path.c_str()));
  EXPECT_NE(std::string::npos, m_capture.Texts().back().Find("Unable to load XML stream ("));
}

TEST_F(XmlDocExTest, DumpAndNames) {
  CXmlDocEx doc;
  ASSERT_TRUE(doc.LoadFromText("<R a=\"1\"><c>v</c></R>"));
  // Clearing first makes the count of 8 cover the lines of Dump alone.
  m_capture.Clear();
  doc.Dump();
  std::vector<CString> texts = m_capture.Texts();
  ASSERT_EQ(8u, texts.size());
  EXPECT_NE(std::string::npos, texts[0].Find("XMLRoot name: 'R', value: ''"));
  EXPECT_NE(std::string::npos, texts[3].Find("Childs count:1"));
  // The child is announced once in its parent's list and then dumped as an element of its own,
  // both times indented by two spaces.
  EXPECT_NE(std::string::npos, texts[4].Find("  [Element             ] name: 'c', value: 'v'"));
  EXPECT_NE(std::string::npos, texts[5].Find("  XMLRoot name: 'c', value: 'v'"));
  EXPECT_STREQ("CDATA", CXmlDocEx::GetNodeTypeName(3));
  EXPECT_STREQ("[UnknownNodeType]", CXmlDocEx::GetNodeTypeName(9));
  // The indent stops growing at 121 characters, while small depths such as 3 are kept as they are.
  EXPECT_EQ(121, CXmlDocEx::GetIndent(500).GetLength());
  EXPECT_EQ(3, CXmlDocEx::GetIndent(3).GetLength());
}

}  // namespace
