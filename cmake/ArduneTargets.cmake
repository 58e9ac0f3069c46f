# Ardune::Ardune, the imported target of this package: Ardune.dll, its import library and the
# headers. Written by hand rather than exported by install(EXPORT): an exported file names one
# import library for every host, and the right one depends on the host's linker. Microsoft-style
# linkers (MSVC, clang-cl, lld-link) take lib/Ardune.lib; an x86 host built with /SAFESEH, as
# release builds are, cannot link the GNU import library at all. MinGW takes lib/libArdune.dll.a.
# The toolchain says which by the suffix that it gives import libraries itself.
if(TARGET Ardune::Ardune)
  return()
endif()

get_filename_component(_ardune_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(CMAKE_IMPORT_LIBRARY_SUFFIX STREQUAL ".lib")
  set(_ardune_import_library "${_ardune_prefix}/lib/Ardune.lib")
else()
  set(_ardune_import_library "${_ardune_prefix}/lib/libArdune.dll.a")
endif()

foreach(_ardune_file IN ITEMS "${_ardune_prefix}/bin/Ardune.dll" "${_ardune_import_library}"
                              "${_ardune_prefix}/include/Ardune.h")
  if(NOT EXISTS "${_ardune_file}")
    set(Ardune_FOUND FALSE)
    set(Ardune_NOT_FOUND_MESSAGE "the package has no ${_ardune_file}")
    return()
  endif()
endforeach()

add_library(Ardune::Ardune SHARED IMPORTED)
set_target_properties(Ardune::Ardune PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_ardune_prefix}/include"
  IMPORTED_LOCATION "${_ardune_prefix}/bin/Ardune.dll"
  IMPORTED_IMPLIB "${_ardune_import_library}")
# The one release build serves every configuration of the host, named ones included, so that a
# Debug host links the same DLL that it ships.
set_property(TARGET Ardune::Ardune PROPERTY IMPORTED_CONFIGURATIONS DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
foreach(_ardune_configuration IN ITEMS DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
  set_target_properties(Ardune::Ardune PROPERTIES
    IMPORTED_LOCATION_${_ardune_configuration} "${_ardune_prefix}/bin/Ardune.dll"
    IMPORTED_IMPLIB_${_ardune_configuration} "${_ardune_import_library}")
endforeach()

unset(_ardune_configuration)
unset(_ardune_file)
unset(_ardune_import_library)
unset(_ardune_prefix)
