# Run by ctest after the cases of an X11 test program are listed: its cases share a few X servers
# (one per core; whole suites to one), each a fixture that starts before its first case and stops
# after its last. The cases of one server run one at a time, each in a process of its own with a
# fresh window manager state. Any case still runs alone.
# In: quillbox_x_executable, quillbox_x_tests (the listed names), quillbox_x_label, quillbox_x_state_dir.
cmake_policy(VERSION 3.25)
file(MAKE_DIRECTORY "${quillbox_x_state_dir}")
# Each ctest run names its servers apart, so that two runs in one build never share one.
string(RANDOM LENGTH 8 quillbox_x_run)
cmake_host_system_information(RESULT quillbox_x_servers QUERY NUMBER_OF_LOGICAL_CORES)
if(quillbox_x_servers LESS 2)
  set(quillbox_x_servers 2)
endif()
set(quillbox_x_suites)
set(quillbox_x_started)
foreach(test IN LISTS quillbox_x_tests)
  if(NOT test MATCHES "^${quillbox_x_label}\\.([^.]+)\\.")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(NOT suite IN_LIST quillbox_x_suites)
    list(APPEND quillbox_x_suites "${suite}")
  endif()
  list(FIND quillbox_x_suites "${suite}" index)
  math(EXPR server "${index} % ${quillbox_x_servers}")
  set(fixture "${quillbox_x_label}.XServer${server}")
  set(state "${quillbox_x_state_dir}/${quillbox_x_label}.${server}.${quillbox_x_run}")
  if(NOT server IN_LIST quillbox_x_started)
    list(APPEND quillbox_x_started ${server})
    add_test("${fixture}.start" "${quillbox_x_executable}" "--x-server-start=${state}")
    add_test("${fixture}.stop" "${quillbox_x_executable}" "--x-server-stop=${state}")
    set_tests_properties("${fixture}.start" PROPERTIES FIXTURES_SETUP "${fixture}" TIMEOUT 120)
    set_tests_properties("${fixture}.stop" PROPERTIES FIXTURES_CLEANUP "${fixture}" TIMEOUT 60)
  endif()
  set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED "${fixture}" RESOURCE_LOCK "${fixture}"
                       ENVIRONMENT_MODIFICATION "QUILLBOX_TEST_X_STATE=set:${state}")
endforeach()
