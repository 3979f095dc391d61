# What a deployment installs, and the release packages made from it with CPack:
#   Windows: a ZIP with the stripped DLL and tavsearch.exe with their debug files, the import
#            library and the .def file, the headers, the sample configuration, the guide and the
#            copyright, all text in CRLF.
#   Linux:   Debian packages split as Debian libraries ship: libtavsearchcorresp1 (the library,
#            its configuration link, the sample postinst makes /etc's from), libtavsearchcorresp-dev
#            (headers, link name, pkg-config, CMake package, the Pascal unit), tavsearch (the
#            tools and their manual pages), and a -dbgsym package of /usr/lib/debug/.build-id/
#            files for each. They take over from the single package of release 1.0.0.
# The install tree is laid out from the file system's root, as the packages are, so
# `cmake --install --prefix DIR` makes DIR a staging root.
set(pkg ${CMAKE_SOURCE_DIR}/packaging)
set(TAV_USR usr)
set(TAV_INSTALL_BINDIR ${TAV_USR}/bin)
# Debian's multiarch folder, whatever prefix the build tree was configured with.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TAV_INSTALL_LIBDIR ${TAV_USR}/lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(TAV_INSTALL_LIBDIR ${TAV_USR}/lib)
endif()
set(gen ${CMAKE_BINARY_DIR}/packaging)
set(TAV_VENDOR "TavSearchCorresp maintainers")
set(TAV_COPYRIGHT "Copyright (C) 2026 ${TAV_VENDOR}")

# tav_packaged_text(<name> <source> COMMAND ...): a build step that makes ${gen}/<name> from
# <source>; such files join tav_package_files, which every build brings up to date.
set_property(GLOBAL PROPERTY TAV_PACKAGED_FILES "")
function(tav_packaged_text name source)
  add_custom_command(OUTPUT ${gen}/${name} ${ARGN} DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY TAV_PACKAGED_FILES ${gen}/${name})
endfunction()
# A manual page or changelog compressed as Debian wants it (no name, no time in the header).
function(tav_gzip name source)
  tav_packaged_text(${name}.gz ${source}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${gen}/${name}
    COMMAND gzip -9nf ${gen}/${name})
endfunction()
# A text file for Windows: CRLF line ends, so every editor shows its lines.
function(tav_crlf name source)
  tav_packaged_text(${name} ${source}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${gen}/${name} -P ${CMAKE_SOURCE_DIR}/cmake/TavCrlf.cmake)
endfunction()

