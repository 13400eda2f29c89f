/*
 * Turns one or more XML texts into a merged set of logger and appender records. Each Read parses a
 * text, optionally drops the records held so far, and merges the root, the categories and the
 * appenders into them by name, ignoring case. Later texts therefore override or extend earlier
 * ones, and the order of the Read calls matters. Loggers refer to appenders by name only, and
 * nothing here checks that such a name exists; that shows when the factory looks the records up.
 * Describe lists the merged result.
 */
#include "commonlibcpp/log/LoggerConfigurationReader.h"

namespace {

// A missing attribute arrives as null and matches no keyword, so each caller's test falls to its
// default: active, not replacing, additive.
BOOL IsKeyword(const char* value, const char* keyword) { return value && CString(value).CompareNoCase(keyword) == 0; }

// The priority of the first "priority" child, or the default when there is none or it names none.
int ReadPriority(const CXmlNode& node, int defaultPriority) {
  int priority = ParsePriority(node.GetChildAttrValue("priority", "value"));
  return priority == PRIORITY_UNDEFINED ? defaultPriority : priority;
}

void ReadParams(const CXmlNode& node, CNodeParamArray& params) {
  for (CXmlNode* param : node.GetChildren("param")) {
    const char* name = param->GetAttrValue("name");
    const char* value = param->GetAttrValue("value");
    // A param without a name or a value is skipped silently; repeated names are all kept, in the
    // order they are read.
    if (name && value) params.Add(CNodeParam{name, value});
  }
}

CLoggerConfiguration ReadLogger(const CXmlNode& node, const CString& name, BOOL additivity) {
  CLoggerConfiguration record;
  record.name = name;
  // A logger without a usable priority gets INFO, and MergeLogger copies that over an earlier
  // level. A text that names a logger again just to add an appender must therefore repeat its
  // priority.
  record.level = ReadPriority(node, PRIORITY_INFO);
  record.additivity = additivity;
  for (CXmlNode* ref : node.GetChildren("appender-ref")) {
    if (const char* target = ref->GetAttrValue("ref")) record.appenderRefs.Add(target);
  }
  return record;
}

template <class Array>
auto* FindByName(Array& records, const char* name) {
  // Returns a pointer to the record in the array, not to a copy, so the merge methods can change
  // the record through it.
  for (auto& record : records) {
    if (record.name.CompareNoCase(name) == 0) return &record;
  }
  // The cast gives null the element's pointer type, since both returns of an auto function must
  // have the same type.
  return static_cast<decltype(&*records.begin())>(nullptr);
}

void DescribeParams(CString& out, const char* format, const CNodeParamArray& params) {
  for (const CNodeParam& param : params) out.AppendFormat(format, param.name.GetString(), param.value.GetString());
}

}  // namespace

BOOL CLoggerConfigurationReader::Read(const char* xml) {
  // A fresh error state for every text, so that an earlier failure does not mask this one.
  CXmlParseOptions options = CXmlParseOptions::Default();
  options.errorOccurred = false;
  options.errorPosition = nullptr;
  options.errorCode = 0;
  options.errorText.Empty();
  if (!m_root.Load(xml, options)) {
    m_lastError.Format("Load XML file stream:%s", options.errorText.GetString());
    return FALSE;
  }
  // Tested before replace and before the search for the root: an inactive text changes no records,
  // needs no root element and counts as read successfully.
  if (IsKeyword(m_root.GetAttrValue("active"), "false")) return TRUE;
  // Must come before the records of this text are merged, or they would be dropped along with the
  // old ones.
  if (IsKeyword(m_root.GetAttrValue("replace"), "true")) {
    m_loggers.RemoveAll();
    m_appenders.RemoveAll();
  }
  if (!ReadRoot()) return FALSE;
  ReadCategories();
  ReadAppenders();
  return TRUE;
}

BOOL CLoggerConfigurationReader::ReadRoot() {
  std::vector<CXmlNode*> roots = m_root.GetChildren("root");
  if (roots.empty()) {
    m_lastError = "unable to find root configuration in XML stream";
    return FALSE;
  }
  if (roots.size() > 1) {
    m_lastError = "more than one root configuration defined in XML stream";
    return FALSE;
  }
  // The root has no ancestors, so its additivity is fixed at FALSE and an attribute in the text is
  // not looked at.
  MergeLogger(ReadLogger(*roots[0], "root", FALSE));
  return TRUE;
}

