# What `cmake --build BUILD --target package` makes:
#   Linux: dav_<version>_<arch>.deb (the plug-ins, dav-render and its manual)
#          and dav-dev_<version>_<arch>.deb (the binding for plug-in
#          developers), from the install rules' runtime and dev components;
#   Windows: dav-<version>-windows-x64.zip (Dav.dll, the VST 3 and LV2
#          bundles, Dav.clap, a README.txt that says where each goes).
# The version is the project's, as everywhere else.
set(CPACK_PACKAGE_NAME dav)
set(CPACK_PACKAGE_VENDOR "the Dav authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Dav authors <authors@dav.invalid>")
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
# MIT (Expat): the text at the root, in every package.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

# Made on every platform, so that every build can check its version.
configure_file(${packaging}/README.windows.txt ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
if(WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .
    COMPONENT runtime)
  set(CPACK_GENERATOR ZIP)
  # The runtime component alone: the binding is for developers, who build
  # from source.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL runtime)
  set(CPACK_PACKAGE_FILE_NAME dav-${PROJECT_VERSION}-windows-x64)
  set(CPACK_ARCHIVE_RUNTIME_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
  include(CPack)
  return()
endif()

# Debian wants the changelog and the manual page compressed, without a time
# stamp so that two builds of the same source give the same package.
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(${packaging}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nf -k ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(dav_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
foreach(component_doc runtime:dav dev:dav-dev)
  string(REPLACE ":" ";" pair ${component_doc})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${packaging}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
# README beside docs/, as in the source, so that its links and pictures work.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dav COMPONENT runtime)
set(docs architecture.md binding.md building.md dav-render.md matched-stages.md performance.md sample-rates.md
  testing.md air-by-rate.svg demo-levels.svg inline-display.png ardour-mixer.png)
list(TRANSFORM docs PREPEND ${PROJECT_SOURCE_DIR}/docs/)
install(FILES ${docs} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dav/docs COMPONENT runtime)
# The PipeWire fragment that puts Dav on a "Dav air" output, for users to
# copy: where it sits beside README in the source, so that README's link to
# it works in the repository and in /usr/share/doc/dav alike.
install(FILES ${PROJECT_SOURCE_DIR}/examples/pipewire/dav-air.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dav/examples/pipewire COMPONENT runtime)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME dav)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "stereo air exciter plug-in (VST 2.x, VST 3, LV2 and CLAP)
Dav adds air to dull recordings: it high-passes each channel, follows the
level of that high band with a fast envelope, and adds high-passed noise
that follows it, above a corner of 5 to 8 kHz. It costs 8.7 ns per stereo
frame on one core and sounds the same at every sample rate.
.
This package holds the VST 2.x module (/usr/lib/vst/Dav.so), the VST 3
bundle (/usr/lib/vst3/Dav.vst3), the LV2 bundle (/usr/lib/lv2/Dav.lv2: Dav,
URI urn:dav:air-exciter, and Dav Mono for mono tracks, URI
urn:dav:air-exciter-mono), the CLAP plug-in (/usr/lib/clap/Dav.clap) and
dav-render, a command-line tool that runs the plug-in over audio files and
reports what it added per band, in loudness and in peaks.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME dav-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
# A static library has no shared-library dependencies to find, but linking
# a module with it needs the C and C++ libraries' development files (the
# archive calls libc, libm and libstdc++), the C++ one preferably of the
# compiler that made it; the CMake package and davbinding_add_plugin() need
# CMake 3.13 or later.
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  string(REGEX MATCH "^[0-9]+" gcc_major ${CMAKE_CXX_COMPILER_VERSION})
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libc6-dev | libc-dev, libstdc++-${gcc_major}-dev | libstdc++-dev")
else()
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libc6-dev | libc-dev, libstdc++-dev")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "cmake (>= 3.13), g++ | c++-compiler")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "VST 2.x host binding for building audio plug-ins
The base classes on which Dav is built, for plug-in developers who build
their own effects on them: headers, a static library and a CMake package
(find_package(DavBinding CONFIG)) whose davbinding_add_plugin() makes a
correctly exported plug-in module.")
include(CPack)
