find_package(GTest REQUIRED)
include(GoogleTest)

# The headers most test sources include, precompiled once in the shared test
# main and reused by every test target (the window tests, with Qt's headers
# besides, have their own).
set(DODEDIZ_TEST_PCH <gtest/gtest.h> <filesystem> <functional> <string> <vector>)
set(DODEDIZ_WINDOW_TEST_PCH ${DODEDIZ_TEST_PCH} <QApplication> <QCheckBox> <QComboBox> <QLineEdit> <QPushButton>
    <QTest> <QWidget>)

# dodediz_add_test(NAME name SOURCES ... LIBS ... [FOLDERS ...] [TEST_FILTER expr] [QT])
# One GoogleTest executable sharing the project's test main; every case
# (or every case TEST_FILTER lets through) becomes its own CTest test. It
# sees the core's folders of src/, and the FOLDERS given besides (app, ui).
# QT: it links Qt (whose code is position independent), so it makes the
# shared headers' precompiled form of its own.
function(dodediz_add_test)
    cmake_parse_arguments(T "QT" "NAME;TEST_FILTER" "SOURCES;LIBS;FOLDERS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    dodediz_layer_includes(${T_NAME} FOLDERS ${DODEDIZ_CORE_FOLDERS} ${T_FOLDERS})
    dodediz_test_code(${T_NAME})
    if("ui" IN_LIST T_FOLDERS)
        target_precompile_headers(${T_NAME} PRIVATE ${DODEDIZ_WINDOW_TEST_PCH})
    elseif(T_QT)
        target_precompile_headers(${T_NAME} PRIVATE ${DODEDIZ_TEST_PCH})
    else()
        target_precompile_headers(${T_NAME} REUSE_FROM dodediz_test_main)
    endif()
    target_link_libraries(${T_NAME} PRIVATE dodediz_test_main ${T_LIBS} dodediz_common)
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    set(filter)
    if(T_TEST_FILTER)
        set(filter TEST_FILTER "${T_TEST_FILTER}")
    endif()
    gtest_discover_tests(${T_NAME} ${filter}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "DODEDIZ_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
