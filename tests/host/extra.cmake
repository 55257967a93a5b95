# The resource library and the program's version image, read by the PE reader and module tests.
if(TARGET tavk_res)
  add_dependencies(tests_host tavk_res tavk_version_image)
  target_compile_definitions(tests_host PRIVATE
    TAVK_RES_DLL="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/TAVK_Res.dll"
    TAVK_VERSION_IMAGE="${PROJECT_BINARY_DIR}/resources/TAVK.verimage"
    TAVK_LLVM_READOBJ="${TAVK_LLVM_READOBJ}")
endif()
