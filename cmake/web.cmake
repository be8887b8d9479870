# The WebAssembly build (Emscripten) and the site that plays with it:
#   emcmake cmake -S . -B build-web && cmake --build build-web --target site
# zelk.js and zelk.wasm are the engine with zelk-uci's command handling and
# the page's calls (src/web/web.h); the site folder build-web/site/ holds
# them with the page (web/), ready for any static file server.

# Emscripten's JavaScript passes need acorn; Debian keeps it where only
# Debian's own node looks (another node build is pointed at it).
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# zelk-uci's command handling: every source of its folder but its entry point.
file(GLOB ZELK_WEB_UCI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/standard_uci/*.cpp)
list(FILTER ZELK_WEB_UCI_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_executable(zelk-web ${CMAKE_SOURCE_DIR}/src/web/main.cpp ${ZELK_WEB_UCI_SOURCES})
set_target_properties(zelk-web PROPERTIES OUTPUT_NAME zelk SUFFIX .js)
target_link_libraries(zelk-web PRIVATE zelk_core)
target_compile_options(zelk-web PRIVATE ${ZELK_WARNINGS} -fno-exceptions -fno-rtti)
# One module for the worker, the page and node: a factory (createZelk) that
# makes an instance; standard output goes to the instance's print.
target_link_options(zelk-web PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createZelk -sENVIRONMENT=web,worker,node
  -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0
  "-sEXPORTED_FUNCTIONS=['_zelk_uci','_zelk_game','_malloc','_free']"
  "-sEXPORTED_RUNTIME_METHODS=['lengthBytesUTF8','stringToUTF8','UTF8ToString']")

set(ZELK_SITE ${CMAKE_BINARY_DIR}/site)
set(ZELK_SITE_FILES index.html style.css app.js board.js engine-worker.js zelk-api.js)
set(ZELK_SITE_SOURCES "")
foreach(name ${ZELK_SITE_FILES})
  list(APPEND ZELK_SITE_SOURCES ${CMAKE_SOURCE_DIR}/web/${name})
endforeach()
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZELK_SITE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELK_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${ZELK_SITE_SOURCES} $<TARGET_FILE:zelk-web>
          $<TARGET_FILE_DIR:zelk-web>/zelk.wasm ${ZELK_SITE}
  DEPENDS zelk-web ${ZELK_SITE_SOURCES}
  COMMENT "Writing the site to ${ZELK_SITE}"
  VERBATIM)
