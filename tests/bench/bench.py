"""`make bench`: what a boot costs beyond the decompression, in instructions."""

import re
import shutil
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from tests import images
from tests.qemu import machine
from tools import pack

SIZES = [1 << 20, 16 << 20, 69_074_944]
CODE_SHARE = 0.6  # of a kernel's bytes; the cache maintenance grows with it
INSTRUCTIONS_PER_TICK = 16  # the counter runs at 62.5 MHz, and an instruction takes 1 ns
COUNTING = ["-icount", "shift=0,sleep=off"]
LOADER_DATA = 2


def read_machine_code(size):
    """From the start of the code in the library behind our own compiler."""
    library = min(Path("/usr/lib").glob("*/libLLVM.so.19*"))
    sections = subprocess.check_output(["llvm-readelf-19", "-SW", library], text=True)
    offset = re.search(r"\.text +PROGBITS +\w+ (\w+)", sections)
    with library.open("rb") as file:
        file.seek(int(offset[1], 16))
        code = file.read(size)
    assert len(code) == size, f"{library} is too small"
    return code


def measure(size):
    """Boots a kernel of this size, and returns the figures by their headings."""
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        kernel = images.TEST_KERNEL.read_bytes()
        (folder / "kernel").write_bytes(kernel + read_machine_code(size - len(kernel)))
        image = images.pack_kernel(folder / "vemox.efi", folder / "kernel",
                                   CODE_SIZE=pack.pad_to_page(int(size * CODE_SHARE)))
        file = image.read_bytes()

        shutil.copyfile(image, folder / "payload.zst")
        (folder / "sbat.csv").write_bytes(pack.make_sbat(pack.DEFAULTS))
        launcher = pack.link(images.TARGET / "launcher.o", folder, kernel_size=0, code_size=0)
        console = machine.run([*machine.edk2(folder), *machine.RNG, *COUNTING, "-kernel", launcher],
                              deadline_seconds=600)

    report = machine.Report(console)
    boot = (report["counter"]["entry"] - report["counter"]["launch"]) * INSTRUCTIONS_PER_TICK
    bare = int(re.search(r"bare decode: (\d+) ticks", console)[1]) * INSTRUCTIONS_PER_TICK
    return {
        "kernel bytes": size,
        "boot": boot,
        "bare decode": bare,
        "ratio": boot / bare,
        "file - payload": len(file) - images.find_payload(file)[1],
        "loader data": sum(r["size"] for r in report.all("region") if r["type"] == LOADER_DATA),
    }


def main():
    print("Packing and booting; the largest kernel takes a minute or two.", flush=True)
    with ThreadPoolExecutor() as pool:
        rows = list(pool.map(measure, SIZES))
    print("".join(f"{heading:>16}" for heading in rows[0]))
    for row in rows:
        print("".join(f"{v:16.4f}" if isinstance(v, float) else f"{v:16,}" for v in row.values()))


if __name__ == "__main__":
    main()
