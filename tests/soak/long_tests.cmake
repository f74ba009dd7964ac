# The soak, the fault tests and the long attacks on the leaderboard service, as ctest entries
# labelled `long`. They skip unless FLARNWICK_LONG=1 is set in the environment (scripts/long sets
# it), so a plain ctest run stays quick. For the
# sanitizer reports to count, run them from a build configured with -DFLARNWICK_SANITIZE=ON.
if(TARGET flarnwick_tests)
  add_test(NAME long_soak COMMAND $<TARGET_FILE:flarnwick_tests> --gtest_filter=Soak.*)
  add_test(NAME long_faults COMMAND $<TARGET_FILE:flarnwick_tests> --gtest_filter=Faults.*)
  add_test(NAME long_service_attacks COMMAND $<TARGET_FILE:flarnwick_tests> --gtest_filter=ServiceAttacks.*)
  set_tests_properties(long_soak long_faults long_service_attacks PROPERTIES LABELS long TIMEOUT 900
                       SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
