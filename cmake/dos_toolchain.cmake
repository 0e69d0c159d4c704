# The DOS program's target: a 386 in real mode, 16-bit code from the host's
# g++ (-m16) with the 32-bit multilib headers, linked by GNU ld with our own
# linker script. No operating system and no runtime library: the start-up
# code, runtime routines and interrupt handlers are the program's own.
# (-march=i686 code would stop on older processors.)
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER g++)
# Nothing can be linked before the program's own linker script is given:
# the compiler checks build a library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pic -fno-pie \
-fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics \
-fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections")
set(CMAKE_ASM_FLAGS_INIT "-m16")
