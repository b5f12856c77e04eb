# The local calendar database and the layers over its containers that apply consistency
# rules and access rights for one user.
tide_library(tide_datastore_layers
  SOURCES
    calendardatabase.cc
  PUBLIC_LIBS tide_datastore tide_objectmodel)

tide_test(tide_datastore_layers_test
  SOURCES
    tests/calendardatabase_test.cc
  LIBS tide_datastore_layers)
