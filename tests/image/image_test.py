"""The image file as other people's readers see it, and the command that builds it."""

import os
import random
import struct
import subprocess
import sys

import pefile
import pytest

from tests import images
from tools import pack

KERNEL = random.Random(1).randbytes(5000) + b"kernel" * 1000  # not a whole number of pages


@pytest.fixture
def settings(tmp_path):
    (tmp_path / "my kernel").write_bytes(KERNEL)
    return {"KERNEL": tmp_path / "my kernel", "CODE_SIZE": "0x2000", "OUT": tmp_path / "my image"}


def environment_with(settings):
    return {"PATH": os.environ["PATH"]} | {name: str(value) for name, value in settings.items()}


def build(settings):
    return pack.pack(images.PROGRAM, environment_with(settings)).read_bytes()


def unpack(image):
    offset, size = images.find_payload(image)
    return subprocess.run(["zstd", "-d"], input=image[offset:offset + size], check=True,
                          capture_output=True).stdout


def assert_fields(structure, **expected):
    """Fields that are not named must be 0."""
    actual = {name: getattr(structure, name) for name, *_ in structure.__keys__}
    assert {name: value for name, value in actual.items() if value != 0} == expected


def test_headers_and_sections(settings):
    image = build(settings)
    pe = pefile.PE(data=image)
    text, sbat, data = pe.sections
    sbat_start = 0x1000 + text.SizeOfRawData
    data_start = sbat_start + 0x1000

    assert image[:8] == b"MZ\0\0zimg"
    assert image[0x10:0x38] == bytes(8) + b"zstd".ljust(32, b"\0")
    assert struct.unpack_from("<II", image, 0x38) == (0x818223CD, 0x40)
    assert not any(image[0x170:0x1000])
    assert_fields(pe.FILE_HEADER, Machine=0xAA64, NumberOfSections=3, SizeOfOptionalHeader=0xA0,
                  Characteristics=0x206)
    entry = pe.OPTIONAL_HEADER.AddressOfEntryPoint
    assert 0x1000 <= entry < images.find_payload(image)[0]
    assert_fields(pe.OPTIONAL_HEADER, Magic=0x20B, SizeOfCode=text.SizeOfRawData,
                  SizeOfInitializedData=0x400, AddressOfEntryPoint=entry, BaseOfCode=0x1000,
                  SectionAlignment=0x1000, FileAlignment=0x200, MajorImageVersion=3,
                  SizeOfImage=data_start + 0x400, SizeOfHeaders=0x1000, Subsystem=10,
                  DllCharacteristics=0x100, NumberOfRvaAndSizes=6)
    assert [(d.VirtualAddress, d.Size) for d in pe.OPTIONAL_HEADER.DATA_DIRECTORY] == [(0, 0)] * 6

    for section, name, start, file_size, memory_size, flags in [
        (text, b".text", 0x1000, sbat_start - 0x1000, sbat_start - 0x1000, 0x60000020),
        (sbat, b".sbat", sbat_start, 0x1000, 0x1000, 0x42000040),
        (data, b".data", data_start, 0x200, 0x400, 0xC0000040),
    ]:
        assert start % 0x1000 == 0
        assert_fields(section, Name=name.ljust(8, b"\0"), Misc=memory_size, VirtualAddress=start,
                      SizeOfRawData=file_size, PointerToRawData=start, Characteristics=flags)
    assert len(image) == data_start + 0x200


def test_payload_and_sbat(settings):
    image = build(settings | {"SBAT_VENDOR": "Söme One", "SBAT_VERSION": "6.1"})
    offset, size = images.find_payload(image)
    assert offset % 8 == 0
    assert image[offset:offset + 6] == bytes.fromhex("28b52ffd 04 88")
    assert unpack(image) == KERNEL.ljust(0x3000, b"\0")
    assert struct.unpack_from("<I", image, offset + size) == (0x3000,)
    assert len(image) - size <= 160 * 1024

    sbat = pefile.PE(data=image).sections[1]
    read_only_data = image[offset + size + 4:sbat.PointerToRawData]
    assert read_only_data.rstrip(b"\0").endswith(b"\x00\x20")  # the code size comes last
    assert b"Exiting boot services" in read_only_data
    header, component, rest = sbat.get_data().split(b"\n")
    assert header.startswith(b"sbat,1,SBAT Version,sbat,1,https://")
    assert component.decode() == "vemox,1,Söme One,vemox,6.1,https://vemox.example/"
    assert not any(rest)


