/*
 * Checks, builds and edits SIDs, access-control lists and security descriptors in memory blocks,
 * and works out which rights a list grants. The descriptor getters first turn either form into a
 * set of plain pointers, then read both alike; the setters store the caller's pointers without
 * copying what they point to. ACEs have no index table: one is found by adding up the sizes of
 * those before it, so a list has to be well formed before it is walked. A new list goes through
 * InitializeAcl before ACEs are added, and a new descriptor through InitializeSecurityDescriptor
 * before its parts are set. Apart from the thread's last error, nothing is kept between calls.
 */
#include "platform/Security.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Accounts.h"
#include "platform/WinError.h"

namespace {

const DWORD kAclHeader = 8;
const DWORD kRelativeHeader = 20;
// Type, flags and size only. The access mask is not counted, which is why AcesFit asks for 4 bytes
// more.
const DWORD kAceHeader = 4;

WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
// Each byte is widened to DWORD before its shift; a top byte of 0x80 or more would otherwise be
// shifted into the sign bit of an int.
DWORD Get32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
void Put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
// Drops const so that one helper serves readers and writers; code that was given a const block
// must only read through the result.
BYTE* Bytes(LPCVOID p) { return static_cast<BYTE*>(const_cast<void*>(p)); }

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// The parts of a descriptor in either form.
struct Parts {
  WORD control = 0;
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL sacl = nullptr;
  PACL dacl = nullptr;
};

// The control word lies at offset 2 in both forms, so it can be read before the form is known.
bool IsSelfRelative(PSECURITY_DESCRIPTOR sd) { return (Get16(Bytes(sd) + 2) & SE_SELF_RELATIVE) != 0; }

// Does no bounds check: offsets of a self-relative descriptor are followed as they stand. The ACL
// pointers are filled whatever the present flags say, so callers that care test control too.
Parts ReadParts(PSECURITY_DESCRIPTOR sd) {
  Parts parts;
  BYTE* base = Bytes(sd);
  parts.control = Get16(base + 2);
  if (parts.control & SE_SELF_RELATIVE) {
    // Offset 0 marks a part that is absent; without this test it would give a pointer to the
    // header itself.
    auto at = [base](DWORD offset) { return offset ? base + offset : nullptr; };
    parts.owner = at(Get32(base + 4));
    parts.group = at(Get32(base + 8));
    parts.sacl = reinterpret_cast<PACL>(at(Get32(base + 12)));
    parts.dacl = reinterpret_cast<PACL>(at(Get32(base + 16)));
  } else {
    auto* abs = static_cast<SECURITY_DESCRIPTOR*>(sd);
    parts.owner = abs->Owner;
    parts.group = abs->Group;
    parts.sacl = abs->Sacl;
    parts.dacl = abs->Dacl;
  }
  return parts;
}

// The size field covers the whole list with its free space, not just the ACEs in use. A null list
// counts as 0, so that lengths can be summed without tests.
DWORD AclSize(PACL acl) { return acl ? Get16(Bytes(acl) + 2) : 0; }
DWORD AceCount(PACL acl) { return Get16(Bytes(acl) + 4); }

// Offset of the ACE at index (index == count gives the end of the ACEs in use).
DWORD AceOffset(PACL acl, DWORD index) {
  DWORD offset = kAclHeader;
  for (DWORD i = 0; i < index; ++i) offset += Get16(Bytes(acl) + offset + 2);
  return offset;
}

// Checks a run of ACEs: each holds at least its header and mask, is DWORD-sized and lies inside the run.
bool AcesFit(const BYTE* aces, DWORD length, DWORD count) {
  DWORD offset = 0;
  for (DWORD i = 0; i < count; ++i) {
    // The header must fit before its size field is read. The minimum size of 8 below also makes
    // every step move forward. Bytes left after the last ACE are accepted, since an ACL may have
    // free space.
    if (offset + kAceHeader > length) return false;
    DWORD size = Get16(aces + offset + 2);
    if (size < kAceHeader + 4 || size % 4 != 0 || offset + size > length) return false;
    offset += size;
  }
  return true;
}

// Counts the ACEs in a run that states only its length. The last one counted may reach past the
// end, as it does for a size of 40 in a run of 24; the caller must therefore pass the count to
// AcesFit, which refuses such a run.
DWORD CountAces(const BYTE* aces, DWORD length) {
  DWORD count = 0;
  for (DWORD offset = 0; offset + kAceHeader <= length;) {
    DWORD size = Get16(aces + offset + 2);
    // A size of 0 would otherwise loop for ever on the same offset.
    if (size < kAceHeader) break;
    offset += size;
    ++count;
  }
  return count;
}

// Builds the ACE in a temporary buffer: 4 bytes of header, 4 of mask, then the SID. A SID with two
// sub-authorities takes 16 bytes and gives an ACE of 24; the largest gives 76, so the size fits
// its 16-bit field. MAXDWORD makes AddAce append it.
BOOL AddSidAce(PACL acl, DWORD revision, BYTE type, BYTE flags, ACCESS_MASK mask, PSID sid) {
  if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
  DWORD sidLength = GetLengthSid(sid);
  std::vector<BYTE> ace(8 + sidLength);
  ace[0] = type;
  ace[1] = flags;
  Put16(&ace[2], static_cast<WORD>(ace.size()));
  Put32(&ace[4], mask);
  std::memcpy(&ace[8], sid, sidLength);
  return AddAce(acl, revision, MAXDWORD, ace.data(), static_cast<DWORD>(ace.size()));
}

DWORD PartLength(PSID sid) { return sid ? GetLengthSid(sid) : 0; }

}  // namespace

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (!descriptor) return Fail(ERROR_INVALID_PARAMETER);
  if (revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  *sd = SECURITY_DESCRIPTOR{};
  sd->Revision = SECURITY_DESCRIPTOR_REVISION;
  return TRUE;
}

