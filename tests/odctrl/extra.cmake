# The default owner-draw skin in the build's platform folder, which the theme tests load.
if(TARGET odctrl_res)
  add_dependencies(tests_odctrl od_skin odctrl_res)
  target_compile_definitions(tests_odctrl PRIVATE TAVK_OD_SKIN_DIR="${CMAKE_BINARY_DIR}/platform/odctrls"
    TAVK_LLVM_READOBJ="${TAVK_LLVM_READOBJ}")
endif()
# The tooltip tests' resource library.
if(TARGET od_tip_res)
  add_dependencies(tests_odctrl od_tip_res)
  target_compile_definitions(tests_odctrl PRIVATE TAVK_OD_TIP_RES="${CMAKE_BINARY_DIR}/resources/check_variants/od_tip.dll")
endif()
