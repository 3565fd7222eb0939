"""Runs a firmware in QEMU, and reads the test kernel's report."""

import contextlib
import os
import re
import struct
import subprocess
import tempfile
import time
import zlib
from pathlib import Path

U_BOOT = ["-bios", "/usr/lib/u-boot/qemu_arm64/u-boot.bin"]
RNG = ["-device", "virtio-rng-pci"]
WITHOUT_ACPI = ["-M", "acpi=off"]  # only then does EDK II offer a devicetree
DEADLINE_SECONDS = 120

# Ends a child even when this process is killed outright.
DIE_WITH_PARENT = ["setpriv", "--pdeathsig", "KILL"]
QEMU = [*DIE_WITH_PARENT, "qemu-system-aarch64", "-M", "virt", "-cpu", "cortex-a57", "-m", "512",
        "-nodefaults", "-nic", "none", "-display", "none", "-no-reboot", "-serial", "stdio"]

AAVMF = Path("/usr/share/AAVMF")


def find_edk2(build):
    """Debian 13 has several builds. Debian 12 has one, with the shell, Secure Boot and the TPM."""
    path = AAVMF / f"AAVMF_CODE.{build}.fd"
    return path if path.exists() else AAVMF / "AAVMF_CODE.fd"


WITH_SHELL = find_edk2("no-secboot")
WITH_SECURE_BOOT_AND_TPM = find_edk2("secboot")
WITH_MEMORY_ATTRIBUTES = AAVMF / "AAVMF_CODE.secboot.strictnx.fd"  # not on Debian 12


def edk2(folder, code=WITH_SHELL, variables="AAVMF_VARS.fd"):
    """QEMU's arguments for EDK II, with a variable store of its own."""
    descriptor, store = tempfile.mkstemp(dir=folder, suffix=".fd")
    os.close(descriptor)
    subprocess.run(["cp", "--sparse=always", AAVMF / variables, store], check=True)
    return ["-drive", f"if=pflash,format=raw,readonly=on,file={code}",
            "-drive", f"if=pflash,format=raw,file={store}", "-boot", "menu=on,splash-time=0"]


def disk(folder, slot, files):
    """QEMU's arguments for a disk in a PCI slot, with one FAT partition that holds the files."""
    contents, path = folder / f"disk{slot}", folder / f"disk{slot}.img"
    for name, data in files.items():
        (contents / name).parent.mkdir(parents=True, exist_ok=True)
        (contents / name).write_bytes(data)
    with path.open("wb") as file:
        file.truncate(16 << 20)
    subprocess.run(["/sbin/sfdisk", "--quiet", path], check=True,
                   input=f"label-id: {slot:#x}\nstart=2048, size=30720, type=ef, bootable".encode())
    subprocess.run(["mformat", "-i", f"{path}@@1M", "-T", "30720", "::"], check=True)
    subprocess.run(["mcopy", "-i", f"{path}@@1M", "-s", *contents.iterdir(), "::"], check=True)
    return ["-drive", f"if=none,id=disk{slot},format=raw,file={path}",
            "-device", f"virtio-blk-pci,drive=disk{slot},addr={slot}"]


def boot_disk(folder, image):
    return disk(folder, 4, {"EFI/BOOT/BOOTAA64.EFI": image.read_bytes()})


def u_boot_script(text):
    """The contents of a boot.scr: a legacy image of the type "script" with one part."""
    data = struct.pack(">II", len(text), 0) + text.encode()

    def header(checksum):
        return struct.pack(">II4xI8xI2xB33x", 0x27051956, checksum, len(data), zlib.crc32(data), 6)

    return header(zlib.crc32(header(0))) + data


@contextlib.contextmanager
def tpm():
    """Gives QEMU's arguments for a TPM 2.0 that lives as long as the context."""
    with tempfile.TemporaryDirectory() as state:
        socket = Path(state) / "socket"
        process = subprocess.Popen([*DIE_WITH_PARENT, "swtpm", "socket", "--tpm2",
                                    "--tpmstate", f"dir={state}",
                                    "--ctrl", f"type=unixio,path={socket}"])
        try:
            deadline = time.monotonic() + DEADLINE_SECONDS
            while not socket.exists():
                assert process.poll() is None and time.monotonic() < deadline, "swtpm did not start"
                time.sleep(0.02)
            yield ["-chardev", f"socket,id=tpm,path={socket}",
                   "-tpmdev", "emulator,id=tpm,chardev=tpm", "-device", "tpm-tis-device,tpmdev=tpm"]
        finally:
            process.kill()
            process.wait()


def run(arguments, until=None, deadline_seconds=DEADLINE_SECONDS):
    """Returns the console's text once the machine has powered off, or has printed `until`."""
    with tempfile.NamedTemporaryFile() as output:
        def read_console():
            text = Path(output.name).read_bytes().decode(errors="replace")
            return re.sub(r"\x1b\[[0-9;=?]*[A-Za-z]|\r", "", text)

        process = subprocess.Popen([*QEMU, *arguments], stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT)
        deadline = time.monotonic() + deadline_seconds
        try:
            while process.poll() is None and not (until and until in read_console()):
                assert time.monotonic() < deadline, f"still running:\n{read_console()}"
                time.sleep(0.05)
            assert not process.returncode, f"QEMU failed:\n{read_console()}"
        finally:
            process.kill()
            process.wait()
        return read_console()


def parse_value(key, value):
    if key in ("bytes", "sha256", "data", "channels"):
        return bytes.fromhex(value)
    return value if key in ("name", "origin") else int(value, 0)


class Report:
    """What the test kernel printed. `report["x"]` is the one record of that name."""

    def __init__(self, console):
        match = re.search(r"^Vemox test kernel\n(.*)^Powering off$", console, re.M | re.S)
        assert match, f"the kernel did not report:\n{console}"
        self.console = console
        self.messages = re.findall(r"EFI stub: (.*)", console)
        self.records = []
        for line in match[1].splitlines():
            line, has_text, text = line.partition(" text=")
            name, *fields = line.split(" ")
            record = {key: parse_value(key, value) for key, value in (f.split("=") for f in fields)}
            self.records.append((name, record | ({"text": text} if has_text else {})))
        self.chosen = {p["name"]: p.get("text", p.get("bytes")) for p in self.all("chosen")}

    def all(self, name):
        return [record for record_name, record in self.records if record_name == name]

    def __getitem__(self, name):
        (record,) = self.all(name)
        return record

    def chosen_number(self, name, size):
        assert len(self.chosen[name]) == size
        return int.from_bytes(self.chosen[name], "big")

    def region_of(self, address, size=1):
        (region,) = (r for r in self.all("region")
                     if r["start"] <= address and address + size <= r["start"] + r["size"])
        return region
