# The server tests run in folders of their own with a copy of the fan-order file; the program
# test runs tavk_tablesrv from the build's program folder.
add_dependencies(tests_tablesrv tavk_tablesrv)
target_compile_definitions(tests_tablesrv PRIVATE
  TAVK_FANS_FILE="${PROJECT_SOURCE_DIR}/resources/fans.dat"
  TAVK_TABLESRV="$<TARGET_FILE:tavk_tablesrv>")
