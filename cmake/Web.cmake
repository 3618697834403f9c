# The browser build (preset web): emscripten's toolchain, the libraries of scripts/install-web-deps in
# $QUINDLE_WEB_SYSROOT, and what emscripten's libc++ (13) lacks of C++20 in cmake/web/include.
if(NOT DEFINED ENV{QUINDLE_WEB_SYSROOT} AND NOT QUINDLE_WEB_SYSROOT)
  message(FATAL_ERROR "the web build needs QUINDLE_WEB_SYSROOT (make web sets it from scripts/install-web-deps)")
endif()
set(QUINDLE_WEB_SYSROOT "$ENV{QUINDLE_WEB_SYSROOT}" CACHE PATH "the web libraries' install folder")
list(PREPEND CMAKE_PREFIX_PATH "${QUINDLE_WEB_SYSROOT}")
list(PREPEND CMAKE_FIND_ROOT_PATH "${QUINDLE_WEB_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${QUINDLE_WEB_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

include_directories(SYSTEM BEFORE "${PROJECT_SOURCE_DIR}/cmake/web/include" "${QUINDLE_WEB_SYSROOT}/include")
link_directories("${QUINDLE_WEB_SYSROOT}/lib")
# clang 14 finds the coroutine traits through the shim's std names but still warns of the experimental ones.
add_compile_options(-Wno-deprecated-experimental-coroutine)

# The sound clips are made by the native build's tools/synth_sounds (make web builds it first).
set(QUINDLE_NATIVE_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/release" CACHE PATH "the native build that made the sound clips")
