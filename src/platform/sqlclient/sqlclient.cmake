# The client's header is needed by the sqlclient sources only (their internal headers ClientApi.h,
# Handles.h, Session.h, Transaction.h and Cursor.h include it; SqlClient.h never does). A copy in
# the build tree serves both targets: the cross compiler must not see the host's /usr/include.
# Every .cpp here (the client table, the session, the transaction, the cursor, the connection, the
# datasets) is picked up below.
find_file(TAV_IBASE_H ibase.h PATHS /usr/include/firebird /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT TAV_IBASE_H)
  message(FATAL_ERROR "ibase.h not found: install firebird-dev")
endif()
set(TAV_IBASE_INCLUDE ${CMAKE_BINARY_DIR}/tav-ibase-include)
configure_file(${TAV_IBASE_H} ${TAV_IBASE_INCLUDE}/ibase.h COPYONLY)
file(GLOB tav_sqlclient_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp
     ${CMAKE_CURRENT_LIST_DIR}/posix/*.cpp ${CMAKE_CURRENT_LIST_DIR}/win32/*.cpp)
set_source_files_properties(${tav_sqlclient_sources} TARGET_DIRECTORY tav_core
  PROPERTIES INCLUDE_DIRECTORIES ${TAV_IBASE_INCLUDE})
