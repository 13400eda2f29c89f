// The command-line parser of the programs: declared options (with aliases, help texts and whether each
// takes a value) and positional parameters, one parse, then the getters and the usage text. It never
// prints or exits: a failed parse leaves its reason in errorText for the caller.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CProgramOption {
 public:
  CProgramOption() = default;
  CProgramOption(const char* name, const char* help, BOOL takesValue, BOOL caseSensitive);

  // The name designates this option: the name (exactly, or without case unless caseSensitive) or an
  // alias (always without case).
  bool Matches(const char* text) const;

  BOOL isSet = FALSE;
  CString help;
  CString name;
  CStringArray aliases;
  CStringArray values;
  BOOL takesValue = FALSE;
  BOOL caseSensitive = FALSE;
  BOOL repeatable = FALSE;
  int count = 0;
};

class CProgramParameter {
 public:
  CString name;
  CString value;
  CString help;
  bool optional = false;
};

class CommandLineParser {
 public:
  CommandLineParser();

  int AddOption(const char* name, const char* help, BOOL takesValue, BOOL caseSensitive,
                const char* alias1 = nullptr, const char* alias2 = nullptr, const char* alias3 = nullptr,
                const char* alias4 = nullptr, const char* alias5 = nullptr);
  void AddParameter(const char* name, const char* help, bool optional);

  // The arguments after the program name. FALSE with errorText set at the first refusal.
  BOOL Parse(int count, const char* const* arguments);

  int FindOption(const char* name) const;
  BOOL IsOptionSet(const char* name) const;
  CString GetOptionValue(const char* name) const;
  // TRUE for a first value of "yes" (any case) or exactly "1".
  BOOL GetOptionFlag(const char* name) const;
  CString GetParameterValue(const char* name) const;

  // "<program>[ [Options]] <parameter> ... [Options]": the synopsis Usage shows when given none.
  CString GetCommandSummary(const char* programName) const;
  CString Usage(const char* synopsis = nullptr, const char* header = nullptr, const char* example = nullptr) const;

  // The two steps of a parse: accept the pending option, store one positional argument.
  BOOL FlushOption();
  BOOL FlushParameter(const char* argument);

  BOOL stopAtFirstParameter = FALSE;
  // "--name" (any two of '-' and '/' before a name) names an option as "-name" does, so that "--help" is
  // help and "--bogus" is refused; only the pair alone ends options.
  BOOL twoDashOptions = FALSE;
  CArray<CProgramParameter> parameters;
  CArray<CProgramOption> options;
  CString trailer;
  CString errorText;

 private:

  int m_pending = -1;
  bool m_optionsEnded = false;
};