void CLoggerConfigurationReader::ReadCategories() {
  for (CXmlNode* category : m_root.GetChildren("category")) {
    // Only "false", in any case, turns additivity off; any other value leaves it on.
    BOOL additivity = !IsKeyword(category->GetAttrValue("additivity"), "false");
    MergeLogger(ReadLogger(*category, category->GetAttrValue("name"), additivity));
  }
}

void CLoggerConfigurationReader::ReadAppenders() {
  for (CXmlNode* appender : m_root.GetChildren("appender")) {
    CAppenderConfiguration record;
    record.name = appender->GetAttrValue("name");
    record.className = appender->GetAttrValue("class");
    // Without a usable priority the threshold is NOTSET here, not the INFO that loggers get.
    record.threshold = ReadPriority(*appender, PRIORITY_NOTSET);
    if (CXmlNode* layout = appender->FindChild("layout")) {
      record.layoutClass = layout->GetAttrValue("class");
      ReadParams(*layout, record.layoutParams);
    }
    ReadParams(*appender, record.appenderParams);
    MergeAppender(record);
  }
}

void CLoggerConfigurationReader::MergeLogger(const CLoggerConfiguration& record) {
  CLoggerConfiguration* existing = FindLoggerConfiguration(record.name);
  if (!existing) {
    m_loggers.Add(record);
    return;
  }
  existing->level = record.level;
  existing->additivity = record.additivity;
  // References are united, not replaced: A, B merged with b, C gives A, B, C. A later text can add
  // an appender to a logger but can't remove one, unless it replaces everything.
  for (const CString& ref : record.appenderRefs) {
    bool held = false;
    for (const CString& old : existing->appenderRefs) held = held || old.CompareNoCase(ref) == 0;
    if (!held) existing->appenderRefs.Add(ref);
  }
}

void CLoggerConfigurationReader::MergeAppender(const CAppenderConfiguration& record) {
  CAppenderConfiguration* existing = FindAppenderConfiguration(record.name);
  if (!existing) {
    m_appenders.Add(record);
    return;
  }
  // Class, threshold and layout class are overwritten even by empty or default values, so a text
  // that names an appender again must state them again.
  existing->className = record.className;
  existing->threshold = record.threshold;
  existing->layoutClass = record.layoutClass;
  // Params are appended without a search for the same name. The factory passes them to SetParam in
  // this order, so a later text's value is set after the earlier one.
  existing->layoutParams.Append(record.layoutParams);
  existing->appenderParams.Append(record.appenderParams);
}

CLoggerConfiguration* CLoggerConfigurationReader::FindLoggerConfiguration(const char* name) {
  return FindByName(m_loggers, name);
}

CAppenderConfiguration* CLoggerConfigurationReader::FindAppenderConfiguration(const char* name) {
  return FindByName(m_appenders, name);
}

void CLoggerConfigurationReader::Describe(CString& out) const {
  // Format starts the text afresh and the calls below append. The listing shows the records as
  // configured, whether or not the appenders can be created later.
  out.Format("Loggers(%u):\r\n-----------\r\n", static_cast<unsigned>(m_loggers.GetSize()));
  for (const CLoggerConfiguration& logger : m_loggers) {
    out.AppendFormat("Logger: %s, threshold:%s, additivity:%s\r\n", logger.name.GetString(),
                     GetPriorityName(logger.level), logger.additivity ? "yes" : "no");
    for (const CString& ref : logger.appenderRefs) out.AppendFormat("      appender-ref: %s\r\n", ref.GetString());
  }
  out.AppendFormat("Appenders(%u):\r\n-------------\r\n", static_cast<unsigned>(m_appenders.GetSize()));
  for (const CAppenderConfiguration& appender : m_appenders) {
    out.AppendFormat("Appender name: %s, class:%s, threshold:%s, layout:%s\r\n", appender.name.GetString(),
                     appender.className.GetString(), GetPriorityName(appender.threshold),
                     appender.layoutClass.IsEmpty() ? "[NoLayout]" : appender.layoutClass.GetString());
    // DescribeParams passes the name and then the value, so a format given to it needs exactly two
    // string conversions in that order.
    DescribeParams(out, "   appender-param: %-20s value:%s\r\n", appender.appenderParams);
    DescribeParams(out, "   layout-param  : %-20s value:%s\r\n", appender.layoutParams);
  }
}
