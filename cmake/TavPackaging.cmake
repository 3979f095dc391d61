# What a deployment installs, and the release packages made from it with CPack:
#   Windows: a ZIP with the stripped DLL and its debug symbols, tavsearch.exe, the sample
#            configuration, the headers and the deployment guide, all in one folder.
#   Linux:   a Debian package with the library, tavsearch, the headers, a pkg-config file, a
#            CMake package, and the sample configuration and guide under /usr/share/doc.
set(pkg ${CMAKE_SOURCE_DIR}/packaging)

if(WIN32)
  # The symbols go into a file of their own that the stripped DLL names in its debug link, so a
  # debugger (gdb, or windbg through a converter) finds them beside it for a crash dump.
  set(rel ${CMAKE_BINARY_DIR}/release)
  add_custom_command(OUTPUT ${rel}/TavSearchCorresp.dll ${rel}/TavSearchCorresp.dll.debug
    COMMAND ${CMAKE_COMMAND} -E make_directory ${rel}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:TavSearchCorresp> ${rel}/TavSearchCorresp.dll.debug
    COMMAND ${CMAKE_COMMAND} -E chdir ${rel} ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded
            --add-gnu-debuglink=TavSearchCorresp.dll.debug $<TARGET_FILE:TavSearchCorresp> TavSearchCorresp.dll
    DEPENDS TavSearchCorresp VERBATIM)
  add_custom_target(tav_release_dll ALL DEPENDS ${rel}/TavSearchCorresp.dll ${rel}/TavSearchCorresp.dll.debug)
  install(FILES ${rel}/TavSearchCorresp.dll ${rel}/TavSearchCorresp.dll.debug DESTINATION .)
  install(TARGETS tavsearch RUNTIME DESTINATION .)
  install(FILES include/TavSearchCorresp.h include/TavSearchCorresp.pas DESTINATION include)
  install(FILES ${pkg}/TavCfg.sample.ini ${pkg}/DEPLOYMENT.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_STRIP_FILES ON)
else()
  include(CMakePackageConfigHelpers)
  set(cmakedir ${TAV_INSTALL_LIBDIR}/cmake/TavSearchCorresp)
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavsearchcorresp)

  target_include_directories(TavSearchCorresp INTERFACE
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS TavSearchCorresp EXPORT TavSearchCorrespTargets
          LIBRARY DESTINATION ${TAV_INSTALL_LIBDIR})
  install(TARGETS tavsearch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES include/TavSearchCorresp.h include/TavPopRegServer.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES include/TavSearchCorresp.pas DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/tavsearchcorresp)

  install(EXPORT TavSearchCorrespTargets NAMESPACE TavSearchCorresp:: DESTINATION ${cmakedir})
  configure_package_config_file(${pkg}/TavSearchCorrespConfig.cmake.in
    ${CMAKE_BINARY_DIR}/packaging/TavSearchCorrespConfig.cmake INSTALL_DESTINATION ${cmakedir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/TavSearchCorrespConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/TavSearchCorrespConfig.cmake
                ${CMAKE_BINARY_DIR}/packaging/TavSearchCorrespConfigVersion.cmake DESTINATION ${cmakedir})

  # The .pc file finds its prefix from where it lies, so a staged or relocated tree works too.
  file(RELATIVE_PATH TAV_PC_PREFIX /${TAV_INSTALL_LIBDIR}/pkgconfig /)
  configure_file(${pkg}/TavSearchCorresp.pc.in ${CMAKE_BINARY_DIR}/packaging/TavSearchCorresp.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/TavSearchCorresp.pc DESTINATION ${TAV_INSTALL_LIBDIR}/pkgconfig)

  # The library reads TavCfg.ini beside itself; the package points that name at /etc, where the
  # administrator writes it (until then the library finds no configuration, as without a file).
  file(CREATE_LINK /etc/tavsearchcorresp/TavCfg.ini ${CMAKE_BINARY_DIR}/packaging/TavCfg.ini SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/TavCfg.ini DESTINATION ${TAV_INSTALL_LIBDIR})

  find_program(TAV_GZIP gzip REQUIRED)
  configure_file(${pkg}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  execute_process(COMMAND ${TAV_GZIP} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${TAV_GZIP} -9nc ${pkg}/tavsearch.1
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/tavsearch.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/tavsearch.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${pkg}/TavCfg.sample.ini ${pkg}/DEPLOYMENT.txt ${pkg}/copyright
                ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${docdir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_NAME tavsearchcorresp)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Our own shlibs file and an ldconfig trigger, instead of CPack's ldconfig calls in postinst.
  configure_file(${pkg}/shlibs.in ${CMAKE_BINARY_DIR}/packaging/control/shlibs @ONLY)
  configure_file(${pkg}/triggers ${CMAKE_BINARY_DIR}/packaging/control/triggers COPYONLY)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/packaging/control/shlibs ${CMAKE_BINARY_DIR}/packaging/control/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The database sources load the Firebird client at run time; without it they report it missing.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS libfbclient2)
endif()

set(CPACK_PACKAGE_NAME TavSearchCorresp)
set(CPACK_PACKAGE_VENDOR "TavSearchCorresp")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TavSearchCorresp maintainers <tavsearch@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "correspondent search library for the municipal desktop applications")
set(CPACK_PACKAGE_DESCRIPTION
  "TavSearchCorresp looks a correspondent (a person or a company) up by a personal\n"
  "or company number in the documents and properties databases, the population\n"
  "register and the taxes register, for desktop host applications. The package\n"
  "holds the library, the command-line host tavsearch, the headers, a pkg-config\n"
  "file and a CMake package.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_SOURCE_DIR}/build/packages)
set(CPACK_THREADS 0)
include(CPack)
