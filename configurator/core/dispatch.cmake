# The project tables and their node-type dispatch: table names and kinds, the data module, the record-class
# operation set, the dispatchers, the plausibility entry points and the rebuilding of tables.
add_library(configurator_dispatch STATIC ${CMAKE_CURRENT_LIST_DIR}/ProjectTables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DispatchHost.cpp ${CMAKE_CURRENT_LIST_DIR}/DataModule1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordClass.cpp ${CMAKE_CURRENT_LIST_DIR}/DBDispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Plausibility.cpp ${CMAKE_CURRENT_LIST_DIR}/Restructure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RowRules.cpp)
target_link_libraries(configurator_dispatch PUBLIC platform_table_schemas common_base platform_ui_services)

suite_test(configurator_dispatch_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/DBDispatch_test.cpp
    LIBS configurator_dispatch LABELS configurator tables kept rebuilt GTEST_FILTER -RebuildFoldersGo.*)
add_dependencies(configurator_dispatch_test language_de language_en)
# The program folder with the language libraries, for the messages of the rebuild.
suite_include_folders(configurator_dispatch_test common/tests)
target_compile_definitions(configurator_dispatch_test PRIVATE TEST_LANGUAGE_DIR="${CMAKE_BINARY_DIR}/tests/common")
# A rebuild whose own folders are moved, removed or replaced by a link before each of its steps.
add_test(NAME configurator_rebuild_folders_go COMMAND bash ${SUITE_CMAKE_DIR}/run_gtest.sh
    $<TARGET_FILE:configurator_dispatch_test> --gtest_filter=RebuildFoldersGo.* --gtest_color=no)
set_tests_properties(configurator_rebuild_folders_go PROPERTIES LABELS "configurator;rebuilt;undone"
    TIMEOUT 300 SKIP_RETURN_CODE 77)

# Rebuilds of tables holding blocks from elsewhere, with each header word damaged: the rows taken and the
# boxes shown.
suite_test(configurator_rebuild_rows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rebuild_rows_test.cpp
    LIBS configurator_dispatch platform_fs_sync_fault LABELS configurator tables undone)
add_dependencies(configurator_rebuild_rows_test language_de language_en)
suite_include_folders(configurator_rebuild_rows_test common/tests)
target_compile_definitions(configurator_rebuild_rows_test PRIVATE
    TEST_LANGUAGE_DIR="${CMAKE_BINARY_DIR}/tests/common")
