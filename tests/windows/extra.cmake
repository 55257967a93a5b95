# The game windows' tests stand on the table's fixtures (tests/table/*_fixture.h): the resource
# library's texts, the default theme the build writes beside the program, the sound sets and the
# skins a frame's creation reads, and the scripted server of the start-up fixture.
add_dependencies(tests_windows sound_sets tavk_res table_theme help_pages tavk_version_image od_skin odctrl_res dlg_skin
  zkchatex_version zkadctrl_version)
target_link_libraries(tests_windows PRIVATE testserver)
# The result and score windows read hand results the local table server's encoders write, and
# whole hands are played against that server; the award and multiplier tests build their records
# with the same encoders.
target_link_libraries(tests_windows PRIVATE tablesrv)
# The resource cross-checks read the product rooms' sources for the ids and names they use, and
# the owner-draw skin the build lays in the platform folder.
target_compile_definitions(tests_windows PRIVATE TAVK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TAVK_OD_SKIN_DIR="${CMAKE_BINARY_DIR}/platform/odctrls")
