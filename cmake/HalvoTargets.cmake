# One helper per kind of target: packages, tests, benchmarks, the App library.

# Unity builds: every target's sources are compiled a batch at a time, one
# compiler run per batch, so that the shared precompiled header is loaded and
# the templates it uses are instantiated once per batch instead of once per
# file. A file's file-local names (anonymous namespace, static) are therefore
# visible to the files after it in its batch: give them names of their own
# (kSource in two files of one target does not compile). Switch off with
# -DCMAKE_UNITY_BUILD=OFF, e.g. for quick rebuilds of one file.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Inside a batch every source counts as a header, and GCC then warns about
  # each coroutine frame that holds a type of an anonymous namespace.
  add_compile_options(-Wno-subobject-linkage)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Designated initialisers leave members with default initialisers out on
  # purpose.
  add_compile_options(-Wno-missing-field-initializers)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC collects its garbage from a heap of a few dozen megabytes on; a batch
  # allocates gigabytes, and the collections cost a tenth of its time. From
  # 1 GB on they are rare, for half a gigabyte more memory per compiler run.
  add_compile_options(--param=ggc-min-expand=100 --param=ggc-min-heapsize=1048576)
endif()

# Shared precompiled headers: one for targets without widgets, one with.
add_library(halvo_pch_core STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_dummy.cpp)
target_link_libraries(halvo_pch_core PUBLIC Qt6::Core Qt6::Network QCoro6::Core nlohmann_json::nlohmann_json)
target_precompile_headers(halvo_pch_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch_core.h)
set_target_properties(halvo_pch_core PROPERTIES AUTOMOC OFF)

add_library(halvo_pch_widgets STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_dummy.cpp)
target_link_libraries(halvo_pch_widgets PUBLIC Qt6::Core Qt6::Network Qt6::Gui Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json)
target_precompile_headers(halvo_pch_widgets PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch_widgets.h)
set_target_properties(halvo_pch_widgets PROPERTIES AUTOMOC OFF)

set_property(GLOBAL PROPERTY HALVO_PACKAGE_TARGETS "")

# halvo_package(<name> CORE <sources...> VIEWS <sources...>
#               CORE_DEPS <targets...> VIEW_DEPS <targets...> [VIEW_TARGET <t>])
# Creates <name>_core (QtCore, QtNetwork, no widgets) and <name> (views,
# linking <name>_core). Includes are rooted at the repository root.
# VIEW_TARGET renames the views target where <name> is taken (the program).
function(halvo_package name)
  cmake_parse_arguments(P "" "VIEW_TARGET" "CORE;VIEWS;CORE_DEPS;VIEW_DEPS" ${ARGN})
  set(view ${name})
  if(P_VIEW_TARGET)
    set(view ${P_VIEW_TARGET})
  endif()
  if(NOT P_CORE)
    set(P_CORE ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
  endif()
  add_library(${name}_core STATIC ${P_CORE})
  target_include_directories(${name}_core PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name}_core PUBLIC Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network
                        nlohmann_json::nlohmann_json ${P_CORE_DEPS})
  target_precompile_headers(${name}_core REUSE_FROM halvo_pch_core)
  set_property(GLOBAL APPEND PROPERTY HALVO_PACKAGE_TARGETS ${name}_core)
  if(P_VIEWS)
    add_library(${view} STATIC ${P_VIEWS})
    target_link_libraries(${view} PUBLIC ${name}_core Qt6::Gui Qt6::Widgets ${P_VIEW_DEPS})
    target_precompile_headers(${view} REUSE_FROM halvo_pch_widgets)
    set_property(GLOBAL APPEND PROPERTY HALVO_PACKAGE_TARGETS ${view})
  else()
    add_library(${view} INTERFACE)
    target_link_libraries(${view} INTERFACE ${name}_core ${P_VIEW_DEPS})
  endif()
endfunction()

# Test and benchmark programs take the product code from libApp.so, as the
# program does, and not from the packages' static libraries: linked first, it
# defines every package's symbols before any archive is searched, so only the
# test support (fakes, stand-ins) is linked into the program itself. Each
# program is then a few megabytes instead of a few hundred, and links in a
# second; the packages named in LIBS still give their include paths.
function(halvo_link_app_first target)
  target_link_libraries(${target} PRIVATE App)
endfunction()

