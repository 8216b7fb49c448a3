# Windows resources of every shipped executable, given in one place: the application
# manifest and the program icon for the two programs, version information filled from
# the build for all three (the engine module included), large-address awareness for the
# programs and the image version for all. Included by the top-level CMakeLists.txt in
# the Windows build.
enable_language(RC)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(PROMO_ICOTOOL icotool REQUIRED)

set(PROMO_PRODUCT_NAME "CityPromo" CACHE STRING
    "Product name: the program's executable is <product>.exe, as config.ini's product name says")
set(PROMO_COMPANY_NAME "CityPromo" CACHE STRING "Company named in the version information and the installer")
string(TIMESTAMP PROMO_COPYRIGHT_YEAR "%Y" UTC)

set(promo_package_sources ${CMAKE_SOURCE_DIR}/tools/windows_package/resources)
set(promo_resource_dir ${CMAKE_BINARY_DIR}/resources)
set(PROMO_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," PROMO_VERSION_COMMAS "${PROMO_VERSION_QUAD}")

# The icon, drawn by our own script at each size and packed by icotool (256 as PNG).
# 20, 40 and 64 are the small and large icons at 125 % and at 150 % and more.
set(promo_icon_sizes 16 20 24 32 40 48 64)
set(promo_icon_pngs)
foreach(size ${promo_icon_sizes})
  list(APPEND promo_icon_pngs ${promo_resource_dir}/icon-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${promo_resource_dir}/program.ico
  COMMAND ${Python3_EXECUTABLE} ${promo_package_sources}/draw_icon.py ${promo_resource_dir} ${promo_icon_sizes} 256
  COMMAND ${PROMO_ICOTOOL} -c -o ${promo_resource_dir}/program.ico ${promo_icon_pngs}
          -r ${promo_resource_dir}/icon-256.png
  DEPENDS ${promo_package_sources}/draw_icon.py
  COMMENT "Drawing the program icon")
add_custom_target(program_icon DEPENDS ${promo_resource_dir}/program.ico)

# Resources for one target. PROGRAM: a program (manifest, icon, large-address aware);
# otherwise a module (version information only).
function(promo_windows_resources target)
  cmake_parse_arguments(arg "PROGRAM" "FILE_NAME;DESCRIPTION" "" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  set(PROMO_RC_FILE_NAME ${arg_FILE_NAME})
  set(PROMO_RC_DESCRIPTION ${arg_DESCRIPTION})
  get_filename_component(PROMO_RC_INTERNAL_NAME ${arg_FILE_NAME} NAME_WE)
  set(rc ${promo_resource_dir}/${target}.rc)
  set(depends)
  if(arg_PROGRAM)
    set(PROMO_RC_FILE_TYPE 0x1)
    # The assembly identity is ASCII and fixed: the vendor's names may be Chinese, and
    # an identity must stay the same from one version to the next.
    set(PROMO_MANIFEST_NAME "CityPromo.${PROMO_RC_INTERNAL_NAME}")
    configure_file(${promo_package_sources}/program.manifest.in ${promo_resource_dir}/${target}.manifest @ONLY)
    # Resource 1 of type 24: the manifest the loader reads when the process starts.
    set(PROMO_RC_MANIFEST "1 24 \"${target}.manifest\"")
    set(PROMO_RC_ICON "1 ICON \"program.ico\"")
    list(APPEND depends ${promo_resource_dir}/${target}.manifest ${promo_resource_dir}/program.ico)
    add_dependencies(${target} program_icon)
    target_link_options(${target} PRIVATE -Wl,--large-address-aware)
  else()
    set(PROMO_RC_FILE_TYPE 0x2)
    set(PROMO_RC_MANIFEST "")
    set(PROMO_RC_ICON "")
  endif()
  configure_file(${promo_package_sources}/resources.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
                              OBJECT_DEPENDS "${depends}" COMPILE_OPTIONS "--codepage=65001")
  target_sources(${target} PRIVATE ${rc})
  # The image version of the PE header. CMake's link rule names one of its own (0.0, or
  # the target's VERSION, which for programs would also rename the file); the linker
  # keeps the last one given, and link libraries follow that rule's options.
  target_link_libraries(${target} PRIVATE
                        -Wl,--major-image-version,${PROJECT_VERSION_MAJOR},--minor-image-version,${PROJECT_VERSION_MINOR})
endfunction()

promo_windows_resources(citypromo PROGRAM FILE_NAME citypromo.exe DESCRIPTION "城市社区推广程序")
promo_windows_resources(config_writer PROGRAM FILE_NAME config_writer.exe DESCRIPTION "配置文件写入工具")
promo_windows_resources(wke_chromium FILE_NAME wke.dll DESCRIPTION "浏览器引擎（Chromium）")
