# cmake -DSCRIPT=CopyIfMissing.script -DWORK=folder -P CopyIfMissingTest.cmake: the settings beside
# the program keep the player's values and gain what a newer sample adds, once.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(sample "; the client\n[Server]\nLinkKey=aa\n\n[ADVERT]\n; the help page\nHelp=http://site/help.htm\n; the replay's page\nReplayPage=http://site/kd.htm\n\n[Service]\nShopHost=site\n\n[GAMESET]\nMusic=0\n")
file(WRITE "${WORK}/sample.ini" "${sample}")
function(merge into)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${WORK}/sample.ini -DDST=${into} -P ${SCRIPT} RESULT_VARIABLE rc
                  OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the merge failed on ${into}")
  endif()
endfunction()
function(expect file want)
  file(READ "${file}" got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${file}:\n--- got\n${got}\n--- wanted\n${want}")
  endif()
endfunction()

# None yet: the sample as it stands.
merge("${WORK}/none.ini")
expect("${WORK}/none.ini" "${sample}")

# An older file, values changed: the missing key goes into its section above the blank line, with
# its comment; the missing section at the end; the player's values and his own section stay.
file(WRITE "${WORK}/old.ini" "[Server]\nLinkKey=mine\n\n[ADVERT]\nHelp=http://mine/help.htm\n\n[Service]\nShopHost=mine\n[Own]\nA=1\n")
merge("${WORK}/old.ini")
set(merged "[Server]\nLinkKey=mine\n\n[ADVERT]\nHelp=http://mine/help.htm\n; the replay's page\nReplayPage=http://site/kd.htm\n\n[Service]\nShopHost=mine\n[Own]\nA=1\n\n[GAMESET]\nMusic=0\n")
expect("${WORK}/old.ini" "${merged}")
# Again: nothing more.
merge("${WORK}/old.ini")
expect("${WORK}/old.ini" "${merged}")

# The section last in the file gains its key at the end; a key the player commented out is his.
file(WRITE "${WORK}/last.ini" "[Server]\nLinkKey=mine\n[GAMESET]\nMusic=1\n[Service]\nShopHost=mine\n[ADVERT]\nHelp=x")
merge("${WORK}/last.ini")
expect("${WORK}/last.ini" "[Server]\nLinkKey=mine\n[GAMESET]\nMusic=1\n[Service]\nShopHost=mine\n[ADVERT]\nHelp=x\n; the replay's page\nReplayPage=http://site/kd.htm\n")
