# Helpers shared by every folder of the suite.
include_guard(GLOBAL)

# suite_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK ...] [TIMEOUT s])
# One GoogleTest executable, run by CTest as one test that carries the given labels.
function(suite_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        SUITE_BINARY_DIR="${CMAKE_BINARY_DIR}"
        SUITE_DIR="${SUITE_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(T_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
endfunction()

# suite_fuzz_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
# A test built with AddressSanitizer and UndefinedBehaviorSanitizer. List the parser's own sources in
# SOURCES (not its static library) so that they are instrumented too.
function(suite_fuzz_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    suite_test(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} LABELS ${T_LABELS} fuzz)
    target_compile_options(${name} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=address,undefined)
endfunction()

# suite_shared_library(<target> FILE <name> SOURCES ... [LIBS ...] [FOLDER sub])
# A deliverable library: the shared object <name>.so in the program folder (or a folder below it), with
# no "lib" prefix, as the programs of the suite load it by file name.
function(suite_shared_library target)
    cmake_parse_arguments(L "" "FILE;FOLDER" "SOURCES;LIBS" ${ARGN})
    add_library(${target} SHARED ${L_SOURCES})
    target_link_libraries(${target} PRIVATE ${L_LIBS})
    # Only the library's own C entry points are exported, never the C++ of the static layers it links.
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    set(out ${SUITE_DIR})
    if(L_FOLDER)
        set(out ${SUITE_DIR}/${L_FOLDER})
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${L_FILE}
        LIBRARY_OUTPUT_DIRECTORY ${out} C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
endfunction()

# suite_add_subfolders(): adds every folder below the current one that has a CMakeLists.txt (except
# tests/), so a new folder needs no edit of its parent. Re-globbed at build time.
macro(suite_add_subfolders)
    file(GLOB _suite_children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _suite_children)
    foreach(_suite_child ${_suite_children})
        if(NOT _suite_child STREQUAL "tests" AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_suite_child}/CMakeLists.txt)
            add_subdirectory(${_suite_child})
        endif()
    endforeach()
endmacro()
