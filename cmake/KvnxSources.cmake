# The named source lists, and what each build may contain.
#
# Every folder with code names its sources once, in a named list, with
# kvnx_sources(). The host build compiles each list into its library; the
# other builds compile the lists that the table below lets them take, again
# and with their own compiler and flags:
#
#   dos   KVNX.COM: freestanding 16-bit code (no C library, no
#         constructors, no exceptions, one 64 KiB image), with the real DOS
#         back-end of platform/real_dos.
#   web   the WebAssembly module of the web page (web/), with the web
#         back-ends of platform/web.
#   fuzz  the libFuzzer targets, with coverage instrumentation, with the run
#         watchers of tests/support.
#
# A list holds files of its own folder only: a file of another folder
# named in it stops the configuration with a message saying which builds
# would compile it. A file that a library has beside its list (such as the
# live sound of the host) reaches no other build.

# kvnx_source_list(NAME FOLDER dir [TARGET library] [BUILDS build...])
#   Declares the list NAME: the folder its files lie in (from the source
#   root), the host library that it is compiled into, and the other builds
#   that take it.
function(kvnx_source_list name)
  cmake_parse_arguments(arg "" "FOLDER;TARGET" "BUILDS" ${ARGN})
  set_property(GLOBAL PROPERTY KVNX_LIST_${name}_FOLDER ${arg_FOLDER})
  set_property(GLOBAL PROPERTY KVNX_LIST_${name}_TARGET "${arg_TARGET}")
  set_property(GLOBAL PROPERTY KVNX_LIST_${name}_FILES "")
  foreach(build IN LISTS arg_BUILDS)
    set_property(GLOBAL APPEND PROPERTY KVNX_BUILD_${build}_LISTS ${name})
  endforeach()
endfunction()

# The program, the same in every build.
kvnx_source_list(program FOLDER program TARGET kvnx_program
                 BUILDS dos web fuzz)
# The readers of the file formats programs come in (LZEXE, program kinds):
# host side only, never KVNX.COM.
kvnx_source_list(formats FOLDER formats TARGET kvnx_formats BUILDS web fuzz)
# The emulated PC: the host build and the web page run on it.
kvnx_source_list(emulated_pc FOLDER platform/emulated_pc
                 TARGET kvnx_emulated_pc BUILDS web fuzz)
# The web back-ends: the page's files, screen, speaker and clock.
kvnx_source_list(web_backends FOLDER platform/web BUILDS web)
# The host back-ends and the speaker on the host, without live sound.
kvnx_source_list(host FOLDER platform/host TARGET kvnx_host BUILDS fuzz)
kvnx_source_list(host_sound FOLDER platform/host/audio
                 TARGET kvnx_host_audio BUILDS fuzz)
# The speaker's silent back-end: the fuzz targets never play, and the host
# library takes it where there is no SDL2 (platform/host/audio).
kvnx_source_list(silent_sound FOLDER platform/host/audio BUILDS fuzz)
# The helpers that the tools share, above the platforms and below every
# tool (text for the output forms); the web page and the fuzz targets
# write such text too.
kvnx_source_list(common FOLDER common TARGET kvnx_common BUILDS web fuzz)
# kvnx-report's rows: what a program's run gives the report and the forms
# that write it; the web page makes the report with them.
kvnx_source_list(report_rows FOLDER report TARGET kvnx_report BUILDS web fuzz)
# kvnx-report's command line, which its fuzz target reads too.
kvnx_source_list(report_options FOLDER report TARGET kvnx_report BUILDS fuzz)
# kvnx-pack's work in memory: the program's run that finds the table, the
# decoder, the packer, the proof and the unpacker behind --unpack; it
# touches nothing of the host, and the web page packs with it.
kvnx_source_list(pack FOLDER pack TARGET kvnx_pack BUILDS web fuzz)
# The builder of synthetic Clipper-like executables.
kvnx_source_list(fixtures FOLDER tests/fixtures TARGET kvnx_fixtures
                 BUILDS fuzz)

