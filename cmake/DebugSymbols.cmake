# The debug symbols of the shipped binaries, kept apart from them. Each binary is compiled with
# -g, which changes no instruction, then split once it is linked: its DWARF symbols go to
# NAME.debug beside it, and the binary that ships is stripped, as the -s of the link would strip
# it, with a debug link (the .debug file's name and checksum), by which gdb and the other GNU
# tools find the symbols of the binary that crashed. The .debug files make the debug ZIP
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

function(ardune_split_debug_symbols target)
  if(TARGET ardune_core AND target STREQUAL Ardune)
    target_compile_options(ardune_core PRIVATE -g ${ARDUNE_PATH_MAP_OPTIONS})
  endif()
  target_compile_options(${target} PRIVATE -g ${ARDUNE_PATH_MAP_OPTIONS})
  set(binary $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${binary} ${binary}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all ${binary}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${binary}.debug ${binary}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Splitting the debug symbols of $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()
