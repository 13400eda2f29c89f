// Parses arbitrary text as an element and as a document, writes both back and parses the output again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonlibcpp/log/XmlNode.h"

namespace {

class FuzzDocument : public CXmlNode {
 public:
  FuzzDocument() { MakeDocument(&options); }
  CXmlParseOptions options;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CXmlParseOptions options;
  options.force = size > 0 && data[0] & 1;
  options.trim = size > 0 && data[0] & 2;
  CXmlNode node;
  if (node.Load(text.c_str(), options)) {
    CString xml = node.GetXML();
    CXmlParseOptions again;
    CXmlNode reread;
    reread.Load(xml.GetString(), again);
    node.GetText();
  }
  FuzzDocument doc;
  if (doc.LoadChild(text.c_str())) {
    CXmlNode copy;
    copy.CopyBranch(doc);
    copy.GetXML();
    doc.GetText();
  }
  return 0;
}
