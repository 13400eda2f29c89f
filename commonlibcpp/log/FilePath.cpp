/*
 * Expands variables in configured file names, takes paths apart and joins them, and creates
 * missing folders. SplitPath and MakePath belong together: the folder keeps its slash and the
 * extension loses its dot, and MakePath relies on both. The file appenders use the pair to put a
 * date before the extension.
 */
#include "commonlibcpp/log/FilePath.h"

#include <cctype>

#include "commonlibcpp/log/LoggerUtility.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/WinError.h"

namespace {

// Windows folder variables such as TEMP fall back to their Linux places.
CString EnvironmentValue(const CString& name) {
  CString value;
  GetEnvironmentValue(name, value);
  return value;
}

CString DollarValue(CString name) {
  name.Remove('{');
  name.Remove('}');
  // EXEPATH is known to the dollar form; between percent signs the name is looked up in the
  // environment.
  return name == "EXEPATH" ? GetModuleFolder() : EnvironmentValue(name);
}

// The cast matters for bytes above 127, which as negative values are not allowed in isalnum.
bool IsNameChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

BOOL IsFolder(const char* path) {
  DWORD attributes = GetFileAttributes(path);
  // The failure value has every bit set, the directory bit too, so it must be ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL CreateOneFolder(const CString& path, CString* error) {
  // A folder made meanwhile by another process counts as made; a file in its place does not.
  if (IsFolder(path) || CreateDirectory(path, nullptr)) return TRUE;
  if (GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(path)) return TRUE;
  if (error) {
    error->Format("!Error: Unable to create directory '%s' (%s)", path.GetString(),
                  CLoggerUtility::GetLastErrorText().GetString());
  }
  return FALSE;
}

}  // namespace

CString ExpandFileName(const char* text) {
  // Reads one character at a time, gathering a variable's name in the percent and dollar states.
  // For ${EXEPATH}/svc.log the name grows to {EXEPATH}, the slash ends it, and the folder and the
  // slash are written before the rest is copied.
  enum { plain, percent, dollar } state = plain;
  CString out, name;
  int braces = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    char ch = *p;
    if (state == plain) {
      // A doubled percent sign stands for one and starts no variable.
      if (ch == '%' && p[1] == '%') {
        out += '%';
        ++p;
      } else if (ch == '%' || ch == '$') {
        state = ch == '%' ? percent : dollar;
        name.Empty();
        braces = 0;
      } else {
        out += ch;
      }
    } else if (state == percent) {
      if (ch == '%') {
        out += EnvironmentValue(name);
        state = plain;
      } else if (ch == '$') {
        state = dollar;
        name.Empty();
        braces = 0;
      } else {
        name += ch;
      }
    } else if (ch == '{' || ch == '}' || braces > 0 || IsNameChar(ch)) {
      if (ch == '{') ++braces;
      if (ch == '}' && braces > 0) --braces;
      name += ch;
    } else {
      out += DollarValue(name);
      out += ch;
      state = plain;
    }
  }
  // The end of the text also ends a name, as in $HOME.
  if (state != plain) out += DollarValue(name);
  return out;
}

CString GetModuleFolder() {
  CString path = GetModuleFileNameString();
  int slash = path.ReverseFind('/');
  // The slash is left off: /opt/svc/run gives /opt/svc.
  return slash < 0 ? CString() : path.Left(slash);
}

void SplitPath(const char* path, CString& folder, CString& baseName, CString& extension) {
  CString whole(path);
  int slash = whole.ReverseFind('/');
  // Without a slash the position is -1, so the folder is empty and the name is the whole path.
  // logs/svc.log gives logs/, svc and log.
  folder = whole.Left(slash + 1);
  CString name = whole.Mid(slash + 1);
  // Searched in the last part only, so a dot in a folder name starts no extension.
  int dot = name.ReverseFind('.');
  extension = dot < 0 ? CString() : name.Mid(dot + 1);
  baseName = dot < 0 ? name : name.Left(dot);
}

CString MakePath(const char* folder, const char* baseName, const char* extension) {
  // No slash is added, as the folder is expected to end in one.
  CString path = CString(folder) + baseName;
  if (extension && *extension) path += CString(".") + extension;
  return path;
}

BOOL CreateFolderPath(const char* folder, CString* error) {
  CString path(folder);
  if (IsFolder(path)) return TRUE;
  // Makes the parents from the top down, starting at 1 to pass over a root slash: /var/log/svc
  // tries /var and /var/log here, and the full path below.
  for (int slash = path.Find('/', 1); slash > 0; slash = path.Find('/', slash + 1)) {
    if (!CreateOneFolder(path.Left(slash), error)) return FALSE;
  }
  // With a slash at the end the loop has already made the last folder.
  if (!path.IsEmpty() && path.Right(1) != "/") return CreateOneFolder(path, error);
  return TRUE;
}
