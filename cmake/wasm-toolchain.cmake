# The browser build: Debian's Emscripten, finding only what scripts/setup-wasm built into its
# prefix (never the host's /usr/include or its pkg-config files).
set(IRONCOVER_WASM_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/wasm-deps")
cmake_path(NORMAL_PATH IRONCOVER_WASM_DEPS)
if(NOT EXISTS "${IRONCOVER_WASM_DEPS}/.built-stb")
  message(FATAL_ERROR "the browser's dependencies are missing: run scripts/setup-wasm")
endif()

# emcc needs a writable cache and Debian's JavaScript modules, at configure time and in every
# compile and link the generator runs later.
set(ENV{EM_CACHE} "${IRONCOVER_WASM_DEPS}/em-cache")
set(ENV{NODE_PATH} "/usr/share/nodejs")
set(ENV{PKG_CONFIG_LIBDIR} "${IRONCOVER_WASM_DEPS}/prefix/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ironcover_em_env env "EM_CACHE=$ENV{EM_CACHE}" "NODE_PATH=$ENV{NODE_PATH}")
set(CMAKE_C_COMPILER_LAUNCHER ${ironcover_em_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${ironcover_em_env})
set(CMAKE_C_LINKER_LAUNCHER ${ironcover_em_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${ironcover_em_env})

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH "${IRONCOVER_WASM_DEPS}/prefix")

# Node 20's fetch cannot read the wasm file beside the script that emcc 3.1.6 writes.
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/node;--no-experimental-fetch" CACHE STRING
    "Runs the browser build's programs" FORCE)
