# Runs the tavmere executable on one game of this folder, headless, and checks what a game author sees: the
# standard output (the log of debug mode 1) line by line against the game's expected.txt, the exit code, and
# the files named in files.txt ("path=content": the file holds exactly that text; "!path": no such file).
# Paths count from the game's folder; "../outside.txt" is a file the run finds beside that folder.
#
#   cmake -DTAVMERE=<executable> -DGAME=<game folder> -DWORK=<scratch folder> [-DEXIT_CODE=0]
#         [-DSTDERR_MATCH=<regular expression>] -P RunGame.cmake
#
# The game is copied into WORK/game first, so that what it writes never lands in the sources. A game with an
# expected2.txt is played a second time on the same copy (with what the first run wrote, saves included), and
# that run's standard output is compared with expected2.txt. The files of the game's "edited" folder, if it has one,
# replace the game's own before that second run, as a patch or an author's edit would between two plays.
foreach(required TAVMERE GAME WORK)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "RunGame.cmake needs -D${required}=...")
    endif()
endforeach()
if(NOT DEFINED EXIT_CODE)
    set(EXIT_CODE 0)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${GAME}/" DESTINATION "${WORK}/game" PATTERN "expected*.txt" EXCLUDE PATTERN "files.txt" EXCLUDE
    PATTERN "edited" EXCLUDE)
file(WRITE "${WORK}/outside.txt" "outside")

set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
set(failures "")

# Plays the game once; its standard output must equal the expected file.
function(play_game expectedName outputName)
    execute_process(
        COMMAND "${TAVMERE}" "${WORK}/game"
        WORKING_DIRECTORY "${WORK}"
        OUTPUT_VARIABLE output
        ERROR_VARIABLE run_errors
        RESULT_VARIABLE result
        TIMEOUT 300)
    file(WRITE "${WORK}/${outputName}" "${output}")
    set(errors "${errors}${run_errors}" PARENT_SCOPE)
    if(NOT "${result}" STREQUAL "${EXIT_CODE}")
        string(APPEND failures "exit code: expected ${EXIT_CODE}, got ${result}\n")
    endif()
    file(READ "${GAME}/${expectedName}" expected)
    if(NOT "${output}" STREQUAL "${expected}")
        execute_process(COMMAND diff -u "${GAME}/${expectedName}" "${WORK}/${outputName}" OUTPUT_VARIABLE difference)
        string(APPEND failures "standard output (${WORK}/${outputName}) differs from ${expectedName}:\n${difference}\n")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(errors "")
play_game(expected.txt stdout.txt)
if(EXISTS "${GAME}/expected2.txt")
    if(IS_DIRECTORY "${GAME}/edited")
        # A copy skips a file whose time stamp matches the one it would replace, as a fresh checkout's files may:
        # the replaced files go first.
        file(GLOB_RECURSE edits RELATIVE "${GAME}/edited" "${GAME}/edited/*")
        foreach(edit IN LISTS edits)
            file(REMOVE "${WORK}/game/${edit}")
        endforeach()
        file(COPY "${GAME}/edited/" DESTINATION "${WORK}/game")
    endif()
    play_game(expected2.txt stdout2.txt)
endif()
file(WRITE "${WORK}/stderr.txt" "${errors}")
if(DEFINED STDERR_MATCH AND NOT "${errors}" MATCHES "${STDERR_MATCH}")
    string(APPEND failures "standard error does not match \"${STDERR_MATCH}\"\n")
endif()
# The games write only parameters their tags read: a line about one is a mistake of the game, or a false warning.
if("${errors}" MATCHES "[^\n]*(has no parameter \"|has a parameter \"|is written without \"=\")[^\n]*")
    string(APPEND failures "a tag was told of a parameter: ${CMAKE_MATCH_0}\n")
endif()

if(EXISTS "${GAME}/files.txt")
    file(STRINGS "${GAME}/files.txt" checks ENCODING UTF-8)
    foreach(check IN LISTS checks)
        if(check MATCHES "^!(.+)$")
            if(EXISTS "${WORK}/game/${CMAKE_MATCH_1}")
                string(APPEND failures "${CMAKE_MATCH_1} should not exist\n")
            endif()
        elseif(check MATCHES "^([^=]+)=(.*)$")
            set(path "${CMAKE_MATCH_1}")
            set(content "${CMAKE_MATCH_2}")
            if(NOT EXISTS "${WORK}/game/${path}")
                string(APPEND failures "${path} is missing\n")
            else()
                file(READ "${WORK}/game/${path}" actual)
                if(NOT "${actual}" STREQUAL "${content}")
                    string(APPEND failures "${path} holds \"${actual}\", expected \"${content}\"\n")
                endif()
            endif()
        endif()
    endforeach()
endif()

if(failures)
    message(FATAL_ERROR "${failures}standard error:\n${errors}")
endif()
