// Formats events by a conversion pattern such as "%d [%-5p] [%t]-[%c{1}] %m%n".
//   %c{n} category (its last n parts)  %d{date pattern}  %m message  %n CR LF  %N LF  %p priority
//   %r elapsed ms  %t thread  %a appender  %b appender class  %M program  %O computer  %u user  %R nothing
//   "-w" aligns left in w columns, "w" right; "%%" is "%"; "\n" is CR LF, "\N" LF, "\\" a backslash.
#pragma once

#include <vector>

#include "commonlibcpp/log/LayoutSkeleton.h"

class CPatternLayout : public CLayoutSkeleton {
 public:
  CPatternLayout();
  explicit CPatternLayout(const char* pattern);

  const char* GetClassName() const override { return "PatternLayout"; }
  // "ConversionPattern".
  BOOL SetParam(const char* name, const char* value) override;
  CString GetParam(const char* name) const override;
  // FALSE for a malformed pattern: a "{" without "}", a "%" without its letter, an unknown letter.
  BOOL Format(const CLoggingEvent& event, CString& text) override;

 private:
  // One piece of the pattern: literal text, or a conversion with its alignment and option.
  struct Piece {
    char letter = 0;
    bool leftAlign = false;
    int width = 0;
    bool hasOption = false;
    // Literal text, or the option text.
    CString text;
    // The option read as a number (%c).
    int number = 0;
  };

  // The pattern is read once into pieces; Format only walks them.
  void Compile();
  BOOL ReadConversion(int& at);
  static void AppendField(CString& out, const Piece& piece, const CLoggingEvent& event);

  CString m_pattern;
  std::vector<Piece> m_pieces;
  BOOL m_valid = TRUE;
};
