# The browser build, configured through emcmake (scripts/web does it all).
#
#   FLARNWICK_WASM_PREFIX  where the WebAssembly builds of SDL2, SDL2_image, SDL2_mixer, SDL2_ttf and
#                          freetype are installed (include/, lib/)
#   FLARNWICK_WEB_ASSETS   the built asset folder to pack with the page (a native build's assets/)
#
# Included from the top-level CMakeLists.txt in place of the pkg-config look-up of SDL2: it gives the
# same target, PkgConfig::SDL2, made of the static WebAssembly libraries. flarnwick_add_web_page()
# then adds the page target, flarnwick_web, writing site/index.html, .js, .wasm and .data.

set(FLARNWICK_WASM_PREFIX "" CACHE PATH "WebAssembly SDL2 libraries (include/ and lib/)")
set(FLARNWICK_WEB_ASSETS "" CACHE PATH "Built asset folder packed with the page")
if(NOT FLARNWICK_WASM_PREFIX OR NOT EXISTS "${FLARNWICK_WASM_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "FLARNWICK_WASM_PREFIX must name the WebAssembly SDL2 libraries: build with scripts/web")
endif()
if(NOT FLARNWICK_WEB_ASSETS OR NOT EXISTS "${FLARNWICK_WEB_ASSETS}/rooms.txt")
  message(FATAL_ERROR "FLARNWICK_WEB_ASSETS must name a built asset folder: build with scripts/web")
endif()

set(_wasm_libs "")
foreach(_lib SDL2_image SDL2_ttf freetype SDL2_mixer SDL2)
  set(_path "${FLARNWICK_WASM_PREFIX}/lib/lib${_lib}.a")
  if(NOT EXISTS "${_path}")
    message(FATAL_ERROR "missing ${_path}: rebuild the WebAssembly libraries with scripts/web")
  endif()
  list(APPEND _wasm_libs "${_path}")
endforeach()
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${FLARNWICK_WASM_PREFIX}/include/SDL2;${FLARNWICK_WASM_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES "${_wasm_libs}")

function(flarnwick_add_web_page)
  set(root "${CMAKE_SOURCE_DIR}")
  set(site "${CMAKE_BINARY_DIR}/site")
  # Browser-only engine code: the page's frame loop and the storage kept in the browser.
  target_sources(flarnwick_engine PRIVATE "${root}/engine/web/browser.cpp")

  file(WRITE "${CMAKE_BINARY_DIR}/web_library_funcs.json"
       "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
  add_executable(flarnwick_web "${root}/web/main.cpp" $<TARGET_OBJECTS:flarnwick_game>)
  target_link_libraries(flarnwick_web PRIVATE flarnwick_game)
  set_target_properties(flarnwick_web PROPERTIES
    OUTPUT_NAME index SUFFIX ".html" RUNTIME_OUTPUT_DIRECTORY "${site}")
  target_link_options(flarnwick_web PRIVATE
    -O2
    "SHELL:--preload-file ${FLARNWICK_WEB_ASSETS}@/assets"
    "SHELL:--shell-file ${root}/web/shell.html"
    # The page's HTML is left as written (the packaged minifier call fails on it).
    -sMINIFY_HTML=0
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -lidbfs.js
    # A self-built SDL2 calls these from its JavaScript side; they are not pulled in on their own.
    # (Read from a file: a '$' on the command line would reach the shell.)
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web_library_funcs.json"
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString)
  # Relink when the shell page or a packed asset changes.
  file(GLOB_RECURSE _assets CONFIGURE_DEPENDS "${FLARNWICK_WEB_ASSETS}/*")
  set_property(TARGET flarnwick_web APPEND PROPERTY LINK_DEPENDS "${root}/web/shell.html" ${_assets})
endfunction()
