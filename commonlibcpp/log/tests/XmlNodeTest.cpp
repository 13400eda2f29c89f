/*
 * Tests the XML node class in both directions: text is loaded into a tree, the tree is looked up,
 * changed and copied, and it is written back as text. Two tables drive most cases, one for parsing
 * and one for writing; Describe flattens a tree into one line so that an expected tree can be
 * given as a string. Load takes its options as an argument, whereas LoadChild works on a document
 * that carries its own. Failure is a null return, with code, text and position left in the options
 * that were used.
 */
#include "commonlibcpp/log/XmlNode.h"

#include <gtest/gtest.h>

namespace {

// A document node with its own parse options, as a document class builds it.
class TestDocument : public CXmlNode {
 public:
  // The body runs once `options` is fully built, so MakeDocument receives a finished object.
  // LoadChild reports its errors there, since it takes no options argument.
  TestDocument() { MakeDocument(&options); }
  CXmlParseOptions options;
};

// Compact form of a tree: name(attr=value,...)'value'{child;child}.
std::string Describe(const CXmlNode& node) {
  // A document node has no name, so its description starts directly with the brace. An empty value
  // is left out, which makes an absent and an empty value look the same; an attribute without a
  // value still shows its equals sign, as in "z=".
  std::string out = node.GetName().str();
  if (node.GetAttrCount() > 0) {
    out += "(";
    for (int i = 0; i < node.GetAttrCount(); ++i) {
      if (i) out += ",";
      out += node.GetAttr(i)->GetName().str() + "=" + node.GetAttr(i)->GetValue().str();
    }
    out += ")";
  }
  if (!node.GetValue().IsEmpty()) out += "'" + node.GetValue().str() + "'";
  if (node.GetChildCount() > 0) {
    out += "{";
    for (int i = 0; i < node.GetChildCount(); ++i) {
      if (i) out += ";";
      out += Describe(*node.GetChild(i));
    }
    out += "}";
  }
  return out;
}

struct ParseCase {
  const char* xml;
  bool force;
  bool ok;
  const char* tree;       // when ok
  DWORD code;             // when failed
  const char* errorText;  // when failed
};

class XmlParse : public testing::TestWithParam<ParseCase> {};

TEST_P(XmlParse, LoadsTreeOrReportsFirstError) {
  const ParseCase& c = GetParam();
  CXmlParseOptions options;
  options.force = c.force;
  CXmlNode node;
  // On success this points just behind the parsed text, on failure it is null. The code alone does
  // not tell the two apart, since some failing rows leave it at 0.
  const char* end = node.Load(c.xml, options);
  if (c.ok) {
    ASSERT_NE(end, nullptr) << options.errorText.GetString();
    EXPECT_EQ(Describe(node), c.tree);
  } else {
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(options.errorCode, c.code);
    EXPECT_EQ(options.errorText, c.errorText);
  }
}

// Backslashes are halved twice: four in a literal are two in the XML and one in the value. An
// unquoted value runs up to the blank or the closing bracket, so in `v=1/>` the slash belongs to
// it and the element needs its end tag. A missing end tag is accepted right after a child, as in
// `<a><b>t</b>`, but not after further text, as in `<a><b/> y`. Two rows fail with code 0: the
// unclosed quote, which has an error text, and the unclosed comment, which has none.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, XmlParse,
    testing::Values(
        // attribute values with single, double and no quotes; a bare name; two of one name
        ParseCase{"<a z x=1 y='2'/>", false, true, "a(z=,x=1,y=2)", 0, ""},
        ParseCase{"<a x=\"1\" x='2'></a>", false, true, "a(x=1,x=2)", 0, ""},
        ParseCase{"<a v=1/></a>", false, true, "a(v=1/)", 0, ""},
        // the five entities decode; numeric and unknown references pass unchanged
        ParseCase{"<a>a&lt;b&gt;c&amp;d</a>", false, true, "a'a<b>c&d'", 0, ""},
        ParseCase{"<a v=\"&quot;&apos;&#65;&nbsp;\"/>", false, true, "a(v=\"'&#65;&nbsp;)", 0, ""},
        // the backslash escape: doubled gives one, single disappears; it does not protect a quote
        ParseCase{"<a f=\"C:\\\\Logs\\\\x.log\" g=\"C:\\Logs\\x.log\"/>", false, true,
                  "a(f=C:\\Logs\\x.log,g=C:Logsx.log)", 0, ""},
        ParseCase{"<a>C:\\\\T\\\\a.log</a>", false, true, "a'C:\\T\\a.log'", 0, ""},
        ParseCase{"<a v=\"x\\\" w=\"y\"/>", false, true, "a(v=x,w=y)", 0, ""},
        // the value is the first non-blank text; later texts are skipped
        ParseCase{"<a>x<b/>y</a>", false, true, "a'x'{b}", 0, ""},
        ParseCase{"<a> \r\n<b/>y</a>", false, true, "a'y'{b}", 0, ""},
        // comments and CDATA sections inside an element are children in document order
        ParseCase{"<a><b/><!--c--><![cdata[<d>]]><e>t</e></a>", false, true, "a{b;#COMMENT'c';#CDATA'<d>';e't'}", 0,
                  ""},
        // without a document, what stands before the element is skipped
        ParseCase{"<?xml version=\"1.0\"?>\r\n<!-- c --><a/>", false, true, "a", 0, ""},
        // the escape character hides an end mark
        ParseCase{"<a><!-- x \\--> y --></a>", false, true, "a{#COMMENT' x \\--> y '}", 0, ""},
        // an end tag missing at the very end of the text is accepted
        ParseCase{"<a><b>t</b>", false, true, "a{b't'}", 0, ""},
        // force skips an end tag naming another element
        ParseCase{"<a><b/></A></a>", true, true, "a{b}", 0, ""},
        ParseCase{"<a><b/></A></a>", false, false, "", 3, "'<a> ... </A>' is not wel-formed."},
        ParseCase{"<a/ >", false, false, "", 1, "Element must be closed."},
        ParseCase{"no tag at all", false, false, "", 2, "XML open tag not found"},
        ParseCase{"<!-- only a comment -->", false, false, "", 2, "XML open tag not found"},
        ParseCase{"<a>text", false, false, "", 2, "a must be closed with </a>"},
        ParseCase{"<a><b/> y", false, false, "", 2, "it must be closed with </a>"},
        ParseCase{"<a></a", false, false, "", 2, "it must be closed with </a>"},
        // an attribute error ends the start tag: the code stays, the text is replaced
        ParseCase{"<a x", false, false, "", 4, "No attributes found in xml stream"},
        ParseCase{"<a x=\"1", false, false, "", 0, "No attributes found in xml stream"},
        // a comment without its end mark fails the load
        ParseCase{"<a><!-- c</a>", false, false, "", 0, ""}));

