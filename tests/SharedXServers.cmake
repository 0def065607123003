# Run by ctest after the cases of an X11 test program are listed: the cases of one suite share one
# X server (a fixture that starts it before the first of them and stops it after the last), one at a
# time, each in a process of its own with a fresh window manager state. Any case still runs alone.
# In: quillbox_x_executable, quillbox_x_tests (the listed names), quillbox_x_label, quillbox_x_state_dir.
cmake_policy(VERSION 3.25)
file(MAKE_DIRECTORY "${quillbox_x_state_dir}")
set(quillbox_x_suites)
foreach(test IN LISTS quillbox_x_tests)
  if(NOT test MATCHES "^${quillbox_x_label}\\.([^.]+)\\.")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  string(MAKE_C_IDENTIFIER "${suite}" suite_file)
  set(fixture "${quillbox_x_label}.${suite}.XServer")
  set(state "${quillbox_x_state_dir}/${quillbox_x_label}.${suite_file}")
  if(NOT suite IN_LIST quillbox_x_suites)
    list(APPEND quillbox_x_suites "${suite}")
    add_test("${fixture}.start" "${quillbox_x_executable}" "--x-server-start=${state}")
    add_test("${fixture}.stop" "${quillbox_x_executable}" "--x-server-stop=${state}")
    set_tests_properties("${fixture}.start" PROPERTIES FIXTURES_SETUP "${fixture}" TIMEOUT 120)
    set_tests_properties("${fixture}.stop" PROPERTIES FIXTURES_CLEANUP "${fixture}" TIMEOUT 60)
  endif()
  set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED "${fixture}" RESOURCE_LOCK "${fixture}"
                       ENVIRONMENT_MODIFICATION "QUILLBOX_TEST_X_STATE=set:${state}")
endforeach()
