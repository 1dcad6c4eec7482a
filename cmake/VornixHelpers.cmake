# vornix_add_test(NAME <name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest executable registered with CTest; widgets run offscreen.
function(vornix_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock vornix_test_main)
  set_target_properties(${T_NAME} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_precompile_headers(${T_NAME} REUSE_FROM vornix_test_pch)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VORNIX_TEST=1"
               TIMEOUT 300)
endfunction()

# vornix_add_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
function(vornix_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt,
# so rooms can grow without everyone editing one list.
function(vornix_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vornix_add_plugin(<name>): a platform service with its two sides.
#   plugin_<name>_host   (host/*.cpp, linked into the vornix executable)
#   plugin_<name>_client (client/*.cpp, linked into the application library)
# Both see the plugin's protocol.h through the repository root include path.
function(vornix_add_plugin name)
  file(GLOB host_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/host/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/host/*.h)
  file(GLOB client_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/client/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/client/*.h)
  add_library(plugin_${name}_host STATIC ${host_src} ${CMAKE_CURRENT_SOURCE_DIR}/protocol.h)
  target_include_directories(plugin_${name}_host PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(plugin_${name}_host PUBLIC engine)
  add_library(plugin_${name}_client STATIC ${client_src} ${CMAKE_CURRENT_SOURCE_DIR}/protocol.h)
  target_include_directories(plugin_${name}_client PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(plugin_${name}_client PUBLIC engine_api)
  target_compile_options(plugin_${name}_client PRIVATE -ffunction-sections -fdata-sections)  # see engine_api
  set_property(GLOBAL APPEND PROPERTY VORNIX_PLUGIN_HOSTS plugin_${name}_host)
  set_property(GLOBAL APPEND PROPERTY VORNIX_PLUGIN_CLIENTS plugin_${name}_client)
endfunction()

# vornix_function_sections_for(<targets...>): a section per function and datum (-ffunction-sections
# -fdata-sections) for the targets and every library of ours they link, directly or through others.
# Call it once every target exists.
function(vornix_function_sections_for)
  set(queue ${ARGN})
  set(seen)
  while(queue)
    list(POP_FRONT queue target)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" target "${target}")
    if(NOT TARGET ${target} OR target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$" AND NOT "-ffunction-sections" IN_LIST options)
      target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(linked ${target} ${property})
      if(linked)
        list(APPEND queue ${linked})
      endif()
    endforeach()
  endwhile()
endfunction()
