/*
 * Builds the page in three steps that have to run in order: Header opens the document and the
 * table, Format adds a row for an event, and Footer closes the table and the body. Header and
 * Footer replace the caller's text, while Format appends to it. The helpers turn text into HTML,
 * choose a colour for a level and word the session lines. The title is the only state kept between
 * calls, and Header alone puts it on the page.
 */
#include "commonlibcpp/log/HTMLLayout.h"

#include "commonlibcpp/log/DateFormat.h"

namespace {

const char kDefaultTitle[] = "Log4Cpp logging report";

const char kStyleRules[] =
    "body,table,td,div {font-family:Verdana, Arial, sans-serif; font-size:10pt; background-color:#ece9d8;  }\n"
    "a:link {color:#4040C0; text-decoration:underline;  }\n"
    "a:visited {color:#4040C0; text-decoration:underline;  }\n"
    "a:hover {color:#C0C000; text-decoration:underline;  }\n"
    "table {border-collapse:collapse; border-color:#C0C0C0; border:solid 1 px;  }\n"
    "th {font-size:12pt; color:#3232a0; background-color:#f2f3f4; border:solid 1px; padding:2 px; "
    "margin-left:4 px; margin-top:2 px; margin-bottom:2 px;  }\n"
    "td {border:solid 1px; padding:2 px; margin-left:4 px; margin-top:2 px; margin-bottom:2 px;  }\n";

// Page text must not turn log content into markup.
CString Escape(const CString& text) {
  CString out;
  // One pass over the input, so the "&" of an entity just written is not escaped again: "a<b"
  // gives "a&lt;b".
  for (char ch : text.str()) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

// The double quotes belong to the returned text, because Format puts it directly after "color=". A
// priority without a case, such as PRIORITY_INFO, is black.
const char* PriorityColour(int priority) {
  switch (priority) {
    case PRIORITY_FATAL: return "\"Magenta\"";
    case PRIORITY_ERROR: return "\"Red\"";
    case PRIORITY_WARN: return "\"Yellow\"";
    case PRIORITY_DEBUG: return "\"Green\"";
    default: return "\"Black\"";
  }
}

CString Now() { return FormatDate("ISO8601"); }

CString SessionLine(const char* appenderClass, const char* appenderName, const char* what) {
  return FormatString("Appender %s:%s - Log session %s time %s", appenderClass, appenderName, what,
                      Now().GetString());
}

}  // namespace

BOOL CHTMLLayout::SetParam(const char* name, const char* value) {
  if (CLayoutSkeleton::SetParam(name, value)) return TRUE;
  if (CString(name).CompareNoCase("Title") != 0) return FALSE;
  m_title = value;
  return TRUE;
}

CString CHTMLLayout::GetParam(const char* name) const {
  return CString(name).CompareNoCase("Title") == 0 ? m_title : CString();
}

BOOL CHTMLLayout::Header(CString& text, const char* appenderClass, const char* appenderName) {
  // The test compares text, so setting the title to the default wording also selects the generated
  // title. Whichever is chosen is escaped below.
  CString title = m_title == kDefaultTitle
                      ? FormatString("HTML layout %s:%s log messages report", appenderClass, appenderName)
                      : m_title;
  text = "<html><head><title>" + Escape(title) + "</title>";
  text += "<style type=\"text/css\">";
  text += kStyleRules;
  text += "</style></head><body topmargin=6 leftmargin=6 ><hr size=2 noshade>";
  text += SessionLine(appenderClass, appenderName, "start");
  text += "<br><br>E:means Ellapsed time<br><br>";
  // The five headings fix the order of the cells that Format writes; change both together.
  text += "<table cellspacing=0 cellpadding=4 border=1 bordercolor=#224466 width=\"100%\"><tr><th>E</th>"
          "<th>Date</th><th>Logger</th><th>Level</th><th>Message</th></tr>\n";
  return TRUE;
}

BOOL CHTMLLayout::Footer(CString& text, const char* appenderClass, const char* appenderName) {
  text = "</table><br>" + SessionLine(appenderClass, appenderName, "end") + "<hr size=2 noshade></body></html>\n";
  return TRUE;
}

BOOL CHTMLLayout::Format(const CLoggingEvent& event, CString& text) {
  text.AppendFormat("<tr><td>%lu</td><td>", static_cast<unsigned long>(event.m_elapsed));
  text += Now();
  text += "</td><td>" + Escape(event.m_category) + "</td><td><font color=" + PriorityColour(event.m_priority) +
          ">" + GetPriorityName(event.m_priority) + "</font></td><td>" + Escape(event.m_message) + "</td>\n";
  return TRUE;
}
