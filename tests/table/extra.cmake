# The sound-set tests read the sets the build lays beside the program; the view tests read
# the resource library's texts.
add_dependencies(tests_table sound_sets tavk_res)
# The theme tests read the default table theme the build writes beside the program.
add_dependencies(tests_table table_theme)
# The local table server's own encoders and decoders check the table's records.
target_link_libraries(tests_table PRIVATE tablesrv)
