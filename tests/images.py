"""The build's products, and images made from them."""

import struct
from pathlib import Path

from tools import pack

ROOT = Path(__file__).resolve().parent.parent
TARGET = ROOT / "build/target"
PROGRAM = TARGET / "vemox.o"
TEST_KERNEL = TARGET / "test_kernel.bin"


def read_code_size():
    """The test kernel's, from its own header."""
    return struct.unpack_from("<I", TEST_KERNEL.read_bytes(), 8)[0]


def pack_kernel(out, kernel=TEST_KERNEL, **settings):
    """Packs the test kernel, or a file that begins with it."""
    given = {"KERNEL": str(kernel), "CODE_SIZE": str(read_code_size()), "OUT": str(out)}
    return pack.pack(PROGRAM, given | {name: str(value) for name, value in settings.items()})


def find_payload(image):
    """The payload's offset and size, from the header in an image's bytes."""
    return struct.unpack_from("<II", image, 8)
