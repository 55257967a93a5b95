# The sound-set tests read the sets the build lays beside the program.
add_dependencies(tests_table sound_sets)