# Compile options of test code (the tests' own sources and their support).
# A result the code ignores that its function marks as one to check (the
# waits of testing/run_task.h: whether what they waited for came within
# their bound) is an error, so that no wait goes on silently past its bound.
function(halvo_test_code target)
  target_compile_options(${target} PRIVATE ${HALVO_TEST_CODE_OPTIONS} -Werror=unused-result)
endfunction()

# halvo_hot_test_support(<target> <precompiled header target>): test support
# that runs over every widget of every look (the layout audit, the page
# walks) is compiled with -O1 in the unoptimised build: at -O0 its calls to
# Qt's inline accessors (QRect, QFlags, QWidget::isWindow), each instrumented,
# cost about a tenth of a walk's processor time. The sanitizers check it as
# before, and line tables with their inlined frames keep reports readable.
# A header precompiled at -O0 does not fit an -O1 compile: such a target
# parses its headers itself, a few files once.
function(halvo_hot_test_support target pch)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O1)
  else()
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
endfunction()

# The sanitizers' settings of a test, which every process it starts inherits.
# Leaks are found: a program that ends with memory nobody holds fails. Only
# leaks inside the third-party libraries are suppressed, each for its reason,
# in leak_suppressions.txt. The symbolizer names the frames of a report, and
# the suppressions match by them.
# On by default, in CI too; -DHALVO_DETECT_LEAKS=OFF switches it off for a
# local look at something else.
option(HALVO_DETECT_LEAKS "Test programs fail on leaks" ON)
find_program(HALVO_SYMBOLIZER NAMES llvm-symbolizer-16 llvm-symbolizer)
set(HALVO_LEAK_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/leak_suppressions.txt)
# Mesa's software GL driver, which a GL context on the X server (the web
# view's, the share context the program makes for its web views) loads and
# unloads again before the leak check: its leaks would show from an unknown
# module, which no suppression can name. Loaded from the start, it stays.
find_file(HALVO_MESA_SWRAST swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri NO_DEFAULT_PATH)
# halvo_sanitizer_environment(<out> [X_SERVER] [WEB_VIEW] [ALLOCATING_FRAME]):
# a ctest ENVIRONMENT list. X_SERVER: the test (or a program it starts) draws
# on an X server. WEB_VIEW: the test program itself hosts a web view (it
# implies ALLOCATING_FRAME). ALLOCATING_FRAME: the test loads a library whose
# leaks are suppressed by the library's name (see below).
function(halvo_sanitizer_environment out)
  cmake_parse_arguments(S "X_SERVER;WEB_VIEW;ALLOCATING_FRAME" "" "" ${ARGN})
  if(HALVO_DETECT_LEAKS)
    set(asan detect_leaks=1:abort_on_error=1)
  else()
    set(asan detect_leaks=0:abort_on_error=1)
  endif()
  if(S_WEB_VIEW)
    # Chromium inside the web view frees some of its own objects through a
    # base type (as a page's web contents are torn down, all frames in
    # libQt6WebEngineCore), which the sanitizer would stop at; the check
    # cannot be suppressed for one library alone. Only the programs that host
    # a web view go without it; our own code meets it everywhere else, also
    # in the programs on the X server that load no web engine.
    string(APPEND asan :new_delete_type_mismatch=0)
  endif()
  if(S_WEB_VIEW OR S_ALLOCATING_FRAME)
    # Qt WebEngine (Chromium) and Qt PDF (PDFium) leak from frames that have
    # no names, so their suppressions name the library, and LeakSanitizer
    # matches a suppression against every frame it keeps of a leak's stack:
    # a slot of ours that such a library called (loadFinished,
    # statusChanged) would match as well. The programs that load them keep
    # only the allocating frame (the allocator's and its caller's), so that a
    # library's entry matches what the library allocated itself and never a
    # frame of ours it called. Their reports (a leak, and where the memory of
    # a heap error was allocated and freed) show that one frame; run the
    # program by hand with a larger malloc_context_size to see more.
    string(APPEND asan :malloc_context_size=2)
  endif()
  if((S_X_SERVER OR S_WEB_VIEW) AND HALVO_MESA_SWRAST)
    set(preload "LD_PRELOAD=${HALVO_MESA_SWRAST}")
  endif()
  set(environment "ASAN_OPTIONS=${asan}"
      "LSAN_OPTIONS=suppressions=${HALVO_LEAK_SUPPRESSIONS}:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1")
  if(preload)
    list(APPEND environment "${preload}")
  endif()
  if(HALVO_SYMBOLIZER)
    list(APPEND environment "ASAN_SYMBOLIZER_PATH=${HALVO_SYMBOLIZER}")
  endif()
  set(${out} "${environment}" PARENT_SCOPE)
