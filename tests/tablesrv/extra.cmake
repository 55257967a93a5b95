# The server tests run in folders of their own with a copy of the fan-order file; the program
# test runs tavk_tablesrv from the build's program folder.
add_dependencies(tests_tablesrv tavk_tablesrv)
target_compile_definitions(tests_tablesrv PRIVATE
  TAVK_FANS_FILE="${PROJECT_SOURCE_DIR}/resources/fans.dat"
  TAVK_TABLESRV="$<TARGET_FILE:tavk_tablesrv>")
# The records are checked against the table's own decoders and encoders, and whole games are
# played by the table client in this program, with everything its start-up reads beside it.
target_link_libraries(tests_tablesrv PRIVATE table)
add_dependencies(tests_tablesrv sound_sets tavk_res table_theme tavk_version_image od_skin odctrl_res dlg_skin
  zkchatex_version zkadctrl_version)
# A game answers the multiplier offer through the game windows' own multiplier window.
target_link_libraries(tests_tablesrv PRIVATE windows)
