# End-to-end runs: the built executable plays each small game of this folder headless, and RunGame.cmake
# compares its log, exit code and written files with what the game expects.
#   tavmere_e2e_game(<game folder> [EXIT_CODE <code>] [STDERR_MATCH <regular expression>])
function(tavmere_e2e_game game)
    cmake_parse_arguments(PARSE_ARGV 1 run "" "EXIT_CODE;STDERR_MATCH" "")
    if(NOT DEFINED run_EXIT_CODE)
        set(run_EXIT_CODE 0)
    endif()
    set(stderr_match "")
    if(DEFINED run_STDERR_MATCH)
        set(stderr_match "-DSTDERR_MATCH=${run_STDERR_MATCH}")
    endif()
    add_test(NAME e2e.${game}
        COMMAND ${CMAKE_COMMAND}
            -DTAVMERE=$<TARGET_FILE:tavmere>
            -DGAME=${CMAKE_CURRENT_LIST_DIR}/${game}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/e2e/${game}
            -DEXIT_CODE=${run_EXIT_CODE}
            ${stderr_match}
            -P ${CMAKE_CURRENT_LIST_DIR}/RunGame.cmake)
    set_tests_properties(e2e.${game} PROPERTIES TIMEOUT 600)
endfunction()

tavmere_e2e_game(flow)
tavmere_e2e_game(variables)
tavmere_e2e_game(errors)
tavmere_e2e_game(files)
tavmere_e2e_game(saves)
# A save folder named with "..": saves, the tests for them, copies and deletes all reach the one folder.
tavmere_e2e_game(savepath_up)
# Lines that end in a character the line break cuts off, and a text line that begins with a star: told at their
# lines, the lines after them read with their own numbers.
tavmere_e2e_game(authoring_cut_line)
# A semicolon in a line of prose drops the tag and the click wait after it: told at its line, once.
tavmere_e2e_game(authoring_semicolon)
# Played twice: the second run loads the save the first one wrote.
tavmere_e2e_game(resume)
# Played twice, the file holding the save edited in between: the load finds the place of the save again.
tavmere_e2e_game(resume_edited)
# Settings written with a unit, a typo and a word: each told at start-up with the value kept instead, and the
# game plays with the defaults (its macros' file stays in the cache after it is deleted).
tavmere_e2e_game(settings_mistakes STDERR_MATCH "tavmere: system\\.ini: HEIGHT=240x is not a decimal number [^\n]*; 240 is used instead\ntavmere: system\\.ini: SCENARIO_CACHE_SIZE=32MB is not a number of bytes [^\n]*; 33554432 is used instead\ntavmere: system\\.ini: RESIZABLE=yes is not a number \\(0 is off, 1 is on\\); off is used instead\n")
# A chapter rewritten and a macros' file deleted while the game runs, both let go by a cache of one byte: the
# chapter read again runs its new [lua] block alone and tells its mistakes, its change told at the call that read it;
# the macro is told to have lost its file.
tavmere_e2e_game(scenario_edited STDERR_MATCH "main\\.iet\\(22\\): \\[call file=\"chapter\\.iet\" label=\"top\"\\] chapter\\.iet changed since it was read first.*chapter\\.iet\\(12\\): a line that begins with \"\\*\" is a label.*chapter\\.iet\\(10\\): the label \\*top is written twice.*main\\.iet\\(24\\): \\[greet\\] the file of this macro, macros\\.iet, is no longer there \\(looked in: the game folder")
# Played twice: what the "onSave" hook sets as the game saves is in the save the second run loads.
tavmere_e2e_game(save_hook)
# A boot scenario that does not load stops the start with the start-up error and exit code 1; on standard error
# each of its lines carries the English gloss of the engine's own text.
tavmere_e2e_game(noboot EXIT_CODE 1 STDERR_MATCH "起動エラー: 起動スクリプトの読み込みに失敗しました。 \\(start-up error: the boot scenario that BOOT= names could not be read\\).*起動スクリプトパス: missing\\.iet \\(the boot scenario\\)")
# Played twice: a game whose logic lives in Lua files included from the first scenario, its state kept through the
# save hooks: the second run starts anew, loads and plays on with the board as it was saved.
tavmere_e2e_game(lua_state)
# Played twice: Lua code included only by a later scene is not there after a start and a load; the hook that the
# save names is told with that save.
tavmere_e2e_game(lua_late_include STDERR_MATCH "\\[Lua\\] onEnterFrame late\\.frame: the loaded save slots/late\\.dat named this hook, and no Lua code read since the start defines it \\(include every Lua file that a loaded game needs from the first scenario\\)")
tavmere_e2e_game(records)
tavmere_e2e_game(recursion)
# Frames that never end (loops, floods of one error, saves and loads without end, a crafted save of millions of
# macro files, a boot scenario still loading): SIGTERM must still close the game, normally and within a second of
# processor time. The games load large files before they get stuck: the time-out is for a machine with every
# processor busy, under the sanitizers.
find_program(TAVMERE_PYTHON3 python3)
if(TAVMERE_PYTHON3)
    add_test(NAME e2e.runaway
        COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/runaway/RunRunaway.py $<TARGET_FILE:tavmere>
            ${CMAKE_CURRENT_BINARY_DIR}/e2e/runaway)
    set_tests_properties(e2e.runaway PROPERTIES TIMEOUT 1200)
    # A loop that evaluates an expression of 10,000 names beginning with "$": told once, and closed by SIGTERM
    # within a second.
    add_test(NAME e2e.long_expression
        COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/longexpr/RunLongExpression.py $<TARGET_FILE:tavmere>
            ${CMAKE_CURRENT_BINARY_DIR}/e2e/longexpr)
    set_tests_properties(e2e.long_expression PROPERTIES TIMEOUT 300)
    # Games that name files past the system's path limit in a loop (4,000 and 16,000 folders deep, 30,000 folders
    # that are not there, 10,000 and 100,000 "./"): each refusal is quick and says why, and SIGTERM still ends them.
    add_test(NAME e2e.long_names
        COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/longnames/RunLongNames.py $<TARGET_FILE:tavmere>
            ${CMAKE_CURRENT_BINARY_DIR}/e2e/longnames)
    set_tests_properties(e2e.long_names PROPERTIES TIMEOUT 300)