endfunction()

# halvo_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [XVFB] [WEB_VIEW] [PDF] [PRIVATE_BUS]
#            [COST <seconds>] [SHARDS <count>])
# A GoogleTest executable registered with ctest; GUI tests run offscreen,
# XVFB ones (a web view or the X selection needs a real display) on the X
# server of xvfb-run. WEB_VIEW ones (XVFB too) host a web view in the test
# program; PDF ones load Qt PDF. PRIVATE_BUS ones on a D-Bus session bus of
# their own (dbus-run-session), for tests that use the desktop's services
# over the bus.
# SHARDS: the program is registered that many times, as <name>_<index>of<count>,
# each with HALVO_TEST_SHARD=<index>/<count> in its environment, which the
# program reads to take its share of the work; ctest runs them side by side.
# COST is then the cost of one shard.
# SPLIT: the program is registered that many times, as <name>_<index>of<count>,
# each running every count-th of its tests (Google Test's own sharding,
# GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), for a long program of tests that
# stand alone; ctest runs the parts side by side. COST is the cost of a part.
function(halvo_test name)
  if(NOT HALVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI;XVFB;WEB_VIEW;PDF;PRIVATE_BUS" "COST;SHARDS;SPLIT" "SOURCES;LIBS" ${ARGN})
  set(sanitizer_flags "")
  if(T_WEB_VIEW)
    set(T_XVFB ON)
    list(APPEND sanitizer_flags WEB_VIEW)
  endif()
  if(T_PDF)
    list(APPEND sanitizer_flags ALLOCATING_FRAME)
  endif()
  add_executable(${name} ${T_SOURCES})
  halvo_test_code(${name})
  halvo_link_app_first(${name})
  # The markdown renderer, which the program loads as a module, linked in.
  target_link_libraries(${name} PRIVATE halvo_markdown_engine)
  if(T_GUI)
    target_link_libraries(${name} PRIVATE testing_gui_main ${T_LIBS})
    target_precompile_headers(${name} REUSE_FROM halvo_pch_test_widgets)
  else()
    target_link_libraries(${name} PRIVATE testing_core_main ${T_LIBS})
    target_precompile_headers(${name} REUSE_FROM halvo_pch_test_core)
  endif()
  set(platform offscreen)
  set(program $<TARGET_FILE:${name}>)
  if(T_PRIVATE_BUS)
    set(program dbus-run-session -- ${program})
  endif()
  if(T_XVFB)
    set(command xvfb-run -a -s "-screen 0 1280x1024x24" ${program})
    set(platform xcb)
    halvo_sanitizer_environment(environment X_SERVER ${sanitizer_flags})
  else()
    set(command ${program})
    halvo_sanitizer_environment(environment ${sanitizer_flags})
  endif()
  if(T_SHARDS OR T_SPLIT)
    # The program's own shards (HALVO_TEST_SHARD) or Google Test's.
    if(T_SHARDS)
      set(parts ${T_SHARDS})
    else()
      set(parts ${T_SPLIT})
    endif()
    math(EXPR last "${parts} - 1")
    foreach(index RANGE ${last})
      if(T_SHARDS)
        set(part "HALVO_TEST_SHARD=${index}/${parts}")
      else()
        set(part "GTEST_TOTAL_SHARDS=${parts};GTEST_SHARD_INDEX=${index}")
      endif()
      list(APPEND tests ${name}_${index}of${parts})
      add_test(NAME ${name}_${index}of${parts} COMMAND ${command})
      set_tests_properties(${name}_${index}of${parts} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};${environment};${part}")
    endforeach()
  else()
    set(tests ${name})
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform};${environment}")
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT 1200)
  if(T_COST)
    # ctest starts the costliest first; without the timings of an earlier
    # run (a fresh build) it goes by this.
    set_tests_properties(${tests} PROPERTIES COST ${T_COST})
  endif()
endfunction()

