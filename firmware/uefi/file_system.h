// UEFI, "Simple File System Protocol" and "File Protocol".
#pragma once

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID =
    make_guid(0x964e5b22, 0x6459, 0x11d2, 0x8e39, 0x00a0c969723b);
inline constexpr EFI_GUID EFI_FILE_INFO_ID =
    make_guid(0x09576e92, 0x6d3f, 0x11d2, 0x8e39, 0x00a0c969723b);

constexpr uint64_t EFI_FILE_MODE_READ = 1;
constexpr uint64_t EFI_FILE_DIRECTORY = 0x10;

struct EFI_FILE_INFO {
  uint64_t Size;
  uint64_t FileSize;
  uint8_t unused[56];  // PhysicalSize, three times
  uint64_t Attribute;
  CHAR16 FileName[256];  // open-ended in UEFI; this is the room that we give it
};
static_assert(offsetof(EFI_FILE_INFO, FileSize) == 8);
static_assert(offsetof(EFI_FILE_INFO, Attribute) == 72);
static_assert(offsetof(EFI_FILE_INFO, FileName) == 80);
static_assert(sizeof(EFI_FILE_INFO) == 592);

struct EFI_FILE_PROTOCOL {
  uint64_t Revision;
  EFI_STATUS (*Open)(EFI_FILE_PROTOCOL*, EFI_FILE_PROTOCOL** file, const CHAR16* name,
                     uint64_t mode, uint64_t attributes);
  EFI_STATUS (*Close)(EFI_FILE_PROTOCOL*);
  void* unused0;  // Delete
  EFI_STATUS (*Read)(EFI_FILE_PROTOCOL*, UINTN* size, void* buffer);
  void* unused1[3];  // Write, GetPosition, SetPosition
  EFI_STATUS (*GetInfo)(EFI_FILE_PROTOCOL*, const EFI_GUID* type, UINTN* size, void* buffer);
};
static_assert(offsetof(EFI_FILE_PROTOCOL, Open) == 8);
static_assert(offsetof(EFI_FILE_PROTOCOL, Close) == 16);
static_assert(offsetof(EFI_FILE_PROTOCOL, Read) == 32);
static_assert(offsetof(EFI_FILE_PROTOCOL, GetInfo) == 64);

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  static constexpr const EFI_GUID& GUID = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;

  uint64_t Revision;
  EFI_STATUS (*OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*, EFI_FILE_PROTOCOL** root);
};
static_assert(offsetof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, OpenVolume) == 8);
