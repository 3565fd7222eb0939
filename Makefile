# The commands of the project; README.md describes them. CMake and tools/ do the work.

PYTHON := /usr/bin/python3 -B
SETUP := yes

# Settings reach the scripts through the environment, unexpanded, so that they need no quoting.
SETTINGS := KERNEL CODE_SIZE OUT SIGN_KEY SIGN_CERT ZSTD_LEVEL CMDLINE \
            SBAT_COMPONENT SBAT_VENDOR SBAT_PACKAGE SBAT_VERSION SBAT_URL
$(foreach name,$(SETTINGS),$(eval override export $(name) := $$(value $(name))))

# Flags that are meant for this machine's own programs have no place in the image.
unexport CXXFLAGS ASMFLAGS LDFLAGS

set_up = [ "$(SETUP)" = no ] || tools/setup.sh $(1)

# compile(folder, CMake's options, targets) is silent unless it fails. CMake records absolute paths,
# so a folder that came along when the checkout was copied or moved is started afresh.
define compile
[ "$$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' $(1)/CMakeCache.txt 2>/dev/null)" -ef . ] || \
  rm -rf $(1)
[ -f $(1)/build.ninja ] || cmake -S . -B $(1) -G Ninja $(2) >/dev/null
ninja -C $(1) $(3) >$(1)/log || { cat $(1)/log; false; }
endef
compile_for_target = $(call compile,build/target,--toolchain tools/aarch64.cmake,$(1))

.PHONY: help image run test bench clean
.NOTPARALLEL:
.SILENT:

help:
	echo 'make run [CMDLINE=...]    boot the test kernel in QEMU'
	echo 'make image KERNEL=file CODE_SIZE=bytes [OUT=file] [SIGN_KEY=file SIGN_CERT=file]'
	echo 'make test                 run every test and check'
	echo 'make bench                count the instructions of a boot'
	echo 'make clean                remove what was built, but not what was downloaded'

image:
	$(call set_up,image)
	$(call compile_for_target,vemox)
	$(PYTHON) tools/pack.py build/target/vemox.o

run:
	$(call set_up,run)
	$(call compile_for_target,vemox test_kernel)
	$(PYTHON) -m tests.qemu.run

test:
	$(call set_up,test)
	$(call compile_for_target,vemox test_kernel launcher)
	$(call compile,build/host,-DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_ASM_COMPILER=clang-19,all)
	ctest --test-dir build/host --parallel "$$(nproc)" --output-on-failure --no-tests=error

bench:
	$(call set_up,run)
	$(call compile_for_target,vemox test_kernel launcher)
	$(PYTHON) -m tests.bench.bench

clean:
	rm -rf build/target build/host build/vemox.efi
