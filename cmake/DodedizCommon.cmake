# One INTERFACE target carries the language standard, the warnings and the
# defines that every target of the project shares.
add_library(dodediz_common INTERFACE)
target_compile_features(dodediz_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(dodediz_common INTERFACE -Wall -Wextra -Wpedantic)
# The checking builds turn every warning in the project's own code into an
# error; Qt's, GoogleTest's and OpenSSL's headers come in as system headers
# and are not affected.
if(DODEDIZ_WERROR)
    target_compile_options(dodediz_common INTERFACE -Werror)
endif()
target_compile_definitions(dodediz_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_KEYWORDS
    QT_NO_FOREACH
    QT_STRICT_ITERATORS
    QT_USE_QSTRINGBUILDER
    _FILE_OFFSET_BITS=64)

# Test code (targets marked by dodediz_test_code) is compiled without
# optimisation: what it tests, the libraries and programs, keeps the build's
# flags, and the tests build in half the time.
set(_dodediz_test_code $<BOOL:$<TARGET_PROPERTY:DODEDIZ_TEST_CODE>>)
target_compile_options(dodediz_common INTERFACE $<${_dodediz_test_code}:-O0>)
function(dodediz_test_code)
    set_target_properties(${ARGN} PROPERTIES DODEDIZ_TEST_CODE ON)
endfunction()

if(DODEDIZ_SANITIZE)
    set(_dodediz_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(dodediz_common INTERFACE ${_dodediz_san})
    target_link_options(dodediz_common INTERFACE ${_dodediz_san})
endif()

if(DODEDIZ_TSAN)
    set(_dodediz_tsan -fsanitize=thread -fno-omit-frame-pointer)
    target_compile_options(dodediz_common INTERFACE ${_dodediz_tsan})
    target_link_options(dodediz_common INTERFACE ${_dodediz_tsan})
endif()

if(DODEDIZ_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "DODEDIZ_FUZZ needs clang (CXX=clang++)")
    endif()
    # The libraries are instrumented for coverage; each fuzzer adds the driver.
    set(_dodediz_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_compile_options(dodediz_common INTERFACE ${_dodediz_fuzz})
    target_link_options(dodediz_common INTERFACE -fsanitize=address,undefined)
endif()

# The hardening a Debian package gets from dpkg-buildflags: checked string and
# memory functions, stack canaries, a read-only relocation table bound at
# start. Not with the sanitizers, which bring checks of their own.
option(DODEDIZ_HARDEN "Build with the usual hardening flags" ON)
if(DODEDIZ_HARDEN AND NOT DODEDIZ_SANITIZE AND NOT DODEDIZ_TSAN AND NOT DODEDIZ_FUZZ)
    target_compile_options(dodediz_common INTERFACE -fstack-protector-strong
        $<$<AND:$<NOT:$<CONFIG:Debug>>,$<NOT:${_dodediz_test_code}>>:-D_FORTIFY_SOURCE=2>)
    target_link_options(dodediz_common INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
