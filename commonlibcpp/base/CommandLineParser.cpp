/*
 * Works one option behind the arguments: Parse looks an option up, keeps its index in m_pending,
 * and settles it in FlushOption once its value, the next option, a positional argument or the end
 * arrives. Positional arguments go to FlushParameter, which fills the declared slots in order.
 * Options and parameters must therefore be declared before Parse, and the getters read what it
 * left in those declarations. The first refusal stops the parse with its reason in errorText.
 */
#include "commonlibcpp/base/CommandLineParser.h"

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/Logger.h"

namespace {

CLogger* s_log = nullptr;

// '/' counts as well as '-', so a positional path such as /tmp/x is looked up as option "tmp/x"
// unless the options have already ended.
bool StartsOption(const char* argument) { return argument[0] == '-' || argument[0] == '/'; }

}  // namespace

CProgramOption::CProgramOption(const char* name, const char* help, BOOL takesValue, BOOL caseSensitive)
    : help(help), name(name), takesValue(takesValue), caseSensitive(caseSensitive) {}

bool CProgramOption::Matches(const char* text) const {
  if (name == text || (!caseSensitive && name.CompareNoCase(text) == 0)) return true;
  for (const CString& alias : aliases) {
    if (alias.CompareNoCase(text) == 0) return true;
  }
  return false;
}

CommandLineParser::CommandLineParser() {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.common.CommandLineParser");
}

// Returns the index in options, through which the caller can set fields that have no argument
// here, such as repeatable.
int CommandLineParser::AddOption(const char* name, const char* help, BOOL takesValue, BOOL caseSensitive,
                                 const char* alias1, const char* alias2, const char* alias3,
                                 const char* alias4, const char* alias5) {
  CProgramOption option(name, help, takesValue, caseSensitive);
  for (const char* alias : {alias1, alias2, alias3, alias4, alias5}) {
    if (alias) option.aliases.Add(alias);
  }
  return static_cast<int>(options.Add(option));
}

void CommandLineParser::AddParameter(const char* name, const char* help, bool optional) {
  CProgramParameter parameter;
  parameter.name = name;
  parameter.help = help;
  parameter.optional = optional;
  parameters.Add(parameter);
}

