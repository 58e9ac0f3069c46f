# What `cmake --install` lays out for one architecture, and the ZIP that CPack makes of it:
#   bin/Ardune.dll, bin/ardune.exe
#   include/Ardune.h, include/Ardune.hpp   the C interface, and the C++ wrapper over it
#   lib/libArdune.dll.a      the GNU import library, for MinGW
#   lib/Ardune.lib           a Microsoft-style import library, for MSVC and other linkers
#   lib/Ardune.def           the module-definition file, for any other toolchain
#   lib/cmake/Ardune/        the CMake package, for find_package(Ardune)
#   README.md, LICENSE, CHANGELOG.md, docs/, examples/
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The Microsoft-style import library, made from the module-definition file so that it names
# exactly the exports and ordinals the DLL has; on x86 it carries the leading underscore of
# Microsoft's cdecl names. It is LLVM's dlltool that makes it: the objects of binutils' dlltool
# carry no safe-exception-handler mark, and Microsoft-style linkers refuse them in an x86 image
# built with /SAFESEH, as release builds usually are.
set(ardune_ms_import_library ${PROJECT_BINARY_DIR}/Ardune.lib)
add_custom_command(
  OUTPUT ${ardune_ms_import_library}
  COMMAND ${ARDUNE_LLVM_DLLTOOL} -m ${ARDUNE_DLLTOOL_MACHINE} -d
          ${PROJECT_SOURCE_DIR}/src/api/Ardune.def -D Ardune.dll -l ${ardune_ms_import_library}
  DEPENDS ${PROJECT_SOURCE_DIR}/src/api/Ardune.def
  COMMENT "Making the Microsoft-style import library Ardune.lib")
add_custom_target(ardune_ms_import_library ALL DEPENDS ${ardune_ms_import_library})

install(TARGETS Ardune
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ardune_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/Ardune.h include/Ardune.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${ardune_ms_import_library} src/api/Ardune.def DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(ardune_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Ardune)
configure_package_config_file(cmake/ArduneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ArduneConfig.cmake INSTALL_DESTINATION ${ardune_package_dir})
# Not architecture-independent: a 64-bit host's find_package must not take the x86 package.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ArduneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ArduneConfig.cmake ${PROJECT_BINARY_DIR}/ArduneConfigVersion.cmake
              cmake/ArduneTargets.cmake DESTINATION ${ardune_package_dir})

# The ZIP's README is written for someone who unpacked it; the repository's is for the repository.
configure_file(cmake/package-README.md.in ${PROJECT_BINARY_DIR}/package-README.md @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package-README.md DESTINATION . RENAME README.md)
install(FILES LICENSE CHANGELOG.md DESTINATION .)
install(FILES docs/hosts.md docs/threading.md docs/debug-symbols.md DESTINATION docs)
install(FILES docs/images/volume-window.png DESTINATION docs/images)
# The examples without the repository's checks and tests of them.
install(DIRECTORY examples/ DESTINATION examples
        PATTERN "check-declarations*" EXCLUDE
        PATTERN "test-under-wine.sh" EXCLUDE
        PATTERN "test.sh" EXCLUDE
        PATTERN "test_*.py" EXCLUDE
        PATTERN "__pycache__" EXCLUDE)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Ardune)
set(CPACK_PACKAGE_VENDOR "${ARDUNE_AUTHORS}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${ARDUNE_PACKAGE_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Only what the install rules above name; the test hosts and the examples' builds stay out.
set(CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} Ardune ALL /)
include(CPack)

ardune_split_debug_symbols(Ardune)
# The debug ZIP: the two .debug files, the two .pdb files and how to use them, in one folder named as the ZIP is.
set(ardune_debug_package ${PROJECT_BINARY_DIR}/${ARDUNE_DEBUG_PACKAGE_NAME}.zip)
set(ardune_debug_stage ${PROJECT_BINARY_DIR}/debug-package/${ARDUNE_DEBUG_PACKAGE_NAME})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debug-package)
add_custom_command(
  OUTPUT ${ardune_debug_package}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ardune_debug_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ardune_debug_stage}/bin
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Ardune>.debug $<TARGET_FILE:ardune_tool>.debug
          $<TARGET_FILE:Ardune>.pdb $<TARGET_FILE:ardune_tool>.pdb ${ardune_debug_stage}/bin/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/debug-symbols.md
          ${ardune_debug_stage}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${ardune_debug_stage}/
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ardune_debug_package} --format=zip
          ${ARDUNE_DEBUG_PACKAGE_NAME}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debug-package
  DEPENDS Ardune ardune_tool ${PROJECT_SOURCE_DIR}/docs/debug-symbols.md
  COMMENT "Making the debug ZIP ${ARDUNE_DEBUG_PACKAGE_NAME}.zip"
  VERBATIM)
add_custom_target(ardune_debug_package DEPENDS ${ardune_debug_package})
