/*
 * Translates between module base addresses and dlopen handles, with the loader's link map as the
 * link between them. A base address carries no dlopen handle, so FreeLibrary and GetProcAddress
 * reopen the module through OpenModuleHandle and must drop that extra reference.
 */
#include "platform/Library.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/WinError.h"

namespace {

link_map* LinkMapOf(void* handle) {
  link_map* map = nullptr;
  return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

}  // namespace

void* OpenModuleHandle(HMODULE module) {
  if (!module) return dlopen(nullptr, RTLD_NOW);
  Dl_info info{};
  link_map* map = nullptr;
  if (!dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return nullptr;
  // The main program's link map has an empty name, which dlopen could not find as a file.
  if (!map->l_name || !*map->l_name) return dlopen(nullptr, RTLD_NOW);
  // RTLD_NOLOAD takes a reference only if the library is still loaded, and never maps it afresh.
  return dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
}

bool ModuleHoldsAddress(void* handle, const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return false;
  return map == LinkMapOf(handle);
}

HMODULE LoadLibrary(LPCSTR fileName) {
  void* handle = fileName ? dlopen(fileName, RTLD_NOW | RTLD_LOCAL) : nullptr;
  link_map* map = handle ? LinkMapOf(handle) : nullptr;
  Dl_info info{};
  // l_ld points to the dynamic section, an address inside the library, from which dladdr finds the
  // base.
  if (!map || !dladdr(map->l_ld, &info)) {
    if (handle) dlclose(handle);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return info.dli_fbase;
}

BOOL FreeLibrary(HMODULE module) {
  void* handle = module ? OpenModuleHandle(module) : nullptr;
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  dlclose(handle);  // the reference just taken
  dlclose(handle);  // the one LoadLibrary took
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  void* handle = OpenModuleHandle(module);
  void* symbol = handle && name ? dlsym(handle, name) : nullptr;
  if (handle) dlclose(handle);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}
