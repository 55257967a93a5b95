# What the tests read: the resource library, the program's version image, the broken variants
# of the resource check and the component version files in the platform folder.
add_dependencies(tests_platform tavk_res tavk_version_image check_variants zkchatex_version zkadctrl_version)
# The interpreter's test routines: 32-bit x86 sources assembled with binutils at build time, each
# turned into a byte array of x86_routines.h. No binary is kept in the tree.
find_program(TAVK_AS as REQUIRED)
find_program(TAVK_OBJCOPY objcopy REQUIRED)
file(GLOB x86_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/x86/*.S)
set(x86_out ${CMAKE_CURRENT_BINARY_DIR}/platform_x86)
set(x86_bins "")
foreach(src IN LISTS x86_sources)
  get_filename_component(name ${src} NAME_WE)
  add_custom_command(OUTPUT ${x86_out}/${name}.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${x86_out}
    COMMAND ${TAVK_AS} --32 -o ${x86_out}/${name}.o ${src}
    COMMAND ${TAVK_OBJCOPY} -O binary -j .text ${x86_out}/${name}.o ${x86_out}/${name}.bin
    DEPENDS ${src}
    VERBATIM)
  list(APPEND x86_bins ${x86_out}/${name}.bin)
endforeach()
string(REPLACE ";" "|" x86_bin_arg "${x86_bins}")
add_custom_command(OUTPUT ${x86_out}/x86_routines.h
  COMMAND ${CMAKE_COMMAND} -DOUT=${x86_out}/x86_routines.h -DBINS=${x86_bin_arg}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/platform/x86/bin2h.cmake
  DEPENDS ${x86_bins} ${CMAKE_CURRENT_SOURCE_DIR}/platform/x86/bin2h.cmake
  VERBATIM)
target_sources(tests_platform PRIVATE ${x86_out}/x86_routines.h)
target_include_directories(tests_platform PRIVATE ${x86_out})
# The login and platform-message tests play their server from a script.
target_link_libraries(tests_platform PRIVATE testserver)
