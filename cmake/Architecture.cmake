# The facts of a Windows build that the packaging and the tests share, each derived here once:
# the architecture (x86 or x64) from the mingw-w64 triplet, the names the other tools give it, and
# the LLVM tools that make the Microsoft-style import library and check it, and that read the PDBs. The shell tests read
# the same facts from build-facts.sh in the build folder; the package check's Microsoft-style
# host is built with microsoft-style-toolchain.cmake from there.
if(ARDUNE_MINGW_TRIPLET MATCHES "^i686-")
  set(ARDUNE_ARCHITECTURE x86)
  set(ARDUNE_OTHER_ARCHITECTURE x64)
  set(ARDUNE_OTHER_MINGW_TRIPLET x86_64-w64-mingw32)
  set(ARDUNE_DLLTOOL_MACHINE i386)
  set(ARDUNE_MSVC_TARGET i686-pc-windows-msvc)
  set(ARDUNE_MSVC_PROCESSOR X86)
elseif(ARDUNE_MINGW_TRIPLET MATCHES "^x86_64-")
  set(ARDUNE_ARCHITECTURE x64)
  set(ARDUNE_OTHER_ARCHITECTURE x86)
  set(ARDUNE_OTHER_MINGW_TRIPLET i686-w64-mingw32)
  set(ARDUNE_DLLTOOL_MACHINE i386:x86-64)
  set(ARDUNE_MSVC_TARGET x86_64-pc-windows-msvc)
  set(ARDUNE_MSVC_PROCESSOR AMD64)
else()
  message(FATAL_ERROR "ARDUNE_MINGW_TRIPLET is i686-w64-mingw32 or x86_64-w64-mingw32, not "
                      "${ARDUNE_MINGW_TRIPLET}")
endif()

# Debian's LLVM, whose tools carry the version in their names.
set(ARDUNE_LLVM_VERSION 14)
foreach(tool IN ITEMS llvm-dlltool lld-link clang-cl llvm-lib llvm-rc llvm-mt llvm-pdbutil
                     llvm-symbolizer)
  string(TOUPPER "ARDUNE_${tool}" variable)
  string(REPLACE "-" "_" variable "${variable}")
  find_program(${variable} NAMES ${tool}-${ARDUNE_LLVM_VERSION} ${tool} REQUIRED)
endforeach()

set(ARDUNE_PACKAGE_NAME Ardune-${PROJECT_VERSION}-${ARDUNE_ARCHITECTURE})
set(ARDUNE_DEBUG_PACKAGE_NAME ${ARDUNE_PACKAGE_NAME}-debug)

configure_file(${CMAKE_CURRENT_LIST_DIR}/build-facts.sh.in ${PROJECT_BINARY_DIR}/build-facts.sh @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/microsoft-style-toolchain.cmake.in
               ${PROJECT_BINARY_DIR}/microsoft-style-toolchain.cmake @ONLY)
