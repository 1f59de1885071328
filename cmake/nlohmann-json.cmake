# nlohmann/json, header-only (Debian's nlohmann-json3-dev), for hdrpeek's JSON output, as the
# target nlohmann_json::nlohmann_json. A native build takes the installed package. A cross build
# finds no package in its own root, and must not search the build machine's /usr/include as a
# whole, so it gets a copy of the nlohmann headers alone inside the build tree.
find_package(nlohmann_json 3.10 CONFIG QUIET)

if(NOT nlohmann_json_FOUND)
  if(NOT CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "nlohmann/json not found: install nlohmann-json3-dev")
  endif()
  find_path(NLOHMANN_JSON_HOST_INCLUDE_DIR nlohmann/json.hpp HINTS /usr/include
            NO_CMAKE_FIND_ROOT_PATH)
  if(NOT NLOHMANN_JSON_HOST_INCLUDE_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found on the build machine: install nlohmann-json3-dev")
  endif()
  set(nlohmann_json_copy ${PROJECT_BINARY_DIR}/third-party/include)
  file(REMOVE_RECURSE ${nlohmann_json_copy})
  file(COPY ${NLOHMANN_JSON_HOST_INCLUDE_DIR}/nlohmann DESTINATION ${nlohmann_json_copy})
  add_library(nlohmann_json_headers INTERFACE)
  target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${nlohmann_json_copy})
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_headers)
endif()
