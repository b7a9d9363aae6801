# The WebAssembly build (emcmake cmake, see web.sh): the engine with its web backend, the host,
# the game and the page, into a folder a web server serves as it is. It takes the generated
# assets of a native build (QT_WEB_ASSETS), since the asset generator runs on the build machine.

set(QT_WEB_ASSETS "" CACHE PATH "The generated assets of a native build (build/assets)")
if(NOT EXISTS "${QT_WEB_ASSETS}/manifest.txt" AND NOT EXISTS "${QT_WEB_ASSETS}/sound")
  message(FATAL_ERROR "QT_WEB_ASSETS='${QT_WEB_ASSETS}' holds no generated assets: build the "
                      "native 'assets' target and pass its folder (web.sh does both)")
endif()
find_program(QT_OPTIPNG optipng)
if(NOT QT_OPTIPNG)
  message(FATAL_ERROR "optipng not found: install optipng")
endif()
find_program(QT_LAME lame)
if(NOT QT_LAME)
  message(FATAL_ERROR "lame not found: install lame")
endif()

# Every browser a phone has runs WebAssembly's 128-bit vector instructions; the raster's loops
# are vectorised with them (integer and IEEE arithmetic as before: the pictures do not change).
add_compile_options(-msimd128)

# Header-only libraries come from the host through a folder that holds only them: the host's
# own C library headers must never mix into the WebAssembly build.
set(qt_web_third_party "${CMAKE_BINARY_DIR}/third-party")
file(MAKE_DIRECTORY "${qt_web_third_party}")
if(NOT EXISTS "/usr/include/stb/stb_image.h")
  message(FATAL_ERROR "stb_image.h not found: install libstb-dev")
endif()
file(CREATE_LINK "/usr/include/stb" "${qt_web_third_party}/stb" SYMBOLIC)