endif()
# Things going wrong around a game: an "onSave" hook that spins (in C, in Lua) when the close after SIGTERM or SIGINT
# hands it "autosave.dat" or "system.dat" ends within the quit's grace with one line naming it and no half-written
# save; a reader of standard output or error that goes away leaves the game playing and its saves written; a save
# folder replaced by a file, then removed, is told once a save and made again.
if(TAVMERE_PYTHON3)
    add_test(NAME e2e.bounded
        COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/bounded/RunBounded.py $<TARGET_FILE:tavmere>
            ${CMAKE_CURRENT_BINARY_DIR}/e2e/bounded)
    set_tests_properties(e2e.bounded PROPERTIES TIMEOUT 600)
endif()
# Games that make long values: chains of 100,000 joins, functions whose results pass 8 MiB, lists past 100,000
# items, game variables past the 48 MiB they may hold together. Each says what it refused, and stays within a peak
# resident size; the loops of long joins and lists, and 200,000 rounds of "$" over a name of 1 MiB, quit within a
# second of processor time.
if(TAVMERE_PYTHON3)
    set(values_options "")
    if(TAVMERE_SANITIZE)
        set(values_options --no-rss)
    endif()
    add_test(NAME e2e.values
        COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/values/RunValues.py $<TARGET_FILE:tavmere>
            ${CMAKE_CURRENT_BINARY_DIR}/e2e/values ${values_options})
    set_tests_properties(e2e.values PROPERTIES TIMEOUT 600)
endif()
# The bounds of the variables and of the save files lose nothing: a save of 40 MiB of game variables loads beside
# 8.1 MiB of "s." variables and every store after it succeeds; "g." variables near their 12 MiB beside 1.1 million
# read marks (an older engine's "saveg.dat") are written whole at the close and read back.
if(TAVMERE_PYTHON3)
    add_test(NAME e2e.bounds
        COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/bounds/RunBounds.py $<TARGET_FILE:tavmere>
            ${CMAKE_CURRENT_BINARY_DIR}/e2e/bounds)
    set_tests_properties(e2e.bounds PROPERTIES TIMEOUT 600)
