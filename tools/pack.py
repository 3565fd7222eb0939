"""Packs a kernel and the loader into one image file.

usage: pack.py PROGRAM_OBJECT

The settings come from the environment, as the Makefile passes them. Nothing is cached, and the
output file is replaced only by a finished image.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

IMAGE_SOURCES = Path(__file__).resolve().parent.parent / "image"

PAGE_SIZE = 4096
LARGEST_KERNEL = 2**32 - PAGE_SIZE
LARGEST_PAYLOAD = 2**32 - 2**20  # leaves room for the loader and a signature
SBAT_SECTION_SIZE = 4096
CHECKSUM_OFFSET = 0x98

DEFAULTS = {
    "KERNEL": "",
    "CODE_SIZE": "",
    "OUT": "build/vemox.efi",
    "SIGN_KEY": "",
    "SIGN_CERT": "",
    "ZSTD_LEVEL": "22",
    "SBAT_COMPONENT": "vemox",
    "SBAT_VENDOR": "Vemox",
    "SBAT_PACKAGE": "vemox",
    "SBAT_VERSION": "1",
    "SBAT_URL": "https://vemox.example/",
}

# The SBAT format prescribes this first record.
SBAT_HEADER = "sbat,1,SBAT Version,sbat,1,https://github.com/rhboot/shim/blob/main/SBAT.md\n"


class PackError(Exception):
    """Its text is the one message that the user gets."""


def run(purpose, command, **options):
    result = subprocess.run(command, stderr=subprocess.PIPE, check=False, **options)
    if result.returncode != 0:
        details = result.stderr.decode(errors="replace").split("\n")
        raise PackError(f"{purpose} failed: " + "; ".join(filter(None, details)))


def pad_to_page(size):
    return -(-size // PAGE_SIZE) * PAGE_SIZE


def check_kernel(name):
    """Returns the kernel's size in memory."""
    if not name:
        raise PackError("KERNEL is not set: it names the kernel file")
    if not Path(name).is_file():
        raise PackError(f"KERNEL is not a file: {name}")
    size = Path(name).stat().st_size
    if size == 0:
        raise PackError(f"KERNEL is empty: {name}")
    if size > LARGEST_KERNEL:
        raise PackError(f"KERNEL is too large: {size} bytes, and the limit is {LARGEST_KERNEL}")
    with open(name, "rb") as file:
        if file.read(4) == b"\x7fELF":
            raise PackError(f"KERNEL is an ELF file, but a flat binary is needed: {name}")
    return pad_to_page(size)


def check_code_size(text, kernel_size):
    if not re.fullmatch(r"[0-9]{1,20}|0[xX][0-9a-fA-F]{1,20}", text):
        raise PackError(f"CODE_SIZE is not a decimal or 0x-hexadecimal number: '{text}'")
    size = int(text, 16 if "x" in text.lower() else 10)
    if size == 0 or size % PAGE_SIZE != 0:
        raise PackError(f"CODE_SIZE is not a positive multiple of {PAGE_SIZE}: {text}")
    if size > kernel_size:
        raise PackError(f"CODE_SIZE is beyond the kernel's {kernel_size} bytes: {text}")
    return size


def check_level(text):
    if not re.fullmatch(r"[0-9]{1,2}", text) or not 1 <= int(text) <= 22:
        raise PackError(f"ZSTD_LEVEL is not a number from 1 to 22: '{text}'")
    return int(text)


def check_signing(settings):
    if bool(settings["SIGN_KEY"]) != bool(settings["SIGN_CERT"]):
        raise PackError("SIGN_KEY and SIGN_CERT are needed together")
    for name in ["SIGN_KEY", "SIGN_CERT"]:
        # Not only regular files: a key may come through a pipe, to keep it off the disk.
        path = settings[name]
        if path and (os.path.isdir(path) or not os.access(path, os.R_OK)):
            raise PackError(f"{name} is not a readable file: {path}")