TEST(XmlParse, AttributeErrorTextAndFirstErrorWins) {
  CXmlParseOptions options;
  CXmlNode node;
  node.SetName("a");
  // Called directly, LoadAttributes leaves its own message; through Load the same error keeps code
  // 4 but gets the text "No attributes found in xml stream".
  EXPECT_EQ(node.LoadAttributes(" x", options), nullptr);
  EXPECT_EQ(options.errorCode, 4u);
  EXPECT_EQ(options.errorText, "<a> attribute has error ");
  // The position is a pointer into the parsed text, so it is usable only as long as that text
  // exists.
  EXPECT_EQ(options.errorPosition[0], 'x');

  CXmlNode other;
  // Load does not clear the options it is given. Code 1 from this call is lost because code 4 is
  // already there, while the missing open tag below overwrites it. Use fresh options where the
  // code must belong to one particular load.
  EXPECT_EQ(other.Load("<a/ >", options), nullptr);
  EXPECT_EQ(options.errorCode, 4u) << "a later error leaves the first one alone";
  EXPECT_EQ(other.Load("none", options), nullptr);
  EXPECT_EQ(options.errorCode, 2u) << "a missing open tag is always recorded";
  EXPECT_EQ(options.errorPosition, nullptr);
}

TEST(XmlParse, OptionsTrimDecodingAndReload) {
  CXmlParseOptions options;
  options.trim = true;
  options.decodeEntities = false;
  // A zero escape character switches the backslash handling off, so C:\x comes through unchanged.
  options.escape = '\0';
  CXmlNode node;
  // Trimming also covers the ideographic space U+3000, three bytes in UTF-8, and IsBlankText
  // accepts the no-break space U+00A0 as well. The blanks inside the value stay.
  ASSERT_NE(node.Load("<a v=' 1 '>\xE3\x80\x80 C:\\x &amp; \t</a>", options), nullptr);
  EXPECT_EQ(Describe(node), "a(v=1)'C:\\x &amp;'");
  EXPECT_TRUE(IsBlankText(" \t\xE3\x80\x80\xC2\xA0"));
  EXPECT_FALSE(IsBlankText(" x "));

  // loading again empties the node
  ASSERT_NE(node.Load("<b><c/></b>", options), nullptr);
  EXPECT_EQ(Describe(node), "b{c}");
}

