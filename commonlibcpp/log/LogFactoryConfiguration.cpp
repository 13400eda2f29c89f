// The configuration step of CLogFactory: reading, merging and applying the configuration texts.
#include "commonlibcpp/log/LogConfiguration.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/LoggerConfigurationReader.h"

namespace {

// Puts a newline between messages and none after the last. Callers take an empty errors as
// success, so the line passed in must hold text.
void AppendLine(CString& errors, const CString& line) {
  if (!errors.IsEmpty()) errors += "\n";
  errors += line;
}

// Ignores case, so the reader's record "root" and the "Root" used by the ancestor walk below name
// the same logger.
BOOL IsRootName(const char* name) { return CString(name).CompareNoCase("Root") == 0; }

// The layout of the record for a new appender; FALSE (with the error) when the appender must not be attached.
BOOL ApplyLayout(CLogFactory& factory, const CAppenderConfiguration& config, CAppenderSkeleton* appender,
                 CString& errors) {
  // Without a layout class the appender itself decides: one that needs no layout is accepted bare,
  // one that needs it is refused.
  if (config.layoutClass.IsEmpty()) {
    CString ignored;
    if (!appender->RequiresLayout(CLoggingEvent(), ignored)) return TRUE;
    AppendLine(errors, FormatString("Unable to find a layout for appender '%s'", config.name.GetString()));
    return FALSE;
  }
  CLayoutSkeleton* layout = factory.CreateLayout(config.layoutClass);
  if (!layout) {
    AppendLine(errors, FormatString("Unable to add layout '%s' for appender '%s' in factory (%s).",
                                    config.layoutClass.GetString(), config.name.GetString(),
                                    factory.GetLastErrorText().GetString()));
    return FALSE;
  }
  // An unrecognized param is reported but does not stop the layout from being used: the result is
  // still TRUE, while the text in errors makes the whole load return FALSE.
  for (const CNodeParam& param : config.layoutParams) {
    if (layout->SetParam(param.name, param.value)) continue;
    AppendLine(errors, FormatString("Unrecognized param '%s' for layout '%s'.", param.name.GetString(),
                                    layout->GetClassName()));
  }
  appender->SetLayout(layout);
  return TRUE;
}

// Adds one referenced appender to the list: the listed one as it is, else a new one made from its record.
void CollectAppender(CLogFactory& factory, CLoggerConfigurationReader& reader, CLogger::AppenderList& appenders,
                     const CString& ref, CString& errors) {
  // A listed appender wins over its record: the configured threshold, params and layout are not
  // applied to it here, even when a later load brings changed values.
  if (CAppenderSkeleton* listed = factory.FindAppender(ref)) {
    appenders.push_back(listed);
    return;
  }
  CAppenderConfiguration* config = reader.FindAppenderConfiguration(ref);
  if (!config) {
    AppendLine(errors, FormatString("Unable to find '%s' appender configuration", ref.GetString()));
    return;
  }
  CAppenderSkeleton* appender = factory.CreateAppender(config->className, config->name, config->threshold);
  if (!appender) {
    AppendLine(errors, FormatString("Unable to add appender '%s' in factory (%s).", config->name.GetString(),
                                    factory.GetLastErrorText().GetString()));
    return;
  }
  for (const CNodeParam& param : config->appenderParams) {
    if (appender->SetParam(param.name, param.value)) continue;
    AppendLine(errors, FormatString("Unrecognized param '%s' for appender [class:%s]:%s.", param.name.GetString(),
                                    appender->GetClassName(), appender->GetName().GetString()));
  }
  if (ApplyLayout(factory, *config, appender, errors)) appenders.push_back(appender);
}

// The configured appenders of a category and, while additivity holds, of its ancestors, in that order.
BOOL CollectAppenders(CLogFactory& factory, CLoggerConfigurationReader& reader, const char* category,
                      CLogger::AppenderList& appenders, CString& errors) {
  // Emptied on entry, which is why the recursion below hands in a text of its own: passing errors
  // itself would wipe the messages gathered for this category.
  errors.Empty();
  BOOL additivity = TRUE;
  // A category without a record adds no appenders and keeps additivity TRUE, so the walk passes
  // through it to the next ancestor.
  if (CLoggerConfiguration* record = reader.FindLoggerConfiguration(category)) {
    additivity = record->additivity;
    for (const CString& ref : record->appenderRefs) CollectAppender(factory, reader, appenders, ref, errors);
  }
  // If a category refers to X, its parent has no record and the root refers to Y, the list becomes
  // X, Y; with additivity off in the category it is X alone. An appender referred to at two levels
  // is listed twice. The root ends the walk whatever its additivity.
  if (!IsRootName(category) && additivity) {
    CString parent = GetParentCategory(category);
    CString parentErrors;
    if (!CollectAppenders(factory, reader, parent.IsEmpty() ? CString("Root") : parent, appenders, parentErrors)) {
      AppendLine(errors, parentErrors);
    }
  }
  return errors.IsEmpty();
}

}  // namespace

BOOL CLogFactory::LoadConfiguration(const char* programName, const char* builtInText, CString& errors, BOOL search,
                                    const char* explicitFile) {
  CString fileText = FindLogConfigurationText(search, explicitFile);
  return LoadXmlConfiguration(programName, builtInText, errors, fileText);
}

BOOL CLogFactory::LoadXmlConfiguration(const char* programName, const char* builtInText, CString& errors,
                                       const char* fileText) {
  errors.Empty();
  CLoggerConfigurationReader reader;
  // A failure here ends the load before any logger is touched, whereas a failure of the second
  // text is only recorded and the setup goes on with what the reader holds.
  if (!reader.Read(builtInText ? builtInText : g_defaultLogConfiguration)) {
    errors.Format("unable to load configuration [XMLStream1] (%s)", reader.GetLastError().GetString());
    return FALSE;
  }
  // Read second so that its values win: a category at INFO in the first text and DEBUG in this one
  // ends at DEBUG.
  if (fileText && *fileText && !reader.Read(fileText)) {
    AppendLine(errors, FormatString("unable to load configuration [XMLStream2] (%s)", reader.GetLastError().GetString()));
  }
  CString listing;
  reader.Describe(listing);
  SetConfigurationText(listing);
  DumpLogConfiguration(programName, listing);
  // The messages below quote the factory's last error text, so one left from earlier work must not
  // show up in them.
  ClearLastErrorText();
  for (const CLoggerConfiguration& record : reader.GetLoggers()) {
    CString attachErrors;
    BOOL attached;
    if (IsRootName(record.name)) {
      GetRoot()->SetLevel(record.level);
      GetRoot()->SetAdditivity(record.additivity);
      attached = AttachAppenders(reader, GetRoot(), "Root", attachErrors);
    } else {
      CLogger* logger = AddLogger(record.name, record.level, record.additivity);
      attached = AttachAppenders(reader, logger, record.name, attachErrors);
    }
    if (!attached) AppendLine(errors, attachErrors);
  }
  // FALSE does not mean that nothing was applied: after one bad param or reference the loggers are
  // still set up with the rest.
  return errors.IsEmpty();
}

BOOL CLogFactory::AttachAppenders(CLoggerConfigurationReader& reader, CLogger* logger, const char* category,
                                  CString& errors) {
  CLogger::AppenderList appenders;
  BOOL collected = CollectAppenders(*this, reader, category, appenders, errors);
  // Done even when some appenders failed, so the logger gets those that worked. The list is
  // replaced, not extended, so loading again does not double it.
  logger->SetAppenders(std::move(appenders));
  return collected;
}