endif()
# A game packed with scripts/make-pack.py, as the archive docs tell an author to, played from its archive alone.
if(TAVMERE_PYTHON3)
    add_test(NAME e2e.packed
        COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/packed/RunPacked.py $<TARGET_FILE:tavmere>
            ${CMAKE_CURRENT_BINARY_DIR}/e2e/packed)
    set_tests_properties(e2e.packed PROPERTIES TIMEOUT 300)
endif()
# Loops of an author's mistakes (a reload in a loop, one file called under ever new spellings, a sound refused every
# round): what reaches standard error and the debug log stays bounded, the resident size flat.
if(TAVMERE_PYTHON3)
    set(stderr_bound_options "")
    if(TAVMERE_SANITIZE)
        set(stderr_bound_options --no-rss)
    endif()
    add_test(NAME e2e.stderr_bounds
        COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/stderrbound/RunStderrBounds.py $<TARGET_FILE:tavmere>
            ${CMAKE_CURRENT_BINARY_DIR}/e2e/stderrbound ${stderr_bound_options})
    set_tests_properties(e2e.stderr_bounds PROPERTIES TIMEOUT 300)
endif()
# A window resized 50 times a second for 20 s under a game that draws every frame, through a real X11 window (a
# private Xvfb): the game keeps running and drawing, shows the final size and closes within a second of processor
# time after SIGTERM or its close button.
# The sanitizers' leak check at the end of the process is given more time.
find_program(TAVMERE_XVFB Xvfb)
if(TAVMERE_PYTHON3 AND TAVMERE_XVFB)
    set(close_bound 1)
    if(TAVMERE_SANITIZE)
        set(close_bound 5)
    endif()
    foreach(case default window own resizable)
        add_test(NAME e2e.resize_${case}
            COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/resize/RunResize.py $<TARGET_FILE:tavmere>
                ${CMAKE_CURRENT_LIST_DIR}/resize ${CMAKE_CURRENT_BINARY_DIR}/e2e/resize ${case} 20 ${close_bound})
        set_tests_properties(e2e.resize_${case} PROPERTIES TIMEOUT 600)
    endforeach()
endif()
# Games played as a player plays them, in a real X11 window (a private Xvfb): a script of play/ moves the pointer,
# presses buttons and keys through XTEST and reads the window's pixels and properties back (play/PlayX11.py).
#   tavmere_play_test(<name> <script of play/> [arguments after the executable, the play folder and a scratch folder])
function(tavmere_play_test name script)
    if(TAVMERE_PYTHON3 AND TAVMERE_XVFB)
        add_test(NAME e2e.play_${name}
            COMMAND ${TAVMERE_PYTHON3} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/play/${script} $<TARGET_FILE:tavmere>
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/play ${CMAKE_CURRENT_BINARY_DIR}/e2e/play/${name} ${ARGN})
        set_tests_properties(e2e.play_${name} PROPERTIES TIMEOUT 600)
    endif()