TEST(XmlDocument, LoadChildPutsInstructionsAndCommentsOnTheDocument) {
  TestDocument doc;
  const char* text = "<?xml version=\"1.0\" encoding='UTF-8'?>\n<!--c--><r a=\"1\"><x/></r><!--d--> tail";
  // Reading goes on past the root element to take in the comment behind it, then stops; the
  // pointer returned stands at the first text that belongs to no node.
  const char* end = doc.LoadChild(text);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(std::string(end), " tail");
  EXPECT_EQ(Describe(doc), "{xml(version=1.0,encoding=UTF-8);#COMMENT'c';r(a=1){x};#COMMENT'd'}");
  EXPECT_EQ(doc.GetChild(0)->GetType(), XmlNodeType::ProcessInstruction);
  EXPECT_EQ(doc.GetChild(1)->GetType(), XmlNodeType::Comment);
  CXmlNode* root = doc.GetFirstElement();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "r");
  EXPECT_EQ(root->GetDocument(), &doc);
  EXPECT_EQ(root->GetChild(0)->GetDocument(), &doc);
  // The output is not a byte copy of the input: single quotes become double, a blank follows the
  // last attribute, and nodes after the first start on a new line. The text " tail" was never part
  // of the tree.
  EXPECT_EQ(doc.GetXML(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<!--c-->\r\n<r a=\"1\" >\r\n\t<x/>\r\n</r>"
                          "\r\n<!--d-->");

  TestDocument bad;
  EXPECT_EQ(bad.LoadChild("<r></x>"), nullptr);
  EXPECT_EQ(bad.options.errorCode, 3u) << "the document's own options receive the error";
  // The partly read element is not left behind: after a failed load the document has no children.
  EXPECT_EQ(bad.GetChildCount(), 0);
}

TEST(XmlDocument, NestingDeeperThanTheLimitFailsTheParse) {
  // Builds `levels` nested elements with a leaf in the innermost, so the tree is one level deeper
  // than the number passed: 255 gives 256 levels, the most allowed, and 256 gives 257, which is
  // refused.
  auto nested = [](int levels) {
    std::string xml;
    for (int i = 0; i < levels; ++i) xml += "<e>";
    xml += "t<leaf/>";
    for (int i = 0; i < levels; ++i) xml += "</e>";
    return xml;
  };
  TestDocument deepest;
  ASSERT_NE(deepest.LoadChild(nested(255).c_str()), nullptr) << deepest.options.errorText.GetString();
  int depth = 0;
  // Follows the first element at each level; the document node itself is not counted.
  for (const CXmlNode* node = deepest.GetFirstElement(); node; node = node->GetFirstElement()) ++depth;
  EXPECT_EQ(depth, 256) << "255 levels and their leaf";

  for (int levels : {256, 20000}) {
    TestDocument deep;
    EXPECT_EQ(deep.LoadChild(nested(levels).c_str()), nullptr) << levels;
    EXPECT_EQ(deep.options.errorCode, 5u) << levels;
    EXPECT_EQ(deep.options.errorText, "XML elements nested deeper than 256 levels") << levels;
    EXPECT_EQ(deep.GetChildCount(), 0) << levels;
  }
  CXmlParseOptions options;
  CXmlNode alone;
  EXPECT_EQ(alone.Load(nested(20000).c_str(), options), nullptr) << "without a document too";
  EXPECT_EQ(options.errorCode, 5u);
}

