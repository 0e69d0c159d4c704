# The portable files: the program proper (control/, equipment/, run/) and the
# platform pieces both PCs share. They build freestanding, for the host and
# for the DOS program's 16-bit target, and reach nothing but platform
# operations (tools/check_portable.sh holds them to it).
file(GLOB_RECURSE ZX_PORTABLE_SOURCES CONFIGURE_DEPENDS
     ${ZX_ROOT}/src/control/*.cpp ${ZX_ROOT}/src/equipment/*.cpp ${ZX_ROOT}/src/run/*.cpp)
list(FILTER ZX_PORTABLE_SOURCES EXCLUDE REGEX "_test\\.cpp$")
list(APPEND ZX_PORTABLE_SOURCES
     ${ZX_ROOT}/src/platform/number_format.cpp ${ZX_ROOT}/src/platform/cp437.cpp
     ${ZX_ROOT}/src/platform/error_messages.cpp ${ZX_ROOT}/src/platform/pc_keys.cpp)
