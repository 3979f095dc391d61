# tav_module_sources(<dir>): adds the .cpp files of a module folder to tav_core, with the
# files of its posix/, win32/ or qt/ subfolder that fit the target.
function(tav_module_sources dir)
  file(GLOB common CONFIGURE_DEPENDS ${dir}/*.cpp)
  target_sources(tav_core PRIVATE ${common})
  if(WIN32)
    file(GLOB plat CONFIGURE_DEPENDS ${dir}/win32/*.cpp)
  else()
    file(GLOB plat CONFIGURE_DEPENDS ${dir}/posix/*.cpp ${dir}/qt/*.cpp)
  endif()
  target_sources(tav_core PRIVATE ${plat})
endfunction()

# tav_test_dir(<name> <dir> [LIBS ...] [PROPERTIES ...]): one GoogleTest program per test folder,
# its cases with the properties given (see tav_discover). Files ending in
# _posix.cpp build only on Linux, _win32.cpp only on Windows; the rest build in both suites.
function(tav_test_dir name dir)
  cmake_parse_arguments(T "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(files "")
  foreach(f ${all})
    if(f MATCHES "_win32\\.cpp$")
      if(WIN32)
        list(APPEND files ${f})
      endif()
    elseif(f MATCHES "_posix\\.cpp$")
      if(NOT WIN32)
        list(APPEND files ${f})
      endif()
    else()
      list(APPEND files ${f})
    endif()
  endforeach()
  if(NOT files)
    return()
  endif()
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE tav_core tav_testmain ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  tav_discover(${name} PROPERTIES ${T_PROPERTIES})
endfunction()

# tav_discover(<target> [WITHOUT_CLIENT] [PROPERTIES <name> <value>...]): one CTest entry per
# GoogleTest case, each with the given properties; under wine each with the fbclient.dll bridge
# too, unless WITHOUT_CLIENT.
function(tav_discover target)
  cmake_parse_arguments(T "WITHOUT_CLIENT" "" "PROPERTIES" ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${T_PROPERTIES})
    return()
  endif()
  # The cases are listed under wine (the target's emulator) when CTest starts, not at build time.
  # Each case writes its own report, in a folder per program (GoogleTest under wine wants the
  # drive in the path).
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 NO_PRETTY_VALUES
    EXTRA_ARGS --gtest_color=no XML_OUTPUT_DIR "Z:${CMAKE_BINARY_DIR}/test-results/${target}")
  # The discovery passes its properties on as one flat list, which splits a value that is a
  # list itself (the bridge's environment): they are set here on the listed cases instead.
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  set(text "")
  if(NOT T_WITHOUT_CLIENT AND COMMAND tav_fbclient_bridge_environment)
    tav_fbclient_bridge_environment(environment ${target})
    string(APPEND text "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION [==[${environment}]==])\n")
  endif()
  while(T_PROPERTIES)
    list(POP_FRONT T_PROPERTIES name value)
    string(APPEND text "  set_tests_properties(\${${target}_TESTS} PROPERTIES ${name} [==[${value}]==])\n")
  endwhile()
  file(WRITE ${file} "if(${target}_TESTS)\n${text}endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
