// The data types, statuses and GUID machinery that all firmware declarations share.
#pragma once

#include <cstddef>
#include <cstdint>

using UINTN = uint64_t;
using BOOLEAN = uint8_t;  // a byte, not a bool: firmware may store any value in it
using CHAR16 = char16_t;
using EFI_HANDLE = void*;
using EFI_EVENT = void*;
using EFI_PHYSICAL_ADDRESS = uint64_t;

// Anything but EFI_SUCCESS is a failure, the warning statuses included.
using EFI_STATUS = uint64_t;
constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = 0x8000'0000'0000'0001;
constexpr EFI_STATUS EFI_INVALID_PARAMETER = 0x8000'0000'0000'0002;
constexpr EFI_STATUS EFI_UNSUPPORTED = 0x8000'0000'0000'0003;
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = 0x8000'0000'0000'0005;
constexpr EFI_STATUS EFI_NOT_READY = 0x8000'0000'0000'0006;
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = 0x8000'0000'0000'0009;
constexpr EFI_STATUS EFI_NOT_FOUND = 0x8000'0000'0000'000e;
constexpr EFI_STATUS EFI_TIMEOUT = 0x8000'0000'0000'0012;

struct EFI_GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  bool operator==(const EFI_GUID&) const = default;
};
static_assert(sizeof(EFI_GUID) == 16);

// Takes the five groups of a GUID as its text form shows them.
consteval EFI_GUID make_guid(uint32_t first, uint16_t second, uint16_t third, uint16_t fourth,
                             uint64_t fifth) {
  EFI_GUID guid = {first, second, third, {}};
  const uint64_t tail = uint64_t{fourth} << 48 | fifth;
  for (int i = 0; i < 8; i++) guid.Data4[i] = static_cast<uint8_t>(tail >> (56 - 8 * i));
  return guid;
}
