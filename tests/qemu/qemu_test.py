"""The image on real firmware, judged by what the test kernel finds."""

import hashlib
import random
import struct
import subprocess
import zlib

import pytest

from tests import images
from tests.qemu import machine
from tests.qemu.machine import RNG, U_BOOT, WITHOUT_ACPI, boot_disk, disk, edk2

LOADER_CODE, LOADER_DATA, CONVENTIONAL, ACPI_RECLAIM = 1, 2, 7, 9
RUNTIME = 1 << 63
KIB, MIB = 1 << 10, 1 << 20


def boot(*arguments):
    """Boots, and checks what every hand-off must have."""
    console = machine.run(arguments)
    print(console)  # shown if the test fails
    report = machine.Report(console)

    kernel = images.TEST_KERNEL.read_bytes()
    base = report["image"]["base"]
    assert report["image"] == {"base": base, "size": len(kernel), "crc32": zlib.crc32(kernel)}
    assert base % (128 * KIB) == 0
    assert report.region_of(base, len(kernel))["type"] == LOADER_CODE

    tree = report["registers"]["x0"]
    assert report["registers"] == {"x0": tree, "x1": 0, "x2": 0, "x3": 0}
    assert tree % (64 * KIB) == 0 and report.region_of(tree, 2 * MIB)["type"] == LOADER_DATA
    assert (report["devicetree"]["errors"], report["devicetree"]["reservations"]) == (0, 0)

    table = report["memory-map"]
    assert report.chosen_number("vemox,uefi-mmap-start", 8) == table["table"] + 40
    assert report.chosen_number("vemox,uefi-mmap-size", 4) == table["filled"]
    assert report.chosen_number("vemox,uefi-mmap-desc-size", 4) == table["descriptor-size"]
    assert report.chosen_number("vemox,uefi-mmap-desc-ver", 4) == table["descriptor-version"]
    assert report.region_of(table["table"])["type"] == ACPI_RECLAIM

    assert report["system-table"]["signature"].to_bytes(8, "little") == b"IBI SYST"
    assert report["system-table"]["boot-services"] == 0
    assert report["memreserve"]["bytes"] == bytes(16)
    return report


def boot_directly(folder, image, command_line, *arguments, code=machine.WITH_SHELL):
    return boot(*edk2(folder, code), "-kernel", image, "-append", command_line, *arguments)


def runtime_regions(report):
    regions = [region for region in report.all("region") if region["attributes"] & RUNTIME]
    assert regions
    return regions


