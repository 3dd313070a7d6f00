# Helpers shared by every folder of the suite.
include_guard(GLOBAL)
set(SUITE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# suite_folder_label(<folder> <variable>): the test label of the layer or deliverable a folder belongs to.
function(suite_folder_label folder out)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${folder})
    set(labels
        platform platform protocol protocol common common language language configurator topaxa
        converter tpx32 dataserver dataserver libs/valfmt wenlo libs/s5net pesko libs/cponline sorvi
        libs/plcio tamso libs/itemio nimbo libs/dpmaster dalvo driver harvo analyzer qevano vartable velmo
        tools/corla corla tools/kiola kiola outside outside sim sim)
    set(label "")
    while(labels)
        list(POP_FRONT labels prefix name)
        if(rel STREQUAL prefix OR rel MATCHES "^${prefix}/")
            set(label ${name})
            break()
        endif()
    endwhile()
    set(${out} ${label} PARENT_SCOPE)
endfunction()

# suite_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK ...] [TIMEOUT s] [GTEST_FILTER f])
# One GoogleTest executable, run by CTest as one test that carries the given labels. GTEST_FILTER runs only
# those of its cases (a test of its own, add_test, runs the others).
function(suite_test name)
    cmake_parse_arguments(T "" "TIMEOUT;GTEST_FILTER" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        SUITE_BINARY_DIR="${CMAKE_BINARY_DIR}"
        SUITE_DIR="${SUITE_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # The test's own sources with fewer optimisations: the three hundred test programs are most of the
    # build's time, and the code they test comes optimised from the suite's libraries. (-O1 in place of -O2
    # takes about a quarter off their compile; a build of its own flags sets none of this.)
    if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
        target_compile_options(${name} PRIVATE -O1)
    endif()
    # Through the wrapper, a skipped case shows as a skipped test, never as a passed one.
    set(filter "")
    if(T_GTEST_FILTER)
        set(filter "--gtest_filter=${T_GTEST_FILTER}")
    endif()
    add_test(NAME ${name} COMMAND bash ${SUITE_CMAKE_DIR}/run_gtest.sh $<TARGET_FILE:${name}> ${filter}
        --gtest_color=no)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # Besides the labels given: the layer or deliverable of the folder, and "gui" for the tests of real
    # Qt windows.
    suite_folder_label(${CMAKE_CURRENT_SOURCE_DIR} layer)
    list(APPEND T_LABELS ${layer})
    if(T_LIBS MATCHES "Qt6::|platform_ui_qt")
        list(APPEND T_LABELS gui)
    endif()
    list(REMOVE_DUPLICATES T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(T_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
endfunction()

# suite_fuzz_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
# A test built with AddressSanitizer and UndefinedBehaviorSanitizer. List the parser's own sources in
# SOURCES (not its static library) so that they are instrumented too.
# A test whose command runs programs under valgrind memcheck. The sanitizer build's programs cannot run
# under valgrind: there the test keeps its name and shows as skipped.
function(suite_valgrind_test name)
    if(SUITE_SANITIZE)
        add_test(NAME ${name}
            COMMAND ${CMAKE_COMMAND} -E echo "sanitizer build: valgrind cannot run its programs, ${name} skipped")
        set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
    else()
        add_test(NAME ${name} COMMAND ${ARGN})
    endif()
endfunction()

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

# Include directories per target. Headers are included by paths from the root ("platform/net/tcp.h"), but
# the root itself is no include directory: each folder's headers are staged as links under
# build/include/<folder>/<folder>/, and a target gets the staged folders of its own sources, so a file sees
# the headers of its own folder and, through the links of its target, those of the libraries it links.
# The C interfaces in the folders' include/ (which callers that load a library by name include without
# linking it) are staged together and seen by every target. suite_apply_include_folders() does this for
# every target of the tree once all folders are added, so a new target needs no edit of its own.

# _suite_stage_folder(<folder relative to the root> <result variable>)
function(_suite_stage_folder rel out)
    string(MAKE_C_IDENTIFIER "${rel}" key)
    set(root ${CMAKE_BINARY_DIR}/include/${key})
    get_property(done GLOBAL PROPERTY _SUITE_STAGED_${key})
    if(NOT done)
        file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${rel}/*.h)
        _suite_link_headers(${root}/${rel} "${headers}")
        set_property(GLOBAL PROPERTY _SUITE_STAGED_${key} TRUE)
    endif()
    set(${out} ${root} PARENT_SCOPE)
endfunction()

# Makes <dir> hold a link to each of <headers> and nothing else.
function(_suite_link_headers dir headers)
    file(GLOB old LIST_DIRECTORIES false ${dir}/*)
    foreach(link ${old})
        file(REMOVE ${link}) # links only: the staged folders hold no files of their own
    endforeach()
    file(MAKE_DIRECTORY ${dir})
    foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${dir}/${name} SYMBOLIC)
    endforeach()
endfunction()

# The C interfaces of every folder (<folder>/include/*.h) and platform/export, staged under one
# directory for every target.
function(suite_stage_interfaces out)
    set(root ${CMAKE_BINARY_DIR}/include/_interfaces)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*/include/*.h
        ${CMAKE_SOURCE_DIR}/*/*/include/*.h ${CMAKE_SOURCE_DIR}/*/*/*/include/*.h)
    set(folders)
    foreach(header ${headers})
        # Only folders of the tree (their top folder is built), not a build folder inside it.
        string(REGEX REPLACE "/.*" "" top ${header})
        if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${top}/CMakeLists.txt)
            continue()
        endif()
        get_filename_component(folder ${header} DIRECTORY)
        list(APPEND folders ${folder})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    # The export macro that those interfaces and their libraries use.
    list(APPEND folders platform/export)
    foreach(folder ${folders})
        file(GLOB in_folder ${CMAKE_SOURCE_DIR}/${folder}/*.h)
        _suite_link_headers(${root}/${folder} "${in_folder}")
    endforeach()
    set(${out} ${root} PARENT_SCOPE)
endfunction()

# suite_include_folders(<target> <folder>...): lets a target see the headers of further folders (given
# from the root) that none of its sources is in, e.g. a test fixture of another folder's tests.
function(suite_include_folders target)
    get_target_property(type ${target} TYPE)
    set(scope PUBLIC)
    if(type STREQUAL "EXECUTABLE")
        set(scope PRIVATE)
    elseif(type STREQUAL "INTERFACE_LIBRARY")
        set(scope INTERFACE)
    endif()
    foreach(rel ${ARGN})
        _suite_stage_folder(${rel} staged)
        target_include_directories(${target} ${scope} ${staged})
    endforeach()
endfunction()

# The folders of a target's own sources (and the folder that defines it), relative to the root.
function(_suite_source_folders target out)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(type ${target} TYPE)
    set(paths ${dir}/x)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(sources ${target} SOURCES)
        if(sources)
            foreach(source ${sources})
                if(source MATCHES "\\$<")
                    continue()
                endif()
                if(NOT IS_ABSOLUTE ${source})
                    set(source ${dir}/${source})
                endif()
                list(APPEND paths ${source})
            endforeach()
        endif()
    endif()
    set(folders)
    foreach(path ${paths})
        cmake_path(GET path PARENT_PATH folder)
        cmake_path(NORMAL_PATH folder)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${folder} NORMALIZE in_tree)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${folder} NORMALIZE in_build)
        if(in_tree AND NOT in_build)
            file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${folder})
            string(REGEX REPLACE "/$" "" rel "${rel}")
            if(NOT rel STREQUAL "")
                list(APPEND folders ${rel})
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Gives every target below <dir> the staged folders of its sources.
function(suite_apply_include_folders dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
            _suite_source_folders(${target} folders)
            # A test also sees the fixtures in the other tests/ folders of its deliverable.
            get_target_property(dir ${target} SOURCE_DIR)
            if(type STREQUAL "EXECUTABLE" AND dir MATCHES "/tests$")
                file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
                string(REGEX REPLACE "/.*" "" top ${rel})
                file(GLOB fixtures LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${top}/tests
                    ${CMAKE_SOURCE_DIR}/${top}/*/tests ${CMAKE_SOURCE_DIR}/${top}/*/*/tests)
                list(APPEND folders ${fixtures})
                list(REMOVE_DUPLICATES folders)
            endif()
            suite_include_folders(${target} ${folders})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        suite_apply_include_folders(${sub})
    endforeach()
endfunction()