// Checks the parts but not where they lie, as no length is given. A self-relative block of known
// length needs IsValidRelativeSecurityDescriptor, which checks the offsets before it follows them.
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor || Bytes(descriptor)[0] != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_INVALID_SECURITY_DESCR);
  Parts parts = ReadParts(descriptor);
  if ((parts.owner && !IsValidSid(parts.owner)) || (parts.group && !IsValidSid(parts.group)) ||
      (parts.dacl && !IsValidAcl(parts.dacl)) || (parts.sacl && !IsValidAcl(parts.sacl))) {
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  }
  return TRUE;
}

BOOL IsValidRelativeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD length) {
  const BYTE* base = Bytes(descriptor);
  if (!descriptor || length < kRelativeHeader || base[0] != SECURITY_DESCRIPTOR_REVISION ||
      !(Get16(base + 2) & SE_SELF_RELATIVE)) {
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  }
  // The first test after the lower bound compares with length - 8, which cannot wrap because
  // length is at least 20 here, and it makes both bytes read next lie inside the block. For a SID
  // at 20 with two sub-authorities the block must be at least 20 + 8 + 8 = 36 bytes long.
  auto sidFits = [&](DWORD offset) {
    return offset == 0 || (offset >= kRelativeHeader && offset <= length - 8 && base[offset] == SID_REVISION &&
                           base[offset + 1] <= SID_MAX_SUB_AUTHORITIES &&
                           offset + 8 + 4u * base[offset + 1] <= length);
  };
  auto aclFits = [&](DWORD offset) {
    if (offset == 0) return true;
    if (offset < kRelativeHeader || offset > length - kAclHeader) return false;
    PACL acl = reinterpret_cast<PACL>(Bytes(base + offset));
    // The order matters: the list's stated size must lie inside the block before IsValidAcl walks
    // the ACEs, since that walk is bounded only by this size.
    return offset + AclSize(acl) <= length && IsValidAcl(acl);
  };
  if (!sidFits(Get32(base + 4)) || !sidFits(Get32(base + 8)) || !aclFits(Get32(base + 12)) ||
      !aclFits(Get32(base + 16))) {
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  }
  return TRUE;
}

DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) {
  Parts parts = ReadParts(descriptor);
  if (!IsSelfRelative(descriptor)) {
    // Counts the in-memory header with its pointers, so this is not the size that
    // MakeSelfRelativeSD needs, which starts from the 20-byte header.
    return static_cast<DWORD>(sizeof(SECURITY_DESCRIPTOR)) + PartLength(parts.owner) + PartLength(parts.group) +
           AclSize(parts.sacl) + AclSize(parts.dacl);
  }
  // Takes the furthest end rather than a sum, because parts may come in any order and may have
  // gaps between them. A DACL of 32 bytes at 20 and an owner of 16 bytes at 60 give 76.
  DWORD end = kRelativeHeader;
  auto extend = [&](void* part, DWORD length) {
    if (part) end = std::max(end, static_cast<DWORD>(Bytes(part) - Bytes(descriptor)) + length);
  };
  extend(parts.owner, PartLength(parts.owner));
  extend(parts.group, PartLength(parts.group));
  extend(parts.sacl, AclSize(parts.sacl));
  extend(parts.dacl, AclSize(parts.dacl));
  return end;
}

BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, PSECURITY_DESCRIPTOR_CONTROL control,
                                  LPDWORD revision) {
  if (!descriptor || !control || !revision) return Fail(ERROR_INVALID_PARAMETER);
  *control = Get16(Bytes(descriptor) + 2);
  *revision = Bytes(descriptor)[0];
  return TRUE;
}

// A null *dacl has two meanings, which only *present tells apart: no DACL at all, or a DACL that
// is present and NULL, which GetGrantedRights takes as granting everything. The pointer returned
// leads into the descriptor or to the caller's own list; it is not a copy.
BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* dacl, LPBOOL defaulted) {
  if (!descriptor || !present || !dacl || !defaulted) return Fail(ERROR_INVALID_PARAMETER);
  Parts parts = ReadParts(descriptor);
  *present = (parts.control & SE_DACL_PRESENT) ? TRUE : FALSE;
  *dacl = *present ? parts.dacl : nullptr;
  *defaulted = (parts.control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
  return TRUE;
}

BOOL GetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* sacl, LPBOOL defaulted) {
  if (!descriptor || !present || !sacl || !defaulted) return Fail(ERROR_INVALID_PARAMETER);
  Parts parts = ReadParts(descriptor);
  *present = (parts.control & SE_SACL_PRESENT) ? TRUE : FALSE;
  *sacl = *present ? parts.sacl : nullptr;
  *defaulted = (parts.control & SE_SACL_DEFAULTED) ? TRUE : FALSE;
  return TRUE;
}

// An owner that is not set is no failure: the result is TRUE with a null *owner.
BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner, LPBOOL defaulted) {
  if (!descriptor || !owner || !defaulted) return Fail(ERROR_INVALID_PARAMETER);
  Parts parts = ReadParts(descriptor);
  *owner = parts.owner;
  *defaulted = (parts.control & SE_OWNER_DEFAULTED) ? TRUE : FALSE;
  return TRUE;
}

BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID* group, LPBOOL defaulted) {
  if (!descriptor || !group || !defaulted) return Fail(ERROR_INVALID_PARAMETER);
  Parts parts = ReadParts(descriptor);
  *group = parts.group;
  *defaulted = (parts.control & SE_GROUP_DEFAULTED) ? TRUE : FALSE;
  return TRUE;
}

namespace {

// Gives null for a null or self-relative descriptor. Treating a self-relative header as the struct
// would make the setters write pointers over its offsets and the data after them.
SECURITY_DESCRIPTOR* Absolute(PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor || IsSelfRelative(descriptor)) return nullptr;
  return static_cast<SECURITY_DESCRIPTOR*>(descriptor);
}

void SetFlag(SECURITY_DESCRIPTOR* sd, WORD flag, BOOL on) {
  sd->Control = static_cast<WORD>(on ? (sd->Control | flag) : (sd->Control & ~flag));
}

// Sets the owner or group SID of an absolute descriptor and its defaulted flag.
BOOL SetHeaderSid(PSECURITY_DESCRIPTOR descriptor, PSID SECURITY_DESCRIPTOR::*field, WORD defaultedFlag, PSID sid,
                  BOOL defaulted) {
  SECURITY_DESCRIPTOR* sd = Absolute(descriptor);
  if (!sd) return Fail(ERROR_INVALID_SECURITY_DESCR);
  // Only the pointer is stored, so the SID must live as long as the descriptor uses it. It is not
  // checked here; IsValidSecurityDescriptor does that.
  sd->*field = sid;
  SetFlag(sd, defaultedFlag, defaulted);
  return TRUE;
}

}  // namespace

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL defaulted) {
  SECURITY_DESCRIPTOR* sd = Absolute(descriptor);
  if (!sd) return Fail(ERROR_INVALID_SECURITY_DESCR);
  SetFlag(sd, SE_DACL_PRESENT, present);
  // With present false, the pointer and the defaulted flag are dropped too, so no stale list stays
  // behind. Present with a null dacl is kept as a NULL DACL, which differs from an empty list that
  // grants nothing.
  sd->Dacl = present ? dacl : nullptr;
  SetFlag(sd, SE_DACL_DEFAULTED, present && defaulted);
  return TRUE;
}

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted) {
  return SetHeaderSid(descriptor, &SECURITY_DESCRIPTOR::Owner, SE_OWNER_DEFAULTED, owner, defaulted);
}

BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL defaulted) {
  return SetHeaderSid(descriptor, &SECURITY_DESCRIPTOR::Group, SE_GROUP_DEFAULTED, group, defaulted);
}

// Call it first with a null buffer to learn the size, then again with the memory. The two blocks
// must not overlap, as the output is cleared before the source is read.
BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR selfRelative, LPDWORD length) {
  SECURITY_DESCRIPTOR* sd = Absolute(absolute);
  if (!sd || !length) return Fail(sd ? ERROR_INVALID_PARAMETER : ERROR_BAD_DESCRIPTOR_FORMAT);
  DWORD needed = kRelativeHeader + PartLength(sd->Owner) + PartLength(sd->Group) + AclSize(sd->Sacl) + AclSize(sd->Dacl);
  if (!selfRelative || *length < needed) {
    *length = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  BYTE* out = Bytes(selfRelative);
  // Clearing also sets all four offsets to 0, so the parts that place skips read as absent.
  std::memset(out, 0, needed);
  out[0] = sd->Revision;
  Put16(out + 2, static_cast<WORD>(sd->Control | SE_SELF_RELATIVE));
  DWORD next = kRelativeHeader;
  // Appends a part and records where it went. Without a SACL, a DACL of 32 bytes lands at 20, an
  // owner of 16 at 52 and a group of 16 at 68, which makes 84 bytes in all. The order of the calls
  // fixes the layout.
  auto place = [&](const void* part, DWORD size, DWORD fieldOffset) {
    if (!part) return;
    std::memcpy(out + next, part, size);
    Put32(out + fieldOffset, next);
    next += size;
  };
  place(sd->Sacl, AclSize(sd->Sacl), 12);
  place(sd->Dacl, AclSize(sd->Dacl), 16);
  place(sd->Owner, PartLength(sd->Owner), 4);
  place(sd->Group, PartLength(sd->Group), 8);
  *length = needed;
  return TRUE;
}

BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  if (!acl) return Fail(ERROR_INVALID_PARAMETER);
  if (length < kAclHeader) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // The size is stored in 16 bits, so a longer list cannot be described.
  if (length > 0xFFFF || (revision != ACL_REVISION && revision != ACL_REVISION_DS)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  BYTE* p = Bytes(acl);
  std::memset(p, 0, kAclHeader);
  p[0] = static_cast<BYTE>(revision);
  // Rounded down to whole DWORDs, so that the list never claims more than the buffer holds: a
  // length of 30 is stored as 28. Bytes after the header are not cleared.
  Put16(p + 2, static_cast<WORD>(length & ~3u));
  return TRUE;
}

// Makes sure that the ACE count and sizes stay inside the list's own size field. It cannot tell
// whether the memory behind the list is really that large; the caller must know that. SIDs inside
// the ACEs are not checked.
BOOL IsValidAcl(PACL acl) {
  if (!acl) return Fail(ERROR_INVALID_ACL);
  BYTE revision = Bytes(acl)[0];
  DWORD size = AclSize(acl);
  if (revision < ACL_REVISION || revision > ACL_REVISION_DS || size < kAclHeader ||
      !AcesFit(Bytes(acl) + kAclHeader, size - kAclHeader, AceCount(acl))) {
    return Fail(ERROR_INVALID_ACL);
  }
  return TRUE;
}

BOOL GetAclInformation(PACL acl, LPVOID information, DWORD length, ACL_INFORMATION_CLASS informationClass) {
  if (!IsValidAcl(acl) || !information) return Fail(ERROR_INVALID_PARAMETER);
  if (informationClass == AclRevisionInformation) {
    if (length < sizeof(ACL_REVISION_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    static_cast<ACL_REVISION_INFORMATION*>(information)->AclRevision = Bytes(acl)[0];
    return TRUE;
  }
  if (informationClass != AclSizeInformation) return Fail(ERROR_INVALID_PARAMETER);
  if (length < sizeof(ACL_SIZE_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  auto* info = static_cast<ACL_SIZE_INFORMATION*>(information);
  info->AceCount = AceCount(acl);
  info->AclBytesInUse = AceOffset(acl, info->AceCount);
  // Cannot go below 0, because IsValidAcl has shown that the ACEs in use fit in the list.
  info->AclBytesFree = AclSize(acl) - info->AclBytesInUse;
  return TRUE;
}

// Adds one or more ACEs in a single step; every check comes before the first write, so a failed
// call leaves the list unchanged. The ACEs in aceList must not lie in the list itself, as the move
// below may overwrite them.
BOOL AddAce(PACL acl, DWORD revision, DWORD startIndex, LPVOID aceList, DWORD aceListLength) {
  if (!IsValidAcl(acl) || !aceList || revision < ACL_REVISION || revision > ACL_REVISION_DS) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const BYTE* aces = Bytes(aceList);
  DWORD added = CountAces(aces, aceListLength);
  if (added == 0 || !AcesFit(aces, aceListLength, added)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  DWORD count = AceCount(acl);
  DWORD used = AceOffset(acl, count);
  if (used + aceListLength > AclSize(acl) || count + added > 0xFFFF) return Fail(ERROR_INSUFFICIENT_BUFFER);
  DWORD index = startIndex > count ? count : startIndex;
  BYTE* p = Bytes(acl);
  DWORD at = AceOffset(acl, index);
  // Opens the gap, with memmove because the ranges can overlap. With 48 bytes in use and a new ACE
  // of 20 bytes for offset 28, the 20 bytes at 28 move to 48. For an append nothing moves.
  std::memmove(p + at + aceListLength, p + at, used - at);
  std::memcpy(p + at, aces, aceListLength);
  Put16(p + 4, static_cast<WORD>(count + added));
  // The list's revision only goes up, so adding an ACE of a lower revision does not downgrade it.
  if (revision > p[0]) p[0] = static_cast<BYTE>(revision);
  return TRUE;
}

// Returns a pointer into the list, which no longer marks the same ACE once AddAce or DeleteAce has
// moved the entries. Only the index is checked, so the list must already be known to be valid.
BOOL GetAce(PACL acl, DWORD index, LPVOID* ace) {
  if (!acl || !ace || index >= AceCount(acl)) return Fail(ERROR_INVALID_PARAMETER);
  *ace = Bytes(acl) + AceOffset(acl, index);
  return TRUE;
}

BOOL DeleteAce(PACL acl, DWORD index) {
  if (!acl || index >= AceCount(acl)) return Fail(ERROR_INVALID_PARAMETER);
  BYTE* p = Bytes(acl);
  DWORD count = AceCount(acl);
  DWORD at = AceOffset(acl, index);
  DWORD size = Get16(p + at + 2);
  DWORD used = AceOffset(acl, count);
  // Closes the gap, then clears the bytes freed at the end. With three ACEs of 20 bytes, deleting
  // index 1 moves the 20 bytes at 48 to 28 and clears 48 to 67. The size field stays, so the room
  // can be used again.
  std::memmove(p + at, p + at + size, used - at - size);
  std::memset(p + used - size, 0, size);
  Put16(p + 4, static_cast<WORD>(count - 1));
  return TRUE;
}

BOOL AddAccessAllowedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid) {
  return AddSidAce(acl, revision, ACCESS_ALLOWED_ACE_TYPE, 0, mask, sid);
}

BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD aceFlags, ACCESS_MASK mask, PSID sid) {
  return AddSidAce(acl, revision, ACCESS_ALLOWED_ACE_TYPE, static_cast<BYTE>(aceFlags), mask, sid);
}

BOOL AddAccessDeniedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid) {
  return AddSidAce(acl, revision, ACCESS_DENIED_ACE_TYPE, 0, mask, sid);
}

BYTE GetAceTypeOf(LPCVOID ace) { return Bytes(ace)[0]; }
BYTE GetAceFlagsOf(LPCVOID ace) { return Bytes(ace)[1]; }
WORD GetAceSizeOf(LPCVOID ace) { return Get16(Bytes(ace) + 2); }
ACCESS_MASK GetAceMaskOf(LPCVOID ace) { return Get32(Bytes(ace) + 4); }

// Does not check the SID's revision; EqualSid and IsValidSid do that. The result points into the
// ACE.
PSID GetAceSidOf(LPCVOID ace) {
  BYTE type = GetAceTypeOf(ace);
  DWORD offset = 8;
  if (type >= ACCESS_ALLOWED_OBJECT_ACE_TYPE && type <= SYSTEM_ALARM_OBJECT_ACE_TYPE) {
    // The object flags take bytes 8 to 11, so they may be read only from an ACE of at least 12
    // bytes.
    if (GetAceSizeOf(ace) < 12) return nullptr;
    DWORD flags = Get32(Bytes(ace) + 8);
    offset = 12;
    // Each GUID is there only when its flag is set, so the SID starts at 12, 28 or 44.
    if (flags & ACE_OBJECT_TYPE_PRESENT) offset += 16;
    if (flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) offset += 16;
  }
  DWORD size = GetAceSizeOf(ace);
  if (offset + 8 > size) return nullptr;
  PSID sid = Bytes(ace) + offset;
  // The SID's count byte was shown to lie inside the ACE just above; now the sub-authorities it
  // announces must fit as well.
  return offset + 8 + 4u * Bytes(sid)[1] <= size ? sid : nullptr;
}

BOOL IsValidSid(PSID sid) {
  if (!sid || Bytes(sid)[0] != SID_REVISION || Bytes(sid)[1] > SID_MAX_SUB_AUTHORITIES) return Fail(ERROR_INVALID_SID);
  return TRUE;
}

// Needs a valid SID, as it trusts the count byte: none gives 8 bytes, the maximum of 15 gives 68.
DWORD GetLengthSid(PSID sid) { return 8 + 4u * Bytes(sid)[1]; }

BOOL CopySid(DWORD destinationLength, PSID destination, PSID source) {
  if (!IsValidSid(source)) return FALSE;
  DWORD length = GetLengthSid(source);
  if (!destination || destinationLength < length) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memmove(destination, source, length);
  return TRUE;
}

BOOL EqualSid(PSID sid1, PSID sid2) {
  if (!IsValidSid(sid1) || !IsValidSid(sid2)) return FALSE;
  // Lets a caller tell two valid but different SIDs from an invalid one, since both give FALSE. A
  // match or mismatch therefore resets the last error.
  SetLastError(ERROR_SUCCESS);
  DWORD length = GetLengthSid(sid1);
  // The lengths are compared first, so that memcmp never reads past the shorter SID.
  return length == GetLengthSid(sid2) && std::memcmp(sid1, sid2, length) == 0;
}

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD sub0, DWORD sub1,
                              DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid) {
  if (!authority || !sid || subAuthorityCount > 8) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  // The block comes from malloc and must go back through FreeSid. Running out of memory throws
  // instead of returning FALSE.
  BYTE* p = static_cast<BYTE*>(std::malloc(8 + 4u * subAuthorityCount));
  if (!p) throw std::bad_alloc();
  p[0] = SID_REVISION;
  p[1] = subAuthorityCount;
  std::memcpy(p + 2, authority->Value, 6);
  for (BYTE i = 0; i < subAuthorityCount; ++i) Put32(p + 8 + 4 * i, subs[i]);
  *sid = p;
  return TRUE;
}

PSID FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

// For S-1-5-32-544 the authority 5 fills bytes 2 to 7, the loop adds 32 and 544, and the result
// has 16 bytes. S-1-5 alone is accepted and has no sub-authorities.
SidBuffer SidFromText(const char* text) {
  if (!text || std::strncmp(text, "S-1-", 4) != 0) return {};
  SidBuffer sid(8);
  sid[0] = SID_REVISION;
  const char* p = text + 4;
  char* end = nullptr;
  unsigned long long authority = std::strtoull(p, &end, 10);
  // No digits, or more than 48 bits. A number too large for strtoull comes back as its maximum and
  // is refused here too.
  if (end == p || authority > 0xFFFFFFFFFFFFull) return {};
  // The authority is stored with its highest byte first, unlike the sub-authorities, which Put32
  // stores lowest byte first.
  for (int i = 0; i < 6; ++i) sid[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
  for (p = end; *p == '-'; p = end) {
    unsigned long long sub = std::strtoull(p + 1, &end, 10);
    if (end == p + 1 || sub > 0xFFFFFFFFull || sid[1] == SID_MAX_SUB_AUTHORITIES) return {};
    sid.resize(sid.size() + 4);
    Put32(&sid[sid.size() - 4], static_cast<DWORD>(sub));
    ++sid[1];
  }
  // Text left after the last number makes the whole string invalid, rather than giving a shorter
  // SID.
  return *p == '\0' ? sid : SidBuffer();
}

CString SidToString(PSID sid) {
  if (!IsValidSid(sid)) return CString();
  const BYTE* p = Bytes(sid);
  unsigned long long authority = 0;
  for (int i = 0; i < 6; ++i) authority = (authority << 8) | p[2 + i];
  CString text;
  text.Format("S-1-%llu", authority);
  for (BYTE i = 0; i < p[1]; ++i) text.AppendFormat("-%u", Get32(p + 8 + 4 * i));
  return text;
}

void MapGenericMask(PACCESS_MASK mask, const GENERIC_MAPPING* mapping) {
  if (*mask & GENERIC_READ) *mask |= mapping->GenericRead;
  if (*mask & GENERIC_WRITE) *mask |= mapping->GenericWrite;
  if (*mask & GENERIC_EXECUTE) *mask |= mapping->GenericExecute;
  if (*mask & GENERIC_ALL) *mask |= mapping->GenericAll;
  *mask &= ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// The first ACE that settles a bit wins. Denying 0x2 and then allowing 0x3 grants 0x1; allowing
// 0x3 first grants 0x3, and the later denial changes nothing. An empty list grants 0. The list
// must be valid, as the walk does not check it.
ACCESS_MASK GetGrantedRights(PACL dacl, const std::vector<SidBuffer>& sids, const GENERIC_MAPPING* mapping) {
  if (!dacl) return 0xFFFFFFFFu;
  ACCESS_MASK granted = 0, denied = 0;
  for (DWORD i = 0; i < AceCount(dacl); ++i) {
    LPVOID ace = nullptr;
    GetAce(dacl, i, &ace);
    BYTE type = GetAceTypeOf(ace);
    PSID sid = GetAceSidOf(ace);
    // Only plain allow and deny ACEs count; audit, alarm and object ACEs are passed over, as is an
    // ACE too short for its SID.
    if ((type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE) || !sid ||
        (GetAceFlagsOf(ace) & INHERIT_ONLY_ACE)) {
      continue;
    }
    bool held = false;
    for (const SidBuffer& own : sids) held = held || EqualSid(sid, SidPtr(own));
    if (!held) continue;
    ACCESS_MASK mask = GetAceMaskOf(ace);
    if (mapping) MapGenericMask(&mask, mapping);
    if (type == ACCESS_ALLOWED_ACE_TYPE) {
      granted |= mask & ~denied;
    } else {
      denied |= mask & ~granted;
    }
  }
  return granted;
}

void BuildTrusteeWithSid(PTRUSTEE trustee, PSID sid) {
  *trustee = TRUSTEE{};
  trustee->MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  trustee->TrusteeForm = TRUSTEE_IS_SID;
  trustee->TrusteeType = TRUSTEE_IS_UNKNOWN;
  // The SID travels in the name field, and TrusteeForm tells readers not to take it as text. It is
  // not copied, so it must outlive the trustee.
  trustee->ptstrName = static_cast<LPTSTR>(sid);
}

DWORD GetEffectiveRightsFromAcl(PACL acl, PTRUSTEE trustee, PACCESS_MASK rights) {
  if (!trustee || !rights || trustee->TrusteeForm != TRUSTEE_IS_SID || !IsValidSid(trustee->ptstrName)) {
    return ERROR_INVALID_PARAMETER;
  }
  // GetGrantedRights relies on a valid list, so it is checked here. A null list passes and gives
  // all bits.
  if (acl && !IsValidAcl(acl)) return ERROR_INVALID_ACL;
  *rights = GetGrantedRights(acl, GetAccountTokenSids(trustee->ptstrName), nullptr);
  return ERROR_SUCCESS;
}