def assert_last_slot(report, alignment):
    """No free region above the kernel could have held it."""
    base, size = report["image"]["base"], -(-report["image"]["size"] // (64 * KIB)) * 64 * KIB
    assert base % alignment == 0
    for region in report.all("region"):
        last_slot = (region["start"] + region["size"] - size) // alignment * alignment
        assert region["type"] != CONVENTIONAL or last_slot < max(region["start"], base)


def test_edk2_with_an_rng_and_no_devicetree(tmp_path, image):
    command_line = 'efi=debug root="a b" -- init'
    reports = [boot_directly(tmp_path, image, command_line, *RNG) for _ in range(3)]
    assert len({report["image"]["base"] for report in reports}) > 1
    assert len({report.chosen_number("kaslr-seed", 8) for report in reports}) == 3
    assert len({report["rng-seed"]["crc32"] for report in reports}) == 3

    report = reports[0]
    assert report.messages == ["Decompressing Vemox Kernel...", "Generating empty DTB",
                               "Exiting boot services..."]
    assert report.chosen["bootargs"] == command_line
    assert report.chosen_number("secure-boot-mode", 4) == 2
    assert report["rng-seed"]["length"] == 32
    tree = report["devicetree"]
    assert (tree["origin"], tree["address-cells"], tree["size-cells"]) == ("loader", 2, 2)
    assert all(region["virtual"] == region["start"] for region in runtime_regions(report))
    assert report.all("framebuffer") == report.all("initrd") == report.all("event-log") == []


def test_edk2_without_an_rng(tmp_path, image):
    report = boot_directly(tmp_path, image, "efi=debug")
    assert "EFI_RNG_PROTOCOL unavailable" in report.messages
    assert "kaslr-seed" not in report.chosen and report.all("rng-seed") == []
    assert_last_slot(report, 128 * KIB)


def test_edk2_with_nokaslr(tmp_path, image):
    report = boot_directly(tmp_path, image, "nokaslr", *RNG)
    assert report.messages == []
    assert "kaslr-seed" not in report.chosen and report["rng-seed"]["length"] == 32
    assert_last_slot(report, 2 * MIB)


def test_edk2_with_a_devicetree_on_a_listed_processor(tmp_path, image):
    report = boot_directly(tmp_path, image, "dtb=x", *WITHOUT_ACPI,
                           "-smbios", "type=4,version=eMAG")
    assert report.messages == ["WARNING: Working around broken SetVirtualAddressMap()",
                               "ERROR: Ignoring DTB from command line."]
    assert report["devicetree"]["origin"] == "firmware" and "stdout-path" in report.chosen
    assert report.chosen["bootargs"] == "dtb=x"

    # The firmware has converted its own pointer, and the kernel's map leads back from it.
    regions = runtime_regions(report)
    assert regions[0]["virtual"] == 0x2000_0000
    assert 0x2000_0000 <= report["system-table"]["runtime-services"] < regions[-1]["virtual"]
    assert report["system-table"]["runtime-signature"].to_bytes(8, "little") == b"RUNTSERV"


def test_u_boot(tmp_path, image):
    report = boot(*U_BOOT, *RNG, *boot_disk(tmp_path, image))
    assert report.messages == []
    assert report["devicetree"]["origin"] == "firmware"
    assert len(report.chosen["kaslr-seed"]) == 8 and report["rng-seed"]["length"] == 32


@pytest.mark.skipif(not machine.WITH_MEMORY_ATTRIBUTES.exists(),
                    reason="no EDK II with the memory-attribute protocol is installed")
def test_the_code_is_read_only_and_the_data_non_executable(tmp_path, image):
    report = boot_directly(tmp_path, image, "", *RNG, code=machine.WITH_MEMORY_ATTRIBUTES)
    assert report.messages == []
    code_size = images.read_code_size()
    assert report.all("mapping") == [
        {"size": code_size, "writable": 0, "executable": 1},
        {"size": report["image"]["size"] - code_size, "writable": 1, "executable": 0}]


def edk2_enforcing_secure_boot(folder):
    return edk2(folder, machine.WITH_SECURE_BOOT_AND_TPM, "AAVMF_VARS.snakeoil.fd")


def test_secure_boot_starts_the_signed_image(tmp_path):
    # The firmware's package ships this test key, and documents its password.
    enrolled = "/usr/share/qemu-efi-aarch64/PkKek-1-snakeoil"
    subprocess.run(["openssl", "rsa", "-in", f"{enrolled}.key", "-passin", "pass:snakeoil",
                    "-out", tmp_path / "key"], check=True)
    signed = images.pack_kernel(tmp_path / "signed.efi", SIGN_KEY=tmp_path / "key",
                                SIGN_CERT=f"{enrolled}.pem")
    report = boot(*edk2_enforcing_secure_boot(tmp_path), *boot_disk(tmp_path, signed))
    assert report.chosen_number("secure-boot-mode", 4) == 3


def test_secure_boot_refuses_the_unsigned_image(tmp_path, image):
    arguments = [*edk2_enforcing_secure_boot(tmp_path), *boot_disk(tmp_path, image)]
    console = machine.run(arguments, until="Access Denied")
    assert "Access Denied" in console and "Vemox test kernel" not in console, console


@pytest.mark.parametrize("at, value, code", [(-1, None, 22), (0, 0x27, 12)],
                         ids=["checksum", "magic of an obsolete format"])
def test_a_damaged_payload_returns_to_a_firmware_that_goes_on(tmp_path, image, at, value, code):
    damaged = bytearray(image.read_bytes())
    offset, size = images.find_payload(damaged)
    index = offset + at % size
    damaged[index] = value or damaged[index] ^ 1
    (tmp_path / "damaged.efi").write_bytes(damaged)
    report = boot_directly(tmp_path, tmp_path / "damaged.efi", "", *boot_disk(tmp_path, image))
    assert report.messages == [f"ERROR: ZSTD-decompression failed with status {code}"]


def assert_initrd(report, contents):
    base = report["initrd"]["base"]
    assert report["initrd"] == {"base": base, "size": len(contents), "crc32": zlib.crc32(contents)}
    assert base % (64 * KIB) == 0 and report.region_of(base, len(contents))["type"] == LOADER_DATA


def test_a_provided_initrd_and_the_load_options_are_measured(tmp_path, image):
    initrd = random.Random(1).randbytes(300_001)
    (tmp_path / "initrd").write_bytes(initrd)
    with machine.tpm() as tpm:
        report = boot_directly(tmp_path, image, "efi=debug", "-initrd", tmp_path / "initrd", *tpm,
                               code=machine.WITH_SECURE_BOOT_AND_TPM)
    assert_initrd(report, initrd)
    assert "Loaded initrd from VEMOX_EFI_INITRD_MEDIA_GUID device path" in report.messages
    assert "Measured initrd data into PCR 9" in report.messages

    def event(tag, text, measured):
        return {"pcr": 9, "type": 6, "sha256": hashlib.sha256(measured).digest(),
                "data": struct.pack("<II", tag, len(text)) + text}

    def in_pcr_9(record):
        return [entry for entry in report.all(record) if entry["pcr"] == 9]

    log = report["event-log"]
    assert (log["format"], log["parsed"]) == (2, log["size"])
    load_options = "efi=debug initrd=initrd\0".encode("utf-16-le")  # the firmware adds the name
    assert in_pcr_9("event") == [event(0x8F3B22ED, b"LOADED_IMAGE::LoadOptions\0", load_options)]
    assert in_pcr_9("final-event") == [event(0x8F3B22EC, b"Vemox initrd\0", initrd)]


def boot_from_shell(folder, image, options, files, *arguments):
    script = f"fs0:\\vemox.efi {options}\r\n".encode()
    files = files | {"vemox.efi": image.read_bytes(), "startup.nsh": script}
    return boot(*edk2(folder), *disk(folder, 4, files), *arguments)


def test_initrd_files_from_two_volumes(tmp_path, image):
    first, second, third = (random.Random(size).randbytes(size) for size in (70_001, 5, 200_000))
    other_volume = "PciRoot(0x0)/Pci(0x5,0x0)/HD(1,MBR,0x5,0x800,0x7800)"
    report = boot_from_shell(
        tmp_path, image, f"initrd=first initrd={other_volume}/\\in\\second initrd=/a/third",
        {"first": first, "a/third": third}, *disk(tmp_path, 5, {"in/second": second}))
    assert report.messages == []
    assert_initrd(report, first + second + third)


def test_a_missing_initrd_file_does_not_stop_the_boot(tmp_path, image):
    report = boot_from_shell(tmp_path, image, "initrd=first initrd=a/missing", {"first": b"1"})
    assert report.messages == ["ERROR: Failed to open file: a\\missing",
                               "ERROR: Failed to load initrd: 0x800000000000000e"]
    assert report.all("initrd") == []


def test_a_directory_is_no_initrd_on_u_boot(tmp_path, image):
    script = machine.u_boot_script("setenv bootargs initrd=folder initrd=folder/file\n"
                                   "load virtio 0:1 $kernel_addr_r /vemox.efi\n"
                                   "bootefi $kernel_addr_r $fdtcontroladdr\n")
    files = {"boot.scr": script, "vemox.efi": image.read_bytes(), "folder/file": b"1"}
    report = boot(*U_BOOT, *RNG, *disk(tmp_path, 4, files))
    assert report.messages == ["ERROR: Failed to read file",
                               "ERROR: Failed to load initrd: 0x8000000000000001"]
    assert report.all("initrd") == []


@pytest.mark.parametrize("option, width, height", [
    ("", 800, 600), ("video=efifb:640x480-bgr", 640, 480), ("video=efifb:auto", 1024, 768)])
def test_the_framebuffer_record_follows_the_video_request(tmp_path, image, option, width, height):
    report = boot_directly(tmp_path, image, option, "-device", "ramfb")
    record = report["framebuffer"]
    assert record == {"type": 0x70, "base": record["base"], "width": width, "height": height,
                      "depth": 32, "line-length": 4 * width, "size": 4 * width * height,
                      "features": 1, "channels": bytes([8, 16, 8, 8, 8, 0, 8, 24])}
    assert report.region_of(record["base"], record["size"])["type"] != CONVENTIONAL


@pytest.mark.parametrize("option, bus_master", [("", 4), ("efi=disable_early_pci_dma", 0)])
def test_a_bridge_stops_bus_mastering_when_asked(tmp_path, image, option, bus_master):
    report = boot_directly(tmp_path, image, option, *WITHOUT_ACPI,
                           "-device", "pcie-root-port,id=bridge,chassis=1",
                           "-device", "virtio-rng-pci,bus=bridge")
    assert report.messages == []
    assert report["pci-bridge"]["command"] & 4 == bus_master