if(WIN32)
  # Each module's symbols go into a file of their own that the stripped module names in its
  # debug link, so a debugger (gdb, or windbg through a converter) finds them beside it.
  set(rel ${CMAKE_BINARY_DIR}/release)
  foreach(target TavSearchCorresp tavsearch)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "EXECUTABLE")
      set(file ${target}.exe)
    else()
      set(file ${target}.dll)
    endif()
    # objcopy stamps a PE file with the time it runs unless SOURCE_DATE_EPOCH names one: 0, as
    # the linker leaves it (--no-insert-timestamp).
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
    add_custom_command(OUTPUT ${rel}/${file} ${rel}/${file}.debug
      COMMAND ${CMAKE_COMMAND} -E make_directory ${rel}
      COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${target}> ${rel}/${file}.debug
      COMMAND ${CMAKE_COMMAND} -E chdir ${rel} ${objcopy} --strip-debug --strip-unneeded
              --add-gnu-debuglink=${file}.debug $<TARGET_FILE:${target}> ${file}
      DEPENDS ${target} VERBATIM)
    install(FILES ${rel}/${file} ${rel}/${file}.debug DESTINATION .)
    set_property(GLOBAL APPEND PROPERTY TAV_PACKAGED_FILES ${rel}/${file})
  endforeach()

  # The import library a MinGW host links with. The DLL exports the names without their
  # __stdcall decoration; the .def file gives the decorated ones that the header makes callers
  # ask for, and -k lets the import name drop the decoration again.
  find_program(TAV_DLLTOOL NAMES ${TAV_MINGW_PREFIX}-dlltool dlltool REQUIRED)
  tav_crlf(TavSearchCorresp.def ${pkg}/TavSearchCorresp.def)
  # dlltool names its symbols after the output path and its members after the temporary
  # prefix: both are kept free of the build folder.
  add_custom_command(OUTPUT ${rel}/libTavSearchCorresp.dll.a
    COMMAND ${CMAKE_COMMAND} -E make_directory ${rel}
    COMMAND ${CMAKE_COMMAND} -E chdir ${rel} ${TAV_DLLTOOL} -k -d ${pkg}/TavSearchCorresp.def
            -D TavSearchCorresp.dll -t TavSearchCorresp -l libTavSearchCorresp.dll.a
    DEPENDS ${pkg}/TavSearchCorresp.def VERBATIM)
  set_property(GLOBAL APPEND PROPERTY TAV_PACKAGED_FILES ${rel}/libTavSearchCorresp.dll.a)
  install(FILES ${rel}/libTavSearchCorresp.dll.a DESTINATION lib)

  tav_crlf(TavSearchCorresp.h ${CMAKE_SOURCE_DIR}/include/TavSearchCorresp.h)
  tav_crlf(TavSearchCorresp.pas ${CMAKE_SOURCE_DIR}/include/TavSearchCorresp.pas)
  tav_crlf(TavCfg.sample.ini ${pkg}/TavCfg.sample.ini)
  tav_crlf(DEPLOYMENT.txt ${pkg}/DEPLOYMENT.txt)
  tav_crlf(COPYRIGHT.txt ${pkg}/copyright)
  install(FILES ${gen}/TavSearchCorresp.h ${gen}/TavSearchCorresp.pas DESTINATION include)
  install(FILES ${gen}/TavCfg.sample.ini ${gen}/DEPLOYMENT.txt ${gen}/COPYRIGHT.txt ${gen}/TavSearchCorresp.def
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  include(CMakePackageConfigHelpers)
  set(cmakedir ${TAV_INSTALL_LIBDIR}/cmake/TavSearchCorresp)
  set(share ${TAV_USR}/share)

  target_include_directories(TavSearchCorresp INTERFACE
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${TAV_USR}/include>)
  install(TARGETS TavSearchCorresp EXPORT TavSearchCorrespTargets
          LIBRARY DESTINATION ${TAV_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
  # The library reads TavCfg.ini beside itself; that name points at the file in /etc, where an
  # administrator's edits belong. The file is no package's: postinst makes it from the sample in
  # /usr/share when there is none, so no release that changes the sample asks about it. The
  # package holds the folder, which dpkg removes at purge once postrm has deleted the file.
  install(CODE "file(CREATE_LINK /etc/tavsearchcorresp/TavCfg.ini
                     \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TAV_INSTALL_LIBDIR}/TavCfg.ini\" SYMBOLIC)"
          COMPONENT runtime)
  install(DIRECTORY DESTINATION etc/tavsearchcorresp COMPONENT runtime)
  install(FILES ${pkg}/TavCfg.sample.ini DESTINATION ${share}/tavsearchcorresp COMPONENT runtime)
  install(FILES ${pkg}/DEPLOYMENT.txt DESTINATION ${share}/doc/libtavsearchcorresp1 COMPONENT runtime)
  install(CODE "file(CREATE_LINK ../../tavsearchcorresp/TavCfg.sample.ini
                     \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${share}/doc/libtavsearchcorresp1/TavCfg.sample.ini\" SYMBOLIC)"
          COMPONENT runtime)

  install(FILES include/TavSearchCorresp.h include/TavPopRegServer.h DESTINATION ${TAV_USR}/include COMPONENT dev)
  # The Pascal unit as source: a compiled unit fits one compiler version only. README.Debian says
  # how to compile it into a folder of the host developer's.
  install(FILES include/TavSearchCorresp.pas DESTINATION ${share}/tavsearchcorresp COMPONENT dev)
  install(FILES ${pkg}/libtavsearchcorresp-dev.README.Debian DESTINATION ${share}/doc/libtavsearchcorresp-dev
          RENAME README.Debian COMPONENT dev)
  install(EXPORT TavSearchCorrespTargets NAMESPACE TavSearchCorresp:: DESTINATION ${cmakedir} COMPONENT dev)
  configure_package_config_file(${pkg}/TavSearchCorrespConfig.cmake.in ${gen}/TavSearchCorrespConfig.cmake
    INSTALL_DESTINATION ${cmakedir})
  write_basic_package_version_file(${gen}/TavSearchCorrespConfigVersion.cmake COMPATIBILITY SameMajorVersion)
  install(FILES ${gen}/TavSearchCorrespConfig.cmake ${gen}/TavSearchCorrespConfigVersion.cmake
          DESTINATION ${cmakedir} COMPONENT dev)
  # Plain /usr paths, so pkg-config leaves out the system's own folders; a staged tree is read
  # through PKG_CONFIG_SYSROOT_DIR.
  file(RELATIVE_PATH TAV_PC_LIBDIR /${TAV_USR} /${TAV_INSTALL_LIBDIR})
  configure_file(${pkg}/TavSearchCorresp.pc.in ${gen}/TavSearchCorresp.pc @ONLY)
  install(FILES ${gen}/TavSearchCorresp.pc DESTINATION ${TAV_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

  install(TARGETS tavsearch popreg-register RUNTIME DESTINATION ${TAV_INSTALL_BINDIR} COMPONENT tools)
  # The compilers' identification strings are of no use in a shipped binary (nor in its debug
  # file, which CPack takes from the installed one).
  function(tav_install_without_comment component file)
    install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section .comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)"
            COMPONENT ${component})
  endfunction()
  tav_install_without_comment(runtime ${TAV_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:TavSearchCorresp>)
  tav_install_without_comment(tools ${TAV_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tavsearch>)
  tav_install_without_comment(tools ${TAV_INSTALL_BINDIR}/$<TARGET_FILE_NAME:popreg-register>)
  tav_gzip(tavsearch.1 ${pkg}/tavsearch.1)
  tav_gzip(popreg-register.1 ${pkg}/popreg-register.1)
  install(FILES ${gen}/tavsearch.1.gz ${gen}/popreg-register.1.gz DESTINATION ${share}/man/man1 COMPONENT tools)

  # Every package carries the copyright and the changelog.
  tav_gzip(changelog ${pkg}/changelog)
  set(TAV_DEB_runtime libtavsearchcorresp1)
  set(TAV_DEB_dev libtavsearchcorresp-dev)
  set(TAV_DEB_tools tavsearch)
  foreach(component runtime dev tools)
    string(TOUPPER ${component} up)
    set(CPACK_DEBIAN_${up}_PACKAGE_NAME ${TAV_DEB_${component}})
    install(FILES ${pkg}/copyright ${gen}/changelog.gz DESTINATION ${share}/doc/${TAV_DEB_${component}}
            COMPONENT ${component})
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime dev tools)
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  # Our own shlibs and symbols files and an ldconfig trigger. The maintainer scripts are ours too
  # (so CPack adds none that call ldconfig): they make the configuration from the sample when
  # there is none, for root and the group tavsearch, and take over the one a release before
  # 1.2.0 shipped as a conffile, without a question.
  configure_file(${pkg}/shlibs.in ${gen}/control/shlibs @ONLY)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${gen}/control/shlibs ${pkg}/symbols ${pkg}/triggers
    ${pkg}/preinst ${pkg}/postinst ${pkg}/prerm ${pkg}/postrm)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/TavDebPost.cmake)
  # Release 1.0.0 was one package, tavsearchcorresp; each of the three now holds some of its
  # files, so each replaces and breaks it (Debian policy 7.6.1), and apt removes it on the way.
  set(TAV_DEB_SPLIT "tavsearchcorresp (<< 1.1.0~)")
  foreach(up RUNTIME DEV TOOLS)
    set(CPACK_DEBIAN_${up}_PACKAGE_REPLACES "${TAV_DEB_SPLIT}")
    set(CPACK_DEBIAN_${up}_PACKAGE_BREAKS "${TAV_DEB_SPLIT}")
  endforeach()
  # The database sources load the Firebird client at run time; without it they report it missing.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS libfbclient2)
  # postinst makes the group with addgroup; the computed dependencies are added to this.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS adduser)
  # The link name points at the library of the same version; tavsearch loads the library at run
  # time, so dpkg-shlibdeps cannot see that it needs it.
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libtavsearchcorresp1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libtavsearchcorresp1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "correspondent search library for the municipal desktop applications
TavSearchCorresp looks a correspondent (a person or a company) up by a personal
or company number in the documents and properties databases, the population
register and the taxes register, for desktop host applications. This package
holds the library; its configuration, /etc/tavsearchcorresp/TavCfg.ini, is
made from the commented sample when there is none and is the administrator's.")
  set(CPACK_DEBIAN_DEV_DESCRIPTION "correspondent search library (development files)
The headers of TavSearchCorresp for C, C++ and Pascal hosts, the link name,
the pkg-config module TavSearchCorresp and a CMake package (find_package
(TavSearchCorresp), target TavSearchCorresp::TavSearchCorresp).")
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line host and deployment checks for TavSearchCorresp
tavsearch runs searches through the installed library, checks a deployment
(tavsearch doctor) and enciphers the database log-in; popreg-register
registers a population register server in the class registry file.")
endif()
# Whatever the packages take from the build folder is made by every build.
get_property(packaged GLOBAL PROPERTY TAV_PACKAGED_FILES)
add_custom_target(tav_package_files ALL DEPENDS ${packaged})

set(CPACK_PACKAGE_NAME TavSearchCorresp)
set(CPACK_PACKAGE_VENDOR "${TAV_VENDOR}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TAV_VENDOR} <tavsearch@example.org>")
# Packages stay in the build folder; scripts/package collects them.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_THREADS 0)
include(CPack)
