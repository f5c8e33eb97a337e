# davbinding_add_plugin(<target> SOURCES <file>...)
#
# Makes a plug-in module that hosts load: a MODULE library with the effect's
# sources, the binding, and the binding's entry, which exports `main` and
# `VSTPluginMain` and nothing else. One of the sources defines
# createEffectInstance (see PluginEntry.h). The module is named
# <target>.so, or <target>.dll on Windows, with no "lib" in front.
#
# GCC and clang (MinGW on Windows) only.
function(davbinding_add_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "davbinding_add_plugin(${target}): give the effect's SOURCES")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "davbinding_add_plugin(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  # The entry is a source of every module rather than a member of the static
  # library: nothing in the module refers to it, so a linker would never pull
  # it out of an archive.
  target_link_libraries(${target} PRIVATE DavBinding::entry)
  set_target_properties(${target} PROPERTIES
    PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Hosts expect the same output from the same input on every machine: no
  # fused multiply-adds, no reassociation.
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
  if(WIN32)
    # A host machine has no MinGW runtime: carry the C++ and GCC runtimes inside.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()
