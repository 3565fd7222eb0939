#include "features/random.h"

#include "firmware/bytes.h"
#include "firmware/console.h"
#include "firmware/pool.h"
#include "firmware/uefi/rng.h"

namespace {

constexpr uint32_t GENERATED_BYTES = 32;
constexpr uint32_t MOST_EARLIER_BYTES = 512;
constexpr uint64_t MOST_SEED_BYTES = INT32_MAX;
constexpr CHAR16 SEED_VARIABLE[] = u"RandomSeed";

struct SeedSources {
  EFI_RNG_PROTOCOL* rng;  // may be null
  UINTN variable_size;
  RngSeedTable* earlier;
  uint32_t earlier_length;  // 0 when the earlier table is missing, or too long to be believed
};

void wipe_bytes(void* bytes, uint64_t length) {
  fill_bytes(bytes, 0, length);
  // Keeps the compiler from dropping stores to memory that is about to be freed.
  asm volatile("" : : "r"(bytes) : "memory");
}

EFI_STATUS read_seed_variable(UINTN* size, void* data) {
  return read_firmware_variable(SEED_VARIABLE, VEMOX_RNG_SEED_TABLE_GUID, nullptr, size, data);
}

EFI_STATUS append_generated_bytes(RngSeedTable& table, EFI_RNG_PROTOCOL* rng) {
  uint8_t* out = table.seed + table.length;
  EFI_STATUS status = rng->GetRNG(rng, &EFI_RNG_ALGORITHM_RAW, GENERATED_BYTES, out);
  if (status == EFI_UNSUPPORTED) status = rng->GetRNG(rng, nullptr, GENERATED_BYTES, out);
  if (status == EFI_SUCCESS) table.length += GENERATED_BYTES;
  return status;
}

EFI_STATUS append_variable_bytes(RngSeedTable& table, UINTN room) {
  uint8_t* out = table.seed + table.length;
  UINTN size = room;
  EFI_STATUS status = read_seed_variable(&size, out);
  if (status == EFI_SUCCESS)
    status =
        runtime_services()->SetVariable(SEED_VARIABLE, &VEMOX_RNG_SEED_TABLE_GUID, 0, 0, nullptr);
  if (status != EFI_SUCCESS) {
    wipe_bytes(out, room);  // the next boot would see these bytes again
    return status;
  }
  table.length += static_cast<uint32_t>(size);
  return EFI_SUCCESS;
}

// Fails, with the status of the last source that did, when there are no fresh bytes at all.
EFI_STATUS gather_seed(RngSeedTable& table, const SeedSources& sources) {
  table.length = 0;
  EFI_STATUS status = EFI_NOT_FOUND;
  if (sources.rng != nullptr) status = append_generated_bytes(table, sources.rng);
  if (sources.variable_size != 0) status = append_variable_bytes(table, sources.variable_size);
  if (table.length == 0) return status != EFI_SUCCESS ? status : EFI_NOT_FOUND;

  if (sources.earlier_length != 0) {
    move_bytes(table.seed + table.length, sources.earlier->seed, sources.earlier_length);
    table.length += sources.earlier_length;
  }
  return EFI_SUCCESS;
}

EFI_STATUS publish_seed(const SeedSources& sources) {
  const uint64_t other_bytes =
      (sources.rng != nullptr ? GENERATED_BYTES : 0) + sources.earlier_length;
  const uint64_t size = sizeof(RngSeedTable) + other_bytes + sources.variable_size;
  Pool<RngSeedTable> table;
  EFI_STATUS status = sources.variable_size > MOST_SEED_BYTES - other_bytes
                          ? EFI_OUT_OF_RESOURCES
                          : table.allocate(EfiACPIReclaimMemory, size);
  if (status != EFI_SUCCESS) {
    log_message(LEVEL_WARNING "WARNING: Failed to allocate memory for RNG seed.\n");
    return status;
  }

  status = gather_seed(*table, sources);
  if (status == EFI_SUCCESS) status = table.publish(VEMOX_RNG_SEED_TABLE_GUID);
  if (status != EFI_SUCCESS) {
    wipe_bytes(table.get(), size);
    log_message(LEVEL_WARNING
                "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable\n");
  }
  return status;
}

}  // namespace

EFI_STATUS efi_get_random_bytes(UINTN size, void* out) {
  EFI_RNG_PROTOCOL* rng = nullptr;
  if (EFI_STATUS status = locate_protocol(&rng); status != EFI_SUCCESS) return status;
  return rng->GetRNG(rng, nullptr, size, static_cast<uint8_t*>(out));
}

EFI_STATUS install_rng_seed_table() {
  SeedSources sources = {};
  const EFI_STATUS rng_status = locate_protocol(&sources.rng);
  read_seed_variable(&sources.variable_size, nullptr);  // the size stays 0 if there is none
  if (rng_status != EFI_SUCCESS && sources.variable_size == 0) return rng_status;

  sources.earlier = static_cast<RngSeedTable*>(find_config_table(VEMOX_RNG_SEED_TABLE_GUID));
  if (sources.earlier != nullptr && sources.earlier->length <= MOST_EARLIER_BYTES)
    sources.earlier_length = sources.earlier->length;

  if (EFI_STATUS status = publish_seed(sources); status != EFI_SUCCESS) {
    if (sources.earlier != nullptr)
      log_message(LEVEL_WARNING "WARNING: Retaining bootloader-supplied seed only");
    return status;
  }
  if (sources.earlier_length != 0) {
    wipe_bytes(sources.earlier->seed, sources.earlier_length);
    boot_services()->FreePool(sources.earlier);
  }
  return EFI_SUCCESS;
}