# kvnx_sources(NAME FILES file...)
#   From the build file of the list's folder: the files, relative to it,
#   join the list NAME and the list's host library.
function(kvnx_sources name)
  cmake_parse_arguments(arg "" "" "FILES" ${ARGN})
  get_property(folder GLOBAL PROPERTY KVNX_LIST_${name}_FOLDER)
  if(NOT folder)
    message(FATAL_ERROR "kvnx_sources: no list named ${name} "
                        "(cmake/KvnxSources.cmake declares the lists)")
  endif()
  get_property(target GLOBAL PROPERTY KVNX_LIST_${name}_TARGET)
  set(root ${CMAKE_SOURCE_DIR}/${folder})
  set(absolute)
  foreach(file IN LISTS arg_FILES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
               NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX root ${path} NORMALIZE inside)
    if(NOT inside)
      kvnx_builds_of_list(builds ${name})
      list(JOIN builds ", " builds)
      message(FATAL_ERROR "${path} lies outside ${folder}/, the folder of the "
                          "source list ${name}: the ${builds} builds compile "
                          "that list again as they compile ${folder}/ "
                          "(cmake/KvnxSources.cmake), so it holds that "
                          "folder's files only")
    endif()
    list(APPEND absolute ${path})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KVNX_LIST_${name}_FILES ${absolute})
  if(target)
    target_sources(${target} PRIVATE ${absolute})
  endif()
endfunction()

# The builds besides the host's that take the list NAME, for messages.
function(kvnx_builds_of_list out_var name)
  set(builds)
  foreach(build dos web fuzz)
    get_property(lists GLOBAL PROPERTY KVNX_BUILD_${build}_LISTS)
    if(name IN_LIST lists)
      list(APPEND builds ${build})
    endif()
  endforeach()
  set(${out_var} "${builds}" PARENT_SCOPE)
endfunction()

# kvnx_build_sources(out_var BUILD)
#   Every file of the lists that BUILD (dos, web or fuzz) takes, as
#   absolute paths.
function(kvnx_build_sources out_var build)
  get_property(lists GLOBAL PROPERTY KVNX_BUILD_${build}_LISTS)
  set(files)
  foreach(name IN LISTS lists)
    get_property(list_files GLOBAL PROPERTY KVNX_LIST_${name}_FILES)
    list(APPEND files ${list_files})
  endforeach()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# kvnx_objects_of(out_var COMPILER command... FLAGS flag... OBJECT_DIR dir
#                 LABEL label SOURCES file...)
#   The objects of SOURCES made by another compiler than the host build's
#   (real DOS, the web), one custom command each with its header
#   dependencies, in OBJECT_DIR. COMPILER is the command that compiles,
#   with whatever runs it; LABEL names the build in the messages.
function(kvnx_objects_of out_var)
  cmake_parse_arguments(arg "" "OBJECT_DIR;LABEL" "COMPILER;FLAGS;SOURCES"
                        ${ARGN})
  # The Makefiles generator scans the headers itself: the compiler's own
  # dependency files of custom commands keep a header that was removed, and
  # the object would be out of date for ever. Its scanner looks for the
  # program's headers from the top of the source tree.
  set(objects)
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    include_directories(${CMAKE_SOURCE_DIR})
  endif()
  foreach(source IN LISTS arg_SOURCES)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    set(object ${arg_OBJECT_DIR}/${relative}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    if(CMAKE_GENERATOR MATCHES "Makefiles")
      set(dependencies IMPLICIT_DEPENDS CXX ${source})
      set(compiler_dependencies)
    else()
      set(dependencies DEPFILE ${object}.d)
      set(compiler_dependencies -MD -MF ${object}.d)
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
      COMMAND ${arg_COMPILER} ${arg_FLAGS} ${compiler_dependencies}
              -c ${source} -o ${object}
      DEPENDS ${source}
      ${dependencies}
      COMMENT "${arg_LABEL}: ${relative}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
