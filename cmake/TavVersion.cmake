# One version everywhere, from project(VERSION): a generated header for the programs, a
# VERSIONINFO resource in each Windows module, a section of the Linux library that tavsearch
# doctor reads back from the file, the library's file name, and the packages.
# A release raises it and writes its entry at the top of packaging/changelog, which must agree.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog tav_changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." tav_version_pattern "${PROJECT_VERSION}")
if(NOT tav_changelog_top MATCHES "^tavsearchcorresp \\(${tav_version_pattern}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${tav_changelog_top}\", not with the entry of "
                      "version ${PROJECT_VERSION}: write this release's entry at its top")
endif()
# Where the packages put the library, seen from tavsearch's folder (the layout is the packages').
file(RELATIVE_PATH TAV_LIBRARY_FROM_PROGRAM /${TAV_INSTALL_BINDIR} /${TAV_INSTALL_LIBDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/TavVersion.h.in ${CMAKE_BINARY_DIR}/generated/TavVersion.h @ONLY)
target_include_directories(tav_core PUBLIC ${CMAKE_BINARY_DIR}/generated)

if(WIN32)
  enable_language(RC)
endif()

# tav_version_resource(<target> <description>): the module's VERSIONINFO (Windows only).
function(tav_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(TAV_RC_TYPE VFT_APP)
    set(TAV_RC_FILE ${name}.exe)
  else()
    set(TAV_RC_TYPE VFT_DLL)
    set(TAV_RC_FILE ${name}.dll)
  endif()
  set(TAV_RC_DESCRIPTION "${description}")
  set(TAV_RC_INTERNAL ${name})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/VersionInfo.rc.in ${CMAKE_BINARY_DIR}/generated/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/${target}.rc)
endfunction()

tav_version_resource(TavSearchCorresp "TavSearchCorresp correspondent search library")
tav_version_resource(tavsearch "tavsearch, command-line host of TavSearchCorresp")
tav_version_resource(popreg-server "Population register server (PopReg.PersonInfo) for tests and demos")

if(WIN32)
  # GetFileVersionInfo for tavsearch doctor.
  target_link_libraries(tav_core PUBLIC version)
else()
  set_target_properties(TavSearchCorresp PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
