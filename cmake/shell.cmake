# The application window: the shell library on GTK 3 and WebKitGTK 4.1, the page embedded at
# build time, and the `gleanary` program.

pkg_check_modules(GLEANARY_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
pkg_check_modules(GLEANARY_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
# Status-area icons over the StatusNotifier protocol.
pkg_check_modules(GLEANARY_TRAY REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)

# Build-time embedder: Brotli-compresses the page and writes the perfect-hash asset table.
add_executable(embed_assets
  ${CMAKE_SOURCE_DIR}/tools/embed_assets/embed_assets.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/assets/asset_hash.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/assets/perfect_hash.cpp)
target_include_directories(embed_assets PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(embed_assets PRIVATE PkgConfig::GLEANARY_BROTLI OpenSSL::Crypto)

# The page: the Vite project built into this build tree (so several build trees never write
# the same folder), or the placeholder page when its packages are not installed.
set(GLEANARY_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
find_program(GLEANARY_NPM npm)
if(GLEANARY_NPM AND EXISTS ${GLEANARY_UI_DIR}/package.json AND EXISTS ${GLEANARY_UI_DIR}/node_modules)
  set(GLEANARY_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
  set(GLEANARY_PAGE_STAMP ${CMAKE_BINARY_DIR}/generated/page.stamp)
  file(GLOB_RECURSE GLEANARY_PAGE_SOURCES CONFIGURE_DEPENDS
    ${GLEANARY_UI_DIR}/src/* ${GLEANARY_UI_DIR}/public/*)
  list(APPEND GLEANARY_PAGE_SOURCES ${GLEANARY_UI_DIR}/index.html
    ${GLEANARY_UI_DIR}/package.json ${GLEANARY_UI_DIR}/vite.config.ts
    ${GLEANARY_UI_DIR}/tsconfig.json)
  add_custom_command(
    OUTPUT ${GLEANARY_PAGE_STAMP}
    COMMAND ${GLEANARY_NPM} run --silent build -- --outDir ${GLEANARY_PAGE_DIR} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${GLEANARY_PAGE_STAMP}
    WORKING_DIRECTORY ${GLEANARY_UI_DIR}
    DEPENDS ${GLEANARY_PAGE_SOURCES}
    COMMENT "Building the page"
    VERBATIM)
else()
  set(GLEANARY_PAGE_DIR ${GLEANARY_UI_DIR}/placeholder)
  set(GLEANARY_PAGE_STAMP "")
  file(GLOB_RECURSE GLEANARY_PAGE_SOURCES CONFIGURE_DEPENDS ${GLEANARY_PAGE_DIR}/*)
endif()

set(GLEANARY_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${GLEANARY_ASSETS_CPP}
  COMMAND embed_assets ${GLEANARY_PAGE_DIR} ${GLEANARY_ASSETS_CPP}
  DEPENDS embed_assets ${GLEANARY_PAGE_STAMP} ${GLEANARY_PAGE_SOURCES}
  COMMENT "Embedding the page"
  VERBATIM)

file(GLOB_RECURSE GLEANARY_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp)
list(FILTER GLEANARY_SHELL_SOURCES EXCLUDE REGEX "/src/shell/web_process/module/")

# The module the window's web process loads, in a folder of its own beside the program (WebKit
# loads every module of that folder). The shell looks beside the running program first, then
# here, so tests and `make run` find it without installing.
pkg_check_modules(GLEANARY_WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(gleanary_web_process MODULE
  ${CMAKE_SOURCE_DIR}/src/shell/web_process/module/memory_reclaim.cpp)
target_include_directories(gleanary_web_process PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(gleanary_web_process PRIVATE PkgConfig::GLEANARY_WEB_EXTENSION)
set_target_properties(gleanary_web_process PROPERTIES
  OUTPUT_NAME gleanary-web-process
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-process
  CXX_VISIBILITY_PRESET hidden)
if(GLEANARY_SANITIZE)
  # The web process is WebKit's own program, which loads no sanitizer runtime.
  target_compile_options(gleanary_web_process PRIVATE -fno-sanitize=all)
  target_link_options(gleanary_web_process PRIVATE -fno-sanitize=all)
endif()
add_library(gleanary_shell STATIC ${GLEANARY_SHELL_SOURCES} ${GLEANARY_ASSETS_CPP})
target_link_libraries(gleanary_shell PUBLIC
  gleanary_core PkgConfig::GLEANARY_WEBKIT PkgConfig::GLEANARY_BROTLI PkgConfig::GLEANARY_TRAY
  OpenSSL::Crypto)
target_compile_definitions(gleanary_shell PRIVATE
  GLEANARY_WEB_PROCESS_DIR="$<TARGET_FILE_DIR:gleanary_web_process>")
add_dependencies(gleanary_shell gleanary_web_process)

add_executable(gleanary ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(gleanary PRIVATE gleanary_shell)
set_target_properties(gleanary PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The shell's tests link the shell, and those that drive the window need the built program;
# their targets are made later by tests/CMakeLists.txt, so the links are added once the whole
# tree is read.
function(gleanary_link_shell_tests)
  foreach(target gleanary_shell_tests gleanary_shell_browser_tests)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE gleanary_shell)
      target_compile_definitions(${target} PRIVATE GLEANARY_PAGE_DIR="${GLEANARY_PAGE_DIR}")
    endif()
  endforeach()
  if(TARGET gleanary_shell_browser_tests)
    add_dependencies(gleanary_shell_browser_tests gleanary)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL gleanary_link_shell_tests)
