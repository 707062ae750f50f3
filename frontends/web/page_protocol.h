// What the program and its page (frontends/web/index.html) tell each other through emscripten's
// Module object. The page's script and the EM_JS functions of web.cpp are the two ends; the page's
// test (tests/web) reads some of them too. One line each:
//
//   Module.zukWake          set while the program sleeps: calling it wakes the program early
//                           (a key arrived); cleared when the sleep ends
//   Module.zukContext       the canvas's 2D context, taken by the first picture
//   Module.zukFirstPicture  performance.now() of the first picture drawn
//   Module.zukPictured()    the page's: called once, when the first picture is drawn
//   Module.zukText(row, text)
//                           the page's: row `row` (0-24) of the screen now reads `text`, its 80
//                           characters as Unicode (blank glyphs as spaces); called for the rows
//                           whose characters changed, never for a blink or a colour
//   Module.zukIdle          true while the program waits for a key with none typed and the
//                           canvas shows all it has drawn
//   Module.zukIdleCount     how many times zukIdle became true (the test presses its next key
//                           after it grew)
//   Module.zukWaiting()     the page's: called each time zukIdle becomes true
//   Module.zukSelecting()   the page's: true when the reader has selected text in the page, so
//                           that Ctrl+C copies it instead of being Ctrl-Break
//   Module.zukEnded(code, report)
//                           the page's: the program has ended with exit code `code`; `report` is
//                           its run-time error report ("Runtime error N: text") or ""
//   Module.zukSection(name)
//                           the page's: a view of the program shows the section of page name
//                           `name` now ("article-1" for article.1, frontends/web/page_names.h), or
//                           "" once it has closed; the page names it in its address (#article-1)
//   Module.zukAudio         while the music plays: its Web Audio context, node and resume function
//                           (platform/music_web.cpp), which node plays it (`player`: "worklet" or
//                           "script processor") and how many gaps its output had, mixed frames
//                           having come too late to be heard (`underruns`); the first key or
//                           touch resumes it
//   Module._zuk_web_set_look(scale, aspect43, crt)
//                           the program's, called by the page whenever it picks how the screen
//                           looks: the whole scale of the canvas in device pixels, 4:3 by whole
//                           rows, the CRT's scanlines (0 or 1 each); the program sizes the canvas
//                           for it (frontends/vga/scale.h) and draws the screen again
//   Module._zuk_web_mouse(kind, button, x, y, notches)
//                           the program's, called by the page's pointer handlers: a press (kind
//                           0), release (1), move with a button held (2) or wheel turn of
//                           `notches` (3, positive down) of the left (button 0) or right (1)
//                           button at pixel (x, y) of the canvas's own picture
//   Module._zuk_web_save_picture()
//                           the program's, called by the page's "Save picture": the screen as it
//                           stands, as zukrun's `shot` draws it in the page's 4:3 choice at scale
//                           1, goes to Module.zukPicture (nothing before the program starts)
//   Module.zukPicture(image)
//                           the page's: saves that picture, an ImageData of 720x400 or 720x540
//   Module.onRuntimeInitialized()
//                           the page's (emscripten's hook): the program is about to start; the
//                           page gives it the look then
//   Module.getPreloadedPackage(name, size), Module.instantiateWasm(imports, done)
//                           the page's (emscripten's hooks): the page fetches zuk3.data and
//                           zuk3.wasm itself, so that a missing or damaged file is named
//   Module.onAbort(what)    the page's (emscripten's hook): the program stopped with an error
//
// The on-screen keys of a touch screen send the screen the same keydown events as the keyboard.
#pragma once
