// What the program and its page (frontends/web/index.html) tell each other through emscripten's
// Module object. The page's script and the EM_JS functions of web.cpp are the two ends; the page's
// test (tests/web) reads some of them too. One line each:
//
//   Module.zukWake          set while the program sleeps: calling it wakes the program early
//                           (a key arrived); cleared when the sleep ends
//   Module.zukContext       the canvas's 2D context, taken by the first picture
//   Module.zukFirstPicture  performance.now() of the first picture drawn
//   Module.zukPictured()    the page's: called once, when the first picture is drawn
//   Module.zukIdle          true while the program waits for a key with none typed and the
//                           canvas shows all it has drawn
//   Module.zukIdleCount     how many times zukIdle became true (the test presses its next key
//                           after it grew)
//   Module.zukEnded(code, report)
//                           the page's: the program has ended with exit code `code`; `report` is
//                           its run-time error report ("Runtime error N: text") or ""
//   Module.zukAudio         while the music plays: its Web Audio context, node and resume function
//                           (platform/music_web.cpp); the first key or touch resumes it
//   Module.onAbort(what)    the page's (emscripten's hook): the program stopped with an error
#pragma once
