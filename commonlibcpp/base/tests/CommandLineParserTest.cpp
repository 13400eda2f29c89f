/*
 * Runs short argument lists through the command line parser and checks the result, the error text
 * and the state it leaves behind. Most tests use one small parser type that declares its options
 * in its constructor, so each object starts from the same declarations and is parsed at most once.
 * Tables pair the arguments with the expected error, and an empty error stands for success. The
 * remaining tests cover aliases, yes/no values, positional parameters and the generated usage
 * text.
 */
#include "commonlibcpp/base/CommandLineParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The options of a small installer-like program: a flag with an alias, a value option, a help option.
struct Declared : CommandLineParser {
  Declared() {
    // The two BOOL arguments say whether the option takes a value and whether its name must match
    // in case. The last argument is an alias.
    AddOption("uninstall", "Uninstall it", FALSE, FALSE, "u");
    AddOption("InstallerMode", "Installer mode", TRUE, FALSE);
    // The case rule covers the name alone: "-EXACT" is refused, while "-EX" still reaches the
    // alias "ex".
    AddOption("Exact", "Case matters", FALSE, TRUE, "ex");
    // An empty description keeps the option out of the usage text, yet the parser accepts it.
    AddOption("hidden", "", FALSE, FALSE);
  }
  // No program name is expected in front: element 0 is already the first argument to parse.
  BOOL Run(std::vector<const char*> arguments) {
    return Parse(static_cast<int>(arguments.size()), arguments.data());
  }
};

struct ParseCase {
  std::vector<const char*> arguments;
  const char* error;  // empty: the parse succeeds
};

TEST(CommandLineParser, ParsesOrRefusesWithTheReason) {
  // Declared has no parameters, so a word that no option consumes is one argument too many, like
  // "Yes" after the plain flag "-u". "--" and "/-" both end the options, which turns the "-x"
  // after them into such a word. "-u -uninstall" fails because alias and name set the same option.
  const ParseCase cases[] = {
      {{"-InstallerMode"}, "missing value for option 'InstallerMode'"},
      {{"/U"}, ""},
      {{"/uninstall", "-InstallerMode", "No"}, ""},
      {{"--", "-x"}, "too many arguments '-x'"},
      {{"/-", "-x"}, "too many arguments '-x'"},
      {{"-"}, "unknown option ''"},
      {{"/nope"}, "unknown option 'nope'"},
      {{"-EXACT"}, "unknown option 'EXACT'"},
      {{"-EX"}, ""},
      {{"-u", "-uninstall"}, "option 'uninstall' already set on command line"},
      {{"-u", "Yes"}, "too many arguments 'Yes'"},
      {{"-hidden"}, ""},
  };
  for (const ParseCase& c : cases) {
    Declared parser;
    std::string joined;
    for (const char* a : c.arguments) joined += std::string(a) + " ";
    // For an empty error text, error[0] is the terminating zero, so the row expects TRUE.
    EXPECT_EQ(parser.Run(c.arguments), c.error[0] ? FALSE : TRUE) << joined;
    EXPECT_EQ(parser.errorText, c.error) << joined;
  }
}

// Without the switch "--help" ends options and is dropped; with it, two dashes name an option too.
TEST(CommandLineParser, TwoDashOptions) {
  // With the switch on, a second dash or slash belongs to the prefix in any mix, so "//U" and
  // "-/installermode" are both found. "---" leaves the name "-", and a bare "--" still ends the
  // options.
  const ParseCase cases[] = {
      {{"--uninstall"}, ""},
      {{"//U", "-/installermode", "No"}, ""},
      {{"--bogus-option"}, "unknown option 'bogus-option'"},
      {{"---"}, "unknown option '-'"},
      {{"--", "-x"}, "too many arguments '-x'"},
      {{"-InstallerMode", "--No"}, ""},
  };
  for (const ParseCase& c : cases) {
    Declared parser;
    // Has to come before Run, since it changes how an argument is split into prefix and name.
    parser.twoDashOptions = TRUE;
    EXPECT_EQ(parser.Run(c.arguments), c.error[0] ? FALSE : TRUE) << c.arguments[0];
    EXPECT_EQ(parser.errorText, c.error) << c.arguments[0];
  }
  Declared parser;
  parser.twoDashOptions = TRUE;
  ASSERT_TRUE(parser.Run({"--u", "-InstallerMode", "--No"}));
  EXPECT_TRUE(parser.IsOptionSet("uninstall"));
  EXPECT_EQ(parser.GetOptionValue("InstallerMode"), "--No");
  Declared classic;
  ASSERT_TRUE(classic.Run({"--bogus-option"}));
  EXPECT_FALSE(classic.IsOptionSet("uninstall"));
}

