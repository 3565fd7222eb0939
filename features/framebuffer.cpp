#include "features/framebuffer.h"

#include "features/graphics.h"
#include "firmware/bytes.h"
#include "firmware/pool.h"

namespace {

constexpr uint8_t VIDEO_TYPE = 0x70;
constexpr uint32_t FEATURE_ALWAYS = 1;
constexpr uint32_t FEATURE_BASE_HIGH = 2;

FramebufferInfo* install_framebuffer_table() {
  Pool<FramebufferInfo> pool;
  if (pool.allocate(EfiACPIReclaimMemory) != EFI_SUCCESS) return nullptr;
  FramebufferInfo* record = pool.get();
  fill_bytes(record, 0, sizeof(*record));
  return pool.publish(VEMOX_FRAMEBUFFER_TABLE_GUID) == EFI_SUCCESS ? record : nullptr;
}

EFI_PIXEL_BITMASK get_channel_masks(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info) {
  if (info.PixelFormat == PixelBitMask) return info.PixelInformation;
  if (info.PixelFormat == PixelRedGreenBlueReserved8BitPerColor)
    return {0x0000'00ff, 0x0000'ff00, 0x00ff'0000, 0xff00'0000};
  return {0x00ff'0000, 0x0000'ff00, 0x0000'00ff, 0xff00'0000};
}

void describe_mode(const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE& mode, FramebufferInfo& record) {
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info = *mode.Info;
  record.video_type = VIDEO_TYPE;
  record.fixed_one = 1;
  record.width = static_cast<uint16_t>(info.HorizontalResolution);
  record.height = static_cast<uint16_t>(info.VerticalResolution);
  record.base_low = static_cast<uint32_t>(mode.FrameBufferBase);
  record.base_high = static_cast<uint32_t>(mode.FrameBufferBase >> 32);
  record.feature_bits |= FEATURE_ALWAYS | (record.base_high != 0 ? FEATURE_BASE_HIGH : 0);

  const EFI_PIXEL_BITMASK masks = get_channel_masks(info);
  measure_color_mask(masks.RedMask, &record.red_shift, &record.red_span);
  measure_color_mask(masks.GreenMask, &record.green_shift, &record.green_span);
  measure_color_mask(masks.BlueMask, &record.blue_shift, &record.blue_span);
  measure_color_mask(masks.ReservedMask, &record.reserved_shift, &record.reserved_span);
  record.depth = record.red_span + record.green_span + record.blue_span + record.reserved_span;
  record.line_length = static_cast<uint16_t>(record.depth * info.PixelsPerScanLine / 8);
  record.size_bytes = uint32_t{record.height} * record.line_length;
}

const EFI_EDID* find_edid(EFI_HANDLE output) {
  EFI_EDID_ACTIVE_PROTOCOL* active = nullptr;
  if (get_protocol(output, &active) == EFI_SUCCESS) return active;
  EFI_EDID_DISCOVERED_PROTOCOL* discovered = nullptr;
  return get_protocol(output, &discovered) == EFI_SUCCESS ? discovered : nullptr;
}

void copy_edid(EFI_HANDLE output, EdidBlock& block) {
  const EFI_EDID* edid = find_edid(output);
  if (edid != nullptr && edid->SizeOfEdid >= block.size() && edid->Edid != nullptr) {
    move_bytes(block.data(), edid->Edid, block.size());
  } else {
    fill_bytes(block.data(), 0, block.size());
  }
}

}  // namespace

FramebufferInfo* obtain_framebuffer_info() { return install_framebuffer_table(); }

EFI_STATUS configure_graphics_output(FramebufferInfo* record, EdidBlock* edid) {
  HandleBuffer outputs;
  if (EFI_STATUS status = outputs.locate(EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID); status != EFI_SUCCESS)
    return status;
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = nullptr;
  EFI_HANDLE output =
      pick_graphics_output(outputs.handles().size(), outputs.handles().data(), &gop);
  if (output == nullptr) return EFI_NOT_FOUND;

  apply_video_request(gop);
  if (record != nullptr) describe_mode(*gop->Mode, *record);
  if (edid != nullptr) copy_edid(output, *edid);
  return EFI_SUCCESS;
}

void remove_framebuffer_table(FramebufferInfo* record) {
  if (record != nullptr) remove_config_table(VEMOX_FRAMEBUFFER_TABLE_GUID, record);
}
