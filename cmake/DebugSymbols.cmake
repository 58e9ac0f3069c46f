# The debug symbols of the shipped binaries, kept apart from them. Each binary is compiled with
# -g, which changes no instruction, then split once it is linked: its DWARF symbols go to
# NAME.debug beside it, and the binary that ships is stripped, as the -s of the link would strip
# it, with a debug link (the .debug file's name and checksum), by which gdb and the other GNU
# tools find the symbols of the binary that crashed. The .debug files make the debug ZIP
# (cmake/Packaging.cmake). Called in the folder that makes the target.
function(ardune_split_debug_symbols target)
  if(TARGET ardune_core AND target STREQUAL Ardune)
    target_compile_options(ardune_core PRIVATE -g)
  endif()
  target_compile_options(${target} PRIVATE -g)
  set(binary $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${binary} ${binary}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all ${binary}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${binary}.debug ${binary}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Splitting the debug symbols of $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()