endfunction()
# Mistakes a new author makes reach standard error with their file and line, whatever the debug mode.
tavmere_e2e_game(authoring_english STDERR_MATCH "main\\.iet\\(3\\): ")
tavmere_e2e_game(authoring_unclosed STDERR_MATCH "main\\.iet\\(3\\): .*main\\.iet: the scenario ran past its last line")
# A click wait written [wait input=1], without time=: it ends at once, told at its line. The first message layer is
# "" in s.current_message_layer from the start and [chgmsg id=""] goes back to it.
tavmere_e2e_game(authoring_click_wait STDERR_MATCH "main\\.iet\\(5\\): \\[wait input=\"1\"\\] input=1 without time= ends at once: it is a timed wait that a click may end early; write @ or \\[stop\\] to wait for the click alone")
# The engine's messages reach standard error with their English gloss on the same line.
tavmere_e2e_game(glossed STDERR_MATCH "main\\.iet\\(3\\): \\[sparkle\\] 未知のタグ、または未定義のマクロです。 \\(unknown tag or undefined macro\\).*main\\.iet\\(4\\): .* \\(the file was not found or its format is not supported\\)")
tavmere_e2e_game(authoring_utf8 STDERR_MATCH "main\\.iet: the file is written in UTF-8 but the game reads Shift_JIS")
# A byte that begins a character, left before a closing quote, is told at its line in either character set.
tavmere_e2e_game(authoring_stray_utf8 STDERR_MATCH "main\\.iet\\(3\\): the file is not written in UTF-8 .*0xE3, is on this line.*main\\.iet\\(3\\): \\[var data=\"\\.\\.\\.\\] the byte 0xE3 before the closing quote")
tavmere_e2e_game(authoring_stray_sjis STDERR_MATCH "main\\.iet\\(3\\): \\[var data=\"\\.\\.\\.\\] the byte 0x83 before the closing quote")
# The guide's common mistakes, each played as its example is written there, with the line the guide shows.
add_test(NAME e2e.guide_mistakes
    COMMAND ${CMAKE_COMMAND}
        -DTAVMERE=$<TARGET_FILE:tavmere>
        -DGUIDE=${CMAKE_CURRENT_LIST_DIR}/../../docs/guide.md
        -DWORK=${CMAKE_CURRENT_BINARY_DIR}/e2e/guide_mistakes
        -P ${CMAKE_CURRENT_LIST_DIR}/RunGuideMistakes.cmake)
set_tests_properties(e2e.guide_mistakes PROPERTIES TIMEOUT 1200)
# The guide's first game, played to its end with a click, a link and Return.
tavmere_play_test(first_game PlayFirstGame.py)
# A menu a line too long for its box, read on to the next page, where the rest of the cut link still leads to its
# label; before it, numbers at the ends of English and Japanese lines wrap whole.
tavmere_play_test(cut_menu PlayCutMenu.py)
# Figures faded in by tweens come back whole after the backlog and after hiding the text.
tavmere_play_test(faded_figure PlayFadedFigure.py)
# A name plate the game hid stays hidden after the backlog and after hiding the text, also in a loaded game.
tavmere_play_test(hidden_plate PlayHiddenPlate.py)
# The backlog and hiding keys do nothing while the scenario waits for a figure's entrance; the story never moves on
# behind them.
tavmere_play_test(backlog_wait PlayBacklogWait.py)
# A menu printed under a font with a box of its own stays in that box after [/font], in the backlog and after a load.
tavmere_play_test(font_box PlayFontBox.py)
# A press on a volume slider (by its tall knob or its track) is the slider's alone at a click wait.
tavmere_play_test(slider_press PlaySliderPress.py)
# A choice clicked in a busy frame together with Shift: the page the choice leads to starts skipping.
tavmere_play_test(busy_choice PlayBusyChoice.py)
# A SKIP button's first press skips the read pages as Shift does; the handler's own first run does not stop it.
tavmere_play_test(skip_button PlaySkipButton.py)
# The guide's settings screen called from the right-click menu: its voice slider starts at full, "Default" moves the
# knob back, and the right button inside it leaves nothing of the menu behind; the story's next page is in its box.
tavmere_play_test(rclick_settings PlayRclickSettings.py)
# A name entered through the dialog tag: its message above the field, which stops at the size it was given.
tavmere_play_test(name_dialog PlayNameDialog.py)
# A Japanese title in WM_NAME and _NET_WM_NAME, and the debug mode's box, under an environment without UTF-8.
tavmere_play_test(japanese_title PlayJapaneseTitle.py)
# A window title of 16 MiB from a tag and from Lua: cut on a whole character and told, and the game goes on.
tavmere_play_test(huge_title PlayHugeTitle.py)
# The start-up error box: named as the game's window is, and OK ends the engine without Xlib's complaint.
tavmere_play_test(startup_box PlayStartupBox.py)
# A quit (SIGTERM, SIGINT) while a box shows, the reload box of F5 and the start-up error box: the box goes and the
# engine ends within a second of processor time with exit code 0.
tavmere_play_test(box_quit PlayBoxQuit.py)
# The close button pressed while a save hook the close calls is stuck inside a C function: the engine ends within the
# quit's grace with one line naming the hook and no save written half.
tavmere_play_test(close_hook PlayCloseHook.py)
