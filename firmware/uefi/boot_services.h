// UEFI, "EFI Boot Services Table".
#pragma once

#include "firmware/uefi/base.h"
#include "firmware/uefi/device_path.h"
#include "firmware/uefi/memory.h"

constexpr uint32_t EVT_TIMER = 0x8000'0000;

enum EFI_TIMER_DELAY : uint32_t { TimerRelative = 2 };
enum EFI_LOCATE_SEARCH_TYPE : uint32_t { ByProtocol = 2 };

struct EFI_BOOT_SERVICES {
  uint8_t header[24];
  void* unused0[2];  // RaiseTPL, RestoreTPL
  EFI_STATUS (*AllocatePages)(EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN pages,
                              EFI_PHYSICAL_ADDRESS* address);
  EFI_STATUS (*FreePages)(EFI_PHYSICAL_ADDRESS address, UINTN pages);
  EFI_STATUS (*GetMemoryMap)(UINTN* size, EFI_MEMORY_DESCRIPTOR* map, UINTN* key,
                             UINTN* descriptor_size, uint32_t* descriptor_version);
  EFI_STATUS (*AllocatePool)(EFI_MEMORY_TYPE, UINTN size, void** buffer);
  EFI_STATUS (*FreePool)(void* buffer);
  EFI_STATUS (*CreateEvent)(uint32_t type, UINTN priority, void* notify, void* context,
                            EFI_EVENT* event);
  EFI_STATUS (*SetTimer)(EFI_EVENT, EFI_TIMER_DELAY, uint64_t time_in_100_ns);
  EFI_STATUS (*WaitForEvent)(UINTN count, EFI_EVENT* events, UINTN* index);
  void* unused1;  // SignalEvent
  EFI_STATUS (*CloseEvent)(EFI_EVENT);
  void* unused2[4];  // CheckEvent to UninstallProtocolInterface
  EFI_STATUS (*HandleProtocol)(EFI_HANDLE, const EFI_GUID*, void** interface);
  void* unused3[3];  // Reserved, RegisterProtocolNotify, LocateHandle
  EFI_STATUS (*LocateDevicePath)(const EFI_GUID*, const EFI_DEVICE_PATH_PROTOCOL** path,
                                 EFI_HANDLE* device);
  EFI_STATUS (*InstallConfigurationTable)(const EFI_GUID*, void* table);
  void* unused4[4];  // LoadImage, StartImage, Exit, UnloadImage
  EFI_STATUS (*ExitBootServices)(EFI_HANDLE image, UINTN map_key);
  void* unused5;  // GetNextMonotonicCount
  EFI_STATUS (*Stall)(UINTN microseconds);
  void* unused6[2];  // SetWatchdogTimer, ConnectController
  EFI_STATUS (*DisconnectController)(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child);
  void* unused7[4];  // OpenProtocol to ProtocolsPerHandle
  EFI_STATUS (*LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID*, void* search_key,
                                   UINTN* count, EFI_HANDLE** buffer);
  EFI_STATUS (*LocateProtocol)(const EFI_GUID*, void* registration, void** interface);
  void* unused8[3];  // InstallMultipleProtocolInterfaces to CalculateCrc32
  void (*CopyMem)(void* destination, const void* source, UINTN length);
  void (*SetMem)(void* buffer, UINTN size, uint8_t value);
};
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePages) == 40);
static_assert(offsetof(EFI_BOOT_SERVICES, FreePages) == 48);
static_assert(offsetof(EFI_BOOT_SERVICES, GetMemoryMap) == 56);
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 64);
static_assert(offsetof(EFI_BOOT_SERVICES, FreePool) == 72);
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEvent) == 80);
static_assert(offsetof(EFI_BOOT_SERVICES, SetTimer) == 88);
static_assert(offsetof(EFI_BOOT_SERVICES, WaitForEvent) == 96);
static_assert(offsetof(EFI_BOOT_SERVICES, CloseEvent) == 112);
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 152);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateDevicePath) == 184);
static_assert(offsetof(EFI_BOOT_SERVICES, InstallConfigurationTable) == 192);
static_assert(offsetof(EFI_BOOT_SERVICES, ExitBootServices) == 232);
static_assert(offsetof(EFI_BOOT_SERVICES, Stall) == 248);
static_assert(offsetof(EFI_BOOT_SERVICES, DisconnectController) == 272);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == 312);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 320);
static_assert(offsetof(EFI_BOOT_SERVICES, CopyMem) == 352);
static_assert(offsetof(EFI_BOOT_SERVICES, SetMem) == 360);