struct WriteCase {
  const char* xml;
  bool newLine;
  const char* indent;
  const char* expected;
};

class XmlWrite : public testing::TestWithParam<WriteCase> {};

// Each row is parsed with default options and written with its own, so a wrong result can stem
// from either half. The parse table above covers the first one.
TEST_P(XmlWrite, WritesLayout) {
  const WriteCase& c = GetParam();
  CXmlParseOptions parse;
  CXmlNode node;
  ASSERT_NE(node.Load(c.xml, parse), nullptr);
  CXmlDisplayOptions display;
  display.newLine = c.newLine;
  display.indent = c.indent;
  EXPECT_EQ(node.GetXML(display), c.expected);
}

// With line breaks on, a break comes before each element rather than after it, so the text begins
// with one and ends without. An element holding only a value stays on one line, and one with
// neither value nor children shrinks to `<a/>`. A value is written after the children, so `v<b/>`
// comes back as `<b/>v`. With line breaks off the indent has no effect.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, XmlWrite,
    testing::Values(WriteCase{"<a x=1><b>t</b></a>", true, "\t", "\r\n<a x=\"1\" >\r\n\t<b>t</b>\r\n</a>"},
                    WriteCase{"<a x=1><b>t</b></a>", false, "\t", "<a x=\"1\" ><b>t</b></a>"},
                    WriteCase{"<a><b><c/></b></a>", true, "  ", "\r\n<a>\r\n  <b>\r\n    <c/>\r\n  </b>\r\n</a>"},
                    WriteCase{"<a/>", true, "\t", "\r\n<a/>"}, WriteCase{"<a></a>", true, "\t", "\r\n<a/>"},
                    WriteCase{"<a>v<b/></a>", true, "\t", "\r\n<a>\r\n\t<b/>\r\n\tv\r\n</a>"},
                    WriteCase{"<a>v<b/></a>", false, "\t", "<a><b/>v</a>"},
                    WriteCase{"<a v='&lt;&quot;&apos;'>&amp;&gt;</a>", false, "",
                              "<a v=\"&lt;&quot;&apos;\" >&amp;&gt;</a>"},
                    WriteCase{"<a><!-- c --><![CDATA[<&>]]></a>", true, "\t",
                              "\r\n<a>\r\n\t<!-- c -->\r\n\t<![CDATA[<&>]]>\r\n</a>"}));

TEST(XmlWrite, QuoteReferencesAndText) {
  CXmlNode node;
  node.SetName("a");
  node.SetValue("<\"'&>");
  node.AppendAttr("q", "it's");
  CXmlNode* b = node.AppendChild("b", "y");
  b->AppendChild("c", "z");
  CXmlDisplayOptions display;
  display.newLine = false;
  display.quote = '\'';
  EXPECT_EQ(node.GetXML(display), "<a q='it&apos;s' ><b><c>z</c>y</b>&lt;&quot;&apos;&amp;&gt;</a>");
  display.references = false;
  EXPECT_EQ(node.GetXML(display), "<a q='it's' ><b><c>z</c>y</b><\"'&></a>");
  // texts: children first (always with the default options), then the own value
  EXPECT_EQ(node.GetText(display), "zy<\"'&>");
  EXPECT_EQ(node.GetText(), "zy&lt;&quot;&apos;&amp;&gt;");
  // The child c of b supplies "z" before b's own "y". A child that does not exist gives an empty
  // text here, whereas GetChildValue gives null.
  EXPECT_EQ(node.GetChildText("b"), "zy");
  EXPECT_EQ(node.GetChildText("none"), "");
  EXPECT_EQ(XmlEscape("<a & 'b'>"), "&lt;a &amp; &apos;b&apos;&gt;");
  // Decoding is a single pass: `&amp;lt;` becomes `&lt;` and is not decoded again. Entity names
  // are case-sensitive, so `&LT;` stays, as do numeric references.
  EXPECT_EQ(XmlUnescape("&lt;&amp;lt;&#65;&LT;"), "<&lt;&#65;&LT;");
}