TEST(CommandLineParser, ValuesAliasesAndFlags) {
  Declared parser;
  ASSERT_TRUE(parser.Run({"/U", "-installermode", "-Yes"}));
  EXPECT_TRUE(parser.IsOptionSet("uninstall"));
  EXPECT_TRUE(parser.IsOptionSet("U"));
  // The alias counts on the option it belongs to: "uninstall" is declared first, so it has index
  // 0.
  EXPECT_EQ(parser.options[0].count, 1);
  // A value-taking option takes the next argument even when it begins with '-'.
  EXPECT_EQ(parser.GetOptionValue("InstallerMode"), "-Yes");
  // Asking for an undeclared name is no error: the lookups give FALSE, -1 and an empty string.
  EXPECT_FALSE(parser.IsOptionSet("nothing"));
  EXPECT_EQ(parser.FindOption("nothing"), -1);
  EXPECT_EQ(parser.GetOptionValue("nothing"), "");

  // "1" counts as true but "01" does not, so the text is compared as a whole and not read as a
  // number.
  const struct {
    const char* value;
    BOOL flag;
  } flags[] = {{"Yes", TRUE}, {"YES", TRUE}, {"1", TRUE}, {"true", FALSE}, {"on", FALSE}, {"No", FALSE}, {"01", FALSE}};
  for (const auto& f : flags) {
    Declared p;
    ASSERT_TRUE(p.Run({"-InstallerMode", f.value}));
    EXPECT_EQ(p.GetOptionFlag("installermode"), f.flag) << f.value;
  }
  // The option is set but carries no value text, so its presence has to be asked with IsOptionSet.
  EXPECT_FALSE(parser.GetOptionFlag("uninstall"));
}

TEST(CommandLineParser, ParametersFillInOrder) {
  CommandLineParser parser;
  parser.AddOption("v", "verbose", FALSE, FALSE);
  // The last argument makes a parameter optional: a missing "target" is accepted, a missing
  // "source" is refused.
  parser.AddParameter("source", "the source", false);
  parser.AddParameter("target", "the target", true);
  const char* empty[] = {"", "a"};
  ASSERT_TRUE(parser.Parse(2, empty));
  // An empty argument leaves the parameter unfilled: the next one fills it.
  EXPECT_EQ(parser.GetParameterValue("SOURCE"), "a");
  EXPECT_EQ(parser.GetParameterValue("target"), "");

  CommandLineParser required;
  required.AddParameter("source", "the source", false);
  // With a count of 0 there is nothing to read, so a null array is enough to reach the check for
  // required parameters.
  EXPECT_FALSE(required.Parse(0, nullptr));
  EXPECT_EQ(required.errorText, "missing argument 'source'");

  CommandLineParser afterFlag;
  afterFlag.AddOption("v", "verbose", FALSE, FALSE);
  afterFlag.AddParameter("source", "the source", false);
  const char* flagThenWord[] = {"-v", "file"};
  ASSERT_TRUE(afterFlag.Parse(2, flagThenWord));
  EXPECT_TRUE(afterFlag.IsOptionSet("v"));
  EXPECT_EQ(afterFlag.GetParameterValue("source"), "file");
}

TEST(CommandLineParser, UsageTextRows) {
  Declared parser;
  parser.AddParameter("source", "the source", false);
  parser.AddParameter("target", "the target", true);
  // The usage text comes from the declarations alone, with no parse before it. Null as the first
  // argument asks for the generated summary; a given text replaces it. A name too long for its
  // column, like "-InstallerMode <value>", is not cut but pushes its colon to the right.
  EXPECT_EQ(parser.Usage(nullptr, "Header", "prog -u").str(),
            "Header\n"
            "Usage: base_tests [Options] source target [Options]\n"
            "where arguments are:\n"
            "     source               : the source\n"
            "     target               : the target\n"
            "where options are:\n"
            "    -uninstall            : Uninstall it\n"
            "    -InstallerMode <value> : Installer mode\n"
            "    -Exact                : Case matters\n"
            "\r\n"
            "\nEx:\nprog -u");
  EXPECT_EQ(parser.GetCommandSummary("-apt").str(), "-apt [Options] source target [Options]");
  CommandLineParser bare;
  // Without options or parameters only the name and one trailing space remain.
  EXPECT_EQ(bare.GetCommandSummary("-apt").str(), "-apt ");
  EXPECT_EQ(bare.Usage().str(), "Usage: base_tests \n\r\n");
  EXPECT_EQ(bare.Usage("given").str(), "Usage: given\n\r\n");
}

}  // namespace
