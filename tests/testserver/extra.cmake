# The inflate test reads the server's compressed frames with the platform's own inflater; the
# program test runs tavk_testserver on the example script.
target_link_libraries(tests_testserver PRIVATE platform)
add_dependencies(tests_testserver tavk_testserver)
target_compile_definitions(tests_testserver PRIVATE
  TAVK_TESTSERVER="$<TARGET_FILE:tavk_testserver>"
  TAVK_LOGIN_SCRIPT="${PROJECT_SOURCE_DIR}/tools/scripts/login.script")
