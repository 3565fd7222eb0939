// Making and reading devicetrees.
#pragma once

#include <libfdt.h>

#include "tests/fake/devices.h"

// With three reservations, a node of `ballast` bytes, and a "/chosen" of the firmware's own.
inline Bytes make_firmware_tree(size_t ballast = 4) {
  Bytes tree(ballast + 1024);
  fdt_create_empty_tree(tree.data(), static_cast<int>(tree.size()));
  for (uint64_t i = 1; i <= 3; i++) fdt_add_mem_rsv(tree.data(), i << 20, 4096);
  fdt_setprop(tree.data(), fdt_add_subnode(tree.data(), 0, "device"), "ballast",
              Bytes(ballast, 0xba).data(), static_cast<int>(ballast));
  const int chosen = fdt_add_subnode(tree.data(), 0, "chosen");
  fdt_setprop_string(tree.data(), chosen, "bootargs", "old");
  fdt_setprop_u64(tree.data(), chosen, "kaslr-seed", 1);
  fdt_setprop_string(tree.data(), chosen, "stdout-path", "/uart");
  fdt_pack(tree.data());
  return tree;
}

using Properties = std::map<std::string, Bytes>;

inline Properties read_node(const void* tree, const char* path) {
  EXPECT_EQ(fdt_check_full(tree, fdt_totalsize(tree)), 0);
  Properties properties;
  int offset = 0;
  fdt_for_each_property_offset(offset, tree, fdt_path_offset(tree, path)) {
    const char* name = nullptr;
    int length = 0;
    const void* value = fdt_getprop_by_offset(tree, offset, &name, &length);
    properties[name] = bytes_at(value, length);
  }
  return properties;
}

inline Bytes be32(uint32_t value) { return le32(__builtin_bswap32(value)); }
inline Bytes be64(uint64_t value) { return le64(__builtin_bswap64(value)); }
inline Bytes c_string(std::string_view text) { return ascii(text) + Bytes{0}; }
