# Property-set adapters: records and sequences of records through the object runtime's
# property-set and list faces.
target_sources(tide_objectmodel PRIVATE
    propertyset.cc
    propertysetlist.cc)

tide_test(tide_propertyset_test
  SOURCES
    tests/propertyset_test.cc
  LIBS tide_objectmodel)
