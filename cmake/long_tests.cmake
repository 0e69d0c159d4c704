# Read by ctest after the discovered tests: the longest tests start first,
# so that under ctest -j the short ones fill the other slots beside them
# instead of one long test running alone at the end. (A name this build
# does not have, such as the DOS tests' in the sanitizer build, is passed over.)
set(zx_cost 1000)
foreach(test
    dos.DosVideoTest.GraphicsPatternMatchesTheVirtualPcInItsWindow
    dos.DosFloppyTest.FloppyTestOnAFolderMatchesTheVirtualPc
    dos.DosTickerTest.TickerFiresFromTheTimerAsOnTheVirtualPc
    dos.DosFloppyTest.AFullDisketteIsRecoveredAsOnTheVirtualPc
    TerminalHost.EveryWayOutGivesTheTerminalBackExactly
    UnattendedE2e.StopAfterEndsTheRunByItselfAndJqReadsTheSummary
    dos.DosHardDriveTest.ImagesOnCMatchTheVirtualPc)
  set_tests_properties("${test}" PROPERTIES COST ${zx_cost})
  math(EXPR zx_cost "${zx_cost} - 10")
endforeach()
