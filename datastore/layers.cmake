# The local calendar database and the layers over its containers that apply consistency
# rules and access rights for one user.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIDE_LAYERS_SODIUM REQUIRED IMPORTED_TARGET libsodium)

tide_library(tide_datastore_layers
  SOURCES
    calendardatabase.cc
    ruleslayer.cc
    accesslayer.cc
    itempropertyhook.cc
    itemrules.cc
    clientrules.cc
    occurrencezones.cc
    userrules.cc
    passwordhash.cc
    rightscontainer.cc
  PUBLIC_LIBS tide_datastore tide_objectmodel tide_remote)
target_link_libraries(tide_datastore_layers PRIVATE PkgConfig::TIDE_LAYERS_SODIUM)

tide_test(tide_datastore_layers_test
  SOURCES
    tests/calendardatabase_test.cc
    tests/chains_test.cc
    tests/clientzones_test.cc
    tests/rights_test.cc
    tests/rules_test.cc
  LIBS tide_datastore_layers tide_deferred)
