# Shared helpers for the project's targets.

set(WL_QT_PCH <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)

# One precompiled Qt header for every library that asks for one: building it per target
# cost each library half a minute and 300 MB. A target whose flags differ falls back to
# the plain headers, so sharing is never wrong, only sometimes not faster.
add_library(wl_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(wl_pch PUBLIC Qt6::Widgets)
target_compile_options(wl_pch PRIVATE -Wall -Wextra -Wno-unused-parameter)
target_precompile_headers(wl_pch PRIVATE ${WL_QT_PCH})
# The same for the test programs (executables are compiled position-independent for an
# executable, which a library's header cannot serve).
add_executable(wl_pch_exe ${CMAKE_SOURCE_DIR}/cmake/pch_main.cpp)
target_link_libraries(wl_pch_exe PRIVATE Qt6::Widgets)
target_compile_options(wl_pch_exe PRIVATE -Wall -Wextra -Wno-unused-parameter)
target_precompile_headers(wl_pch_exe PRIVATE ${WL_QT_PCH})

# wl_library(name SOURCES ... [LIBS ...] [PCH])
# A static library of the program. Headers live beside the sources; the folder
# above the library's own (src/, src/components/) is on the include path so that
# callers write #include "tags/clsID3.h".
function(wl_library name)
  cmake_parse_arguments(A "PCH" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/components)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(A_PCH)
    target_precompile_headers(${name} REUSE_FROM wl_pch)
  endif()
endfunction()

# wl_test(name SOURCES ... [LIBS ...] [ENV ...] [XVFB|DESKTOP] [TIMEOUT s]) - one GoogleTest binary, one ctest entry
# that ctest ends only when it hangs (see TIMEOUT below; s is 60 unless given).
# Tests run headless: offscreen Qt, no sound card, temporary folders. XVFB runs the binary
# on a virtual X server instead (xvfb-run), for what needs a real screen (grabbing it).
# DESKTOP runs it on a virtual X server with GLX and a window manager
# (scripts/with-desktop.sh), for what depends on activation, focus or GL composition.
function(wl_test name)
  cmake_parse_arguments(A "XVFB;DESKTOP" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} wl_testmain GTest::gtest GTest::gmock Qt6::Test)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_precompile_headers(${name} REUSE_FROM wl_pch_exe)
  target_compile_definitions(${name} PRIVATE WL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                              WL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set(platform offscreen)
  if(A_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    set(platform xcb)
  elseif(A_DESKTOP)
    add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/with-desktop.sh $<TARGET_FILE:${name}>)
    set(platform xcb)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # TIMEOUT only ends a hang; it never judges speed. The figure a test names is about what
  # it takes alone on a quiet machine times three; a busy two-core machine (every test at
  # once beside other builds) has been seen to take five times longer still, so ctest ends
  # the binary at four times that figure and never before ten minutes. A hang then costs
  # minutes, which is fine; waits inside a test wait on a condition, not on this limit.
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 60)
  endif()
  math(EXPR A_TIMEOUT "${A_TIMEOUT} * 4")
  if(A_TIMEOUT LESS 600)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};SDL_AUDIODRIVER=dummy;${A_ENV}")
endfunction()

# A stamp of this build, kept while the build folder lasts: the program and each of its
# modules (libwl_*.so) carry it, and the program refuses a module whose stamp differs
# (one left from another build beside it), naming it, instead of calling into it.
if(NOT WL_BUILD_STAMP)
  string(RANDOM LENGTH 20 stamp)
  set(WL_BUILD_STAMP ${stamp} CACHE INTERNAL "the stamp of this build's program and modules")
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/platform/ModuleStamp.cpp.in ${CMAKE_BINARY_DIR}/ModuleStamp.cpp @ONLY)
function(wl_stamped target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/ModuleStamp.cpp)
endfunction()
