// Stored values: secrets kept in settings as "{CRYPTED_VALUE}" followed by the upper-case hexadecimal
// of their AES-256-CBC encryption (zero initialisation vector) under the installation's key.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define STORED_VALUE_PREFIX "{CRYPTED_VALUE}"
#define STORED_VALUE_KEY_LENGTH 32

// The installation's key file: $TROVANEL_ROOT/etc/trovanel/stored-value.key, 32 random bytes, mode 0600.
CString GetStoredValueKeyPath();
// Makes the key file with random bytes when it is absent (an existing key is kept, since every
// stored value depends on it). TRUE when the file exists afterwards; else error says why.
BOOL CreateStoredValueKey(CString& error);
// Reads the key file; FALSE with error when it is missing, unreadable or not 32 bytes long.
BOOL LoadStoredValueKey(BYTE key[STORED_VALUE_KEY_LENGTH], CString& error);

// out becomes the stored form of text under key (the installation's key when null); an empty or
// null text gives an empty out. FALSE, with out empty, when the installation's key cannot be read
// (the error is logged and left as the thread's last error).
BOOL CryptValue(LPCTSTR text, CString& out, const BYTE* key = nullptr);
// A text without the prefix comes back as it is (through the ANSI code page). A stored form gives
// its plain text; FALSE, with out unchanged, when the hexadecimal part is not a positive multiple of
// 32 digits, the plain text is not followed by zero padding (a wrong key) or the key cannot be read.
BOOL DecryptValue(LPCTSTR text, CString& out, const BYTE* key = nullptr);
// TRUE when the ANSI form of text begins with the prefix, compared without regard to case.
BOOL IsCryptedValue(LPCTSTR text);

// The encrypted hexadecimal alone, without the prefix.
BOOL EncryptToHexText(const BYTE key[STORED_VALUE_KEY_LENGTH], LPCTSTR text, CString& out);
// FALSE when the length is not a positive multiple of 32 or a character is not hexadecimal; else
// out becomes the plain text up to its first NUL.
BOOL DecryptHexText(const BYTE key[STORED_VALUE_KEY_LENGTH], LPCTSTR hex, CString& out);
