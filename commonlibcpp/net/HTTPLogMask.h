// Masking of secrets in log lines and dumps (the HTTP server's and client's, and the JSON requests and
// replies of the framed protocol): the values of Authorization, Proxy-Authorization, cookie, key, token
// and password headers, and the values of form fields, query parameters and JSON members (string
// values, at any depth, in application/json bodies or bodies that begin with '{' or '[') whose name
// (percent-decoded) says password, key, token, secret or session (the mobile API's session ids).
// Every dump and value line goes through these functions, so no level shows a secret.
#pragma once

#include <string>
#include <string_view>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CJSon;

// The text that stands for a secret value in a log line.
#define HTTP_MASKED_VALUE "********"

// TRUE for a header or field name that carries a secret (no case).
BOOL IsSecretName(std::string_view name);
// The value itself, or HTTP_MASKED_VALUE when the name is secret.
CString MaskedValue(std::string_view name, const CString& value);
// A request line or URL with the values of secret query parameters (after its first '?', up to the
// next space) replaced by HTTP_MASKED_VALUE.
CString MaskRequestLine(std::string_view line);
// The same for a query alone (the text after the '?').
CString MaskQuery(std::string_view query);
// A copy of a request or reply (header lines, then optionally a blank line and an entity) for a dump:
// the secret query values of its first line, secret header values and secret form-field values
// (URL-encoded or multipart, by the block's Content-Type or the given one) are overwritten with '*',
// so lengths and offsets stay.
std::string MaskForDump(std::string_view message, std::string_view contentType = {});
// The same for an entity alone, of the given Content-Type.
std::string MaskEntityForDump(std::string_view entity, std::string_view contentType);
// A parsed JSON request or reply as text for a log line (compact or formatted): the string values of
// secret members, at any depth, and the "value" of a registry request (an object with "valueName")
// are HTTP_MASKED_VALUE.
CString MaskedJSonText(const CJSon& json, BOOL compact);
