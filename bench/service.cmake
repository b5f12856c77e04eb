# The time-range query through the remote interface over loopback: libtidecore.so loaded as
# the desktop host loads it, reached as the conduit or another desktop reaches it.
if(TARGET tidecore)
  tide_benchmark(service_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_benchmark.cc
    LIBS tide_datastore_dataview tide_pdesk ${CMAKE_DL_LIBS})
  if(TARGET service_benchmark)
    target_compile_definitions(service_benchmark PRIVATE
      TIDE_CORE_LIBRARY="$<TARGET_FILE:tidecore>"
      TIDE_DEFCAL_FIXTURE="${TIDE_SOURCE_DIR}/datastore/tests/data/defcal.txt")
    add_dependencies(service_benchmark tidecore)
  endif()
endif()
