# Wine tests of kickoff.exe, one per scenario of the driver (see loader_driver.cc). Each works
# in a folder of its own, so they run in parallel with each other and with other Wine tests.
set(kickoff_windows_dir ${CMAKE_BINARY_DIR}/windows/setuploader)
set(kickoff_wine_dir ${CMAKE_CURRENT_BINARY_DIR}/wine)
file(MAKE_DIRECTORY ${kickoff_wine_dir})
foreach(scenario
    plain plain_testbuild plain_restart container container_real taken_names
    msg_copy msg_unpack msg_container_unpack msg_container_entry msg_container_open
    msg_disk_full msg_mkdir msg_chdir msg_no_name engine engine_names)
  tide_wine_test(kickoff.wine.${scenario}
    COMMAND ${kickoff_windows_dir}/tests/wine/kickoff_driver.exe ${scenario}
            ${kickoff_windows_dir} ${CMAKE_CURRENT_SOURCE_DIR}/data
    WORKING_DIRECTORY ${kickoff_wine_dir})
  set_tests_properties(kickoff.wine.${scenario} PROPERTIES TIMEOUT 120)
endforeach()
