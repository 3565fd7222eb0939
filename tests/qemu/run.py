"""`make run`: boots the test kernel under EDK II, with the console on the terminal."""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

from tests import images
from tests.qemu import machine


def main():
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        image = images.pack_kernel(folder / "vemox.efi")
        command = [*machine.QEMU, *machine.edk2(folder), *machine.RNG, "-kernel", image,
                   "-append", os.environ.get("CMDLINE", "")]
        try:
            return subprocess.run(command, timeout=machine.DEADLINE_SECONDS, check=False).returncode
        except subprocess.TimeoutExpired:
            return f"error: the machine was still running after {machine.DEADLINE_SECONDS} seconds"
        except KeyboardInterrupt:
            return 130


if __name__ == "__main__":
    sys.exit(main())
