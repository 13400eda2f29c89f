// What the children of a confined conversion do before the converter's exec, in system calls only (the
// service is threaded). Outside: the outer child enters namespaces of its own (network with only a down
// loopback, PID, mount, IPC; a user namespace mapping the service's own account when the service is not
// root). Inside, the first process of the PID namespace (whose end the kernel makes the end of every
// process of the conversion): the whole file system read-only and without set-user-id, a /tmp of the
// conversion's own and an empty /run (no other account's sockets or folders in reach), the
// conversion's folder writable at its place, a /proc of the namespace, the limits below. Its child,
// the converter: the converter's account, no new privileges.
#pragma once

#include <sys/types.h>

#include "service/mobile/ConverterProcess.h"

// Generous for real documents: LibreOffice's threads, its address space, an image's pixel cache.
#define CONVERTER_PROCESS_LIMIT 256u
#define CONVERTER_MEMORY_LIMIT_BYTES (4ull << 30)
#define CONVERTER_FILE_SIZE_LIMIT_BYTES (1ull << 30)
#define CONVERTER_CPU_LIMIT_SECONDS CONVERTER_TIME_LIMIT_SECONDS
// The size of its own /tmp (memory), a tmpfs size text.
#define CONVERTER_TMP_LIMIT "64m"

// The step of the child that failed (0: none), errno telling why.
enum ConverterStep : int { kConverterReady = 0, kNetwork, kAccount, kFolder, kStart, kFiles, kLimits };

// Prepared before the fork.
struct ConverterConfinement {
  const char* folder;
  ConverterAccount account;
  const char* uidMap;  // "<uid> <uid> 1" of a service that is not root
  const char* gidMap;
};

// In the child outside the namespaces; its next child is the first process inside.
ConverterStep EnterConverterNamespaces(const ConverterConfinement& confinement);
// In that first process.
ConverterStep SealConverterNamespace(const ConverterConfinement& confinement);
// In the converter, that process's child.
ConverterStep ConfineConverter(const ConverterConfinement& confinement);
