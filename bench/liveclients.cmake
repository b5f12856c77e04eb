# A good client's query on the schedule service of libtidecore.so over loopback while 1,000
# logged-in clients hold live queries on the same server, beside the same with none.
if(TARGET tidecore)
  tide_benchmark(liveclients_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/liveclients_benchmark.cc
    LIBS tide_remote tide_pdesk)
  if(TARGET liveclients_benchmark)
    target_compile_definitions(liveclients_benchmark PRIVATE
      TIDE_CORE_LIBRARY="$<TARGET_FILE:tidecore>"
      TIDE_DEFCAL_FIXTURE="${TIDE_SOURCE_DIR}/datastore/tests/data/defcal.txt")
    add_dependencies(liveclients_benchmark tidecore)
  endif()
endif()
