# The debug symbols of the shipped binaries, kept apart from them. Each binary is compiled with
# -g, which changes no instruction, then split once it is linked: its DWARF symbols go to
# NAME.debug beside it, and the binary that ships is stripped, as the -s of the link would strip
# it, with a debug link (the .debug file's name and checksum), by which gdb and the other GNU
# tools find the symbols of the binary that crashed.
#
# The same link also writes NAME.pdb (GNU ld's --pdb), for the debuggers that read only PDB
# files, which the binary names in a debug directory by a GUID of that link: GCC writes no
# CodeView, so the PDB holds the link's public symbols (every function's name and address) and
# the objects' section contributions, but no lines, types or variables. Stripping such an image
# makes objcopy say that its debug information is in a .DBG file, which it is not; that flag is
# cleared again (pe-debug-flag.py). The .debug and .pdb files make the debug ZIP
# (cmake/Packaging.cmake). Called in the folder that makes the target.
#
# Every path that the compiler writes (the DWARF's files and compilation folder, __FILE__) is
# recorded relative to the project's root, as src/api/Exports.cpp, whichever folder the project
# was built in: a shipped binary names no folder of the machine that built it, and a debugger
# finds the sources in whatever folder the reader has them. The build folder is mapped to the
# same root, since the compilation folder is where the DWARF's relative paths start from; it is
# the later option, which GCC tries first, as the build folder may lie inside the source folder.
set(ARDUNE_PATH_MAP_OPTIONS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                            -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
# The linker records the objects by their real paths, which no option changes: pdb-paths.py
# makes them relative to the build afterwards, for the folders as named and as resolved.
file(REAL_PATH ${PROJECT_SOURCE_DIR} ardune_real_source_dir)
file(REAL_PATH ${PROJECT_BINARY_DIR} ardune_real_binary_dir)
set(ARDUNE_BUILDER_FOLDERS ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${ardune_real_source_dir}
                           ${ardune_real_binary_dir})
find_program(ARDUNE_PYTHON NAMES python3 REQUIRED)

function(ardune_split_debug_symbols target)
  if(TARGET ardune_core AND target STREQUAL Ardune)
    target_compile_options(ardune_core PRIVATE -g ${ARDUNE_PATH_MAP_OPTIONS})
  endif()
  target_compile_options(${target} PRIVATE -g ${ARDUNE_PATH_MAP_OPTIONS})
  set(binary $<TARGET_FILE:${target}>)
  # The image records the PDB's name alone, not this path.
  target_link_options(${target} PRIVATE -Wl,--pdb=${binary}.pdb)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ARDUNE_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/pdb-paths.py relative ${binary}.pdb
            ${ARDUNE_BUILDER_FOLDERS}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${binary} ${binary}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all ${binary}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${binary}.debug ${binary}
    COMMAND ${ARDUNE_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/pe-debug-flag.py ${binary}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Splitting the debug symbols of $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()