# halvo_scaled_test(<program> <gtest filter> [XVFB] [PRIVATE_BUS]): those
# tests of a GUI test program once more at a scale of 2 (QT_SCALE_FACTOR), as
# the ctest entry <program>_scale2: on the offscreen platform, or (XVFB) on an
# X server whose screen is twice the size of the other X tests' each way, so
# that a window of the same size in pixels of its layout fits it; PRIVATE_BUS
# as halvo_test's. It fails where the filter selects no test.
function(halvo_scaled_test name filter)
  if(NOT HALVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(S "XVFB;PRIVATE_BUS" "" "" ${ARGN})
  set(program $<TARGET_FILE:${name}>)
  if(S_PRIVATE_BUS)
    set(program dbus-run-session -- ${program})
  endif()
  if(S_XVFB)
    halvo_sanitizer_environment(environment X_SERVER)
    add_test(NAME ${name}_scale2
      COMMAND xvfb-run -a -s "-screen 0 2560x2048x24" ${program} --gtest_filter=${filter})
    set(platform xcb)
  else()
    halvo_sanitizer_environment(environment)
    add_test(NAME ${name}_scale2 COMMAND ${program} --gtest_filter=${filter})
    set(platform offscreen)
  endif()
  # A filter that selects no test (a test renamed) would pass with none run.
  set_tests_properties(${name}_scale2 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};QT_SCALE_FACTOR=2;${environment}" TIMEOUT 1200
    FAIL_REGULAR_EXPRESSION "Running 0 tests from")
endfunction()

# halvo_bench(<name> SOURCES <files...> LIBS <targets...>)
# Every build compiles the benchmarks, so that they keep compiling; they are
# measured in optimised builds only. In the test build their own code is
# compiled like test code and shares the tests' precompiled header.
function(halvo_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  halvo_link_app_first(${name})
  target_link_libraries(${name} PRIVATE benchmark::benchmark halvo_markdown_engine ${B_LIBS})
  if(TARGET halvo_pch_test_widgets)
    set(pch halvo_pch_test_widgets)
    halvo_test_code(${name})
  else()
    set(pch halvo_pch_widgets)
  endif()
  # The compiler takes the header only with the macros it was made with.
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${pch},COMPILE_DEFINITIONS>)
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:${pch},COMPILE_OPTIONS>)
  target_precompile_headers(${name} REUSE_FROM ${pch})
endfunction()

# The App shared library: every package's static libraries, whole.
function(halvo_add_app_library)
  get_property(targets GLOBAL PROPERTY HALVO_PACKAGE_TARGETS)
  add_library(App SHARED ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
  foreach(t IN LISTS targets)
    # The objects themselves, so that nothing is dropped for being unused;
    # the library for its usage requirements.
    target_sources(App PRIVATE $<TARGET_OBJECTS:${t}>)
    target_link_libraries(App PUBLIC ${t})
  endforeach()
  # Calls inside the library are bound when it is linked, not looked up by
  # name at every start: the library's thousands of symbols otherwise cost
  # the program's start a search through every loaded library each.
  target_link_options(App PRIVATE -Wl,-Bsymbolic-functions)
endfunction()

# Every target's moc output (AUTOMOC's mocs_compilation.cpp) is compiled in
# the target's last batch instead of as a file of its own, where it would pay
# for the precompiled header once more per target, mostly for nothing: most
# targets have no class to moc outside their sources. Called once, after
# every target is defined.
function(halvo_batch_moc_outputs)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(automoc ${t} AUTOMOC)
      get_target_property(unity ${t} UNITY_BUILD)
      if(NOT automoc OR NOT unity)
        continue()
      endif()
      get_target_property(autogen ${t} AUTOGEN_BUILD_DIR)
      if(NOT autogen)
        get_target_property(autogen ${t} BINARY_DIR)
        set(autogen ${autogen}/${t}_autogen)
      endif()
      get_target_property(bin ${t} BINARY_DIR)
      set(batched ${bin}/CMakeFiles/${t}.dir/all_mocs.cpp)
      file(CONFIGURE OUTPUT ${batched} CONTENT "#include \"${autogen}/mocs_compilation.cpp\"\n")
      set_source_files_properties(${autogen}/mocs_compilation.cpp TARGET_DIRECTORY ${t}
                                  PROPERTIES HEADER_FILE_ONLY ON)
      set_source_files_properties(${batched} TARGET_DIRECTORY ${t} PROPERTIES SKIP_AUTOGEN ON)
      target_sources(${t} PRIVATE ${batched})
    endforeach()
  endwhile()
endfunction()
