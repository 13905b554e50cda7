# One static library per folder under src/: every .cpp/.h/.qrc in the folder (and its subfolders)
# belongs to it, so adding a file needs no edit here.
function(quorumdesk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h|qrc)$")
  set(impl ${sources})
  list(FILTER impl INCLUDE REGEX "\\.cpp$")
  if(impl)
    add_library(qd_${name} STATIC ${sources})
    target_include_directories(qd_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
    target_link_libraries(qd_${name} PUBLIC ${ARG_DEPS} PRIVATE quorumdesk_warnings)
  else()
    # A folder whose work has not landed yet: nothing to compile, but its dependants link it.
    add_library(qd_${name} INTERFACE)
    target_include_directories(qd_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
    target_link_libraries(qd_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One Qt Test executable per test source file tests/<folder>/tst_*.cpp, each a CTest test named
# <folder>_<name>. WEB_HOST: the tests run the web helper as the program does.
function(quorumdesk_tests folder)
  cmake_parse_arguments(ARG "WEB_HOST" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
  foreach(test ${tests})
    get_filename_component(base ${test} NAME_WE)
    string(REPLACE "tst_" "" short ${base})
    set(target ${folder}_${short})
    add_executable(${target} ${test} ${support})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} Qt6::Test quorumdesk_warnings)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 1200
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORUMDESK_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
    if(ARG_WEB_HOST)
      add_dependencies(${target} quorumdesk-web-helper)
      # A property of its own, so that a folder's later ENVIRONMENT settings keep it.
      set_property(TEST ${target} PROPERTY ENVIRONMENT_MODIFICATION
        "QUORUMDESK_WEB_DIR=set:$<TARGET_FILE_DIR:quorumdesk-web-helper>")
    endif()
    # A test function that hangs fails after five minutes, naming itself and with a stack trace,
    # instead of being killed silently at the time-out above. Each of its waits on the web engine,
    # a helper process, the keyring or the session bus has a deadline of its own (a minute, see
    # tests/common/test_deadline.h); a function may hold a few of them on a busy machine.
    set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:300000")
  endforeach()
endfunction()
