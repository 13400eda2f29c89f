// The configuration export file (".tvx"): one JSON object with "exportVersion" 1, "exportFrom" (the
// exporting computer), "exportDate" (local time, "%04d/%02d/%02d %02d:%02d:%02d") and "serverConfig"
// (the print service's "ConfigServer", with "portsPrinters" when ports and printers travel), written as
// formatted text in the ANSI code page without byte-order mark.
//
// Safe forms: the file is written whole to a new file of mode 0600 renamed into place, and carries no
// stored secret (every member named by a secret setting travels as "********", whatever the service
// sent); it is read with a size bound and a strict parse (one JSON value and nothing after it).
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#define SERVER_CONFIG_FILE_VERSION 1

class CServerConfigFile {
 public:
  // The export object around a copy of the service's configuration, its secrets masked.
  static void Build(const CJSon& serverConfig, CJSon& file);
  // FALSE with the last error set when the file cannot be written.
  static BOOL Save(const CJSon& file, LPCTSTR path);
  // FALSE with the last error set when the file cannot be read; a text that is not one JSON object
  // leaves an empty object (which Check refuses) and TRUE.
  static BOOL Load(LPCTSTR path, CJSon& file);
  // TRUE for a file of this format: a known version, an origin, a date and a "serverConfig" object.
  static BOOL Check(const CJSon& file);
  // Every member, at any depth, whose key is a secret setting's JSON key and whose value is a non-empty
  // text other than the mask becomes the mask.
  static void MaskSecrets(CJSon& json);
};
