# find_package(DavBinding CONFIG REQUIRED) gives:
#   DavBinding::binding        the base classes, for target_link_libraries
#   DavBinding::entry          the exported entry (davbinding_add_plugin adds it)
#   davbinding_add_plugin()    a correctly exported plug-in module
# The binding is MIT-licensed (Expat), copyright The Dav authors.
include("${CMAKE_CURRENT_LIST_DIR}/DavBindingTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/DavBindingPlugin.cmake")
