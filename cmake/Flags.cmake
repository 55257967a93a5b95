# Warnings and the GBK execution character set for product code and tests.
# clang rejects -fexec-charset, so compile commands handed to clang tools strip it.
# -Wrestrict misfires on std::string concatenation at -O3 in GCC 12.
set(TAVK_WARNINGS -Wall -Wextra -Werror -Wno-restrict)
set(TAVK_CHARSET -fexec-charset=GBK)

# GCC's flow warnings give false alarms inside the standard library once sanitizers instrument it.
if(NOT TAVK_SANITIZE STREQUAL "")
  list(APPEND TAVK_WARNINGS -Wno-maybe-uninitialized -Wno-uninitialized -Wno-stringop-overflow -Wno-array-bounds)
  add_compile_options(-O1 -g)
endif()

if(TAVK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TAVK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TAVK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "unknown TAVK_SANITIZE: ${TAVK_SANITIZE}")
endif()

# tavk_room(<target> [LIBS ...]): a static library of every source in the calling folder's tree.
function(tavk_room target)
  cmake_parse_arguments(R "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS R_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    # A room with headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${R_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${TAVK_WARNINGS} ${TAVK_CHARSET})
  target_link_libraries(${target} PUBLIC ${R_LIBS})
endfunction()

function(tavk_target_flags target)
  target_compile_options(${target} PRIVATE ${TAVK_WARNINGS} ${TAVK_CHARSET})
endfunction()
