# The sound-set tests read the sets the build lays beside the program; the view tests read
# the resource library's texts.
add_dependencies(tests_table sound_sets tavk_res)
# The theme tests read the default table theme the build writes beside the program.
add_dependencies(tests_table table_theme)
# The local table server's own encoders and decoders check the table's records.
target_link_libraries(tests_table PRIVATE tablesrv)
# The start-up tests run the program and the whole start-up against the scripted server, with
# the platform folder, the owner-draw skin, the dialog skin and the program's version image.
add_dependencies(tests_table tavk tavk_hall tavk_version_image od_skin odctrl_res dlg_skin zkchatex_version zkadctrl_version)
target_link_libraries(tests_table PRIVATE testserver)
