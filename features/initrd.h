// The initial RAM disk: loaded, measured and published.
#pragma once

#include "firmware/uefi/loaded_image.h"

// Names both the provider's device path and the kernel's table.
inline constexpr EFI_GUID VEMOX_EFI_INITRD_MEDIA_GUID =
    make_guid(0x5568e427, 0x68fc, 0x4f3d, 0xac74, 0xca555231cc68);

struct InitrdLocation {
  uint64_t base;
  uint64_t size;
};
static_assert(offsetof(InitrdLocation, size) == 8);

// Takes the initrd from an earlier loader's LoadFile2 provider or, where there is none, from the
// "initrd=" files of `loaded_image`. Having no initrd is a success. The limits are the highest
// addresses for it, the preferred and the binding one. `loaded_image` and `published` may be null.
EFI_STATUS load_and_publish_initrd(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                                   uint64_t soft_limit, uint64_t hard_limit,
                                   InitrdLocation** published);
