# The build of a real DOS .COM program: the machine's own g++ making
# freestanding 16-bit real-mode code, the project's DOS back-end
# (platform/real_dos) and its linker script. KVNX.COM is built so, and so
# are the helpers that the DOSBox checks run beside it (tests/dos).
#
# This is not a CMake toolchain: the host build may use another compiler or
# sanitizers, so the 16-bit objects are made by custom commands with their
# own flags. Where the compiler cannot make 16-bit code, KVNX_DOS_BUILDS is
# false, the .COM targets are left out and the DOSBox checks skip.

option(KVNX_DOS "Build KVNX.COM, the real DOS program" ON)
set(KVNX_DOS_BUILDS FALSE)

set(KVNX_DOS_FLAGS
    -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
    -std=c++20 -Os -Wall -Wextra
    -fno-pie -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables
    -fno-threadsafe-statics -fno-use-cxa-atexit -mpreferred-stack-boundary=2
    -ffunction-sections -fdata-sections -fstack-usage
    -DKVNX_INDEX_IN_READ_SYMBOLS -DKVNX_STATE_OUTSIDE_IMAGE
    -I${CMAKE_SOURCE_DIR})

# Whether this machine makes DOS programs: KVNX_DOS_BUILDS, with the tools.
function(kvnx_dos_check_tools)
  if(NOT KVNX_DOS)
    return()
  endif()
  find_program(KVNX_DOS_CXX NAMES g++)
  find_program(KVNX_DOS_LD NAMES ld)
  find_program(KVNX_DOS_OBJCOPY NAMES objcopy)
  if(NOT KVNX_DOS_CXX OR NOT KVNX_DOS_LD OR NOT KVNX_DOS_OBJCOPY)
    message(STATUS "KVNX.COM: no g++, ld or objcopy; the DOS build is left out")
    return()
  endif()
  # Can this g++ make 16-bit code with the freestanding headers?
  set(probe_dir ${CMAKE_BINARY_DIR}/dos_probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp
       "#include <stdint.h>\n#include <stddef.h>\n"
       "uint16_t f(uint32_t x) { return x / 3; }\n")
  execute_process(
    COMMAND ${KVNX_DOS_CXX} ${KVNX_DOS_FLAGS} -c probe.cpp -o probe.o
    WORKING_DIRECTORY ${probe_dir}
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT probe_result EQUAL 0)
    message(STATUS "KVNX.COM: ${KVNX_DOS_CXX} cannot compile -m16 code; "
                   "the DOS build is left out")
    return()
  endif()
  set(KVNX_DOS_BUILDS TRUE PARENT_SCOPE)
endfunction()
kvnx_dos_check_tools()

# kvnx_dos_objects(out_var file...)
#   One 16-bit object per source, with its header dependencies, in the
#   calling folder's build folder.
function(kvnx_dos_objects out_var)
  kvnx_objects_of(objects COMPILER ${KVNX_DOS_CXX} FLAGS ${KVNX_DOS_FLAGS}
                  OBJECT_DIR ${CMAKE_CURRENT_BINARY_DIR}/objects LABEL DOS
                  SOURCES ${ARGN})
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# kvnx_dos_backend(LINKER_SCRIPT file SOURCES file...)
#   From platform/real_dos: the back-end that every .COM of the project
#   stands on (its start-up, the interrupts, the DOS services), compiled
#   once into the target kvnx_dos_backend, and the linker script of the
#   .COM image.
function(kvnx_dos_backend)
  cmake_parse_arguments(arg "" "LINKER_SCRIPT" "SOURCES" ${ARGN})
  kvnx_dos_objects(objects ${arg_SOURCES})
  add_custom_target(kvnx_dos_backend DEPENDS ${objects})
  set_property(GLOBAL PROPERTY KVNX_DOS_BACKEND_OBJECTS ${objects})
  set_property(GLOBAL PROPERTY KVNX_DOS_LINKER_SCRIPT ${arg_LINKER_SCRIPT})
endfunction()

# kvnx_dos_com(target com_name file...)
#   The .COM com_name in the calling folder's build folder, from the
#   sources and the back-end: the ELF image, then its bytes from offset
#   100h on. The target's KVNX_COM_FILE is the .COM (the DOSBox checks run
#   it), with its link image beside it (COM.elf) and a link map.
function(kvnx_dos_com target com_name)
  kvnx_dos_objects(objects ${ARGN})
  get_property(backend GLOBAL PROPERTY KVNX_DOS_BACKEND_OBJECTS)
  get_property(script GLOBAL PROPERTY KVNX_DOS_LINKER_SCRIPT)
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${com_name}.elf)
  set(com ${CMAKE_CURRENT_BINARY_DIR}/${com_name})
  add_custom_command(
    OUTPUT ${com}
    COMMAND ${KVNX_DOS_LD} -m elf_i386 -nostdlib --gc-sections
            --no-warn-rwx-segments -T ${script}
            -Map ${elf}.map -o ${elf} ${backend} ${objects}
    COMMAND ${KVNX_DOS_OBJCOPY} -O binary ${elf} ${com}
    DEPENDS ${backend} ${objects} ${script}
    COMMENT "DOS: linking ${com_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${com})
  add_dependencies(${target} kvnx_dos_backend)
  set_target_properties(${target} PROPERTIES KVNX_COM_FILE ${com})
endfunction()
