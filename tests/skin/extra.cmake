# What the tests read: the resource library and the dialog skin beside the program.
add_dependencies(tests_skin tavk_res dlg_skin)
# The window demo, run by its test under the headless and the SDL displays.
if(TARGET tavk_window_demo)
  add_dependencies(tests_skin tavk_window_demo)
  target_compile_definitions(tests_skin PRIVATE TAVK_WINDOW_DEMO="$<TARGET_FILE:tavk_window_demo>")
endif()
# The socket-window tests log in against the scripted server.
target_link_libraries(tests_skin PRIVATE testserver)
