# Deferred work: jobs and the process-wide job queue interface, the counted base and alive
# tokens, and the jobs on objects of stored containers (no window layer needed).
target_sources(tide_objectmodel PRIVATE
    twref.cc
    jobs/twjob.cc
    jobs/containerjobs.cc)

# The queue installed at module start and deferred calls, over the window layer's posted
# user events and timers.
tide_library(tide_deferred
  SOURCES
    jobs/postedjobqueue.cc
    jobs/deferredcall.cc
  PUBLIC_LIBS tide_objectmodel tide_pwin)

tide_test(tide_deferred_test
  SOURCES
    jobs/tests/postedjobqueue_test.cc
    jobs/tests/deferredcall_test.cc
    jobs/tests/containerjobs_test.cc
    jobs/tests/eventloop_test.cc
  LIBS tide_deferred)
