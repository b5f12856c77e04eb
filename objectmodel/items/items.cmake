# The item record classes: schedule items, their parts, users, resources and rights, groups
# and templates, and the synchronisation records.
target_sources(tide_objectmodel PRIVATE
    items/itemparts.cc
    items/groupstemplates.cc
    items/scheduleitem.cc
    items/event.cc
    items/task.cc
    items/accessrights.cc
    items/resource.cc
    items/syncrecords.cc
    items/registration.cc)

tide_test(tide_items_test
  SOURCES
    items/tests/classtables_test.cc
    items/tests/itemstream_test.cc
    items/tests/itembehaviour_test.cc
  LIBS tide_objectmodel)
