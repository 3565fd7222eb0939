"""The processor operations as built: the host only records their names, and QEMU has no caches."""

import re
import subprocess

from tests import images

SYSTEM_INSTRUCTIONS = {"mrs", "msr", "dc", "ic", "dsb", "dmb", "isb", "udf"}


def test_each_operation_is_the_instruction_that_it_stands_for():
    listing = subprocess.check_output(["llvm-objdump-19", "-dC", "--no-show-raw-insn",
                                       "--no-leading-addr", images.PROGRAM], text=True)
    functions = dict(re.findall(r"^<(\w+)\(.*>:\n((?:.+\n)+)", listing, re.M))
    for name, expected in [
        ("read_ctr_el0", "mrs x0, ctr_el0"),
        ("read_clidr_el1", "mrs x0, clidr_el1"),
        ("read_id_aa64mmfr0_el1", "mrs x0, id_aa64mmfr0_el1"),
        ("clean_data_cache_lines", "dc civac, x0"),
        ("invalidate_instruction_caches", "ic ialluis"),
        ("issue_data_barrier", "dsb ish"),
        ("issue_instruction_barrier", "isb"),
        ("branch_to_kernel", "udf #0x0"),
    ]:
        lines = [line.split() for line in functions[name].lower().splitlines()]
        assert [" ".join(words) for words in lines if words[0] in SYSTEM_INSTRUCTIONS] == [expected]
