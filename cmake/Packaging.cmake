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

if(ARDUNE_MINGW_TRIPLET MATCHES "^i686")
  set(ARDUNE_ARCHITECTURE x86)
  set(ardune_dlltool_machine i386)
else()
  set(ARDUNE_ARCHITECTURE x64)
  set(ardune_dlltool_machine i386:x86-64)
endif()

# The Microsoft-style import library, made from the module-definition file so that it names
# exactly the exports and ordinals the DLL has; on x86 it carries the leading underscore of
# Microsoft's cdecl names. It is LLVM's dlltool that makes it: the objects of binutils' dlltool
# carry no safe-exception-handler mark, and Microsoft-style linkers refuse them in an x86 image
# built with /SAFESEH, as release builds usually are.
find_program(ARDUNE_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(ardune_ms_import_library ${PROJECT_BINARY_DIR}/Ardune.lib)
add_custom_command(
  OUTPUT ${ardune_ms_import_library}
  COMMAND ${ARDUNE_LLVM_DLLTOOL} -m ${ardune_dlltool_machine} -d
          ${PROJECT_SOURCE_DIR}/src/api/Ardune.def -D Ardune.dll -l ${ardune_ms_import_library}
  DEPENDS ${PROJECT_SOURCE_DIR}/src/api/Ardune.def
  COMMENT "Making the Microsoft-style import library Ardune.lib")
add_custom_target(ardune_ms_import_library ALL DEPENDS ${ardune_ms_import_library})

install(TARGETS Ardune EXPORT ArduneTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ardune_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/Ardune.h include/Ardune.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${ardune_ms_import_library} src/api/Ardune.def DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(ardune_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Ardune)
install(EXPORT ArduneTargets NAMESPACE Ardune:: DESTINATION ${ardune_package_dir})
configure_package_config_file(cmake/ArduneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ArduneConfig.cmake INSTALL_DESTINATION ${ardune_package_dir})
# Not architecture-independent: a 64-bit host's find_package must not take the x86 package.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ArduneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ArduneConfig.cmake ${PROJECT_BINARY_DIR}/ArduneConfigVersion.cmake
        DESTINATION ${ardune_package_dir})

install(FILES README.md LICENSE CHANGELOG.md DESTINATION .)
install(FILES docs/hosts.md docs/threading.md DESTINATION docs)
install(DIRECTORY examples/ DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Ardune)
set(CPACK_PACKAGE_VENDOR "${ARDUNE_AUTHORS}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Ardune-${PROJECT_VERSION}-${ARDUNE_ARCHITECTURE})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Only what the install rules above name; the test hosts and the examples' builds stay out.
set(CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} Ardune ALL /)
include(CPack)
