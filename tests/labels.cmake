# The ctest labels of the GoogleTest cases, read by ctest after tests/CMakeLists.txt has listed
# them (one list per program, <program>_TESTS).  Run a label with ctest -L NAME.
#   kernels, host, modules, stress  the program a case is in: tests/kernels with tests/support,
#                                   tests/host, tests/modules, tests/stress;
#   threads                         every case whose name holds "Thread" (Threads, ThreadStarts,
#                                   ThreadBudget, ...): the results do not depend on the number
#                                   of threads, and the threads a call starts;
#   platform                        the cases that show what differs from one platform to
#                                   another, which the emulated platforms run: the threads
#                                   cases and those that PLATFORM names.
# The Octave entries have the label octave (tests/CMakeLists.txt).
#
# PLATFORM: every code path of every kernel against the plain loops (the cases that take the
# path as a parameter, and those of the public entry points that choose it), the choice of
# path itself, the cross-host cases that every build's bits are compared on, the host's
# loading of modules, and the two cases that see a fused multiply-add in a result (GCC fuses
# by default on some targets).
set(PLATFORM "^(Paths/|CholDispatch\\.|FastLorentz\\.|FastDdsum\\.|SimdChoice\\.|CrossHost\\.|EmbeddedHost"
             "|VectorKernels\\.ProductIsRoundedBeforeTheAdd|LorentzModules\\.AFusedMultiplyAdd)")
string(CONCAT PLATFORM ${PLATFORM})

foreach(program kernel_tests:kernels host_tests:host module_tests:modules stress_tests:stress)
  string(REPLACE ":" ";" program ${program})
  list(GET program 0 name)
  list(GET program 1 label)
  foreach(test IN LISTS ${name}_TESTS)
    set(labels ${label})
    if(test MATCHES "Thread")
      list(APPEND labels threads platform)
      # The longest cases: ctest -j starts them first, so that the others fill the cores.
      set_tests_properties(${test} PROPERTIES COST 100)
    elseif(test MATCHES "${PLATFORM}")
      list(APPEND labels platform)
    endif()
    set_tests_properties(${test} PROPERTIES LABELS "${labels}")
    # The cross-host cases write the results that the Octave tests compare theirs with.
    if(test MATCHES "^CrossHost\\.")
      set_tests_properties(${test} PROPERTIES FIXTURES_SETUP crosshost)
    endif()
  endforeach()
endforeach()