def test_signing(settings, signing_key):
    unsigned = build(settings)
    signed = build(settings | signing_key)
    subprocess.run(["sbverify", "--cert", signing_key["SIGN_CERT"], settings["OUT"]], check=True)
    directory = struct.pack("<II", len(unsigned), len(signed) - len(unsigned))
    assert signed[:len(unsigned)] == unsigned[:0xE8] + directory + unsigned[0xF0:]
    length, revision, kind = struct.unpack_from("<IHH", signed, len(unsigned))
    assert (-(-length // 8) * 8, revision, kind) == (len(signed) - len(unsigned), 0x200, 2)


def make_image(checkout, *settings):
    return subprocess.check_output(["make", "image", "CODE_SIZE=4096", "SETUP=no", *settings],
                                   cwd=checkout, env=environment_with({}), text=True)


def test_make_follows_its_inputs_and_nothing_else(tmp_path):
    kernel, out = tmp_path / "a 'kernel' $x", tmp_path / "new folder/an; image"

    def make(contents, *extra):
        kernel.write_bytes(contents)
        os.utime(kernel, (0, 0))
        progress, _ = make_image(images.ROOT, f"KERNEL={os.path.relpath(kernel, images.ROOT)}",
                                 f"OUT={out}", *extra).splitlines()
        assert progress.startswith("Compressing")
        return out.read_bytes()

    first = make(KERNEL)
    assert unpack(make(b"other")).startswith(b"other")
    assert make(KERNEL, "ZSTD_LEVEL=1") != first
    assert make(KERNEL) == first


def test_a_copied_checkout_builds_its_own_sources(tmp_path, settings):
    subprocess.run(["cp", "-a", "--parents", "Makefile", "CMakeLists.txt", "boot", "features",
                    "firmware", "image", "tests", "tools", "build/arm64", "build/libc++",
                    "build/target", tmp_path], cwd=images.ROOT, check=True)
    source = tmp_path / "boot/entry.cpp"
    source.write_text(source.read_text().replace("Decompressing Vemox", "Edited in the copy"))
    make_image(tmp_path, f"KERNEL={settings['KERNEL']}")
    assert b"Edited in the copy" in (tmp_path / "build/vemox.efi").read_bytes()


def test_bad_input_gets_one_message_and_leaves_the_output_alone(tmp_path, settings, signing_key):
    (tmp_path / "empty").touch()
    with (tmp_path / "huge").open("wb") as file:
        file.truncate(2**32 - 4095)
    settings["OUT"].write_bytes(b"earlier")
    for change, words in [
        ({"KERNEL": ""}, "KERNEL is not set"),
        ({"KERNEL": tmp_path / "missing"}, "KERNEL is not a file"),
        ({"KERNEL": tmp_path / "empty"}, "KERNEL is empty"),
        ({"KERNEL": tmp_path / "huge"}, "KERNEL is too large"),
        ({"KERNEL": images.PROGRAM}, "a flat binary is needed"),
        ({"KERNEL": settings["OUT"], "CODE_SIZE": 4096}, "OUT is the kernel"),
        ({"CODE_SIZE": ""}, "CODE_SIZE is not a decimal"),
        ({"CODE_SIZE": "4k"}, "CODE_SIZE is not a decimal"),
        ({"CODE_SIZE": "0"}, "CODE_SIZE is not a positive multiple"),
        ({"CODE_SIZE": "4097"}, "CODE_SIZE is not a positive multiple"),
        ({"CODE_SIZE": "0x4000"}, "CODE_SIZE is beyond"),
        ({"ZSTD_LEVEL": "23"}, "ZSTD_LEVEL"),
        ({"SBAT_VENDOR": "a, b"}, "SBAT_VENDOR holds"),
        ({"SBAT_URL": "a\nb"}, "SBAT_URL holds"),
        ({"SBAT_PACKAGE": "x" * 4000}, "SBAT text"),
        ({"SIGN_KEY": signing_key["SIGN_KEY"]}, "needed together"),
        (signing_key | {"SIGN_KEY": "no.key"}, "SIGN_KEY is not a readable file: no.key"),
        (signing_key | {"SIGN_CERT": tmp_path}, f"SIGN_CERT is not a readable file: {tmp_path}"),
        (signing_key | {"SIGN_KEY": tmp_path / "empty"}, "signing failed"),
    ]:
        result = subprocess.run([sys.executable, pack.__file__, images.PROGRAM], text=True,
                                env=environment_with(settings | change), capture_output=True)
        (line,) = result.stderr.splitlines()
        assert result.returncode == 1 and words in line
        assert ("Compressing" in result.stdout) == (words == "signing failed")
        assert settings["OUT"].read_bytes() == b"earlier"


@pytest.mark.parametrize("source, words", [
    (".data; .balign 8; offender: .quad efi_image_entry", "absolute address"),
    (".section .rodata; offender: .quad efi_image_entry", "R_AARCH64_ABS64"),
    ("offender: adrp x0, :got:memcpy; nop; ldr x0, [x0, :got_lo12:memcpy]", "out of range"),
])
def test_an_absolute_address_fails_the_link(tmp_path, settings, source, words):
    # The reference from the header's section keeps the offender from being collected as unused.
    text = f'{source}; .section .header, "a"; .reloc ., R_AARCH64_NONE, offender'
    subprocess.run(["clang-19", "--target=aarch64-none-elf", "-c", "-xassembler", "-", "-obad.o"],
                   input=text, text=True, cwd=tmp_path, check=True)
    subprocess.run(["ld.lld-19", "-r", "--unique", images.PROGRAM, "bad.o", "-o", "program.o"],
                   cwd=tmp_path, check=True)
    with pytest.raises(pack.PackError, match=words):
        pack.pack(tmp_path / "program.o", environment_with(settings))