# Every layer from its own folders (and their subfolders), less what is the desktop's: SDL, the
# SQLite store and its files, the threads of the raster workers stay unused (one thread).
file(GLOB_RECURSE qt_web_engine_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/engine/src/*.cpp")
list(FILTER qt_web_engine_sources EXCLUDE REGEX "/Store[A-Za-z]*\\.cpp$|/Storage\\.cpp$")
add_library(qt_engine STATIC ${qt_web_engine_sources})
target_include_directories(qt_engine PUBLIC "${PROJECT_SOURCE_DIR}/engine/include"
                           PRIVATE "${PROJECT_SOURCE_DIR}/engine/src")
if(EXISTS "${PROJECT_SOURCE_DIR}/engine/src/NoPlatformHeaders.h")
  target_compile_options(qt_engine PRIVATE
    -include "${PROJECT_SOURCE_DIR}/engine/src/NoPlatformHeaders.h")
endif()
file(GLOB_RECURSE qt_web_engine_private_dirs LIST_DIRECTORIES true
     "${PROJECT_SOURCE_DIR}/engine/src/*")
foreach(dir IN LISTS qt_web_engine_private_dirs)
  if(IS_DIRECTORY "${dir}")
    target_include_directories(qt_engine PRIVATE "${dir}")
  endif()
endforeach()

file(GLOB qt_web_backend_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/engine/backend/web/*.cpp")
add_library(qt_backend_web STATIC ${qt_web_backend_sources})
target_include_directories(qt_backend_web PRIVATE "${qt_web_third_party}")
target_link_libraries(qt_backend_web PUBLIC qt_engine)

file(GLOB_RECURSE qt_web_host_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/host/src/*.cpp"
     "${PROJECT_SOURCE_DIR}/host/web/*.cpp")
add_library(qt_host STATIC ${qt_web_host_sources})
target_include_directories(qt_host PUBLIC "${PROJECT_SOURCE_DIR}/host/include"
                           "${PROJECT_SOURCE_DIR}/host/web" PRIVATE "${PROJECT_SOURCE_DIR}/host/src")
target_link_libraries(qt_host PUBLIC qt_engine)

file(GLOB_RECURSE qt_web_game_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Classes/*.cpp")
add_library(qt_game STATIC ${qt_web_game_sources})
target_include_directories(qt_game PUBLIC "${PROJECT_SOURCE_DIR}/Classes")
target_link_libraries(qt_game PUBLIC qt_engine qt_host)

# The site: the assets in packages (web/stage-assets.sh), then the program and the page.
set(qt_web_site "${CMAKE_BINARY_DIR}/site")
set(qt_web_packager "${EMSCRIPTEN_ROOT_PATH}/tools/file_packager")
if(NOT EXISTS "${qt_web_packager}")
  set(qt_web_packager "/usr/share/emscripten/tools/file_packager")
endif()
file(GLOB_RECURSE qt_web_generated_assets CONFIGURE_DEPENDS "${QT_WEB_ASSETS}/*")
set(qt_web_asset_packages)
foreach(density 1 2 3)
  foreach(pack title rest)
    list(APPEND qt_web_asset_packages "${qt_web_site}/assets-${pack}-${density}x.data"
         "${qt_web_site}/assets-${pack}-${density}x.js")
  endforeach()
endforeach()
add_custom_command(
  OUTPUT ${qt_web_asset_packages}
  COMMAND "${PROJECT_SOURCE_DIR}/web/stage-assets.sh" "${QT_WEB_ASSETS}"
          "${CMAKE_BINARY_DIR}/staged-assets" "${qt_web_site}" "${QT_LAME}" "${qt_web_packager}"
          "${QT_OPTIPNG}" "${PROJECT_SOURCE_DIR}/web/title-assets.txt"
  DEPENDS "${PROJECT_SOURCE_DIR}/web/stage-assets.sh" "${PROJECT_SOURCE_DIR}/web/title-assets.txt"
          ${qt_web_generated_assets}
  COMMENT "Packing the assets for the page")
add_custom_target(qt_web_assets ALL DEPENDS ${qt_web_asset_packages})

# The leaderboard client: the desktop's rules and its recording of a game, over the page's fetch
# and storage.
if(NOT EXISTS "/usr/include/nlohmann/json.hpp")
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
file(CREATE_LINK "/usr/include/nlohmann" "${qt_web_third_party}/nlohmann" SYMBOLIC)
set(qt_web_online_sources
  host/online/src/ApiReading.cpp
  host/online/src/ClientRules.cpp
  host/online/src/ServerAddress.cpp
  host/online/web/WebLeaderboardClient.cpp
  tools/online/OnlinePlay.cpp
  tools/replay/ReplayFormat.cpp
  tools/replay/ReplayRecorder.cpp
  tools/session/InputFiles.cpp
  tools/session/JsonInput.cpp
  tools/session/Outcome.cpp
  tools/session/PieceNames.cpp)
list(TRANSFORM qt_web_online_sources PREPEND "${PROJECT_SOURCE_DIR}/")
add_library(qt_online_web STATIC ${qt_web_online_sources})
target_include_directories(qt_online_web PUBLIC "${PROJECT_SOURCE_DIR}/host/online/include"
  "${PROJECT_SOURCE_DIR}/host/online/web" "${PROJECT_SOURCE_DIR}/tools/online"
  "${PROJECT_SOURCE_DIR}/tools/replay" "${PROJECT_SOURCE_DIR}/tools/session" "${qt_web_third_party}")
target_link_libraries(qt_online_web PUBLIC qt_game qt_host)

add_executable(quarterturn "${PROJECT_SOURCE_DIR}/jni/web/WebEntry.cpp"
                           "${PROJECT_SOURCE_DIR}/jni/web/WebOnline.cpp")
target_link_libraries(quarterturn PRIVATE qt_online_web qt_game qt_host qt_backend_web)
set_target_properties(quarterturn PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${qt_web_site}"
                                             SUFFIX ".js")
target_link_options(quarterturn PRIVATE
  "SHELL:-s ALLOW_MEMORY_GROWTH=1"
  "SHELL:-s INITIAL_MEMORY=134217728"
  "SHELL:-s ENVIRONMENT=web"
  "SHELL:-s EXPORTED_FUNCTIONS=_main,_malloc,_free,_qt_step_frames,_qt_heap_in_use,_qt_decoded_image_bytes"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=FS"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/runtime.js"
  "SHELL:-s FORCE_FILESYSTEM=1")
set_property(TARGET quarterturn APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/web/runtime.js")

# The page's own files beside the program.
file(GLOB qt_web_page_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/web/*.html"
     "${PROJECT_SOURCE_DIR}/web/*.webmanifest" "${PROJECT_SOURCE_DIR}/web/sw.js"
     "${PROJECT_SOURCE_DIR}/web/page.js" "${PROJECT_SOURCE_DIR}/web/*.css")
set(qt_web_page_outputs)
foreach(file IN LISTS qt_web_page_files)
  get_filename_component(name "${file}" NAME)
  add_custom_command(OUTPUT "${qt_web_site}/${name}"
                     COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${qt_web_site}/${name}"
                     DEPENDS "${file}")
  list(APPEND qt_web_page_outputs "${qt_web_site}/${name}")
endforeach()
find_program(QT_RSVG_CONVERT rsvg-convert)
if(NOT QT_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: install librsvg2-bin")
endif()
foreach(size 192 512)
  add_custom_command(OUTPUT "${qt_web_site}/icon-${size}.png"
                     COMMAND "${QT_RSVG_CONVERT}" -w ${size} -h ${size}
                             "${PROJECT_SOURCE_DIR}/web/icon.svg" -o "${qt_web_site}/icon-${size}.png"
                     DEPENDS "${PROJECT_SOURCE_DIR}/web/icon.svg")
  list(APPEND qt_web_page_outputs "${qt_web_site}/icon-${size}.png")
endforeach()
add_custom_target(qt_web_page ALL DEPENDS ${qt_web_page_outputs})
