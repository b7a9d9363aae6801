# Cross build for 64-bit ARM Linux with Debian's cross compiler and the multiarch :arm64
# libraries (tools/dev/arm64.sh installs both). Test programs run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QT_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QT_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QT_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QT_TARGET_TRIPLET})

# The target's libraries and headers live beside the host's in multiarch folders, so there is no
# sysroot; pkg-config must see only the target's .pc files (and the architecture-free ones).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${QT_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The multiarch libc6:arm64 provides the dynamic loader at its usual path, so qemu needs no
# prefix; the target libraries are found through the ld.so cache like the host's.
find_program(QT_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QT_QEMU_AARCH64}")