def make_sbat(settings):
    names = ["SBAT_COMPONENT", "SBAT_VENDOR", "SBAT_PACKAGE", "SBAT_VERSION", "SBAT_URL"]
    for name in names:
        if re.search(r"[,\r\n]", settings[name]):
            raise PackError(f"{name} holds a comma or a line break")
    component, *vendor_fields = (settings[name] for name in names)
    generation = "1"
    text = os.fsencode(SBAT_HEADER + ",".join([component, generation, *vendor_fields]) + "\n")
    if len(text) > SBAT_SECTION_SIZE:
        raise PackError(f"the SBAT text has {len(text)} bytes, and room for {SBAT_SECTION_SIZE}")
    return text


def compress(kernel, kernel_size, level, folder):
    """Writes payload.zst into the folder."""
    padded, frame = folder / "kernel", folder / "payload.zst"
    shutil.copyfile(kernel, padded)
    os.truncate(padded, kernel_size)
    # From standard input, zstd writes no content size: the trailer holds it.
    with padded.open("rb") as source, frame.open("wb") as target:
        command = ["zstd", "--quiet", "--ultra", f"-{level}", "--check", "--no-content-size", "-T1"]
        run("compression", command, stdin=source, stdout=target)


def link(program, folder, kernel_size, code_size):
    """Links the program with the folder's payload.zst and sbat.csv, and returns the image file."""
    if (folder / "payload.zst").stat().st_size > LARGEST_PAYLOAD:
        raise PackError("KERNEL is too large: compressed, it outgrows the image's 32-bit fields")
    run("assembling", ["clang-19", "--target=aarch64-none-elf", "-c", IMAGE_SOURCES / "contents.S",
                       f"-DKERNEL_SIZE={kernel_size}", f"-DCODE_SIZE={code_size}"], cwd=folder)
    run("linking", ["ld.lld-19", f"@{IMAGE_SOURCES / 'link_options'}", "-L", IMAGE_SOURCES,
                    "-T", IMAGE_SOURCES / "image.ld", program.resolve(), "contents.o",
                    "-o", "image.elf"], cwd=folder)
    run("flattening", ["llvm-objcopy-19", "-O", "binary", "image.elf", "image.efi"], cwd=folder)
    return folder / "image.efi"


def sign(image, key, certificate):
    signed = image.with_name("signed.efi")
    run("signing", ["sbsign", f"--key={key}", f"--cert={certificate}", f"--output={signed}", image],
        stdout=subprocess.DEVNULL)
    # sbsign fills in CheckSum, which the signature does not cover and the image keeps at 0.
    with signed.open("r+b") as file:
        file.seek(CHECKSUM_OFFSET)
        file.write(struct.pack("<I", 0))
    return signed


def pack(program, given, verbose=False):
    """Builds the image from `given`, a mapping of settings, and returns its path."""
    settings = {name: given.get(name) or default for name, default in DEFAULTS.items()}
    kernel_size = check_kernel(settings["KERNEL"])
    code_size = check_code_size(settings["CODE_SIZE"], kernel_size)
    level = check_level(settings["ZSTD_LEVEL"])
    sbat = make_sbat(settings)
    check_signing(settings)
    out = Path(settings["OUT"]).resolve()
    if out.exists() and (not out.is_file() or out.samefile(settings["KERNEL"])):
        raise PackError(f"OUT is the kernel itself, or no regular file: {settings['OUT']}")

    if verbose:
        print(f"Compressing {kernel_size} bytes at zstd level {level}; "
              "a large kernel takes a minute or more.", flush=True)
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        (folder / "sbat.csv").write_bytes(sbat)
        compress(settings["KERNEL"], kernel_size, level, folder)
        image = link(program, folder, kernel_size, code_size)
        if settings["SIGN_KEY"]:
            image = sign(image, settings["SIGN_KEY"], settings["SIGN_CERT"])

        # A rename is all or nothing, but only within one file system.
        out.parent.mkdir(parents=True, exist_ok=True)
        with tempfile.TemporaryDirectory(dir=out.parent) as beside_out:
            os.replace(shutil.copyfile(image, Path(beside_out) / "image"), out)
    return out


def main():
    try:
        out = pack(Path(sys.argv[1]), os.environ, verbose=True)
    except (PackError, OSError) as error:
        sys.exit(f"error: {error}")
    print(f"{out}: {out.stat().st_size} bytes")


if __name__ == "__main__":
    main()
