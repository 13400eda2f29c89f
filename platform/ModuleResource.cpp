/*
 * Serves the Win32 resource calls from a table that a module exports as a symbol. FindResource
 * looks up an entry by type and name and hands out its address as the HRSRC, which LoadResource
 * and SizeofResource cast back to read the data pointer and size. The enumerations collect the
 * labels, sort them, drop duplicates and pass them to the callback. Types and names go through
 * Label, so that numbers, "#n" texts and plain texts compare by one set of rules.
 */
#include "platform/ModuleResource.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Library.h"
#include "platform/WinError.h"

namespace {

// The module's own table (a library that has none must not show one of the libraries it uses).
const TrovanelResourceTable* TableOf(HMODULE module) {
  void* handle = OpenModuleHandle(module);
  if (!handle) return nullptr;
  void* symbol = dlsym(handle, TROVANEL_RESOURCE_TABLE);
  const TrovanelResourceTable* table =
      symbol && ModuleHoldsAddress(handle, symbol) ? static_cast<const TrovanelResourceTable*>(symbol) : nullptr;
  // The table lies in the module's own image, so the pointer is good only while something else
  // keeps the module loaded.
  dlclose(handle);
  return table;
}

// A type or name of a resource: a text, or a number.
struct Label {
  const char* text;
  unsigned number;

  bool operator==(const Label& other) const {
    // A text and a number are never equal; two numbers are compared only when neither side has a
    // text.
    return text && other.text ? strcasecmp(text, other.text) == 0 : !text && !other.text && number == other.number;
  }
  // Texts first, sorted without case, then numbers.
  bool operator<(const Label& other) const {
    if (text && other.text) return strcasecmp(text, other.text) < 0;
    // Here at most one side is a text, and that side sorts first.
    if (text || other.text) return text != nullptr;
    return number < other.number;
  }
};

// MAKEINTRESOURCE(n) and "#n" are numbers; anything else a text.
Label FromArgument(LPCSTR value) {
  // This test must come first: a small integer in the pointer is no address, and value[0] would
  // read from it.
  if (IS_INTRESOURCE(value)) return {nullptr, static_cast<unsigned>(reinterpret_cast<uintptr_t>(value))};
  // "#10" gives the same label as MAKEINTRESOURCE(10).
  if (value[0] == '#') return {nullptr, static_cast<unsigned>(std::strtoul(value + 1, nullptr, 10))};
  return {value, 0};
}

Label TypeOf(const TrovanelResource& r) { return {r.typeName, r.typeId}; }
Label NameOf(const TrovanelResource& r) { return {r.name, r.id}; }

// The callback's argument: MAKEINTRESOURCE for a number, else a writable copy of the text.
LPSTR ToArgument(const Label& label, std::string& storage) {
  if (!label.text) return MAKEINTRESOURCE(label.number);
  // One storage string serves a whole enumeration, so the next text overwrites it; a callback that
  // wants to keep the text must copy it.
  storage = label.text;
  return storage.data();
}

const TrovanelResourceTable* TableOrError(HMODULE module) {
  const TrovanelResourceTable* table = TableOf(module);
  if (!table) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return table;
}

void SortUnique(std::vector<Label>& labels) {
  // unique drops equal neighbours only, so sorting comes first. "Logo" and "LOGO" count as one
  // label, and which spelling remains is not fixed.
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
}

}  // namespace

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  const TrovanelResourceTable* table = TableOrError(module);
  if (!table || !name || !type) return nullptr;
  Label wantedType = FromArgument(type), wantedName = FromArgument(name);
  // Remembers whether the type occurred at all, which decides between the two error codes after
  // the loop.
  bool typeSeen = false;
  for (unsigned i = 0; i < table->count; ++i) {
    const TrovanelResource& resource = table->resources[i];
    if (!(TypeOf(resource) == wantedType)) continue;
    typeSeen = true;
    if (NameOf(resource) == wantedName) return reinterpret_cast<HRSRC>(const_cast<TrovanelResource*>(&resource));
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The data is already in memory with the module, so nothing is allocated and the caller has
  // nothing to free.
  return const_cast<unsigned char*>(reinterpret_cast<const TrovanelResource*>(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? static_cast<DWORD>(reinterpret_cast<const TrovanelResource*>(resource)->size) : 0;
}

BOOL EnumResourceTypes(HMODULE module, ENUMRESTYPEPROC callback, LONG_PTR param) {
  const TrovanelResourceTable* table = TableOrError(module);
  if (!table || !callback) return FALSE;
  std::vector<Label> types;
  for (unsigned i = 0; i < table->count; ++i) types.push_back(TypeOf(table->resources[i]));
  SortUnique(types);
  std::string storage;
  for (const Label& type : types) {
    // A callback that returns FALSE ends the enumeration; no last error is set for it.
    if (!callback(module, ToArgument(type, storage), param)) return FALSE;
  }
  return TRUE;
}

BOOL EnumResourceNames(HMODULE module, LPCSTR type, ENUMRESNAMEPROC callback, LONG_PTR param) {
  const TrovanelResourceTable* table = TableOrError(module);
  if (!table || !callback || !type) return FALSE;
  Label wanted = FromArgument(type);
  std::vector<Label> names;
  for (unsigned i = 0; i < table->count; ++i) {
    if (TypeOf(table->resources[i]) == wanted) names.push_back(NameOf(table->resources[i]));
  }
  if (names.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  SortUnique(names);
  std::string storage;
  for (const Label& name : names) {
    if (!callback(module, type, ToArgument(name, storage), param)) return FALSE;
  }
  return TRUE;
}