BOOL CommandLineParser::Parse(int count, const char* const* arguments) {
  LOG_IF_ENABLED(s_log, PRIORITY_DEBUG, "Parsing command line (%d arguments)...", count);
  // Only the parse state is reset. Values and isSet marks of an earlier parse stay, so one object
  // serves one parse.
  errorText.Empty();
  m_pending = -1;
  m_optionsEnded = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    LOG_IF_ENABLED(s_log, PRIORITY_DEBUG, " CLP:arg:%s", argument);
    // A pending option that needs a value takes the next argument whatever it looks like: after
    // such an option, "-5" is its value.
    bool valuePending = m_pending >= 0 && options[m_pending].takesValue;
    if (!m_optionsEnded && StartsOption(argument) && !valuePending) {
      if (m_pending >= 0 && !FlushOption()) return FALSE;
      const char* name = argument + 1;
      if (StartsOption(name)) {
        // Without twoDashOptions, "--help" ends the options just as "--" does and is itself
        // dropped; with it, "--help" goes on as the name "help".
        if (!twoDashOptions || name[1] == '\0') {
          m_optionsEnded = true;
          continue;
        }
        ++name;
      }
      m_pending = FindOption(name);
      if (m_pending < 0) {
        errorText.Format("unknown option '%s'", name);
        if (s_log) s_log->Error(errorText);
        return FALSE;
      }
    } else if (m_pending < 0) {
      if (!FlushParameter(argument)) return FALSE;
    } else if (valuePending) {
      options[m_pending].values.Add(argument);
      if (!FlushOption()) return FALSE;
    } else {
      if (!FlushOption() || !FlushParameter(argument)) return FALSE;
    }
  }
  // Nothing has settled an option that came last, so a missing final value is found here.
  if (m_pending >= 0 && !FlushOption()) return FALSE;
  for (const CProgramParameter& parameter : parameters) {
    if (parameter.value.IsEmpty() && !parameter.optional) {
      errorText.Format("missing argument '%s'", parameter.name.GetString());
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CommandLineParser::FlushOption() {
  CProgramOption& option = options[m_pending];
  LOG_IF_ENABLED(s_log, PRIORITY_TRACE, "Flushing option '%s'...", option.name.GetString());
  if (option.isSet && !option.repeatable) {
    errorText.Format("option '%s' already set on command line", option.name.GetString());
    return FALSE;
  }
  if (option.takesValue && option.values.IsEmpty()) {
    errorText.Format("missing value for option '%s'", option.name.GetString());
    return FALSE;
  }
  option.isSet = TRUE;
  ++option.count;
  m_pending = -1;
  return TRUE;
}

BOOL CommandLineParser::FlushParameter(const char* argument) {
  // This counts from the next argument on: after a positional "run", "-v" is stored as a
  // positional argument too.
  if (stopAtFirstParameter) m_optionsEnded = true;
  LOG_IF_ENABLED(s_log, PRIORITY_TRACE, "Flushing parameter '%s'...", argument);
  // An empty value marks a free slot, so an empty argument leaves its slot to the next one.
  // Optional parameters belong after the required ones, since a single argument goes to whichever
  // was declared first.
  for (CProgramParameter& parameter : parameters) {
    if (parameter.value.IsEmpty()) {
      parameter.value = argument;
      return TRUE;
    }
  }
  errorText.Format("too many arguments '%s'", argument);
  return FALSE;
}

int CommandLineParser::FindOption(const char* name) const {
  for (INT_PTR i = 0; i < options.GetSize(); ++i) {
    if (options[i].Matches(name)) return static_cast<int>(i);
  }
  return -1;
}

BOOL CommandLineParser::IsOptionSet(const char* name) const {
  int index = FindOption(name);
  return index >= 0 ? options[index].isSet : FALSE;
}

CString CommandLineParser::GetOptionValue(const char* name) const {
  int index = FindOption(name);
  if (index < 0 || options[index].values.IsEmpty()) return CString();
  return options[index].values[0];
}

// An option declared without a value gives FALSE here even when it was on the command line;
// IsOptionSet answers for those.
BOOL CommandLineParser::GetOptionFlag(const char* name) const {
  CString value = GetOptionValue(name);
  return value.CompareNoCase("yes") == 0 || value == "1" ? TRUE : FALSE;
}

CString CommandLineParser::GetParameterValue(const char* name) const {
  for (const CProgramParameter& parameter : parameters) {
    if (parameter.name.CompareNoCase(name) == 0) return parameter.value;
  }
  return CString();
}

CString CommandLineParser::GetCommandSummary(const char* programName) const {
  CString synopsis;
  synopsis.Format("%s%s ", programName, options.IsEmpty() ? "" : " [Options]");
  for (const CProgramParameter& parameter : parameters) synopsis.AppendFormat("%s ", parameter.name.GetString());
  if (!options.IsEmpty() && !parameters.IsEmpty()) synopsis += "[Options]";
  return synopsis;
}

CString CommandLineParser::Usage(const char* synopsis, const char* header, const char* example) const {
  CString text;
  if (header) text.AppendFormat("%s\n", header);
  // The temporary summary lives until the end of this statement, so its pointer holds for the
  // whole call.
  text.AppendFormat("Usage: %s\n", synopsis ? synopsis : GetCommandSummary(GetProgramName()).GetString());
  if (!parameters.IsEmpty()) {
    text += "where arguments are:\n";
    for (const CProgramParameter& parameter : parameters) {
      text.AppendFormat("     %-20s : %s\n", parameter.name.GetString(), parameter.help.GetString());
    }
  }
  if (!options.IsEmpty()) {
    text += "where options are:\n";
    for (const CProgramOption& option : options) {
      // An option with no help text still parses but stays out of the usage.
      if (option.help.IsEmpty()) continue;
      CString shown = option.name;
      if (option.takesValue) shown.Format("%s <value>", option.name.GetString());
      text.AppendFormat("    -%-20s : %s\n", shown.GetString(), option.help.GetString());
    }
  }
  text += trailer;
  text += "\r\n";
  if (example) text.AppendFormat("\nEx:\n%s", example);
  return text;
}