TEST(XmlTree, LookupsChangesAndCopies) {
  CXmlParseOptions parse;
  CXmlNode root;
  ASSERT_NE(root.Load("<r><a k=1><d>deep</d></a><b k=2></b><d>late</d><a k=3></a></r>", parse), nullptr);
  EXPECT_EQ(root.FindChild("a")->GetAttrValue("k"), std::string("1"));
  ASSERT_EQ(root.GetChildren("a").size(), 2u);
  EXPECT_EQ(root.GetChildren("a")[1]->GetAttrValue("k"), std::string("3"));
  EXPECT_EQ(root.FindDescendant("d")->GetValue(), "deep") << "a child's subtree comes before the next child";
  EXPECT_EQ(root.GetChildValue("d"), std::string("late"));
  EXPECT_EQ(root.GetChildValue("x"), nullptr);
  EXPECT_EQ(root.GetChildAttrValue("b", "k"), std::string("2"));
  EXPECT_EQ(root.FindChildAttr("b", "none"), nullptr);
  // Valid indexes are 0 to 3 here; an index outside the range, negative ones included, yields
  // null.
  EXPECT_EQ(root.GetChild(4), nullptr);
  EXPECT_EQ(root.GetChild(-1), nullptr);
  EXPECT_EQ(root.GetAttr(0), nullptr);

  CXmlNode stranger;
  // Objects that do not belong to the node are refused with FALSE or null. Both `stranger` and
  // `loose` live on the stack, so these calls must not free them.
  EXPECT_FALSE(root.RemoveChild(&stranger));
  EXPECT_EQ(root.DetachChild(&stranger), nullptr);
  CXmlAttr loose("k", "v");
  EXPECT_FALSE(root.RemoveAttr(&loose));

  // DetachChild hands the node over to the caller, who must delete it; hence the unique_ptr.
  // RemoveChild returns only whether it succeeded.
  std::unique_ptr<CXmlNode> b(root.DetachChild(root.FindChild("b")));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_TRUE(root.RemoveChild(root.FindChild("d")));
  EXPECT_EQ(Describe(root), "r{a(k=1){d'deep'};a(k=3)}");

  // copying a branch into a node of that same branch reads the source before emptying the target
  CXmlNode* first = root.GetChild(0);
  // By now root is r with two a children, and the first of these takes over that name and copies
  // of both children. It keeps its place and its parent, so the pointer `first` stays valid.
  first->CopyBranch(root);
  EXPECT_EQ(Describe(root), "r{r{a(k=1){d'deep'};a(k=3)};a(k=3)}");
  EXPECT_EQ(first->GetParent(), &root);
  // The copy belongs to root, while the original remains with the unique_ptr.
  CXmlNode* copy = root.AppendChildCopy(*b);
  EXPECT_EQ(copy->GetParent(), &root);
  EXPECT_EQ(Describe(*copy), "b(k=2)");
  // CopyNode leaves the source's children behind: the source is r with two of them, and the copy
  // becomes a bare r that has also lost its own attribute k.
  copy->CopyNode(*root.GetChild(0));
  EXPECT_EQ(Describe(*copy), "r");
  root.Close();
  EXPECT_EQ(root.GetChildCount(), 0);
}

}  // namespace
