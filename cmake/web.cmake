# The web player: the app compiled by emscripten into a static site
# (index.html, learner-lane.js, .wasm, the packed assets and fonts, icons).
#
# The libraries come from LL_WEB_PREFIX, built from Debian's source packages
# by scripts/web/libs; the header-only ones (JSON, fmt, glm, tinygltf) are
# Debian's own headers. Desktop-only sources (libcurl, OpenSSL, process
# spawning, the on-demand library forwarders, epoxy) are left out and their
# browser twins, beside them in each service's folder (*_browser.cpp), come
# in.

set(LL_WEB_PREFIX "" CACHE PATH "Prefix of the web player's libraries (scripts/web/libs)")
if(NOT LL_WEB_PREFIX OR NOT EXISTS "${LL_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "LL_WEB_PREFIX must name the libraries' prefix; scripts/build web sets it")
endif()

set(LL_SITE_DIR "${CMAKE_BINARY_DIR}/site")
set(LL_ART_DIR "${CMAKE_BINARY_DIR}/art")

# Debian's header-only libraries, without the rest of /usr/include (whose
# glibc headers must not meet emscripten's libc).
set(_hdrs "${CMAKE_BINARY_DIR}/debian-headers")
file(MAKE_DIRECTORY "${_hdrs}")
foreach(h nlohmann fmt glm tiny_gltf.h)
  if(NOT EXISTS "${_hdrs}/${h}")
    file(CREATE_LINK "/usr/include/${h}" "${_hdrs}/${h}" SYMBOLIC)
  endif()
endforeach()
file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
  src/platform/*.cpp src/shell/*.cpp src/monetization/*.cpp src/driving/*.cpp src/quiz/*.cpp
  src/lookup/*.cpp src/registry/*.cpp src/players/common/*.cpp src/players/headless/*.cpp
  src/players/desktop/desktop_player.cpp src/players/web/*.cpp)
# Desktop implementations whose browser twins are in the list.
list(FILTER _srcs EXCLUDE REGEX
  "_on_demand\\.cpp$|/core/on_demand\\.cpp$|/core/digest\\.cpp$|/net/web_curl\\.cpp$|/remote/curl_database\\.cpp$|/app/url_opener_spawn\\.cpp$")

# Everything but the page's main, for the app and the benchmarks' programs.
list(FILTER _srcs EXCLUDE REGEX "/players/web/web_main\\.cpp$")
add_library(ll_web_objects OBJECT ${_srcs})
target_include_directories(ll_web_objects PUBLIC ${CMAKE_SOURCE_DIR}/src
  ${CMAKE_SOURCE_DIR}/src/players/web/compat)
target_include_directories(ll_web_objects SYSTEM PUBLIC "${LL_WEB_PREFIX}/include"
  "${LL_WEB_PREFIX}/include/SDL2" "${LL_WEB_PREFIX}/include/bullet"
  "${LL_WEB_PREFIX}/include/harfbuzz" "${LL_WEB_PREFIX}/include/freetype2" "${_hdrs}")
target_compile_options(ll_web_objects PUBLIC ${LL_WARNINGS} -fwasm-exceptions
  -Wno-deprecated-experimental-coroutine
  -include ${CMAKE_SOURCE_DIR}/src/players/web/compat/libcxx_compat.h)
# Assets in the page's file system; the data folder is on IndexedDB.
target_compile_definitions(ll_web_objects PUBLIC FMT_HEADER_ONLY=1
  TINYGLTF_NO_STB_IMAGE TINYGLTF_NO_STB_IMAGE_WRITE LL_VERSION="${PROJECT_VERSION}"
  LL_DEFAULT_ASSET_DIR="/assets" LL_ART_DIR="/assets" LL_INSTALLED_ASSETS_FROM_BIN="."
  LL_INSTALL_ASSET_PATH="/assets")
set(_libs SDL2_ttf SDL2_image SDL2_mixer harfbuzz freetype SDL2 BulletDynamics BulletCollision
  LinearMath zstd sqlite3)
foreach(l ${_libs})
  target_link_libraries(ll_web_objects PUBLIC "${LL_WEB_PREFIX}/lib/lib${l}.a")
endforeach()

add_executable(learner-lane src/players/web/web_main.cpp)
target_link_libraries(learner-lane PRIVATE ll_web_objects)
set_target_properties(learner-lane PROPERTIES OUTPUT_NAME learner-lane SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${LL_SITE_DIR}")

# The packed assets: scenes, bank, sounds, models and the art rasterised at
# build time (no SVG travels), and the Latin and Devanagari fonts at the
# paths the desktop finds them. The other Indian scripts' fonts are a second
# package the page loads after the first frame.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
file(GLOB_RECURSE _svgs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*.svg)
set(_pngs)
foreach(svg ${_svgs})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/assets ${svg})
  string(REGEX REPLACE "\\.svg$" ".png" rel ${rel})
  set(png ${LL_ART_DIR}/${rel})
  get_filename_component(dir ${png} DIRECTORY)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${RSVG_CONVERT} -w 384 -h 384 -a -o ${png} ${svg}
    DEPENDS ${svg} VERBATIM)
  list(APPEND _pngs ${png})
endforeach()
file(GLOB_RECURSE _assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set(_fonts_main
  /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf
  /usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSansDevanagari-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(_fonts_more)
foreach(s Bengali Gurmukhi Gujarati Oriya Tamil Telugu Kannada Malayalam)
  list(APPEND _fonts_more /usr/share/fonts/truetype/noto/NotoSans${s}-Regular.ttf
    /usr/share/fonts/truetype/noto/NotoSans${s}-Bold.ttf)
endforeach()
# The brotli and gzip copies a static host serves in place of the big files.
find_program(LL_NODE node REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_compress ${CMAKE_SOURCE_DIR}/scripts/web/compress.mjs)
set(_pack ${CMAKE_SOURCE_DIR}/scripts/web/pack.mjs)
set(_main_files)
foreach(f ${_fonts_main})
  list(APPEND _main_files ${f}@${f})
endforeach()
set(_more_files)
foreach(f ${_fonts_more})
  list(APPEND _more_files ${f}@${f})
endforeach()
add_custom_command(OUTPUT ${LL_SITE_DIR}/app.data ${LL_SITE_DIR}/app.data.json
  COMMAND ${LL_NODE} ${_pack} ${LL_SITE_DIR}/app.data --exclude .svg,.md
    ${CMAKE_SOURCE_DIR}/assets@/assets ${LL_ART_DIR}@/assets ${_main_files}
  COMMAND ${LL_NODE} ${_compress} ${LL_SITE_DIR}/app.data ${LL_SITE_DIR}/app.data.json
  DEPENDS ${_assets} ${_pngs} ${_fonts_main} ${_pack} VERBATIM)
add_custom_command(OUTPUT ${LL_SITE_DIR}/fonts-more.data ${LL_SITE_DIR}/fonts-more.data.json
  COMMAND ${LL_NODE} ${_pack} ${LL_SITE_DIR}/fonts-more.data ${_more_files}
  COMMAND ${LL_NODE} ${_compress} ${LL_SITE_DIR}/fonts-more.data ${LL_SITE_DIR}/fonts-more.data.json
  DEPENDS ${_fonts_more} ${_pack} VERBATIM)
# The driving messages spoken (tools/sounds/make_voices.py, as the desktop
# build makes them): one package per language, voice-<lang>.data at
# /assets/voice/<lang>/, fetched after the first frame and at the first clip
# asked for (SdlAudio), so they weigh nothing before the first frame.
set(_voice_dir ${CMAKE_BINARY_DIR}/voice)
set(_voice_stamp ${_voice_dir}/made.txt)
add_custom_command(OUTPUT ${_voice_stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_voice_dir}/en ${_voice_dir}/hi
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/sounds/make_voices.py
          --strings ${CMAKE_SOURCE_DIR}/assets/strings --out ${_voice_dir} --stamp ${_voice_stamp}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/sounds/make_voices.py ${CMAKE_SOURCE_DIR}/assets/strings/en.json
          ${CMAKE_SOURCE_DIR}/assets/strings/hi.json
  VERBATIM)
set(_voice_packages)
foreach(lang en hi)
  add_custom_command(OUTPUT ${LL_SITE_DIR}/voice-${lang}.data ${LL_SITE_DIR}/voice-${lang}.data.json
    COMMAND ${LL_NODE} ${_pack} ${LL_SITE_DIR}/voice-${lang}.data --exclude .txt
      ${_voice_dir}/${lang}@/assets/voice/${lang}
    COMMAND ${LL_NODE} ${_compress} ${LL_SITE_DIR}/voice-${lang}.data
      ${LL_SITE_DIR}/voice-${lang}.data.json
    DEPENDS ${_voice_stamp} ${_pack} VERBATIM)
  list(APPEND _voice_packages ${LL_SITE_DIR}/voice-${lang}.data ${LL_SITE_DIR}/voice-${lang}.data.json)
endforeach()
# The page, its script and the icons.
file(GLOB _shell CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/players/web/site/*)
set(_shell_out)
foreach(f ${_shell})
  get_filename_component(n ${f} NAME)
  add_custom_command(OUTPUT ${LL_SITE_DIR}/${n} COMMAND ${CMAKE_COMMAND} -E copy ${f} ${LL_SITE_DIR}/${n}
    DEPENDS ${f} VERBATIM)
  list(APPEND _shell_out ${LL_SITE_DIR}/${n})
endforeach()
set(_icons)
# The page's icon, the manifest's (48 to 512) and the home screen's.
foreach(px 32 48 72 96 144 192 512)
  add_custom_command(OUTPUT ${LL_SITE_DIR}/icon-${px}.png
    COMMAND ${RSVG_CONVERT} -w ${px} -h ${px} -a -o ${LL_SITE_DIR}/icon-${px}.png
      ${CMAKE_SOURCE_DIR}/assets/ui/logo.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/ui/logo.svg VERBATIM)
  list(APPEND _icons ${LL_SITE_DIR}/icon-${px}.png)
endforeach()
add_custom_target(ll_site ALL DEPENDS ${LL_SITE_DIR}/app.data ${LL_SITE_DIR}/fonts-more.data
  ${_voice_packages} ${_shell_out} ${_icons})

# The service worker keeps every file of the site for use offline; its
# version is made of their contents, so each build that changes one is a
# version the browser fetches anew.
set(_kept)
foreach(f ${_shell_out} ${_icons} ${LL_SITE_DIR}/app.data ${LL_SITE_DIR}/app.data.json
    ${LL_SITE_DIR}/fonts-more.data ${LL_SITE_DIR}/fonts-more.data.json)
  file(RELATIVE_PATH rel ${LL_SITE_DIR} ${f})
  list(APPEND _kept ${rel})
endforeach()
foreach(f ${_voice_packages})
  file(RELATIVE_PATH rel ${LL_SITE_DIR} ${f})
  list(APPEND _kept --later ${rel})
endforeach()
list(APPEND _kept learner-lane.js learner-lane.wasm)
set(_sw_in ${CMAKE_SOURCE_DIR}/src/players/web/offline/sw.js.in)
set(_sw_py ${CMAKE_SOURCE_DIR}/src/players/web/offline/make_sw.py)
add_custom_command(OUTPUT ${LL_SITE_DIR}/sw.js
  COMMAND ${Python3_EXECUTABLE} ${_sw_py} ${_sw_in} ${LL_SITE_DIR} ${_kept}
  DEPENDS learner-lane ${_sw_in} ${_sw_py} ${_shell_out} ${_icons} ${LL_SITE_DIR}/app.data
    ${LL_SITE_DIR}/fonts-more.data ${_voice_packages} VERBATIM)
add_custom_target(ll_service_worker ALL DEPENDS ${LL_SITE_DIR}/sw.js)

# No threads (any static host serves it: no cross-origin isolation needed);
# exceptions on; WebGL2; IndexedDB for the data folder.
target_link_options(learner-lane PRIVATE -fwasm-exceptions
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -lidbfs.js -sFORCE_FILESYSTEM=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB -sINVOKE_RUN=1 -sENVIRONMENT=web -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','ccall','cwrap','UTF8ToString','stringToNewUTF8']"
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']"
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/src/players/web/library_funcs.json"
  "$<IF:$<CONFIG:Debug>,-O1;-g2,-O3>")
add_dependencies(learner-lane ll_site)
add_custom_command(TARGET learner-lane POST_BUILD
  COMMAND ${LL_NODE} ${_compress} ${LL_SITE_DIR}/learner-lane.wasm ${LL_SITE_DIR}/learner-lane.js
  VERBATIM)

# The physics benchmark's program in the browser (bench/web/bench_web.mjs
# runs it beside the native one): the same steps of the test ground, with
# the assets it reads packed beside it. Not part of the site.
add_executable(physics-steps EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/web/physics_steps.cpp)
target_link_libraries(physics-steps PRIVATE ll_web_objects)
set_target_properties(physics-steps PROPERTIES SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
target_link_options(physics-steps PRIVATE -fwasm-exceptions -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB -sENVIRONMENT=web -sEXIT_RUNTIME=1
  "--preload-file=${CMAKE_SOURCE_DIR}/assets@/assets" "--preload-file=${LL_ART_DIR}@/assets"
  "--exclude-file=*.svg" -O3)
add_dependencies(physics-steps ll_site)
